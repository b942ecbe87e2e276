#pragma once
// The engine test-stand window "Test Run": drives the engine through the ECU
// (rpm or throttle set point, start, stop, serial number), watches the link,
// shows the engine values with their peaks and reads the bench instruments
// on their own serial ports.
//
// Its buttons and timers only set request flags; one 100 ms tick, run by the
// window's procedure under the ECU link's lease, turns them into ECU lines in
// a fixed order. The tick never runs inside itself: a tick that falls due
// while one runs is served once after it. Engine commands (start, stop, set
// points) are no flags: each goes to the link's keeper at its click, so the
// wire keeps the order of the clicks. A close (the close box, "Exit",
// Cancel on "ECU-Disconnected") only asks: the tick ends at its next step,
// the closing lines send the stop still owed once more, then the window
// unloads.

#include "link/OwedLines.h"
#include "teststand/MeterPort.h"
#include "teststand/TestRunState.h"
#include "teststand/TestStandSteps.h"
#include "window/PatternWindow.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <array>

class LED;
class MainModule;
class NumLED;
class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenuBar;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class RS232ForceSetup;
class StandMessages;

class TestRun : public PatternWindow
{
    Q_OBJECT
public:
    TestRun(MainModule &m, TestRunState &state, QWidget *parent = nullptr);
    ~TestRun() override;

    // At the first show the window takes the size its whole content wants
    // (on a screen too small for it, the screen's).
    void setVisible(bool visible) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    MainModule &module() { return m_; }
    // The load sequence is done and the tick runs.
    bool loadDone() const { return loadDone_; }
    TestRunState &state() { return st_; }
    // The window is on its way out: a close was asked or "Exit" pressed.
    // Every step looks at this before it talks to the ECU, and nothing
    // unanswered from here on is an ECU failure.
    bool leaving() const { return closeRequested() || st_.ExitRequested; }
    // The features' steps; set them before the window starts.
    TestStandSteps steps;

    // ---- ECU traffic of the steps (inside the procedure only) ----
    // A command whose reply is not examined.
    QCoro::Task<> SendLine(QString line);
    // A command with an answer: true when it was really answered with "OK"
    // and has at least `fields` fields.
    QCoro::Task<bool> QueryLine(QString line, int fields);

    // ---- bench instruments ----
    bool OpenForceComPort(int port, qint32 baud) { return ForceCOM.OpenPort(port, baud); }
    bool OpenTorqueComPort(int port, qint32 baud) { return TorqueCOM.OpenPort(port, baud); }
    bool OpenPressureComPort(int port, qint32 baud) { return PressureCOM.OpenPort(port, baud); }
    void ClearBufferForceCOM() { ForceCOM.ClearBuffer(); }
    void ClearBufferTorqueCOM() { TorqueCOM.ClearBuffer(); }
    void ClearBufferPressureCOM() { PressureCOM.ClearBuffer(); }
    QCoro::Task<std::optional<QString>> ReadLineFromForceCOM();
    QCoro::Task<std::optional<QString>> ReadLineFromPressureCOM();
    // One reading each; not valid when the meter failed or sent no reading.
    QCoro::Task<BenchReading> GetForce();
    QCoro::Task<BenchReading> GetNewForce();
    QCoro::Task<BenchReading> GetPressure();
    QCoro::Task<BenchReading> GetTorque();
    // Keeps the pressure reading of this cycle and shows its peak; every
    // way of measuring goes through here, so the peak never lags.
    void TakePressure(const BenchReading &p);

    // The ECU info labels and the limit-read requests.
    void GetEngineValues();

    // ---- set points ----
    // Each is a fresh request to the link's keeper at once, under the name
    // of its button (or of the sequence that asks): on the wire within
    // 2.5 s or never, in the order of the clicks with starts and stops. A
    // newer set point of the same kind replaces one not written yet, and so
    // does a stop; a start does not. Empty name: the button's.
    void RequestSetRpm(double rpm, const QString &name = QString());
    // The highest rpm set point the ECU takes (its maximum rpm parameter, as
    // the limit reads or the menu store have it); 0 while unknown.
    double RpmSetPointMaximum() const;
    void RequestSetPercent(double percent, const QString &name = QString());
    // The keeper has not ended the name's set point yet: it waits, or its
    // answer is still to come.
    bool SetPointOpen(const QString &name) const;
    // The rpm a sequence leaves the engine at as the window goes: owed, as
    // a stop is (it slows the engine down, so it is welcome however late),
    // and sent once more with the closing lines.
    void OweRpm(double rpm, const QString &name);

    // A message box of this window, after those before it.
    void Tell(const QString &text);
    StandMessages &messages() { return *messages_; }

    MeterPort ForceCOM;
    MeterPort TorqueCOM;
    MeterPort PressureCOM;

    // ---- controls ----
    QLineEdit *IdleRpmText = nullptr;
    QLineEdit *MaxRpmText = nullptr;
    QLineEdit *IdleTimeText = nullptr;
    QLineEdit *MaxRpmTimeText = nullptr;
    QLineEdit *RpmSetText = nullptr;
    QLineEdit *RpmPercText = nullptr;
    QLineEdit *IncrPerc_Text = nullptr;
    QLineEdit *DecrPerc_Text = nullptr;
    QLineEdit *CyclesText = nullptr;
    QLineEdit *TestCyclesText = nullptr;
    QLineEdit *SerialNumberText = nullptr;
    QLineEdit *RatedThrust_Text = nullptr;
    QLineEdit *ForceCom_Text = nullptr;
    QLineEdit *TorqueCom_Text = nullptr;
    QLineEdit *PressureCom_Text = nullptr;
    NumLED *RPMNumLED = nullptr;
    NumLED *EGTNumLED = nullptr;
    NumLED *PumpNumLED = nullptr;
    NumLED *FlowNumLED = nullptr;
    NumLED *PropNumLED = nullptr;
    NumLED *MaxRpmNumLED = nullptr;
    NumLED *MaxEGTNumLED = nullptr;
    NumLED *MaxPumpNumLED = nullptr;
    NumLED *MaxThrustNumLED = nullptr;
    NumLED *MaxFlowNumLED = nullptr;
    NumLED *MaxPressureNumLED = nullptr;
    NumLED *ForceNumLED = nullptr;
    NumLED *TorqueNumLED = nullptr;
    NumLED *PressureNumLED = nullptr;
    QLabel *TurbineStateLabel = nullptr;
    QLabel *ECUInfo = nullptr;
    QLabel *EngineType_Label = nullptr;
    QLabel *DateLabel = nullptr;
    // What the window has to tell without stopping the loop (a refused set
    // point, a limit that could not be read, the serial write's outcome).
    QLabel *StatusLabel = nullptr;
    // Everything above the bottom row of buttons: it scrolls on a screen
    // lower than the window, while "Exit" and the status line stay in view.
    QScrollArea *Scroll = nullptr;
    std::array<LED *, 2> ForceLED{};
    QPushButton *Command1 = nullptr;  // "Exit"
    QPushButton *Command2 = nullptr;  // "Reset" peak thrust
    QPushButton *Command3 = nullptr;  // "Reset" peak rpm
    QPushButton *Command4 = nullptr;  // "Reset" peak EGT
    QPushButton *Command5 = nullptr;  // "Reset" peak flow
    QPushButton *Command6 = nullptr;  // "Reset" all peaks
    QPushButton *Command7 = nullptr;  // "Reset" peak pressure
    QPushButton *Command8 = nullptr;  // "Start TestRun"
    QPushButton *Command9 = nullptr;  // "Reset" peak pump
    QPushButton *Command10 = nullptr; // "+"
    QPushButton *Command11 = nullptr; // "-"
    QPushButton *Command12 = nullptr; // "Set %"
    QPushButton *Command13 = nullptr; // "Stop Engine"
    QPushButton *Command14 = nullptr; // "Set Rpm"
    QPushButton *Command15 = nullptr; // "Start Engine"
    QPushButton *Command16 = nullptr; // "0%"
    QPushButton *Command17 = nullptr; // "100%"
    QPushButton *Command18 = nullptr; // "Show Protocoll"
    QPushButton *Command19 = nullptr; // "Log Data now"
    QPushButton *Command20 = nullptr; // "Print"
    QPushButton *Command21 = nullptr; // "DymoPrint"
    QPushButton *Command22 = nullptr; // "Set" serial number
    QPushButton *Command23 = nullptr; // "Read" serial number
    QPushButton *Collect2PointData_Command = nullptr;
    QPushButton *CollDataIncr_Command = nullptr;
    QPushButton *Sweep_Command = nullptr;
    QCheckBox *UseForceMeter_Check = nullptr;
    QCheckBox *UseNewForceMeter_Check = nullptr;
    QCheckBox *UseTorqueSens_Check = nullptr;
    QCheckBox *UsePressureMeter_Check = nullptr;
    QMenuBar *MenuBar = nullptr;
    QAction *ComPortSetupForce = nullptr; // menu "Settings", "Setup ComPort ForceMeter"
    // Where the measurement, test-run and protocol features put their
    // controls.
    QVBoxLayout *FeatureArea = nullptr;
    QTimer ProcessTimer;
    QTimer TurbineUpdateTimer;
    QTimer SekundenTimer;
    QTimer DataCollectionTimer;
    // A reading is shown as the present one for this long at the most (the
    // meters' line time-out): while the window reads no meter (it waits on a
    // silent ECU or its "ECU-Disconnected" is up) the displays say "----".
    static constexpr int ReadingMaxAgeMs = 1200;
    QTimer ReadingAgeTimer;

    // ---- handlers ----
    void TestRun_Command1_Click();
    void TestRun_Command14_Click();
    void TestRun_Command12_Click();
    void TestRun_Command10_Click();
    void TestRun_Command11_Click();
    void TestRun_Command16_Click();
    void TestRun_Command17_Click();
    void TestRun_Command15_Click();
    void TestRun_Command13_Click();
    void TestRun_Command23_Click();
    void TestRun_Command22_Click();
    void TestRun_Command19_Click();
    void TestRun_UseForceMeter_Check_Click();
    void TestRun_UseTorqueSens_Check_Click();
    void TestRun_UsePressureMeter_Check_Click();
    void TestRun_ComPortSetupForce_Click();
    void TestRun_TurbineUpdateTimer_Timer();
    void TestRun_SekundenTimer_Timer();

    RS232ForceSetup *forceSetup() const;
    // The force-meter dialog's choice: the port text shows it and a force
    // meter in use moves to it.
    void ApplyForcePortChoice(int port);

    static constexpr int LinkCheckEvery = 25; // ticks between link checks, minus one
    static constexpr const char *StopLine = "1,TCO,0";
    // The stop as the user knows it: the name it is owed under.
    static constexpr const char *StopName = "Stop Engine";
    static constexpr const char *StartLine = "1,TCO,1";
    static constexpr const char *StartName = "Start Engine";
    // A start and a stop replace each other at the link's keeper.
    static constexpr const char *EngineSubject = OwedLines::EngineSubject;
    // Set points lie under the engine: a stop drops one not written yet, a
    // start keeps it. A newer set point of a kind replaces the older.
    static constexpr const char *RpmSubject = "engine/rpm";
    static constexpr const char *PercentSubject = "engine/percent";
    static constexpr const char *SetRpmName = "Set Rpm";
    static constexpr const char *SetPercentName = "Set %";
    // The meters' rate, and the settings section of their port numbers.
    static constexpr qint32 MeterBaud = 9600;
    static QString Rs232Section() { return QStringLiteral("RS232"); }
    static constexpr int WeatherEvery = 3000;

signals:
    // Around every tick, for the steps and for tests.
    void tickStarted();
    void tickFinished();
    // After every link check of the tick, with what it found.
    void linkChecked(bool ecuFound);

protected:
    QCoro::Task<> Procedure() override;
    // The closing lines: the stop (and a sequence's last rpm) still owed,
    // once more. A start or a set point is never sent to an engine nobody
    // watches.
    QCoro::Task<> ClosingSteps() override;
    void Form_Unload() override;

private:
    void buildUi();
    void connectHandlers();
    QCoro::Task<> TestRun_Form_Load();
    QCoro::Task<> TestRun_ProcessTimer_Timer();
    QCoro::Task<> linkCheck();
    QCoro::Task<> engineCommands();
    QCoro::Task<> closingLines();
    QCoro::Task<> refreshDisplays();
    QCoro::Task<> ReadEngineData();
    QCoro::Task<> basicMeasurement();
    QCoro::Task<> limitReads();
    QCoro::Task<> readSerial();
    QCoro::Task<> writeSerial();
    // Reads the first parameter whose name holds both keys; nothing when no
    // parameter does or the ECU gave no real answer.
    QCoro::Task<std::optional<double>> readLimit(QString key1, QString key2);
    void say(const QString &text);
    // What the status line says of a stop the ECU has not confirmed.
    void showOwedStop();
    QString owedStopText_;
    // How a start or a set point ended, when it did not go or the ECU did
    // not take it.
    void showRequestEnded(const QString &name, OwedLines::Outcome outcome);
    // The names set points were asked under (the buttons', the sequences').
    QSet<QString> setPointNames_;
    void requestSetPoint(const QString &name, const QString &line, const QString &subject);
    void storePortNumbers();
    void showEngineValuesCurrent(bool current);
    // The ECU said nothing to a line: the engine values are old from now
    // until a refresh is answered in full.
    void engineValuesOld();
    // Marks them old at the first echo of any line that does not come.
    void watchEcuSilence();
    // Every way of measuring reads through the Get... readers: they note
    // when each meter last gave a reading.
    static void noteReading(QElapsedTimer &at, const BenchReading &r);
    void ShowOldReadingsFailed();

    MainModule &m_;
    TestRunState &st_;
    bool tickDue_ = false;
    bool loadDone_ = false;
    QString serialToWrite_;
    QPointer<RS232ForceSetup> forceSetup_;
    // The size of the window with all its content in view: its first size
    // (`least` false) or the least it may have.
    QSize wholeSize(bool least);
    // Takes `wanted` as far as the screen lets it from where the window stands.
    void fitContent(QSize wanted);
    bool fitting_ = false;
    QSize contentLeast_; // the content's least size when the window last fitted it
    StandMessages *messages_ = nullptr;
    QElapsedTimer forceAt_;
    QElapsedTimer torqueAt_;
    QElapsedTimer pressureAt_;
};
