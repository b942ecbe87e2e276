#pragma once
// "ECU Data": the information, min/max, statistics and limits menus as a
// text report, each value read live from the ECU while the report grows line
// by line; "Update" builds it again, "Send to Printer" prints what it holds.

#include "window/PatternWindow.h"

#include <QString>

class MainModule;
class QAction;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QPushButton;

class Statistic : public PatternWindow
{
    Q_OBJECT
public:
    explicit Statistic(MainModule &m, QWidget *parent = nullptr);

    // ---- controls ----
    QPlainTextEdit *InfoText = nullptr;
    QPushButton *Command1 = nullptr; // "Update"
    QPushButton *Command2 = nullptr; // "Close"
    QMenuBar *MenuBar = nullptr;
    QMenu *Pr = nullptr;             // "Print"
    QAction *Print = nullptr;        // "Send to Printer"

    // The report as built so far, lines ended by CR LF.
    QString reportText() const { return text_; }
    bool printing() const { return printing_; }
    // Loading, rebuilding, a rebuild waiting its turn, or printing.
    bool busy() const { return !isLoaded() || pendingSteps() > 0 || printing_; }

    // ---- handlers ----
    void Statistic_Command1_Click();
    void Statistic_Command2_Click();
    void Statistic_Print_Click();

    // Reads every listed parameter again and rebuilds the text.
    QCoro::Task<> UpdateInfoBox();

signals:
    void printFinished();

protected:
    QCoro::Task<> LoadSteps() override;
    // A print under way ends before the window goes.
    QCoro::Task<bool> QueryUnload() override;

private:
    void append(const QString &piece);
    QCoro::Task<> printReport(QString text);

    MainModule &m_;
    QString text_;
    bool printing_ = false;
};
