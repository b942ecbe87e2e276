/*
 * Drives a hardware-test window that shows the ECU's inputs, sets simulation values, switches
 * outputs, sends a direct command and calibrates the flow sensor. Most button handlers only set
 * flags in rq_, and the timer only sets tickDue_ and emits wakeUp, so the ECU work happens on the
 * tick. The held buttons (pump, glow plug and starter) go straight to the link through pressed and
 * oweOff, and outs_ tracks what those outputs are taken to be. Dynamic properties on the boxes
 * record which values count as typed and, for a calculated value, what was missing. This is how
 * Send2Sensor tells real results from placeholders.
 */
#include "HardwareTest.h"

#include "config/HoldButton.h"
#include "config/TypedNumber.h"
#include "link/MainModule.h"
#include "link/Secrets.h"
#include "platform/EngineControls.h"
#include "platform/NumberText.h"
#include "platform/instruments/NumLED.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {
// A box is marked true here when the technician typed into it or it was computed from typed
// values. The design placeholders never get the property, and an unset property reads as false.
const char *const kUserValue = "userValue";
// Why a calculated value is not one of this calibration (what was missing).
const char *const kMissingInput = "missingInput";
}

HardwareTest::HardwareTest(MainModule &m, QWidget *parent)
    // No link of its own: it works under the opener's lease.
    : PatternWindow(&m.link, parent, LeaseMode::Owners), m_(m)
{
    // The widgets are built before any connection below, because the handlers use them.
    buildUi();
    placeAtTopLeft();
    HardwareTestTimer.setInterval(TickMs);
    // The timer does no ECU work itself; it only marks the tick as due and wakes whatever listens
    // to wakeUp.
    connect(&HardwareTestTimer, &QTimer::timeout, this, [this] {
        tickDue_ = true;
        emit wakeUp();
    });
    // The confirmation comes back under the request's name, which is the button name used in
    // pressed and oweOff. That is how it is matched to an output. The owed-output display is
    // redrawn whether or not a name matched.
    connect(&m.link, &EcuLink::owedLinesConfirmed, this, [this](const QString &name) {
        for (int o = 0; o < HardwareTestOutputs::Count; ++o) {
            const auto output = HardwareTestOutputs::Output(o);
            if (name == HardwareTestOutputs::ButtonName(output))
                outs_.offAnswered(output, true);
        }
        showOwedOutputs();
    });
    // Requests of other windows end here too; onEnded filters them by name.
    connect(&m.link, &EcuLink::engineRequestEnded, this, &HardwareTest::onEnded);
    connect(&m.link, &EcuLink::owedLinesChanged, this, &HardwareTest::showOwedOutputs);
    watchEcuSilence();
}

HardwareTest::~HardwareTest() = default;

void HardwareTest::buildUi()
{
    setWindowTitle(QStringLiteral("TE-AD"));
    // Everything but the status lines and "Close" scrolls on a screen lower
    // than the window: those two stay in view.
    auto *window = new QVBoxLayout(this);
    // Only content scrolls. The outer layout gives the scroll area stretch 1 and puts the bottom
    // row beneath it.
    auto *scroll = new WholeScrollArea(this);
    auto *content = new QWidget(scroll);
    auto *root = new QVBoxLayout(content);
    root->setContentsMargins(0, 0, 0, 0);

    // ---- inputs ----
    auto *inputs = new QGridLayout;
    int row = 0;
    // Each display takes two grid rows, with its caption above it, and three displays fit side by
    // side. For example, the 4th display (row 3) goes to grid rows 2 and 3 in column 0.
    auto led = [&](NumLED *&display, const QString &caption) {
        display = new NumLED(this);
        display->setMinimumSize(110, 32);
        inputs->addWidget(new QLabel(caption, this), row / 3 * 2, row % 3);
        inputs->addWidget(display, row / 3 * 2 + 1, row % 3);
        ++row;
    };
    led(RPMNumLED, QStringLiteral("Rpm (1/min)"));
    led(RPM2NumLED, QStringLiteral("Rpm2 (1/min)"));
    led(EGTNumLED, QStringLiteral("EGT (°C)"));
    led(KTYNumLED, QStringLiteral("KTY (°C)"));
    led(AirSpeedNumLED, QStringLiteral("AirSpeed AD"));
    led(ThrNumLED, QStringLiteral("Thr Pulse"));
    led(AuxNumLED, QStringLiteral("Aux Pulse"));
    led(TE_ADNumLED, QStringLiteral("AD"));
    led(KTY_ADNumLED, QStringLiteral("AD"));
    root->addLayout(inputs);

    auto *gps = new QHBoxLayout;
    GPSTime = new QLineEdit(QStringLiteral("Text1"), this);
    GPSTime->setReadOnly(true);
    gps->addWidget(new QLabel(QStringLiteral("GPS-Time"), this));
    gps->addWidget(GPSTime);
    root->addLayout(gps);

    // ---- simulation ----
    auto *sim = new QGroupBox(QStringLiteral("----- Simulation- Values -----"), this);
    auto *s = new QGridLayout(sim);
    auto box = [&](QLineEdit *&edit, const QString &caption, const QString &text, int col) {
        edit = new QLineEdit(text, sim);
        s->addWidget(new QLabel(caption, sim), 0, col);
        s->addWidget(edit, 1, col);
    };
    box(TE_AD_Text, QStringLiteral("TE-AD"), QStringLiteral("650"), 0);
    box(KTY_AD_Text, QStringLiteral("KTY-AD"), QStringLiteral("420"), 1);
    box(Rpm1_Cnt_Text, QStringLiteral("Rpm1-Cnt"), QStringLiteral("400"), 2);
    box(Rpm2_Cnt_Text, QStringLiteral("Rpm2-Cnt"), QStringLiteral("1500"), 3);
    auto button = [this](const QString &text, QWidget *parent) {
        return new QPushButton(text, parent);
    };
    Command2 = button(QStringLiteral("Activate Sim. Mode"), sim);
    Command3 = button(QStringLiteral("Terminate Sim. Mode"), sim);
    Command4 = button(QStringLiteral("Transfer Simulation values"), sim);
    Command5 = button(QStringLiteral("R-"), sim);
    Command6 = button(QStringLiteral("R+"), sim);
    Command7 = button(QStringLiteral("R0"), sim);
    Command8 = button(QStringLiteral("Cold"), sim);
    Command9 = button(QStringLiteral("Hot"), sim);
    // The Cold and Hot buttons sit in column 0 under TE-AD, the box they change. R-, R+ and R0 sit
    // in column 2 under Rpm1-Cnt.
    s->addWidget(Command8, 2, 0);
    s->addWidget(Command9, 3, 0);
    s->addWidget(Command5, 2, 2);
    s->addWidget(Command6, 3, 2);
    s->addWidget(Command7, 4, 2);
    s->addWidget(Command2, 2, 3);
    s->addWidget(Command3, 3, 3);
    s->addWidget(Command4, 4, 3);
    root->addWidget(sim);

    // ---- outputs ----
    // A box (the baud rate's outcome) comes up while the ticks go on: an
    // output switched on must stay within reach to switch it off.
    auto *outputsArea = new QWidget(this);
    auto *outputs = new QHBoxLayout(outputsArea);
    outputs->setContentsMargins(0, 0, 0, 0);
    KeepEngineControlsFree(this, outputsArea);
    // Pump, GlowPlug and Starter are hold buttons, on while held and off when let go. The three
    // valves are plain buttons that only set request flags.
    Command20 = new HoldButton(QStringLiteral("Pump"), this);
    Command15 = new HoldButton(QStringLiteral("GlowPlug"), this);
    Command16 = button(QStringLiteral("FuelValve"), this);
    Command17 = button(QStringLiteral("SmokerValve"), this);
    Command18 = button(QStringLiteral("GasValve"), this);
    Command19 = new HoldButton(QStringLiteral("Starter"), this);
    // The casts give the initializer list one element type, QPushButton *.
    for (QPushButton *b : {static_cast<QPushButton *>(Command20), static_cast<QPushButton *>(Command15),
                           Command16, Command17, Command18, static_cast<QPushButton *>(Command19)})
        outputs->addWidget(b);
    outputs->addStretch(1);
    root->addWidget(outputsArea);

    // ---- direct command and baud rate ----
    auto *direct = new QGridLayout;
    Text1 = new QLineEdit(QStringLiteral("1,RTY,1"), this);
    Text2 = new QLineEdit(this);
    Text2->setReadOnly(true);
    Command10 = button(QStringLiteral("Send"), this);
    Command11 = button(QStringLiteral("Set 38400 Baud"), this);
    Command12 = button(QStringLiteral("Set 9600 Baud"), this);
    direct->addWidget(new QLabel(QStringLiteral("Direct RS232 command"), this), 0, 0);
    direct->addWidget(Text1, 0, 1);
    direct->addWidget(Command10, 0, 2);
    direct->addWidget(new QLabel(QStringLiteral("received:"), this), 1, 0);
    direct->addWidget(Text2, 1, 1, 1, 2);
    auto *baud = new QHBoxLayout;
    baud->addWidget(Command11);
    baud->addWidget(Command12);
    baud->addStretch(1);
    direct->addLayout(baud, 2, 1, 1, 2);
    root->addLayout(direct);

    // ---- flow calibration ----
    auto *flow = new QGridLayout;
    const QStringList captions = {QStringLiteral("PumpV"), QStringLiteral("ImpCnt"),
                                  QStringLiteral("AvgFreq"), QStringLiteral("weight"),
                                  QStringLiteral("Volume"), QString(), QStringLiteral("Cal.Val Imp/L")};
    for (int c = 0; c < captions.size(); ++c)
        flow->addWidget(new QLabel(captions[c], this), 0, c);
    auto flowRow = [&](int r, QLineEdit *&pumpV, QLineEdit *&icnt, QLineEdit *&avg, QLineEdit *&weight,
                       QLineEdit *&volume, QLineEdit *&calImp, const QStringList &texts) {
        QLineEdit **edits[] = {&pumpV, &icnt, &avg, &weight, &volume, &calImp};
        // Column 5 is skipped here because the "-->" label between Volume and the calibration
        // value takes it.
        const int cols[] = {0, 1, 2, 3, 4, 6};
        for (int i = 0; i < 6; ++i) {
            *edits[i] = new QLineEdit(texts[i], this);
            flow->addWidget(*edits[i], r, cols[i]);
        }
        flow->addWidget(new QLabel(QStringLiteral("-->"), this), r, 5);
    };
    // These initial texts are placeholders without kUserValue, so any calibration built on them
    // counts as not sendable.
    flowRow(1, PumpV1_Text, ICnt1_Text, AvgFreq1_Text, Weight1_Text, Volume1_Text, CalImp1_Text,
            {"0.6", "10005", "10005", "100,5", "1000,5", "10050"});
    flowRow(2, PumpV2_Text, ICnt2_Text, AvgFreq2_Text, Weight2_Text, Volume2_Text, CalImp2_Text,
            {"5.0", "10010", "10060", "999", "1000,5", "10050"});
    Command14 = new HoldButton(QStringLiteral("StartPump-Low"), this);
    Command21 = button(QStringLiteral("Clr-LoFlow"), this);
    Command22 = new HoldButton(QStringLiteral("StartPump-Hi"), this);
    Command23 = button(QStringLiteral("Clr-HiFlow"), this);
    flow->addWidget(Command14, 1, 7);
    flow->addWidget(Command21, 1, 8);
    flow->addWidget(Command22, 2, 7);
    flow->addWidget(Command23, 2, 8);
    root->addLayout(flow);

    auto *stored = new QGridLayout;
    auto storedBox = [&](QLineEdit *&edit, const QString &caption, int col) {
        edit = new QLineEdit(this);
        edit->setReadOnly(true);
        stored->addWidget(new QLabel(caption, this), 0, col);
        stored->addWidget(edit, 1, col);
    };
    storedBox(I1_Text, QStringLiteral("Imp/L (1)"), 0);
    storedBox(I2_Text, QStringLiteral("Imp/L (2)"), 1);
    storedBox(F1_Text, QStringLiteral("F1"), 2);
    storedBox(F2_Text, QStringLiteral("F2"), 3);
    Command13 = button(QStringLiteral("ReadFlowCalVals"), this);
    Command25 = button(QStringLiteral("Calculate CalVals"), this);
    Command24 = button(QStringLiteral("Send2Sensor"), this);
    stored->addWidget(Command13, 1, 4);
    stored->addWidget(Command25, 1, 5);
    stored->addWidget(Command24, 1, 6);
    root->addLayout(stored);

    // ---- status and close ----
    auto *bottom = new QHBoxLayout;
    auto *texts = new QVBoxLayout;
    NoData_Label = new QLabel(QStringLiteral("no data from ECU"), this);
    NoData_Label->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    NoData_Label->hide();
    texts->addWidget(NoData_Label);
    for (QLabel **label : {&Outputs_Label, &Hint_Label}) {
        *label = new QLabel(this);
        (*label)->setWordWrap(true);
        (*label)->setStyleSheet(QStringLiteral("color: rgb(200, 0, 0);"));
        // Room for two lines, kept when it has one or none: the rows above
        // never move under the technician's pointer.
        (*label)->setMinimumHeight(2 * (*label)->fontMetrics().lineSpacing());
        (*label)->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        texts->addWidget(*label);
    }
    // "no data from ECU" comes and goes without moving anything either.
    QSizePolicy noData = NoData_Label->sizePolicy();
    // Without this, hiding the label would give its room to the rows around it.
    noData.setRetainSizeWhenHidden(true);
    NoData_Label->setSizePolicy(noData);
    Command1 = button(QStringLiteral("Close"), this);
    bottom->addLayout(texts, 1);
    bottom->addWidget(Command1);
    scroll->setWidget(content);
    window->addWidget(scroll, 1);
    window->addLayout(bottom);

    // Buttons keep their own width: one stretched to the width of the box
    // above it ("Set 38400 Baud" under the command line) looks like another
    // kind of control.
    for (QPushButton *b : findChildren<QPushButton *>())
        b->setSizePolicy(QSizePolicy::Fixed, b->sizePolicy().verticalPolicy());

    // A value the technician types is one "Send2Sensor" may send.
    for (QLineEdit *e : {AvgFreq1_Text, AvgFreq2_Text, CalImp1_Text, CalImp2_Text, ICnt1_Text,
                         ICnt2_Text, Weight1_Text, Weight2_Text, Volume1_Text, Volume2_Text})
        connect(e, &QLineEdit::textEdited, e, [e] { e->setProperty(kUserValue, true); });

    connect(Command1, &QPushButton::clicked, this, &HardwareTest::HardwareTest_Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &HardwareTest::HardwareTest_Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &HardwareTest::HardwareTest_Command3_Click);
    connect(Command4, &QPushButton::clicked, this, &HardwareTest::HardwareTest_Command4_Click);
    connect(Command5, &QPushButton::clicked, this, &HardwareTest::HardwareTest_Command5_Click);
    connect(Command6, &QPushButton::clicked, this, &HardwareTest::HardwareTest_Command6_Click);
    connect(Command7, &QPushButton::clicked, this, &HardwareTest::HardwareTest_Command7_Click);
    connect(Command8, &QPushButton::clicked, this, &HardwareTest::HardwareTest_Command8_Click);
    connect(Command9, &QPushButton::clicked, this, &HardwareTest::HardwareTest_Command9_Click);
    connect(Command10, &QPushButton::clicked, this, &HardwareTest::HardwareTest_Command10_Click);
    connect(Command11, &QPushButton::clicked, this, &HardwareTest::HardwareTest_Command11_Click);
    connect(Command12, &QPushButton::clicked, this, &HardwareTest::HardwareTest_Command12_Click);
    connect(Command13, &QPushButton::clicked, this, &HardwareTest::HardwareTest_Command13_Click);
    // The hold buttons connect heldDown and letGo instead of clicked, so the press and the release
    // each reach their own handler.
    connect(Command14, &HoldButton::heldDown, this, &HardwareTest::HardwareTest_Command14_MouseDown);
    connect(Command14, &HoldButton::letGo, this, &HardwareTest::HardwareTest_Command14_MouseUp);
    connect(Command15, &HoldButton::heldDown, this, &HardwareTest::HardwareTest_Command15_MouseDown);
    connect(Command15, &HoldButton::letGo, this, &HardwareTest::HardwareTest_Command15_MouseUp);
    connect(Command16, &QPushButton::clicked, this, &HardwareTest::HardwareTest_Command16_Click);
    connect(Command17, &QPushButton::clicked, this, &HardwareTest::HardwareTest_Command17_Click);
    connect(Command18, &QPushButton::clicked, this, &HardwareTest::HardwareTest_Command18_Click);
    connect(Command19, &HoldButton::heldDown, this, &HardwareTest::HardwareTest_Command19_MouseDown);
    connect(Command19, &HoldButton::letGo, this, &HardwareTest::HardwareTest_Command19_MouseUp);
    connect(Command20, &HoldButton::heldDown, this, &HardwareTest::HardwareTest_Command20_MouseDown);
    connect(Command20, &HoldButton::letGo, this, &HardwareTest::HardwareTest_Command20_MouseUp);
    connect(Command21, &QPushButton::clicked, this, &HardwareTest::HardwareTest_Command21_Click);
    connect(Command22, &HoldButton::heldDown, this, &HardwareTest::HardwareTest_Command22_MouseDown);
    connect(Command22, &HoldButton::letGo, this, &HardwareTest::HardwareTest_Command22_MouseUp);
    connect(Command23, &QPushButton::clicked, this, &HardwareTest::HardwareTest_Command23_Click);
    connect(Command24, &QPushButton::clicked, this, &HardwareTest::HardwareTest_Command24_Click);
    connect(Command25, &QPushButton::clicked, this, &HardwareTest::HardwareTest_Command25_Click);
}

// ---------------------------------------------------------------- helpers

void HardwareTest::hint(const QString &text)
{
    // Only one hint shows at a time; each call replaces the previous one.
    Hint_Label->setText(text);
}

void HardwareTest::setBox(QLineEdit *box, const QString &text, bool userValue)
{
    // A programmatic setText does not emit textEdited, so the typed flag is set explicitly from
    // userValue.
    box->setText(text);
    box->setProperty(kUserValue, userValue);
    // An earlier missing-input note is cleared; a caller that needs one sets it after this call.
    box->setProperty(kMissingInput, QVariant());
}

QString HardwareTest::missingInput(const QLineEdit *box)
{
    // An empty string means the box holds no note.
    return box->property(kMissingInput).toString();
}

bool HardwareTest::isUserValue(const QLineEdit *box)
{
    return box->property(kUserValue).toBool();
}

void HardwareTest::scaleRpm1(double factor)
{
    // A text that is no number leaves both the box and the request flag untouched.
    const std::optional<double> count = ReadTypedNumber(Rpm1_Cnt_Text->text());
    if (!count) {
        hint(QStringLiteral("Rpm1-Cnt \"%1\" is no number: nothing changed, nothing sent.")
                 .arg(Rpm1_Cnt_Text->text()));
        return;
    }
    // The ECU takes the count with the blank of its number form.
    Rpm1_Cnt_Text->setText(NumText(std::trunc(*count * factor)));
    rq_.SimValuesRequested = true;
}

// ---------------------------------------------------------------- handlers

void HardwareTest::HardwareTest_Form_Load()
{
    // The timer gets its interval in the constructor but starts ticking only here.
    HardwareTestTimer.start();
}

void HardwareTest::HardwareTest_Command1_Click()
{
    // The simulation-off request is set before close(), so it is already pending when the close
    // begins.
    rq_.SimOffRequested = true;
    close();
}

void HardwareTest::HardwareTest_Command2_Click()
{
    // Activating also flags a transfer, so the boxes' current simulation values accompany the
    // switch-on.
    rq_.SimValuesRequested = true;
    rq_.SimOnRequested = true;
}

void HardwareTest::HardwareTest_Command3_Click()
{
    rq_.SimOffRequested = true;
}

void HardwareTest::HardwareTest_Command4_Click()
{
    rq_.SimValuesRequested = true;
}

void HardwareTest::HardwareTest_Command5_Click()
{
    scaleRpm1(1.15);
}

void HardwareTest::HardwareTest_Command6_Click()
{
    scaleRpm1(0.85);
}

void HardwareTest::HardwareTest_Command7_Click()
{
    // R0 replaces the count with a fixed value instead of scaling it, and flags a transfer like R-
    // and R+.
    Rpm1_Cnt_Text->setText(QStringLiteral("17500"));
    rq_.SimValuesRequested = true;
}

void HardwareTest::HardwareTest_Command8_Click()
{
    // Cold and Hot only replace TE-AD and flag a transfer; the other simulation boxes stay as they
    // are.
    TE_AD_Text->setText(QStringLiteral("200"));
    rq_.SimValuesRequested = true;
}

void HardwareTest::HardwareTest_Command9_Click()
{
    TE_AD_Text->setText(QStringLiteral("600"));
    rq_.SimValuesRequested = true;
}

void HardwareTest::HardwareTest_Command10_Click()
{
    // Only the flag is set here; Text1 is read when the request is served.
    rq_.DirectCommandRequested = true;
}

void HardwareTest::HardwareTest_Command11_Click()
{
    rq_.Baud38400Requested = true;
}

void HardwareTest::HardwareTest_Command12_Click()
{
    rq_.Baud9600Requested = true;
}

void HardwareTest::HardwareTest_Command13_Click()
{
    rq_.ReadFlowCalRequested = true;
}

// A press asks for the output's on line, welcome only while the press is
// fresh: the link's keeper writes it at once or never, and once it is on
// the wire it replaces an off line still owed. A release owes the off line,
// which replaces an on line not written yet.
void HardwareTest::pressed(HardwareTestOutputs::Output output, QLineEdit *voltageBox)
{
    // The pump's on value has a decimal point, while every other output's on value is 1. A pump
    // press with a voltage box uses the typed voltage instead.
    QString value = output == HardwareTestOutputs::Pump ? QStringLiteral("1.0") : QStringLiteral("1");
    if (voltageBox) {
        const std::optional<double> volts = ReadTypedNumber(voltageBox->text());
        // A negative voltage is refused like text that is no number.
        if (!volts || *volts < 0) {
            hint(QStringLiteral("PumpV \"%1\" is no voltage: the pump was not started.")
                     .arg(voltageBox->text()));
            // Samples of a pump that never ran would calibrate nothing.
            flow_.stop();
            return;
        }
        // The ECU takes the voltage in its number form, blank and all.
        value = NumText(*volts);
    }
    // Without a service guard nothing is sent and outs_ is not touched, so the press only shows
    // the hint.
    const QString guard = ServiceGuard();
    if (guard.isEmpty()) {
        hint(ServiceGuardMissingText());
        return;
    }
    // The line reads "1,SER,", then the output's service number, the on value and the guard,
    // separated by commas.
    const QString line = QLatin1String("1,SER,")
        + QString::number(HardwareTestOutputs::ServiceNumber(output)) + QLatin1Char(',') + value
        + QLatin1Char(',') + guard;
    if (voltageBox)
        Text2->setText(MaskSecrets(line));
    // On from the moment its line may go out: an off line too many at the
    // close is harmless, an output left running is not.
    outs_.switchedOn(output);
    // The request is keyed by the button name, the same name the link reports back through
    // owedLinesConfirmed and engineRequestEnded.
    m_.link.RequestEngineLines(HardwareTestOutputs::ButtonName(output), {line});
    showOwedOutputs();
}

// Every release owes the off line, whether or not the press before it got through.
void HardwareTest::released(HardwareTestOutputs::Output output)
{
    // Also for an output this window does not know on.
    oweOff(output);
}

void HardwareTest::onEnded(const QString &name, OwedLines::Outcome outcome)
{
    // A let-go that replaced the on line is what the user asked for.
    if (closeRequested() || outcome == OwedLines::Outcome::Confirmed
        || outcome == OwedLines::Outcome::Replaced)
        return;
    for (int o = 0; o < HardwareTestOutputs::Count; ++o) {
        // Only requests named after one of this window's outputs get a hint; requests of other
        // windows are ignored.
        if (name == HardwareTestOutputs::ButtonName(HardwareTestOutputs::Output(o)))
            hint(m_.link.RequestEndText(name, outcome));
    }
}

void HardwareTest::oweOff(HardwareTestOutputs::Output output)
{
    // Without a guard no off line can be built. outs_ then keeps the output marked on and only the
    // hint appears.
    const QString guard = ServiceGuard();
    if (guard.isEmpty()) {
        hint(ServiceGuardMissingText());
        return;
    }
    outs_.letGo(output);
    // The off line has the same form as the on line in pressed, with value 0.
    m_.link.OweEngineLines(HardwareTestOutputs::ButtonName(output),
                           {QLatin1String("1,SER,")
                            + QString::number(HardwareTestOutputs::ServiceNumber(output))
                            + QLatin1String(",0,") + guard});
    showOwedOutputs();
}

void HardwareTest::HardwareTest_Command14_MouseDown()
{
    // The sampler is pressed before the pump request, so a refused voltage inside pressed can stop
    // it again.
    flow_.press(FlowSampler::Low);
    pressed(HardwareTestOutputs::Pump, PumpV1_Text);
}

void HardwareTest::HardwareTest_Command14_MouseUp()
{
    // The off line is owed before the sampler's countdown starts. The StopTicks ticks that follow
    // still read impulses but average nothing.
    released(HardwareTestOutputs::Pump);
    flow_.release();
}

void HardwareTest::HardwareTest_Command15_MouseDown()
{
    pressed(HardwareTestOutputs::GlowPlug);
}

void HardwareTest::HardwareTest_Command15_MouseUp()
{
    released(HardwareTestOutputs::GlowPlug);
}

void HardwareTest::HardwareTest_Command16_Click()
{
    rq_.FuelValveRequested = true;
}

void HardwareTest::HardwareTest_Command17_Click()
{
    rq_.SmokerValveRequested = true;
}

void HardwareTest::HardwareTest_Command18_Click()
{
    rq_.GasValveRequested = true;
}

void HardwareTest::HardwareTest_Command19_MouseDown()
{
    pressed(HardwareTestOutputs::Starter);
}

void HardwareTest::HardwareTest_Command19_MouseUp()
{
    released(HardwareTestOutputs::Starter);
}

void HardwareTest::HardwareTest_Command20_MouseDown()
{
    // This is the plain pump button: with no voltage box its on value stays "1.0", and the flow
    // sampler is not touched.
    pressed(HardwareTestOutputs::Pump);
}

void HardwareTest::HardwareTest_Command20_MouseUp()
{
    released(HardwareTestOutputs::Pump);
}

void HardwareTest::HardwareTest_Command21_Click()
{
    // Only the flag is set; the row in flow_ is cleared when the ECU has answered.
    rq_.ClearLoFlowRequested = true;
}

void HardwareTest::HardwareTest_Command22_MouseDown()
{
    // Pressing the high row while the low row is measuring switches the sampler to the high row
    // and restarts its counter.
    flow_.press(FlowSampler::High);
    pressed(HardwareTestOutputs::Pump, PumpV2_Text);
}

void HardwareTest::HardwareTest_Command22_MouseUp()
{
    released(HardwareTestOutputs::Pump);
    flow_.release();
}

void HardwareTest::HardwareTest_Command23_Click()
{
    rq_.ClearHiFlowRequested = true;
}

void HardwareTest::HardwareTest_Command24_Click()
{
    rq_.SendCalRequested = true;
}

void HardwareTest::HardwareTest_Command25_Click()
{
    // Any run still sampling ends here, before the boxes are read.
    flow_.stop();
    struct RowBoxes
    {
        QLineEdit *weight, *volume, *impulses, *calImp;
        int row;
    };
    for (const RowBoxes &r : {RowBoxes{Weight1_Text, Volume1_Text, ICnt1_Text, CalImp1_Text, 1},
                              RowBoxes{Weight2_Text, Volume2_Text, ICnt2_Text, CalImp2_Text, 2}}) {
        const FlowRowResult result =
            CalculateFlowRow(r.weight->text(), r.volume->text(), r.impulses->text());
        // A volume computed from a weight counts as typed only when the weight was typed. A
        // placeholder weight gives a volume that still blocks sending.
        if (result.volume)
            setBox(r.volume, *result.volume, isUserValue(r.weight));
        // A result worked out from the boxes' design placeholders shows, but
        // is never sent into the sensor; "Send2Sensor" names what was missing.
        QStringList missing;
        // A volume flagged as not typed is explained by its weight: either the weight was typed
        // but gave no volume, or it was never typed.
        if (!isUserValue(r.volume))
            missing << (isUserValue(r.weight) ? QStringLiteral("weight (%1) gives no volume")
                                              : QStringLiteral("weight (%1) was never typed"))
                           .arg(r.row);
        if (!isUserValue(r.impulses))
            missing << QStringLiteral("ImpCnt (%1) was never measured or typed").arg(r.row);
        // The result is flagged sendable only when nothing is missing. Even an "Error!" result
        // gets the flag, since the flag depends only on the boxes' origin.
        setBox(r.calImp, result.calImp, missing.isEmpty());
        // This comes after setBox, which clears the property. The reasons are joined, for example
        // "weight (1) was never typed and ImpCnt (1) was never measured or typed".
        r.calImp->setProperty(kMissingInput, missing.join(QStringLiteral(" and ")));
    }
}
