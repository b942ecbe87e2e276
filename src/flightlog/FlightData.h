#pragma once
// The log window "ECU Turbine Log data": the run log or the shut-down record
// of the ECU as a header line and data lines, read from the ECU, saved to and
// loaded from ".log" files and handed to the log chart. The log itself is the
// held log of the link (HeldLog), which outlives the window.
//
// Every piece of work (a transfer, a load, a save) is one step of the
// window's procedure; while one runs, the buttons and menu entries that
// would start another are off.

#include "window/PatternWindow.h"
#include "flightlog/LogTextBoxes.h"
#include "platform/FileDialogLogic.h"
#include "platform/UiServices.h"

#include <QCoro/QCoroTask>

class MainModule;
class QAction;
class QMenu;
class QPlainTextEdit;
class QPushButton;

// Set (true) on a working window when the program ends through EXIT: the
// window sends its closing lines but asks the user nothing more.
inline constexpr const char *ProgramEndingProperty = "programEnding";

class FlightData : public PatternWindow
{
    Q_OBJECT
public:
    explicit FlightData(MainModule &m, QWidget *parent = nullptr);
    ~FlightData() override;

    LogHeaderBox *FlightDataTop = nullptr;
    QPlainTextEdit *FlightDataText = nullptr;
    QPushButton *Command1 = nullptr; // "Show Graphics"
    QPushButton *Command2 = nullptr; // "Read LogData From ECU"
    QPushButton *Command3 = nullptr; // "Read ShutDown Data"
    QMenu *Datei = nullptr;
    QAction *Laden = nullptr;
    QAction *Speichern = nullptr;
    FileDialogState CMDialog;

    // 1 while the log shown has not been written to a file.
    int LogNotSaved = 1;

    void FlightData_Command1_Click();
    void FlightData_Command2_Click();
    void FlightData_Command3_Click();
    void FlightData_Laden_Click();
    void FlightData_Speichern_Click();

    // The chart's plots (sel 0: "Track 1", else "Track 2"); they run on the
    // chart window, which outlives this one.
    void GraphShowRpms(int sel);
    void GraphShowEGT(int sel);
    void GraphShowAirSpeed(int sel);
    void GraphShowVoltage(int sel);
    void GraphShowRC(int sel);

    // A transfer, load or save is running.
    bool busy() const { return busy_; }

protected:
    QCoro::Task<> LoadSteps() override;
    QCoro::Task<> ClosingSteps() override;
    // Its closing steps may ask whether to save the log: the user sees what
    // the question is about.
    bool ShownWhileClosing() const override
    {
        return LogNotSaved == 1 && !property(ProgramEndingProperty).toBool();
    }

    // The steps themselves; the handlers post them.
    QCoro::Task<> ReadLogFromECU();
    QCoro::Task<> ReadShutDownFromECU();
    QCoro::Task<bool> SaveLogData();
    QCoro::Task<bool> LoadLogData();

private:
    QCoro::Task<> transfer(QString dumpCommand);
    QCoro::Task<bool> askFile(FileDialogLogic::Kind kind);
    QString chosenPath() const;
    void postWork(Step work);
    void setBusy(bool busy);
    void showHeldLog();
    QCoro::Task<> say(QString text);

    MainModule &m_;
    bool busy_ = false;
};
