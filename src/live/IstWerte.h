#pragma once
// The real-time window: polls the ECU every 250 ms and shows the running
// engine, and lets the pilot steer it from the PC. Its buttons, switches and
// timers only raise flags; the loop Do_IstWerte turns them into ECU lines in
// a fixed order, one exchange at a time.

#include "link/OwedLines.h"
#include "window/PatternWindow.h"
#include "live/LiveState.h"

#include <QElapsedTimer>
#include <QTimer>
#include <optional>

class AGauge;
class LGauge;
class LED;
class NumLED;
class Selector;
class Toggle;
class QCheckBox;
class QLabel;
class QPushButton;
class MainModule;
class LiveSatellites;

class IstWerte : public PatternWindow
{
    Q_OBJECT
public:
    IstWerte(MainModule &m, LiveState &state, LiveSatellites &satellites,
             QWidget *parent = nullptr);
    ~IstWerte() override;

    // Initialisation, passes until a close is requested, then the exit with
    // the closing lines.
    QCoro::Task<> Do_IstWerte();
    LiveState &state() { return st_; }

    // ---- controls ----
    AGauge *Rpm_Ana = nullptr;
    NumLED *Rpm_Dig = nullptr;
    AGauge *EGT_Ana = nullptr;
    NumLED *EGT_Dig = nullptr;
    AGauge *Pump_Ana = nullptr;
    AGauge *BattGauge = nullptr;
    AGauge *AirSpeedGauge = nullptr;
    AGauge *Rpm_Rotor = nullptr;
    LED *Act_LED = nullptr;
    LED *PumpRunning_LED = nullptr;
    QLabel *TurbineState_Label = nullptr;
    QLabel *TurbAdress_Label = nullptr;
    QLabel *FailSafeCount_Label = nullptr;
    QLabel *FailSafeTime_Label = nullptr;
    QLabel *TypeInfo = nullptr;
    QCheckBox *ShowAirSpeed = nullptr;
    QCheckBox *ShowBatteryCheck = nullptr;
    QPushButton *Command1 = nullptr; // "Close"
    QPushButton *Command2 = nullptr; // "Show Fuel Info"
    QPushButton *ShowGPS = nullptr;
    QTimer IstWerte_Timer;
    QTimer Timer1;
    QTimer GPSTimer;
    // Remote control.
    Toggle *RemoteControl_Toggle = nullptr;
    LGauge *ThrottleGauge = nullptr;
    LGauge *TrimmGauge = nullptr;
    QLabel *Trimm_Label = nullptr;
    QLabel *ThrottlePulse = nullptr;
    Selector *AuxSwitch = nullptr;
    QCheckBox *AlternateCheck1 = nullptr;
    Toggle *TurbStart = nullptr;
    // Tells the pilot plainly when the ECU did not take a stop line.
    QLabel *StopStatus_Label = nullptr;
    // "no data from ECU": shown, and the values greyed, from a data pass
    // without a valid answer until a pass gets one again.
    QLabel *NoData_Label = nullptr;
    bool dataCurrent() const { return dataCurrent_; }

    // ---- handlers ----
    QCoro::Task<> IstWerte_Form_Load();
    void IstWerte_Command1_Click();
    void IstWerte_IstWerte_Timer_Timer();
    void IstWerte_Timer1_Timer();
    void IstWerte_RemoteControl_Toggle_Switched();
    void IstWerte_AuxSwitch_Switched();
    void IstWerte_StickMoved();
    void IstWerte_TurbStart_Switched();
    void IstWerte_AlternateCheck1_Click();

    static constexpr const char *StopNotConfirmedText =
        "STOP NOT CONFIRMED BY THE ECU - sending it again";
    static constexpr const char *StopNotSentText = "STOP NOT SENT - it goes out as soon as the port is back";
    // The stop as the user knows it: the name it is owed under.
    static constexpr const char *StopName = "Stop Turbine";
    // The start as the user knows it: the name its lines go under.
    static constexpr const char *StartName = "Start Turbine";
    // A start and a stop replace each other at the link's keeper.
    static constexpr const char *EngineSubject = OwedLines::EngineSubject;

signals:
    // The loop's initialisation is done; the first pass comes next.
    void initialised();
    // Around the steps of a data pass (the slow tick comes after them).
    void dataPassStarted();
    void dataPassFinished();
    // The values were marked old (false) or are current again (true).
    void dataCurrentChanged(bool current);

protected:
    // The window's load, then its loop.
    QCoro::Task<> Procedure() override;

private:
    void buildUi();
    void buildNoDataMark(class QBoxLayout *layout);
    void ShowDataCurrent(bool current);
    // After a read of the pass: one that got nothing of its own back marks
    // every value old at once, wherever the pass is, and is false: the pass
    // asks nothing more.
    bool pollHeard();
    void wake();
    QCoro::Task<> waitForTick();

    // The loop.
    QCoro::Task<> initialise();
    QCoro::Task<> initialiseRotor();
    QCoro::Task<double> readNamedParam(QString key1, QString key2);
    void setRpmDial(double forcedMax);
    QCoro::Task<> pass();
    void engineValues();
    // The reads after the engine values; each is false once a read got
    // nothing back (pollHeard).
    QCoro::Task<bool> rotorValues();
    QCoro::Task<bool> airSpeed();
    QCoro::Task<bool> fuelAndBattery();
    QCoro::Task<bool> slowTick();
    QCoro::Task<> exitLoop();
    QCoro::Task<> closingLines();

    // Remote control (steps A to H of a data pass).
    QCoro::Task<> ReadRcPulseCalibration();
    void stepA_AuxReset();
    void stepB_FollowOrRead(double reportedThrottle);
    QCoro::Task<> stepC_RemoteSwitch();
    QCoro::Task<> stepD_AuxSwitch();
    QCoro::Task<> stepE_StickMoved();
    void stepF_StartSwitchRules();
    QCoro::Task<> stepG_Start();
    // The stop's lines, owed to the ECU from the click on.
    void oweStop();
    void showOwedStop();
    // The start's first line goes to the link's keeper at the click.
    void requestStart();
    // One line of the start's steps, through the keeper; false when it did
    // not go or the ECU did not take it (the steps end then).
    QCoro::Task<bool> startStep(QString prefix, double pulse);
    void showStartEnded(const QString &name, OwedLines::Outcome outcome);
    // Sends prefix + the set point (nothing when the value has no valid
    // argument).
    QCoro::Task<> sendSetPoint(QString prefix, double value, QString pattern);
    QCoro::Task<> sendLine(QString line);

    bool engineStopped() const { return TurbineState == 0 || TurbineState == 8; }
    double shownRpm() const;
    double shownEgt() const;

    MainModule &m_;
    LiveState &st_;
    LiveSatellites &sat_;
    bool rotorUsable_ = false;
    bool dataCurrent_ = true;
    quint64 startStops_ = 0;  // stops asked for before the start's click
    // Starts clicked, and of those the ones a good "1,RAC,1" has reported on
    // since: an engine state of 0 from before a start says nothing.
    quint64 startClicks_ = 0;
    quint64 startsReported_ = 0;
    bool engineKnownOff() const;
    QString startEndText_;    // what the stop line says of a start that did not go

    // State of one run of the loop.
    struct Loc
    {
        int menu = 0;
        int param = 0;
        bool found = false;
    };
    Loc RestFuelLoc, FuelFlowLoc, TankSizeLoc, RpmMinimumLoc, RpmMaximumLoc, FailSafeCountLoc,
        FailSafeTimeLoc;
    qint32 EcuRpmMinimum = 0;
    qint32 EcuRpmMaximum = 0;
    double TurbineState = 0;
    int PreviousState = 0;
    double AirSpeedValue = 0;
    double RunTimeSeconds = 0;
    std::optional<double> LastRpmSetpoint;
    QElapsedTimer liveClock_; // monotonic: no jump at midnight or a clock change
};
