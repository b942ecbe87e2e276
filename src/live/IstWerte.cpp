/*
 * Builds the live window and connects its controls to a live loop through the shared LiveState.
 * Timers and controls never talk to the ECU here. Each one only sets a flag in st_, and the timers
 * also call wake(), which emits wakeUp. waitForTick waits until a data tick, a slow tick or a
 * close request. IstWerte_Form_Load must run first: it reads the RC pulse calibration and the ECU
 * identity, then starts the timers. Start and stop go through requestStart and oweStop. The link's
 * owedLinesChanged and engineRequestEnded signals update the stop warning and the start state.
 */
#include "IstWerte.h"

#include "link/MainModule.h"
#include "live/LiveSatellites.h"
#include "platform/EngineControls.h"
#include "platform/NumberText.h"
#include "platform/instruments/AGauge.h"
#include "platform/instruments/LED.h"
#include "platform/instruments/LGauge.h"
#include "platform/instruments/NumLED.h"
#include "platform/instruments/Selector.h"
#include "platform/instruments/Toggle.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

IstWerte::IstWerte(MainModule &m, LiveState &state, LiveSatellites &satellites, QWidget *parent)
    : PatternWindow(&m.link, parent), m_(m), st_(state), sat_(satellites)
{
    buildUi();
    placeAtTopLeft();
    // The data timer starts out at 500 ms, but Form_Load sets 250 ms before starting it. Timer1
    // marks a slow tick every 2 s, and GPSTimer marks a GPS tick every second.
    IstWerte_Timer.setInterval(500);
    Timer1.setInterval(2000);
    GPSTimer.setInterval(1000);
    connect(&IstWerte_Timer, &QTimer::timeout, this, &IstWerte::IstWerte_IstWerte_Timer_Timer);
    connect(&Timer1, &QTimer::timeout, this, &IstWerte::IstWerte_Timer1_Timer);
    // The GPS tick only sets its flag and wakes the loop. waitForTick does not return on that flag
    // alone.
    connect(&GPSTimer, &QTimer::timeout, this, [this] {
        st_.GpsTick = true;
        wake();
    });
}

IstWerte::~IstWerte() = default;

void IstWerte::buildUi()
{
    setWindowTitle(QStringLiteral("Korvanta ECU Real Time Data Display"));
    auto *root = new QHBoxLayout(this);
    auto *left = new QVBoxLayout;
    root->addLayout(left, 3);

    auto gauge = [this](const QString &legend, double max, const QString &unit) {
        auto *g = new AGauge(this);
        g->setLegend(legend);
        g->setAGaugeScaleMax(max);
        g->setUnitText(unit);
        g->setMinimumSize(180, 180);
        return g;
    };
    Rpm_Ana = gauge(QStringLiteral("Real Core-RPM"), 130, QStringLiteral("x1000 rpm"));
    // Needle 1 shows the set value beside the measured one. Two needles are made visible only on
    // the gauges that have a set value.
    Rpm_Ana->setNeedleLegend(1, QStringLiteral("Set Rpm"));
    Rpm_Ana->setVisibleNeedles(2);
    EGT_Ana = gauge(QStringLiteral("EGT"), 1000, QStringLiteral("°C"));
    Pump_Ana = gauge(QStringLiteral("Pump Voltage"), 6, QStringLiteral("V"));
    BattGauge = gauge(QStringLiteral("Battery Voltage"), 15, QStringLiteral("V"));
    AirSpeedGauge = gauge(QStringLiteral("AirSpeed"), 400, QStringLiteral("km/h"));
    AirSpeedGauge->setNeedleLegend(1, QStringLiteral("SetAirSpeed"));
    AirSpeedGauge->setVisibleNeedles(2);
    Rpm_Rotor = gauge(QStringLiteral("Rotor Rpm"), 3000, QStringLiteral("rpm"));
    Rpm_Rotor->setNeedleLegend(1, QStringLiteral("Set RotRpm"));
    Rpm_Rotor->setVisibleNeedles(2);
    Rpm_Rotor->hide();
    for (AGauge *g : {EGT_Ana, Pump_Ana, BattGauge})
        g->setVisibleNeedles(1);

    auto *dials = new QGridLayout;
    dials->addWidget(Rpm_Ana, 0, 0);
    dials->addWidget(EGT_Ana, 0, 1);
    dials->addWidget(Pump_Ana, 0, 2);
    dials->addWidget(AirSpeedGauge, 1, 0);
    // The rotor gauge shares cell (1,0) with the air speed gauge and starts hidden, so only one of
    // them is shown there.
    dials->addWidget(Rpm_Rotor, 1, 0);
    dials->addWidget(BattGauge, 1, 1);
    left->addLayout(dials);

    auto *digits = new QHBoxLayout;
    Rpm_Dig = new NumLED(this);
    EGT_Dig = new NumLED(this);
    EGT_Dig->setNumLEDDigitColour(33023);
    for (NumLED *d : {Rpm_Dig, EGT_Dig}) {
        d->setMinimumSize(160, 48);
        digits->addWidget(d);
    }
    Act_LED = new LED(this);
    Act_LED->setLegend(QStringLiteral("Data Update"));
    PumpRunning_LED = new LED(this);
    PumpRunning_LED->setLegend(QStringLiteral("Pump running"));
    digits->addWidget(Act_LED);
    digits->addWidget(PumpRunning_LED);
    left->addLayout(digits);

    auto *stateBox = new QGroupBox(QStringLiteral("Turbine State"), this);
    auto *stateLayout = new QVBoxLayout(stateBox);
    TurbineState_Label = new QLabel(stateBox);
    QFont big = TurbineState_Label->font();
    big.setPointSize(big.pointSize() + 4);
    big.setBold(true);
    TurbineState_Label->setFont(big);
    stateLayout->addWidget(TurbineState_Label);
    buildNoDataMark(stateLayout);
    left->addWidget(stateBox);

    auto *info = new QGridLayout;
    TurbAdress_Label = new QLabel(this);
    FailSafeCount_Label = new QLabel(this);
    FailSafeTime_Label = new QLabel(this);
    info->addWidget(new QLabel(QStringLiteral("Turbine adress:"), this), 0, 0);
    info->addWidget(TurbAdress_Label, 0, 1);
    info->addWidget(new QLabel(QStringLiteral("FailSafe Counter:"), this), 1, 0);
    info->addWidget(FailSafeCount_Label, 1, 1);
    info->addWidget(new QLabel(QStringLiteral("FailSafe Time:"), this), 2, 0);
    info->addWidget(FailSafeTime_Label, 2, 1);
    left->addLayout(info);

    TypeInfo = new QLabel(QStringLiteral("Type Info"), this);
    TypeInfo->setWordWrap(true);
    left->addWidget(TypeInfo);

    auto *buttons = new QHBoxLayout;
    ShowAirSpeed = new QCheckBox(QStringLiteral("Show AirSpeed"), this);
    ShowBatteryCheck = new QCheckBox(QStringLiteral("Show Batt.Voltage"), this);
    Command2 = new QPushButton(QStringLiteral("Show Fuel Info"), this);
    ShowGPS = new QPushButton(QStringLiteral("Show GPS Data"), this);
    Command1 = new QPushButton(QStringLiteral("Close"), this);
    buttons->addWidget(ShowAirSpeed);
    buttons->addWidget(ShowBatteryCheck);
    buttons->addWidget(Command2);
    buttons->addWidget(ShowGPS);
    buttons->addStretch(1);
    buttons->addWidget(Command1);
    left->addLayout(buttons);
    connect(Command1, &QPushButton::clicked, this, &IstWerte::IstWerte_Command1_Click);

    // Remote control from the PC.
    auto *control = new QGroupBox(QStringLiteral("Turbine Control "), this);
    auto *c = new QGridLayout(control);
    RemoteControl_Toggle = new Toggle(control);
    RemoteControl_Toggle->setLegend(QStringLiteral("Remote control"));
    ThrottleGauge = new LGauge(control);
    ThrottleGauge->setLegend(QStringLiteral("Throttle"));
    TrimmGauge = new LGauge(control);
    TrimmGauge->setLegend(QStringLiteral("Trimm"));
    Trimm_Label = new QLabel(QStringLiteral("Trimm"), control);
    ThrottlePulse = new QLabel(QStringLiteral("TPulse"), control);
    AuxSwitch = new Selector(control);
    AuxSwitch->setLabels({QStringLiteral("Off"), QStringLiteral("Run"), QStringLiteral("AutoOff")});
    AlternateCheck1 = new QCheckBox(QStringLiteral("Use alternate Control"), control);
    TurbStart = new Toggle(control);
    TurbStart->setTexts(QStringLiteral("Stop Turbine"), QStringLiteral("Start Turbine"));
    TurbStart->setValue(true);
    StopStatus_Label = new QLabel(control);
    StopStatus_Label->setStyleSheet(QStringLiteral("color: rgb(200, 0, 0); font-weight: bold;"));
    StopStatus_Label->setWordWrap(true);
    for (LGauge *g : {ThrottleGauge, TrimmGauge})
        g->setMinimumSize(60, 200);
    c->addWidget(RemoteControl_Toggle, 0, 0, 1, 2);
    c->addWidget(ThrottleGauge, 1, 0);
    c->addWidget(TrimmGauge, 1, 1);
    c->addWidget(Trimm_Label, 2, 1);
    c->addWidget(ThrottlePulse, 3, 0, 1, 2);
    c->addWidget(AuxSwitch, 4, 0, 1, 2);
    c->addWidget(AlternateCheck1, 5, 0, 1, 2);
    c->addWidget(TurbStart, 6, 0, 1, 2);
    c->addWidget(StopStatus_Label, 7, 0, 1, 2);
    root->addWidget(control, 1);
    // A box comes up while the window polls on: the stop and the switches
    // stay usable and in view meanwhile.
    KeepEngineControlsFree(this, control);
    // Controls that come and go with remote and alternate control keep their
    // room, so the panel never shifts under the pilot's pointer.
    for (QWidget *w : std::initializer_list<QWidget *>{TurbStart, TrimmGauge, Trimm_Label, AuxSwitch}) {
        QSizePolicy policy = w->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        w->setSizePolicy(policy);
    }
    // The warning's room is kept, so nothing moves under the pilot's pointer
    // when it appears: the lines it takes in its bold face at the narrowest
    // the column gets (as wide as the check box above it), and its text never
    // widens the column.
    QFont warning = StopStatus_Label->font();
    warning.setBold(true);
    const QFontMetrics warningMetrics(warning);
    // The text is measured at the check box's preferred width and a height of 10000, so its
    // wrapping is never cut short. Example: with a line spacing of 16 and a wrapped height of 32,
    // the minimum is max(48, 34) = 48.
    const int warningHeight = warningMetrics
                                  .boundingRect(QRect(0, 0, AlternateCheck1->sizeHint().width(), 10000),
                                                Qt::TextWordWrap, QLatin1String(StopNotConfirmedText))
                                  .height();
    // Ignored as the horizontal policy means a long warning never widens the control column.
    StopStatus_Label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    StopStatus_Label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    StopStatus_Label->setMinimumHeight(
        std::max(3 * warningMetrics.lineSpacing(), warningHeight + 2));

    connect(RemoteControl_Toggle, &Toggle::switched, this,
            &IstWerte::IstWerte_RemoteControl_Toggle_Switched);
    connect(AuxSwitch, &Selector::turned, this, &IstWerte::IstWerte_AuxSwitch_Switched);
    connect(ThrottleGauge, &LGauge::PointerEventA, this, &IstWerte::IstWerte_StickMoved);
    connect(ThrottleGauge, &LGauge::PointerEventB, this, &IstWerte::IstWerte_StickMoved);
    connect(TrimmGauge, &LGauge::PointerEventA, this, &IstWerte::IstWerte_StickMoved);
    connect(TrimmGauge, &LGauge::PointerEventB, this, &IstWerte::IstWerte_StickMoved);
    connect(TurbStart, &Toggle::switched, this, &IstWerte::IstWerte_TurbStart_Switched);
    // These link signals keep the stop warning and the start state in step with the link's retries
    // and replies.
    connect(&m_.link, &EcuLink::owedLinesChanged, this, &IstWerte::showOwedStop);
    connect(&m_.link, &EcuLink::engineRequestEnded, this, &IstWerte::showStartEnded);
    // Ticked by the program too: the handler runs either way.
    connect(AlternateCheck1, &QCheckBox::stateChanged, this,
            &IstWerte::IstWerte_AlternateCheck1_Click);
}

// ---------------------------------------------------------------- handlers

void IstWerte::wake()
{
    emit wakeUp();
}

QCoro::Task<> IstWerte::IstWerte_Form_Load()
{
    // Bit 0 of MasterMode decides the GPS button. Example: MasterMode 2 has bit 0 clear, so the
    // button is hidden.
    if (!(m_.modes.MasterMode & 1))
        ShowGPS->hide();
    // The user may close the window while a read is still waiting. Checking between awaits returns
    // without starting any timer.
    if (closeRequested())
        co_return;
    co_await ReadRcPulseCalibration();
    if (closeRequested())
        co_return;
    EcuIdentity &id = m_.identity;
    co_await id.ReadEcuIdentity();
    // The line is built from the identity just read. The OVX marker is added only when the ECU
    // reports support for it.
    QString type = QLatin1String("Type: ") + id.EcuTypeText + QLatin1String(",Version: ")
        + NumText(id.EcuVersion) + QLatin1String(" , LastRunTime:") + NumText(id.EcuLastRunTime)
        + QLatin1String(" , Total Op Time: ") + NumText(id.TotalOpTime) + QLatin1String(", SN: ")
        + id.SerNo + QLatin1String(", Type: ") + id.EngineType;
    if (id.OvxSupported)
        type += QLatin1String(" , OVX");
    TypeInfo->setText(type);
    // From here on the data timer runs at 250 ms.
    IstWerte_Timer.setInterval(250);
    IstWerte_Timer.start();
    Timer1.start();
}

void IstWerte::IstWerte_Command1_Click()
{
    close();
}

void IstWerte::IstWerte_IstWerte_Timer_Timer()
{
    // Only the flag is set here. The loop clears and serves it after waitForTick returns.
    st_.DataTick = true;
    wake();
}

void IstWerte::IstWerte_Timer1_Timer()
{
    st_.SlowTick = true;
    wake();
}

void IstWerte::IstWerte_RemoteControl_Toggle_Switched()
{
    // Unlike the timers, these control handlers do not wake the loop. The change is picked up on
    // the loop's next pass, at most one data tick later.
    st_.RemoteToggleChanged = true;
}

void IstWerte::IstWerte_AuxSwitch_Switched()
{
    st_.AuxChanged = true;
}

void IstWerte::IstWerte_StickMoved()
{
    st_.StickMoved = true;
}

void IstWerte::IstWerte_TurbStart_Switched()
{
    // The newer request replaces a stop that is still being retried.
    if (!TurbStart->Value()) {
        // A false value asks for a start.
        requestStart();
    } else {
        // StartRequested is cleared first, so the loop cannot act on an older start once a stop is
        // owed.
        st_.StartRequested = false;
        oweStop();
    }
}

void IstWerte::IstWerte_AlternateCheck1_Click()
{
    const bool alternate = AlternateCheck1->isChecked();
    // Hiding these widgets does not move the panel, because they were given retainSizeWhenHidden
    // while the window was built.
    AuxSwitch->setVisible(!alternate);
    TrimmGauge->setVisible(!alternate);
    Trimm_Label->setVisible(!alternate);
}

QCoro::Task<> IstWerte::waitForTick()
{
    // A GPS tick alone waits for the next data pass, which serves it.
    while (!st_.DataTick && !st_.SlowTick && !closeRequested())
        co_await waitForWork();
}
