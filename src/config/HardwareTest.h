#pragma once
// The hardware test "TE-AD": the ECU's raw and converted inputs, its outputs
// (pump, glow plug, valves, starter), the simulation mode, a hand-typed
// command line, the baud-rate switch and the fuel-flow sensor's calibration.
//
// Buttons only raise request flags; one tick every 60 ms is the only code
// that talks to the ECU. The window runs inside the system-control window's
// step, under that window's lease of the link, so it takes no lease itself.
// Closing it any way ends the simulation mode and switches off every output
// still on, whether its button or a typed command line switched it on; what
// the ECU does not confirm off the link's keeper gives up when the window has
// gone, with a warning that outlives the window.

#include "config/FlowCalibration.h"
#include "config/HardwareTestOutputs.h"
#include "config/HardwareTestRequests.h"
#include "link/OwedLines.h"
#include "window/PatternWindow.h"

#include <QElapsedTimer>
#include <QTimer>
#include <array>

class HoldButton;
class MainModule;
class NumLED;
class QLabel;
class QLineEdit;
class QPushButton;

class HardwareTest : public PatternWindow
{
    Q_OBJECT
public:
    explicit HardwareTest(MainModule &m, QWidget *parent = nullptr);
    ~HardwareTest() override;

    // ---- displays ----
    NumLED *RPMNumLED = nullptr;
    NumLED *RPM2NumLED = nullptr;
    NumLED *EGTNumLED = nullptr;
    NumLED *KTYNumLED = nullptr;
    NumLED *AirSpeedNumLED = nullptr;
    NumLED *ThrNumLED = nullptr;
    NumLED *AuxNumLED = nullptr;
    NumLED *TE_ADNumLED = nullptr;
    NumLED *KTY_ADNumLED = nullptr;
    QLineEdit *GPSTime = nullptr;
    // ---- simulation values and the direct command ----
    QLineEdit *TE_AD_Text = nullptr;
    QLineEdit *KTY_AD_Text = nullptr;
    QLineEdit *Rpm1_Cnt_Text = nullptr;
    QLineEdit *Rpm2_Cnt_Text = nullptr;
    QLineEdit *Text1 = nullptr; // the command line to send
    QLineEdit *Text2 = nullptr; // the raw reply, or the last pump line
    // What the window could not do, in plain words (nothing goes out then).
    QLabel *Hint_Label = nullptr;
    // The outputs let go whose off line the ECU has not confirmed.
    QLabel *Outputs_Label = nullptr;
    // "no data from ECU": shown while the polls get no answer at all. A
    // display whose line got no real answer is greyed until it gets one.
    QLabel *NoData_Label = nullptr;
    // ---- flow calibration ----
    QLineEdit *PumpV1_Text = nullptr, *PumpV2_Text = nullptr;
    QLineEdit *ICnt1_Text = nullptr, *ICnt2_Text = nullptr;
    QLineEdit *AvgFreq1_Text = nullptr, *AvgFreq2_Text = nullptr;
    QLineEdit *Weight1_Text = nullptr, *Weight2_Text = nullptr;
    QLineEdit *Volume1_Text = nullptr, *Volume2_Text = nullptr;
    QLineEdit *CalImp1_Text = nullptr, *CalImp2_Text = nullptr;
    QLineEdit *I1_Text = nullptr, *I2_Text = nullptr, *F1_Text = nullptr, *F2_Text = nullptr;

    // ---- buttons ----
    QPushButton *Command1 = nullptr;  // "Close"
    QPushButton *Command2 = nullptr;  // "Activate Sim. Mode"
    QPushButton *Command3 = nullptr;  // "Terminate Sim. Mode"
    QPushButton *Command4 = nullptr;  // "Transfer Simulation values"
    QPushButton *Command5 = nullptr;  // "R-"
    QPushButton *Command6 = nullptr;  // "R+"
    QPushButton *Command7 = nullptr;  // "R0"
    QPushButton *Command8 = nullptr;  // "Cold"
    QPushButton *Command9 = nullptr;  // "Hot"
    QPushButton *Command10 = nullptr; // "Send"
    QPushButton *Command11 = nullptr; // "Set 38400 Baud"
    QPushButton *Command12 = nullptr; // "Set 9600 Baud"
    QPushButton *Command13 = nullptr; // "ReadFlowCalVals"
    HoldButton *Command14 = nullptr;  // "StartPump-Low"
    HoldButton *Command15 = nullptr;  // "GlowPlug"
    QPushButton *Command16 = nullptr; // "FuelValve"
    QPushButton *Command17 = nullptr; // "SmokerValve"
    QPushButton *Command18 = nullptr; // "GasValve"
    HoldButton *Command19 = nullptr;  // "Starter"
    HoldButton *Command20 = nullptr;  // "Pump"
    QPushButton *Command21 = nullptr; // "Clr-LoFlow"
    HoldButton *Command22 = nullptr;  // "StartPump-Hi"
    QPushButton *Command23 = nullptr; // "Clr-HiFlow"
    QPushButton *Command24 = nullptr; // "Send2Sensor"
    QPushButton *Command25 = nullptr; // "Calculate CalVals"

    QTimer HardwareTestTimer;

    const HardwareTestRequests &requests() const { return rq_; }
    const HardwareTestOutputs &outputs() const { return outs_; }
    const FlowSampler &flow() const { return flow_; }

    // ---- handlers ----
    void HardwareTest_Command1_Click();
    void HardwareTest_Command2_Click();
    void HardwareTest_Command3_Click();
    void HardwareTest_Command4_Click();
    void HardwareTest_Command5_Click();
    void HardwareTest_Command6_Click();
    void HardwareTest_Command7_Click();
    void HardwareTest_Command8_Click();
    void HardwareTest_Command9_Click();
    void HardwareTest_Command10_Click();
    void HardwareTest_Command11_Click();
    void HardwareTest_Command12_Click();
    void HardwareTest_Command13_Click();
    void HardwareTest_Command14_MouseDown();
    void HardwareTest_Command14_MouseUp();
    void HardwareTest_Command15_MouseDown();
    void HardwareTest_Command15_MouseUp();
    void HardwareTest_Command16_Click();
    void HardwareTest_Command17_Click();
    void HardwareTest_Command18_Click();
    void HardwareTest_Command19_MouseDown();
    void HardwareTest_Command19_MouseUp();
    void HardwareTest_Command20_MouseDown();
    void HardwareTest_Command20_MouseUp();
    void HardwareTest_Command21_Click();
    void HardwareTest_Command22_MouseDown();
    void HardwareTest_Command22_MouseUp();
    void HardwareTest_Command23_Click();
    void HardwareTest_Command24_Click();
    void HardwareTest_Command25_Click();

    static constexpr int TickMs = 60;

signals:
    // A tick has ended (tests count ticks and act between them).
    void tickFinished();
    // The closing lines have gone out.
    void switchedOff();

protected:
    QCoro::Task<> Procedure() override;

private:
    void buildUi();
    void HardwareTest_Form_Load();
    QCoro::Task<> HardwareTest_HardwareTestTimer_Timer();
    QCoro::Task<> switchOffAll();

    // Tick steps; each returns at once when the window is closing.
    QCoro::Task<> poll();
    QCoro::Task<> switchBaud(qint32 rate, int code);
    QCoro::Task<> directCommand();
    QCoro::Task<> readFlowCal();
    QCoro::Task<> clearFlowRow(FlowSampler::Row row);
    QCoro::Task<> sendCalibration();
    QCoro::Task<> flowSample();
    QCoro::Task<> sendSimValues();
    // Sends the simulation mode's on line.
    QCoro::Task<> simulationOn();
    // voltageBox: the pump's voltage for the flow calibration's buttons.
    void pressed(HardwareTestOutputs::Output output, QLineEdit *voltageBox = nullptr);
    void released(HardwareTestOutputs::Output output);
    // An on line's request ended, or an off line was confirmed.
    void onEnded(const QString &name, OwedLines::Outcome outcome);
    // The output's off line is owed to the ECU until it confirms it.
    void oweOff(HardwareTestOutputs::Output output);
    void showOwedOutputs();
    // The displays the poll fills.
    QList<QWidget *> polledDisplays() const;
    // After a poll line: its displays current when ok, else old (all of
    // them when the ECU did not answer at all). False when nothing came
    // back (or the window is closing): the poll asks nothing more.
    bool showPollOutcome(const QList<QWidget *> &displays, bool ok);
    // After any other line: every display old when the ECU said nothing.
    void showIfUnanswered();
    // Every display old at the first echo of any line that does not come.
    void watchEcuSilence();
    // Sends "1,SER," number "," value "," guard; false when it did not go out
    // (no guard) or the ECU did not answer it with status 0.
    QCoro::Task<bool> service(int number, QString value);
    QCoro::Task<bool> serviceQuery(int number, QString value, int fields);

    void hint(const QString &text);
    // Says so when the request's line did not go out.
    void notSentSaid(const QString &what);
    // Sets a box from the program. userValue: the text is a value of this
    // window (computed or measured), which "Send2Sensor" may send.
    void setBox(QLineEdit *box, const QString &text, bool userValue);
    static bool isUserValue(const QLineEdit *box);
    // For a calculated box that is no user value: which input was missing.
    static QString missingInput(const QLineEdit *box);
    void scaleRpm1(double factor);

    MainModule &m_;
    HardwareTestRequests rq_;
    HardwareTestOutputs outs_;
    FlowSampler flow_;
    qint16 PollTick = 0;
    bool tickDue_ = false;
    bool guardSaid_ = false;
};
