#pragma once
// "ECU System Control": the configuration snapshot (read out of the ECU,
// saved to and loaded from ".ecu" files, printed, written back with its
// results window) and the service commands (calibration, key locks, counter
// reset, RC learning, unlock by key pair, reset to defaults), and the way to
// the hardware test.
//
// Every action is a step of the window's procedure, so they run one at a
// time in the order clicked, under the window's lease of the link. A close
// is served between two exchanges.

#include "platform/UiServices.h"
#include "config/WriteECUResults.h"
#include "window/PatternWindow.h"

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <functional>

class MainModule;
class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QPushButton;

class SaveECU2Disk : public PatternWindow
{
    Q_OBJECT
public:
    explicit SaveECU2Disk(MainModule &m, QWidget *parent = nullptr);

    // ---- controls ----
    QPlainTextEdit *InfoText = nullptr;
    QCheckBox *ReadOnlyCheck = nullptr;      // "Save read-only values"
    QCheckBox *SystemSettingsCheck = nullptr; // "Save System settings"
    QCheckBox *NoEnvRead = nullptr;          // "supress environment reading"
    QPushButton *Command1 = nullptr;  // "Readout ECU"
    QPushButton *Command3 = nullptr;  // "Save data to file"
    QPushButton *Command4 = nullptr;  // "Write to ECU"
    QPushButton *Command5 = nullptr;  // "Load file"
    QLineEdit *CalTemp = nullptr;
    QPushButton *Command6 = nullptr;  // calibration "Execute"
    QPushButton *Command7 = nullptr;  // BossKey "unlock"
    QPushButton *Command8 = nullptr;  // BossKey "lock"
    QPushButton *Command9 = nullptr;  // AccessKey "unlock"
    QPushButton *Command10 = nullptr; // AccessKey "lock"
    QPushButton *Command11 = nullptr; // "Reset OpCnt" "Execute"
    QPushButton *Command12 = nullptr; // "Learn RC/ Cal.Temp" "Execute"
    QPushButton *Command13 = nullptr; // key-pair "Execute"
    QPushButton *Command15 = nullptr; // "Reset ECU to defaults"
    QPushButton *Command21 = nullptr; // "Hardware Test"
    QPushButton *Command2 = nullptr;  // "Close"
    QLabel *ServiceResult = nullptr;  // how the last service command went
    QMenuBar *MenuBar = nullptr;
    QMenu *Print = nullptr;           // "Print"
    QAction *Send2Printer = nullptr;  // "Send to Printer"

    // The snapshot, lines ended by CR LF.
    QString snapshot() const { return snapshot_; }
    // The results window of the last write-back while it is open.
    WriteECUResults *results() const { return results_; }
    // Loaded, and no step running or waiting.
    bool idle() const { return isLoaded() && pendingSteps() == 0; }
    // The clock of the snapshot's header (tests fix it).
    void setClock(std::function<QDateTime()> clock) { clock_ = std::move(clock); }
    // The save and load dialog; keeps its last file name.
    FileDialogState CMDialog;

    // ---- handlers ----
    void SaveECU2Disk_Command1_Click();
    void SaveECU2Disk_Command2_Click();
    void SaveECU2Disk_Command3_Click();
    void SaveECU2Disk_Command4_Click();
    void SaveECU2Disk_Command5_Click();
    void SaveECU2Disk_Command6_Click();
    void SaveECU2Disk_Command7_Click();
    void SaveECU2Disk_Command8_Click();
    void SaveECU2Disk_Command9_Click();
    void SaveECU2Disk_Command10_Click();
    void SaveECU2Disk_Command11_Click();
    void SaveECU2Disk_Command12_Click();
    void SaveECU2Disk_Command13_Click();
    void SaveECU2Disk_Command15_Click();
    void SaveECU2Disk_Command21_Click();
    void SaveECU2Disk_Send2Printer_Click();

    // ---- the public methods ----
    QCoro::Task<> ReadECU2File();
    QCoro::Task<> WriteFile2ECU();

protected:
    QCoro::Task<> LoadSteps() override;
    QCoro::Task<> ClosingSteps() override;

private:
    void buildUi();
    void setSnapshot(const QString &text);
    void appendSnapshot(const QString &piece);
    void showServiceResult(const QString &text, bool done);

    QCoro::Task<> readEnvironment();
    QCoro::Task<> saveToFile();
    QCoro::Task<> loadFromFile();
    QCoro::Task<bool> askFile(bool save);
    QString chosenPath() const;
    QCoro::Task<> printSnapshot();

    using LineMaker = std::function<QStringList(const QString &guard)>;
    void postService(const QString &what, LineMaker lines);
    QCoro::Task<> runService(QString what, LineMaker lines);
    QCoro::Task<> calibrate(QString typed);
    QCoro::Task<> unlockByKeys();
    QCoro::Task<> resetToDefaults();
    QCoro::Task<> hardwareTest();

    MainModule &m_;
    QString snapshot_;
    int updating_ = 0;
    bool readoutQueued_ = false;
    bool storeOnClose_ = false; // a write-back that a close cut short wrote values
    QPointer<WriteECUResults> results_;
    std::function<QDateTime()> clock_;
};
