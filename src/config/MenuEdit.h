#pragma once
// "Menu Editor": one parameter of the ECU's menus at a time. The pilot picks
// a menu and a parameter; the value is read live from the ECU and shown with
// its range or its item list; a committed value (the value box left, an item
// chosen) is checked against the range and written into the ECU. Two menus
// stay locked until the access code is given. Closing the window with the
// ECU's service code commits the ECU's settings and renews its serial and the
// menu cache.
//
// Every selection, the user's or the program's own, runs the same steps; the
// program selects with the combo boxes' signals out of the way and calls the
// step itself, so no step runs twice or not at all. The user's actions post
// their step; one step runs at a time, and each keeps the menu and parameter
// it started with, whatever is chosen while it waits.

#include "window/PatternWindow.h"

#include <QString>

class LED;
class MainModule;
class MenuStore;
class QComboBox;
class QLabel;
class QLineEdit;
struct MenuEditState;

class MenuEdit : public PatternWindow
{
    Q_OBJECT
public:
    MenuEdit(MainModule &m, MenuEditState &state, QWidget *parent = nullptr);

    // ---- controls ----
    QComboBox *MenuName = nullptr;
    QComboBox *ParName = nullptr;
    QComboBox *ParVal = nullptr;   // numeric value, editable
    QComboBox *ParVal_I = nullptr; // list value, pick only
    QLabel *Range = nullptr;
    QLabel *RestrictedLabel = nullptr;
    QLineEdit *AccessCodeText = nullptr;
    QLabel *WriteMark = nullptr;   // "not written" / "not read" beside the value
    LED *Transm_LED = nullptr;
    LED *Rec_LED = nullptr;

    // ---- the user's actions (the window's signals call them) ----
    void MenuEdit_MenuName_Click(int index);
    void MenuEdit_ParName_Click(int index);
    void MenuEdit_ParVal_I_Click(int index);
    void MenuEdit_ParVal_I_Validate();
    void MenuEdit_ParVal_Validate();
    void MenuEdit_RestrictedLabel_DblClick();

    // Appends the menu's parameter names to ParName.
    void Load_MenPar2Combo(int menu);
    // Shows the stored value of the parameter; a list parameter read fresh
    // from the ECU commits its shown item, as every selection does.
    QCoro::Task<> Load_MenVal2Combo(int menu, int param);

    // The parameter the value boxes show. menu -1: none (a denied or empty
    // menu). fresh: its last read from the ECU succeeded, so it may be
    // written.
    struct Shown
    {
        int menu = -1;
        int param = -1;
        bool fresh = false;
        quint64 generation = 0;
    };
    Shown shown() const { return shown_; }
    // Whether the focus leaving a value box for `next` commits its value:
    // Tab, Backtab or a click onto another control of this window.
    bool CommitIntent(const QWidget *box, Qt::FocusReason reason, const QWidget *next) const;

    // Loaded, and no step running or waiting.
    bool idle() const { return isLoaded() && pendingSteps() == 0; }

protected:
    QCoro::Task<> LoadSteps() override;
    QCoro::Task<> ClosingSteps() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The steps.
    QCoro::Task<> menuChosen(int menu);
    QCoro::Task<> paramChosen(int menu, int param);
    QCoro::Task<> paramClicked(int menu, int param, quint64 listGeneration);
    QCoro::Task<> commitItem(Shown target, int index);
    QCoro::Task<> commitText(Shown target, QString text);
    QCoro::Task<> writeValue(Shown target, QVariant before);

    void buildUi();
    void keepSize();
    int offeredMenus() const;
    int paramCount(int menu) const;
    bool validParam(int menu, int param) const;
    bool privileged() const;
    bool writable(const Shown &target) const;
    bool stillShown(const Shown &target) const;
    void applyLock(QComboBox *box, bool changeable);
    void showNoParam();
    static QString valueText(const QVariant &value);

    MainModule &m_;
    MenuStore &store_;
    MenuEditState &state_;
    Shown shown_;
    quint64 showGeneration_ = 0;
    int listMenu_ = -1;          // the menu whose parameters ParName lists
    quint64 listGeneration_ = 0; // counts the refills of ParName
    struct LastRead
    {
        int menu = -1;
        int param = -1;
        bool ok = false;
    } lastRead_;
    int updating_ = 0; // the program is changing the controls
};
