#pragma once
// The PC's copy of the ECU's parameter menus, the commands that read and
// write it, the search by name, and its cache in the settings store (keyed by
// the serial number the program gives the ECU).

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <array>
#include <functional>
#include <memory>

class EcuLink;
class EcuIdentity;
struct OperatingModes;

struct MenuRecord
{
    static constexpr int MaxParams = 101; // parameter indices 0 to 100
    static constexpr int MaxItems = 81;   // item indices 0 to 80

    std::array<QString, MaxParams> ParamName;
    // A number (double) after a read from the ECU; the editor may store a
    // typed text (QString).
    std::array<QVariant, MaxParams> ParamValue;
    std::array<QString, MaxParams> ParamValueText;
    std::array<double, MaxParams> ParamMin{};
    std::array<double, MaxParams> ParamMax{};
    std::array<bool, MaxParams> ParamChangeable{};
    std::array<bool, MaxParams> ParamIsList{};
    std::array<std::array<QString, MaxItems>, MaxParams> ItemName;
    int ParamCount = 0;
    QString MenuTitle;

    double number(int param) const { return ParamValue[param].toDouble(); }
};

class MenuStore : public QObject
{
    Q_OBJECT
public:
    static constexpr int MaxMenus = 12; // menus 0 to 11

    MenuStore(EcuLink &link, EcuIdentity &identity, OperatingModes &modes,
              QObject *parent = nullptr);
    ~MenuStore() override;

    std::array<MenuRecord, MaxMenus> &Menus() { return *menus_; }
    const std::array<MenuRecord, MaxMenus> &Menus() const { return *menus_; }
    MenuRecord &menu(int i) { return (*menus_)[i]; }
    int MenuCount = 8; // index of the last menu in use, 1 to 11

    void SetDefaultStore();

    // stop: asked between exchanges; true ends the read there (a window
    // that is closing must not wait for a whole read-out).
    QCoro::Task<> ReadAllMenus(std::function<bool()> stop = {});
    QCoro::Task<> ReadMenu(int menu, std::function<bool()> stop = {});
    QCoro::Task<> ReadMenuParam(int menu, int param, std::function<bool()> stop = {});
    QCoro::Task<> ReloadMenusFromEcu();
    static QString MakeMenuCacheToken();
    // False when the settings could not be written (said once to the user).
    bool SaveMenusToRegistry(bool withKey = true);
    // True when this session already read the menus of an ECU with this
    // serial number but could not key the cache: its menus are the store's.
    bool SyncedThisSession(const QString &serial) const;
    void LoadMenusFromRegistry();
    // True when the ECU answered: the value and its text are in the store.
    QCoro::Task<bool> ReadParamValue(int menu, int param);
    // True when the ECU answered the write with "OK".
    QCoro::Task<bool> WriteParamValue(int menu, int param);
    // Leaves (0, 0) when nothing matches, and says whether anything did.
    bool FindParamByName(int &menu, int &param, const QString &key1, const QString &key2) const;

    // The value as it goes to the ECU and into the cache: "." as the decimal
    // point, no blank, a text value unchanged but for "," turned into ".".
    static QString WireValue(const QVariant &value);

    // The progress window's gauge (0 to 100, may pass 100 a little).
    double progress() const { return progress_; }

signals:
    void progressChanged(double value);
    void progressShowRequested();   // create, show and raise the progress window
    void progressUnloadRequested();
    void mainWindowRaiseRequested();

private:
    static bool validIndex(int menu, int param);
    void setProgress(double value);

    EcuLink &link_;
    EcuIdentity &identity_;
    OperatingModes &modes_;
    std::unique_ptr<std::array<MenuRecord, MaxMenus>> menus_;
    double progress_ = 0;
    QStringList syncedSerials_;
};
