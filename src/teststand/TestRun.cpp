#include "TestRun.h"

#include "link/MainModule.h"
#include "link/Secrets.h"
#include "link/SettingsValues.h"
#include "platform/AppTitle.h"
#include "platform/NumberText.h"
#include "platform/SettingsStore.h"
#include "platform/UiServices.h"
#include "platform/instruments/LED.h"
#include "platform/instruments/NumLED.h"
#include "teststand/RS232ForceSetup.h"
#include "teststand/TestRunLogic.h"

#include <QAction>
#include <QCheckBox>
#include <QDateTime>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kRs232 = QStringLiteral("RS232");
constexpr qint32 kMeterBaud = 9600;
constexpr int kDigitsGreen = 65280;
constexpr int kDigitsOrange = 33023;

QString reqRpmLine(const QString &text)
{
    return QLatin1String("1,WRP,") + PatternText(LeadValue(text), QStringLiteral("######"));
}

QString reqPercentLine(const QString &text)
{
    return QLatin1String("1,WPE,") + PatternText(LeadValue(text), QStringLiteral("###0"));
}

} // namespace

TestRun::TestRun(MainModule &m, TestRunState &state, QWidget *parent)
    : PatternWindow(&m.link, parent), m_(m), st_(state)
{
    buildUi();
    connectHandlers();
    ProcessTimer.setInterval(100);
    TurbineUpdateTimer.setInterval(250);
    SekundenTimer.setInterval(1000);
    DataCollectionTimer.setInterval(1000);
    // A close wakes the procedure and cuts a running meter read short.
    connect(this, &PatternWindow::closeAsked, this, [this] {
        ForceCOM.Cancel();
        TorqueCOM.Cancel();
        PressureCOM.Cancel();
    });
}

TestRun::~TestRun() = default;

RS232ForceSetup *TestRun::forceSetup() const
{
    return forceSetup_.data();
}

// ---------------------------------------------------------------- controls

void TestRun::buildUi()
{
    setWindowTitle(QStringLiteral("Test Run"));
    auto *root = new QVBoxLayout(this);
    MenuBar = new QMenuBar(this);
    QMenu *settings = MenuBar->addMenu(QStringLiteral("Settings"));
    ComPortSetupForce = settings->addAction(QStringLiteral("Setup ComPort ForceMeter"));
    root->setMenuBar(MenuBar);

    auto edit = [this](const QString &design) {
        auto *e = new QLineEdit(design, this);
        e->setMaximumWidth(110);
        return e;
    };
    auto led = [this](int digits = 6) {
        auto *n = new NumLED(this);
        n->setDigitCount(digits);
        return n;
    };
    auto button = [this](const QString &caption) { return new QPushButton(caption, this); };

    // Identity and date.
    auto *top = new QHBoxLayout;
    ECUInfo = new QLabel(QStringLiteral("ECU"), this);
    EngineType_Label = new QLabel(QStringLiteral("Engine Type"), this);
    DateLabel = new QLabel(this);
    top->addWidget(ECUInfo, 2);
    top->addWidget(EngineType_Label, 1);
    top->addWidget(DateLabel, 2);
    root->addLayout(top);

    // Engine values with their peaks.
    auto *values = new QGroupBox(QStringLiteral("Engine"), this);
    auto *vg = new QGridLayout(values);
    RPMNumLED = led(7);
    EGTNumLED = led();
    PumpNumLED = led();
    FlowNumLED = led();
    PropNumLED = led();
    MaxRpmNumLED = led(7);
    MaxEGTNumLED = led();
    MaxPumpNumLED = led();
    MaxFlowNumLED = led();
    Command3 = button(QStringLiteral("Reset"));
    Command4 = button(QStringLiteral("Reset"));
    Command9 = button(QStringLiteral("Reset"));
    Command5 = button(QStringLiteral("Reset"));
    int row = 0;
    auto valueRow = [&](const QString &name, NumLED *now, NumLED *peak, QPushButton *reset) {
        vg->addWidget(new QLabel(name, values), row, 0);
        vg->addWidget(now, row, 1);
        if (peak)
            vg->addWidget(peak, row, 2);
        if (reset)
            vg->addWidget(reset, row, 3);
        ++row;
    };
    vg->addWidget(new QLabel(QStringLiteral("Max"), values), row++, 2);
    valueRow(QStringLiteral("RPM"), RPMNumLED, MaxRpmNumLED, Command3);
    valueRow(QStringLiteral("EGT"), EGTNumLED, MaxEGTNumLED, Command4);
    valueRow(QStringLiteral("Pump"), PumpNumLED, MaxPumpNumLED, Command9);
    valueRow(QStringLiteral("Flow"), FlowNumLED, MaxFlowNumLED, Command5);
    valueRow(QStringLiteral("RPM 2"), PropNumLED, nullptr, nullptr);
    TurbineStateLabel = new QLabel(QStringLiteral("NA"), values);
    vg->addWidget(TurbineStateLabel, row++, 0, 1, 4);

    // Bench instruments.
    auto *bench = new QGroupBox(QStringLiteral("Test stand"), this);
    auto *bg = new QGridLayout(bench);
    ForceNumLED = led();
    TorqueNumLED = led();
    PressureNumLED = led();
    MaxThrustNumLED = led();
    MaxPressureNumLED = led();
    Command2 = button(QStringLiteral("Reset"));
    Command7 = button(QStringLiteral("Reset"));
    UseForceMeter_Check = new QCheckBox(QStringLiteral("Use Force Meter"), bench);
    UseNewForceMeter_Check = new QCheckBox(QStringLiteral("new"), bench);
    UseTorqueSens_Check = new QCheckBox(QStringLiteral("Use Torque Sensor"), bench);
    UsePressureMeter_Check = new QCheckBox(QStringLiteral("Use Pressure Meter"), bench);
    ForceCom_Text = edit(QStringLiteral("2"));
    TorqueCom_Text = edit(QStringLiteral("4"));
    PressureCom_Text = edit(QStringLiteral("3"));
    ForceLED[0] = new LED(bench);
    ForceLED[1] = new LED(bench);
    bg->addWidget(new QLabel(QStringLiteral("Force (N)"), bench), 0, 0);
    bg->addWidget(ForceNumLED, 0, 1);
    bg->addWidget(MaxThrustNumLED, 0, 2);
    bg->addWidget(Command2, 0, 3);
    bg->addWidget(ForceLED[0], 0, 4);
    bg->addWidget(ForceLED[1], 0, 5);
    bg->addWidget(new QLabel(QStringLiteral("Torque (Nm)"), bench), 1, 0);
    bg->addWidget(TorqueNumLED, 1, 1);
    bg->addWidget(new QLabel(QStringLiteral("Pressure (mbar)"), bench), 2, 0);
    bg->addWidget(PressureNumLED, 2, 1);
    bg->addWidget(MaxPressureNumLED, 2, 2);
    bg->addWidget(Command7, 2, 3);
    bg->addWidget(UseForceMeter_Check, 3, 0);
    bg->addWidget(UseNewForceMeter_Check, 3, 1);
    bg->addWidget(new QLabel(QStringLiteral("COM"), bench), 3, 2);
    bg->addWidget(ForceCom_Text, 3, 3);
    bg->addWidget(UseTorqueSens_Check, 4, 0);
    bg->addWidget(new QLabel(QStringLiteral("COM"), bench), 4, 2);
    bg->addWidget(TorqueCom_Text, 4, 3);
    bg->addWidget(UsePressureMeter_Check, 5, 0);
    bg->addWidget(new QLabel(QStringLiteral("COM"), bench), 5, 2);
    bg->addWidget(PressureCom_Text, 5, 3);

    auto *middle = new QHBoxLayout;
    middle->addWidget(values);
    middle->addWidget(bench);
    root->addLayout(middle);

    // Engine control.
    auto *control = new QGroupBox(QStringLiteral("Engine control"), this);
    auto *cg = new QGridLayout(control);
    RpmSetText = edit(QStringLiteral("75000"));
    RpmPercText = edit(QStringLiteral("30"));
    IncrPerc_Text = edit(QStringLiteral("5"));
    DecrPerc_Text = edit(QStringLiteral("10"));
    Command14 = button(QStringLiteral("Set Rpm"));
    Command12 = button(QStringLiteral("Set %"));
    Command10 = button(QStringLiteral("+"));
    Command11 = button(QStringLiteral("-"));
    Command16 = button(QStringLiteral("0%"));
    Command17 = button(QStringLiteral("100%"));
    Command15 = button(QStringLiteral("Start Engine"));
    Command13 = button(QStringLiteral("Stop Engine"));
    Command6 = button(QStringLiteral("Reset"));
    cg->addWidget(RpmSetText, 0, 0);
    cg->addWidget(Command14, 0, 1);
    cg->addWidget(RpmPercText, 1, 0);
    cg->addWidget(Command12, 1, 1);
    cg->addWidget(Command10, 1, 2);
    cg->addWidget(IncrPerc_Text, 1, 3);
    cg->addWidget(Command11, 1, 4);
    cg->addWidget(DecrPerc_Text, 1, 5);
    cg->addWidget(Command16, 2, 0);
    cg->addWidget(Command17, 2, 1);
    cg->addWidget(Command15, 3, 0);
    cg->addWidget(Command13, 3, 1);
    cg->addWidget(new QLabel(QStringLiteral("All peaks"), control), 3, 4);
    cg->addWidget(Command6, 3, 5);
    root->addWidget(control);

    // Test run and serial number.
    auto *run = new QGroupBox(QStringLiteral("Test run"), this);
    auto *rg = new QGridLayout(run);
    IdleRpmText = edit(QStringLiteral("50000"));
    MaxRpmText = edit(QStringLiteral("125000"));
    IdleTimeText = edit(QStringLiteral("2"));
    MaxRpmTimeText = edit(QStringLiteral("2"));
    CyclesText = edit(QStringLiteral("0"));
    TestCyclesText = edit(QStringLiteral("1"));
    RatedThrust_Text = edit(QString());
    SerialNumberText = edit(QString());
    Command8 = button(QStringLiteral("Start TestRun"));
    Collect2PointData_Command = button(QStringLiteral("Collect Idle/Max Data"));
    CollDataIncr_Command = button(QStringLiteral("Collect data and Incr"));
    Sweep_Command = button(QStringLiteral("Sweep"));
    Command23 = button(QStringLiteral("Read"));
    Command22 = button(QStringLiteral("Set"));
    Command19 = button(QStringLiteral("Log Data now"));
    Command18 = button(QStringLiteral("Show Protocoll"));
    Command20 = button(QStringLiteral("Print"));
    Command21 = button(QStringLiteral("DymoPrint"));
    Command1 = button(QStringLiteral("Exit"));
    rg->addWidget(new QLabel(QStringLiteral("Idle RPM"), run), 0, 0);
    rg->addWidget(IdleRpmText, 0, 1);
    rg->addWidget(new QLabel(QStringLiteral("Time"), run), 0, 2);
    rg->addWidget(IdleTimeText, 0, 3);
    rg->addWidget(new QLabel(QStringLiteral("Max RPM"), run), 1, 0);
    rg->addWidget(MaxRpmText, 1, 1);
    rg->addWidget(new QLabel(QStringLiteral("Time"), run), 1, 2);
    rg->addWidget(MaxRpmTimeText, 1, 3);
    rg->addWidget(new QLabel(QStringLiteral("Cycles"), run), 2, 0);
    rg->addWidget(CyclesText, 2, 1);
    rg->addWidget(TestCyclesText, 2, 3);
    rg->addWidget(new QLabel(QStringLiteral("Rated thrust"), run), 3, 0);
    rg->addWidget(RatedThrust_Text, 3, 1);
    rg->addWidget(Command8, 0, 4);
    rg->addWidget(Collect2PointData_Command, 1, 4);
    rg->addWidget(CollDataIncr_Command, 2, 4);
    rg->addWidget(Sweep_Command, 3, 4);
    rg->addWidget(new QLabel(QStringLiteral("Serial number"), run), 4, 0);
    rg->addWidget(SerialNumberText, 4, 1);
    rg->addWidget(Command23, 4, 2);
    rg->addWidget(Command22, 4, 3);
    root->addWidget(run);

    FeatureArea = new QVBoxLayout;
    root->addLayout(FeatureArea);

    auto *bottom = new QHBoxLayout;
    for (QPushButton *b : {Command19, Command18, Command20, Command21})
        bottom->addWidget(b);
    bottom->addStretch();
    bottom->addWidget(Command1);
    root->addLayout(bottom);
    StatusLabel = new QLabel(this);
    StatusLabel->setWordWrap(true);
    root->addWidget(StatusLabel);
}

void TestRun::connectHandlers()
{
    connect(Command1, &QPushButton::clicked, this, &TestRun::TestRun_Command1_Click);
    connect(Command14, &QPushButton::clicked, this, &TestRun::TestRun_Command14_Click);
    connect(Command12, &QPushButton::clicked, this, &TestRun::TestRun_Command12_Click);
    connect(Command10, &QPushButton::clicked, this, &TestRun::TestRun_Command10_Click);
    connect(Command11, &QPushButton::clicked, this, &TestRun::TestRun_Command11_Click);
    connect(Command16, &QPushButton::clicked, this, &TestRun::TestRun_Command16_Click);
    connect(Command17, &QPushButton::clicked, this, &TestRun::TestRun_Command17_Click);
    connect(Command15, &QPushButton::clicked, this, &TestRun::TestRun_Command15_Click);
    connect(Command13, &QPushButton::clicked, this, &TestRun::TestRun_Command13_Click);
    connect(Command23, &QPushButton::clicked, this, &TestRun::TestRun_Command23_Click);
    connect(Command22, &QPushButton::clicked, this, &TestRun::TestRun_Command22_Click);
    connect(Command19, &QPushButton::clicked, this, &TestRun::TestRun_Command19_Click);
    connect(Command2, &QPushButton::clicked, this, [this] { st_.PeakThrust = 0; });
    connect(Command3, &QPushButton::clicked, this, [this] { st_.PeakRpm = 0; });
    connect(Command4, &QPushButton::clicked, this, [this] { st_.PeakEgt = 0; });
    connect(Command9, &QPushButton::clicked, this, [this] { st_.PeakPump = 0; });
    connect(Command5, &QPushButton::clicked, this, [this] { st_.PeakFlow = 0; });
    connect(Command7, &QPushButton::clicked, this, [this] { st_.PeakPressure = 0; });
    connect(Command6, &QPushButton::clicked, this, [this] {
        st_.PeakThrust = st_.PeakRpm = st_.PeakEgt = st_.PeakPump = 0;
        st_.PeakFlow = st_.PeakPressure = 0;
    });
    auto handler = [this](const TestStandSteps::Handler TestStandSteps::*member) {
        return [this, member] {
            if (steps.*member)
                (steps.*member)(*this);
        };
    };
    connect(Command18, &QPushButton::clicked, this, handler(&TestStandSteps::showProtocol));
    connect(Command8, &QPushButton::clicked, this, handler(&TestStandSteps::startTestRun));
    connect(Collect2PointData_Command, &QPushButton::clicked, this,
            handler(&TestStandSteps::collect2PointData));
    connect(CollDataIncr_Command, &QPushButton::clicked, this,
            handler(&TestStandSteps::collectDataIncr));
    connect(Sweep_Command, &QPushButton::clicked, this, handler(&TestStandSteps::sweep));
    // The prints wait on their own dialogs; they run beside the loop.
    connect(Command20, &QPushButton::clicked, this, [this] {
        if (steps.print)
            steps.print(*this);
    });
    connect(Command21, &QPushButton::clicked, this, [this] {
        if (steps.dymoPrint)
            steps.dymoPrint(*this);
    });
    connect(UseForceMeter_Check, &QCheckBox::toggled, this,
            &TestRun::TestRun_UseForceMeter_Check_Click);
    connect(UseTorqueSens_Check, &QCheckBox::toggled, this,
            &TestRun::TestRun_UseTorqueSens_Check_Click);
    connect(UsePressureMeter_Check, &QCheckBox::toggled, this,
            &TestRun::TestRun_UsePressureMeter_Check_Click);
    connect(ComPortSetupForce, &QAction::triggered, this, &TestRun::TestRun_ComPortSetupForce_Click);
    connect(&ProcessTimer, &QTimer::timeout, this, [this] {
        tickDue_ = true;
        emit wakeUp();
    });
    connect(&TurbineUpdateTimer, &QTimer::timeout, this, &TestRun::TestRun_TurbineUpdateTimer_Timer);
    connect(&SekundenTimer, &QTimer::timeout, this, &TestRun::TestRun_SekundenTimer_Timer);
    connect(&DataCollectionTimer, &QTimer::timeout, this, [this] {
        if (steps.dataCollectionTick)
            steps.dataCollectionTick(*this);
    });
}

void TestRun::say(const QString &text)
{
    StatusLabel->setText(text);
}

// ---------------------------------------------------------------- procedure

QCoro::Task<> TestRun::Procedure()
{
    co_await TestRun_Form_Load();
    loadDone_ = true;
    emit loaded();
    while (!closeRequested() && !st_.ExitRequested) {
        while (!tickDue_ && !closeRequested())
            co_await waitForWork();
        if (closeRequested())
            break;
        tickDue_ = false;
        co_await TestRun_ProcessTimer_Timer();
    }
    ProcessTimer.stop();
    TurbineUpdateTimer.stop();
    SekundenTimer.stop();
    DataCollectionTimer.stop();
    // Engine commands the user gave before a close still go out: a stop or
    // a lower set point must never be lost because the window was closed
    // right after it. A start is not sent to an engine nobody watches.
    st_.StartEngineRequest = false;
    BeginClosingLines();
    co_await engineCommands();
}

QCoro::Task<> TestRun::TestRun_Form_Load()
{
    EcuIdentity &id = m_.identity;
    SerialNumberText->setText(id.SerNo);
    if (steps.getWeather)
        co_await steps.getWeather(*this);
    GetEngineValues();
    st_.LinkWasUp = m_.EcuFound;
    move(0, 0);
    st_.LogSeqNo = 1;
    ForceCom_Text->setText(NumText(m_.ForceComPortNo));
    TorqueCom_Text->setText(NumText(m_.TorqueComPortNo));
    PressureCom_Text->setText(NumText(m_.PressureComPortNo));
    st_.PeakThrust = 0;
    ForceCOM.Resume();
    TorqueCOM.Resume();
    PressureCOM.Resume();
    if (OpenForceComPort(m_.ForceComPortNo, kMeterBaud))
        ClearBufferForceCOM();
    if (OpenTorqueComPort(m_.TorqueComPortNo, kMeterBaud))
        ClearBufferTorqueCOM();
    if (OpenPressureComPort(m_.PressureComPortNo, kMeterBaud))
        ClearBufferPressureCOM();
    if (steps.clearProtocol)
        steps.clearProtocol(*this);
    st_.ExitRequested = false;
    // Readings of an earlier opening are not this run's.
    st_.Force = st_.Torque = st_.Pressure = BenchReading::failed();
    UseForceMeter_Check->setChecked(true);
    UseNewForceMeter_Check->setChecked(true);
    UsePressureMeter_Check->setChecked(true);
    UseTorqueSens_Check->setChecked(true);
    if (steps.afterLoad)
        steps.afterLoad(*this);
    TestRun_SekundenTimer_Timer();
    ProcessTimer.start();
    TurbineUpdateTimer.start();
    SekundenTimer.start();
}

void TestRun::Form_Unload()
{
    if (steps.beforeUnload)
        steps.beforeUnload(*this);
    if (forceSetup_)
        forceSetup_->close();
    ForceCOM.Close();
    TorqueCOM.Close();
    PressureCOM.Close();
    storePortNumbers();
}

void TestRun::storePortNumbers()
{
    auto store = [](QLineEdit *text, const char *key, int current) {
        // A text that spells no port number keeps the number in use.
        const std::optional<double> typed = ReadLocaleNumber(text->text().trimmed());
        const std::optional<qint16> n = typed ? RoundInt16(*typed) : std::nullopt;
        AppSettings().SaveSetting(kRs232, QLatin1String(key), NumText(n.value_or(qint16(current))));
    };
    store(ForceCom_Text, "ForceComPort", m_.ForceComPortNo);
    store(TorqueCom_Text, "TorqueComPort", m_.TorqueComPortNo);
    store(PressureCom_Text, "PressureComPort", m_.PressureComPortNo);
    m_.ForceComPortNo = ReadWholeSetting(kRs232, QStringLiteral("ForceComPort"), 2, 1, 10,
                                         OutOfRange::UseDefault);
    m_.TorqueComPortNo = ReadWholeSetting(kRs232, QStringLiteral("TorqueComPort"), 4, 1, 10,
                                          OutOfRange::UseDefault);
    m_.PressureComPortNo = ReadWholeSetting(kRs232, QStringLiteral("PressureComPort"), 3, 1, 10,
                                            OutOfRange::UseDefault);
}

void TestRun::GetEngineValues()
{
    const EcuIdentity &id = m_.identity;
    ECUInfo->setText(id.EcuTypeText + QLatin1String(", SN:") + id.SerNo);
    st_.RatedThrustRequest = true;
    st_.RpmRangeRequest = true;
    EngineType_Label->setText(id.EngineType);
}

// ---------------------------------------------------------------- the tick

QCoro::Task<> TestRun::TestRun_ProcessTimer_Timer()
{
    emit tickStarted();
    ++st_.Ticks;
    co_await linkCheck();

    if (++st_.WeatherTicks > WeatherEvery) {
        st_.WeatherTicks = 0;
        if (steps.getWeather)
            co_await steps.getWeather(*this);
    }

    co_await engineCommands();

    if (st_.RefreshRequest && !closeRequested())
        co_await refreshDisplays();

    if (st_.MeasureRequest && !closeRequested()) {
        st_.MeasureRequest = false;
        if (steps.measure)
            co_await steps.measure(*this);
        else
            co_await basicMeasurement();
    }

    if (!closeRequested())
        co_await limitReads();

    if (steps.testRunStep && !closeRequested())
        co_await steps.testRunStep(*this);

    emit tickFinished();
}

QCoro::Task<> TestRun::linkCheck()
{
    if (++st_.LinkCheckTicks <= LinkCheckEvery && !st_.TransactionTimedOut)
        co_return;
    st_.LinkCheckTicks = 0;
    st_.TransactionTimedOut = false;
    m_.EcuFound = co_await m_.identity.CheckEcuConnection();
    if (m_.EcuFound) {
        co_await m_.ReadIdentityAndSyncMenus();
        if (!st_.LinkWasUp) {
            GetEngineValues();
            if (steps.getWeather)
                co_await steps.getWeather(*this);
        }
    } else if (st_.LinkWasUp && !closeRequested()) {
        // (a window that is closing asks nothing: it goes anyway)
        const bool retry = co_await Ui().AskRetryCancel(this, QStringLiteral("ECU-Disconnected"),
                                                        AppTitle());
        if (!retry)
            st_.ExitRequested = true;
    }
    st_.LinkWasUp = m_.EcuFound;
}

QCoro::Task<> TestRun::SendLine(QString line)
{
    co_await m_.link.SendEcuCommand(line);
    if (m_.link.TransactionTimedOut)
        st_.TransactionTimedOut = true;
}

QCoro::Task<bool> TestRun::QueryLine(QString line, int fields)
{
    const bool ok = co_await m_.link.QueryOk(line, fields);
    if (m_.link.TransactionTimedOut)
        st_.TransactionTimedOut = true;
    co_return ok;
}

QCoro::Task<> TestRun::engineCommands()
{
    if (st_.SetRpmRequest) {
        st_.SetRpmRequest = false;
        co_await SendLine(reqRpmLine(RpmSetText->text()));
        st_.RefreshRequest = true;
    }
    if (st_.SetPercentRequest) {
        st_.SetPercentRequest = false;
        co_await SendLine(reqPercentLine(RpmPercText->text()));
        st_.RefreshRequest = true;
    }
    if (st_.StartEngineRequest) {
        st_.StartEngineRequest = false;
        co_await SendLine(QStringLiteral("1,TCO,1"));
        st_.RefreshRequest = true;
    }
    if (st_.StopEngineRequest) {
        st_.StopEngineRequest = false;
        co_await SendLine(QStringLiteral("1,TCO,0"));
        st_.RefreshRequest = true;
    }
    if (st_.ReadSerialRequest) {
        st_.ReadSerialRequest = false;
        co_await readSerial();
    }
    if (st_.WriteSerialRequest) {
        st_.WriteSerialRequest = false;
        co_await writeSerial();
    }
}

QCoro::Task<> TestRun::readSerial()
{
    const bool ok = co_await QueryLine(QStringLiteral("1,RSN,1"), 4);
    if (!ok) {
        say(QStringLiteral("Serial number not read: no valid answer from the ECU."));
        co_return;
    }
    m_.identity.SerNo = m_.link.Reply.ReplyFields[3];
    SerialNumberText->setText(m_.identity.SerNo);
    say(QString());
}

QCoro::Task<> TestRun::writeSerial()
{
    const QString serial = serialToWrite_;
    const QString guard = ServiceGuard();
    auto refuse = [this](const QString &why) {
        const QString text = QLatin1String("Serial number NOT written: ") + why;
        say(text);
        Ui().MsgBox(this, text, AppTitle());
    };
    if (guard.isEmpty()) {
        refuse(ServiceGuardMissingText());
        co_return;
    }
    // The write carries the pilot name too: the ECU's own one, read now, so
    // that writing a serial number never erases it.
    // An ECU whose type text says it keeps no pilot name answers the serial
    // number alone, and its pilot field stays empty.
    const bool keepsPilot = EcuIdentity::PilotNameMark(m_.identity.EcuTypeText)
        == EcuIdentity::PilotMark::Passed;
    const bool read = co_await QueryLine(QStringLiteral("1,RSN,1"), keepsPilot ? 5 : 4);
    if (!read) {
        refuse(keepsPilot ? QStringLiteral("the ECU's pilot name could not be read.")
                          : QStringLiteral("the ECU did not answer."));
        co_return;
    }
    const QString pilot = keepsPilot ? m_.link.Reply.ReplyFields[4] : QString();
    const bool written = co_await QueryLine(QLatin1String("1,WSN,") + serial + QLatin1Char(',')
                                                + pilot,
                                            3);
    if (!written) {
        refuse(QStringLiteral("the ECU did not accept it."));
        co_return;
    }
    const bool serviced = co_await QueryLine(QLatin1String("1,SER,51,") + serial
                                                 + QLatin1Char(',') + guard,
                                             3);
    if (!serviced) {
        refuse(QStringLiteral("the ECU did not accept the service line."));
        co_return;
    }
    m_.identity.SerNo = serial;
    m_.identity.EcuPilotName = pilot;
    AppSettings().SaveSetting(QStringLiteral("Settings"), QStringLiteral("SerNo"), serial);
    say(QLatin1String("Serial number ") + serial + QLatin1String(" written."));
}

void TestRun::showEngineValuesCurrent(bool current)
{
    const int colour = current ? kDigitsGreen : kDigitsOrange;
    for (NumLED *n : {RPMNumLED, EGTNumLED, PumpNumLED, FlowNumLED, PropNumLED})
        n->setNumLEDDigitColour(colour);
}

QCoro::Task<> TestRun::ReadEngineData()
{
    const auto &r = m_.link.Reply;
    bool current = true;
    if (co_await QueryLine(QStringLiteral("1,RAC,1"), 7)) {
        st_.ActualRpm = float(FloorTo(r.ReplyValues[3], 100));
        st_.ActualEgt = float(r.ReplyValues[4]);
        st_.ActualPump = float(r.ReplyValues[5]);
        const std::optional<int> state = EngineStateOf(r.ReplyValues[6]);
        if (state) {
            st_.TurbineState = *state;
            st_.TurbineStateText = *state >= 0 && *state < MainModule::EngineStateCount
                ? m_.EngineStateNames[size_t(*state)]
                : QString();
        }
    } else {
        current = false;
    }
    // A closing window reads no more: each further line may wait out its
    // time-outs on a silent ECU.
    if (closeRequested()) {
        showEngineValuesCurrent(false);
        co_return;
    }
    if (co_await QueryLine(QStringLiteral("1,RFI,1"), 6)) {
        st_.EcuSetRpm = float(FloorTo(r.ReplyValues[5], 100));
        st_.ActualFlow = float(std::floor(r.ReplyValues[3]));
    } else {
        current = false;
    }
    if (closeRequested()) {
        showEngineValuesCurrent(false);
        co_return;
    }
    if (co_await QueryLine(QStringLiteral("1,RS1,1"), 6))
        st_.ActualRpm2 = float(FloorTo(r.ReplyValues[5], 10));
    else
        current = false;
    st_.EngineValuesCurrent = current;
    showEngineValuesCurrent(current);
}

QCoro::Task<> TestRun::refreshDisplays()
{
    st_.RefreshRequest = false;
    if (m_.EcuFound) {
        co_await ReadEngineData();
    } else {
        st_.EngineValuesCurrent = false;
        showEngineValuesCurrent(false);
    }
    RPMNumLED->setValue(double(st_.ActualRpm));
    EGTNumLED->setValue(double(st_.ActualEgt));
    FlowNumLED->setValue(double(st_.ActualFlow));
    PumpNumLED->setValue(PatternText(st_.ActualPump, QStringLiteral("#0.00")));
    PropNumLED->setValue(double(st_.ActualRpm2));
    TurbineStateLabel->setText(QLatin1Char('(') + NumText(st_.TurbineState) + QLatin1String(")= ")
                               + st_.TurbineStateText);
    if (st_.ActualEgt > st_.PeakEgt)
        st_.PeakEgt = st_.ActualEgt;
    if (st_.ActualRpm > st_.PeakRpm)
        st_.PeakRpm = st_.ActualRpm;
    if (st_.ActualPump > st_.PeakPump)
        st_.PeakPump = st_.ActualPump;
    if (st_.ActualFlow > st_.PeakFlow)
        st_.PeakFlow = st_.ActualFlow;
    MaxEGTNumLED->setValue(double(st_.PeakEgt));
    MaxRpmNumLED->setValue(double(st_.PeakRpm));
    MaxPumpNumLED->setValue(PatternText(st_.PeakPump, QStringLiteral("#0.00")));
    MaxFlowNumLED->setValue(double(st_.PeakFlow));
    ForceLED[1]->setValue(!ForceLED[1]->Value());
    st_.MeasureRequest = true;
}

void TestRun::TakePressure(const BenchReading &p)
{
    st_.Pressure = p;
    if (p.valid && p.value > st_.PeakPressure)
        st_.PeakPressure = p.value;
    MaxPressureNumLED->setValue(PatternText(st_.PeakPressure, QStringLiteral("##0.0")));
}

QCoro::Task<> TestRun::basicMeasurement()
{
    const QString failed = QStringLiteral("----");
    if (UsePressureMeter_Check->isChecked()) {
        const BenchReading p = co_await GetPressure();
        TakePressure(p);
        PressureNumLED->setValue(p.valid ? PatternText(p.value, QStringLiteral("##0.0")) : failed);
    }
    if (UseForceMeter_Check->isChecked()) {
        BenchReading f;
        if (UseNewForceMeter_Check->isChecked())
            f = co_await GetNewForce();
        else
            f = co_await GetForce();
        st_.Force = f;
        if (f.valid) {
            const QString shown = PatternText(f.value, QStringLiteral("##0.0"));
            ForceNumLED->setValue(shown);
            const float back = float(LeadValue(QString(shown).replace(QLocale().decimalPoint(),
                                                                      QStringLiteral("."))));
            if (back > st_.PeakThrust)
                st_.PeakThrust = back;
            ForceLED[0]->setValue(!ForceLED[0]->Value());
        } else {
            ForceNumLED->setValue(failed);
        }
        MaxThrustNumLED->setValue(PatternText(st_.PeakThrust, QStringLiteral("##0.0")));
    }
    if (UseTorqueSens_Check->isChecked()) {
        const BenchReading t = co_await GetTorque();
        st_.Torque = t;
        TorqueNumLED->setValue(t.valid ? PatternText(t.value, QStringLiteral("##0.0")) : failed);
    }
}

QCoro::Task<std::optional<double>> TestRun::readLimit(QString key1, QString key2)
{
    int menu = 0;
    int param = 0;
    if (!m_.menus.FindParamByName(menu, param, key1, key2))
        co_return std::nullopt;
    // The parameter line of the menu read, so that the store learns the
    // value from a real answer only.
    const bool ok = co_await QueryLine(QLatin1String("1,RPL,") + NumText(menu) + QLatin1Char(',')
                                           + NumText(param),
                                       9);
    if (!ok)
        co_return std::nullopt;
    MenuRecord &rec = m_.menus.menu(menu);
    rec.ParamValue[size_t(param)] = m_.link.Reply.ReplyValues[3];
    rec.ParamValueText[size_t(param)] = m_.link.Reply.ReplyFields[3];
    const std::optional<double> value = m_.link.Reply.ReplyValues[3];
    co_return value;
}

QCoro::Task<> TestRun::limitReads()
{
    if (st_.RpmRangeRequest) {
        const std::optional<double> lo = co_await readLimit(QStringLiteral("RPM"),
                                                            QStringLiteral("Minimum"));
        const std::optional<double> hi = co_await readLimit(QStringLiteral("RPM"),
                                                            QStringLiteral("Maximum"));
        if (lo && hi) {
            st_.EcuRpmMinimum = float(*lo);
            st_.EcuRpmMaximum = float(*hi);
            st_.EcuRpmRangeKnown = true;
            IdleRpmText->setText(NumText(st_.EcuRpmMinimum));
            MaxRpmText->setText(NumText(st_.EcuRpmMaximum));
        } else {
            say(QStringLiteral("The ECU's rpm range could not be read; idle and maximum rpm "
                               "are left as they are."));
        }
        st_.RpmRangeRequest = false;
    }
    if (st_.RatedThrustRequest) {
        const std::optional<double> thrust = co_await readLimit(QStringLiteral("Max-Thrust"),
                                                                QStringLiteral("(N)"));
        if (thrust) {
            st_.RatedThrust = float(*thrust);
            st_.RatedThrustKnown = true;
            RatedThrust_Text->setText(NumText(st_.RatedThrust));
        } else {
            say(QStringLiteral("The ECU's rated thrust could not be read; it is left as it is."));
        }
        st_.RatedThrustRequest = false;
        if (thrust && steps.calcCorrectionFactors)
            steps.calcCorrectionFactors(*this);
    }
    if (st_.EcuLimitsRequest) {
        const std::optional<double> temp = co_await readLimit(QStringLiteral("MaxTemp"), QString());
        const std::optional<double> rpm = co_await readLimit(QStringLiteral("MaxRpm"), QString());
        const std::optional<double> pump = co_await readLimit(QStringLiteral("MaxPump"), QString());
        if (temp)
            st_.EcuMaxTemp = float(*temp);
        if (rpm)
            st_.EcuMaxRpm = float(*rpm);
        if (pump)
            st_.EcuMaxPump = float(*pump);
        st_.EcuLimitsKnown = temp && rpm && pump;
        if (!st_.EcuLimitsKnown)
            say(QStringLiteral("Not every ECU limit could be read."));
        st_.EcuLimitsRequest = false;
    }
}

// ---------------------------------------------------------------- instruments

QCoro::Task<std::optional<QString>> TestRun::ReadLineFromForceCOM()
{
    const std::optional<QString> line = co_await ForceCOM.ReadLine(UseNewForceMeter_Check->isChecked());
    co_return line;
}

QCoro::Task<std::optional<QString>> TestRun::ReadLineFromPressureCOM()
{
    const std::optional<QString> line = co_await PressureCOM.ReadLine(false);
    co_return line;
}

QCoro::Task<BenchReading> TestRun::GetForce()
{
    const std::optional<QString> line = co_await ReadLineFromForceCOM();
    const BenchReading r = line ? ParseOldForceLine(*line) : BenchReading::failed();
    co_return r;
}

QCoro::Task<BenchReading> TestRun::GetNewForce()
{
    const std::optional<QString> line = co_await ReadLineFromForceCOM();
    const BenchReading r = line ? ParseNewForceLine(*line) : BenchReading::failed();
    co_return r;
}

QCoro::Task<BenchReading> TestRun::GetPressure()
{
    const std::optional<QString> line = co_await ReadLineFromPressureCOM();
    const BenchReading r = line ? ParsePressureLine(*line) : BenchReading::failed();
    co_return r;
}

QCoro::Task<BenchReading> TestRun::GetTorque()
{
    const std::optional<QByteArray> answer = co_await TorqueCOM.Exchange(QByteArray("2"), 4);
    const std::optional<float> torque = answer ? TorqueFromBytes(*answer) : std::nullopt;
    const BenchReading r = torque ? BenchReading::of(*torque) : BenchReading::failed();
    co_return r;
}

// ---------------------------------------------------------------- handlers

void TestRun::TestRun_Command1_Click()
{
    st_.ExitRequested = true;
}

void TestRun::TestRun_Command14_Click()
{
    // The highest set point the ECU takes: its maximum rpm parameter, as
    // read by the limit reads or as the menu store holds it.
    double max = st_.EcuRpmRangeKnown ? st_.EcuRpmMaximum : 0;
    if (max <= 0) {
        int menu = 0, param = 0;
        if (m_.menus.FindParamByName(menu, param, QStringLiteral("RPM"), QStringLiteral("Maximum")))
            max = m_.menus.menu(menu).number(param);
    }
    if (max <= 0) {
        st_.RpmRangeRequest = true;
        Ui().Beep();
        Ui().MsgBox(this, QStringLiteral("The ECU's maximum rpm is not known yet: the rpm was not set."),
                    AppTitle());
        return;
    }
    if (!TypedSetPoint(RpmSetText->text(), max)) {
        Ui().Beep();
        Ui().MsgBox(this, QLatin1String("Set Rpm: enter an rpm from 0 to") + NumText(max)
                              + QLatin1String(". Nothing was sent."),
                    AppTitle());
        return;
    }
    st_.SetRpmRequest = true;
}

void TestRun::TestRun_Command12_Click()
{
    if (!TypedSetPoint(RpmPercText->text(), 100)) {
        Ui().Beep();
        Ui().MsgBox(this, QStringLiteral("Set %: enter a percentage from 0 to 100. Nothing was sent."),
                    AppTitle());
        return;
    }
    st_.SetPercentRequest = true;
}

void TestRun::TestRun_Command10_Click()
{
    RpmPercText->setText(StepPercentText(RpmPercText->text(), IncrPerc_Text->text(), true));
    st_.SetPercentRequest = true;
}

void TestRun::TestRun_Command11_Click()
{
    RpmPercText->setText(StepPercentText(RpmPercText->text(), DecrPerc_Text->text(), false));
    st_.SetPercentRequest = true;
}

void TestRun::TestRun_Command16_Click()
{
    RpmPercText->setText(QStringLiteral(" 0"));
    st_.SetPercentRequest = true;
    Sweep_Command->setEnabled(true);
    DataCollectionTimer.stop();
    if (steps.percentButton)
        steps.percentButton(*this);
}

void TestRun::TestRun_Command17_Click()
{
    RpmPercText->setText(QStringLiteral(" 100"));
    st_.SetPercentRequest = true;
    Sweep_Command->setEnabled(true);
    DataCollectionTimer.stop();
    if (steps.percentButton)
        steps.percentButton(*this);
}

void TestRun::TestRun_Command15_Click()
{
    st_.StartEngineRequest = true;
    st_.RatedThrustRequest = true;
    st_.RpmRangeRequest = true;
}

void TestRun::TestRun_Command13_Click()
{
    st_.StopEngineRequest = true;
}

void TestRun::TestRun_Command23_Click()
{
    st_.ReadSerialRequest = true;
}

void TestRun::TestRun_Command22_Click()
{
    const QString serial = SerialNumberText->text();
    if (!SerialTextAllowed(serial)) {
        Ui().Beep();
        Ui().MsgBox(this,
                    QStringLiteral("A serial number must not be empty and must not hold a comma "
                                   "or a control character. Nothing was written."),
                    AppTitle());
        return;
    }
    // The text as it was when the user asked: a later edit is a new request.
    serialToWrite_ = serial;
    st_.WriteSerialRequest = true;
}

void TestRun::TestRun_Command19_Click()
{
    if (SerialNumberText->text().isEmpty()) {
        Ui().Beep();
        Ui().MsgBox(this, QStringLiteral("Enter serial number!"), AppTitle());
        SerialNumberText->setFocus();
        return;
    }
    if (steps.writeData2Protocol)
        steps.writeData2Protocol(*this);
    if (st_.LogSeqNo < 32767)
        ++st_.LogSeqNo;
}

void TestRun::TestRun_UseForceMeter_Check_Click()
{
    if (UseForceMeter_Check->isChecked()) {
        m_.ForceComPortNo = RoundInt16(LeadValue(ForceCom_Text->text())).value_or(0);
        if (!OpenForceComPort(m_.ForceComPortNo, kMeterBaud))
            UseForceMeter_Check->setChecked(false);
        else
            AppSettings().SaveSetting(kRs232, QStringLiteral("ForceComPort"), NumText(m_.ForceComPortNo));
    } else {
        ForceCOM.Close();
    }
}

void TestRun::TestRun_UseTorqueSens_Check_Click()
{
    if (UseTorqueSens_Check->isChecked()) {
        m_.TorqueComPortNo = RoundInt16(LeadValue(TorqueCom_Text->text())).value_or(0);
        if (!OpenTorqueComPort(m_.TorqueComPortNo, kMeterBaud))
            UseTorqueSens_Check->setChecked(false);
        else
            AppSettings().SaveSetting(kRs232, QStringLiteral("TorqueComPort"),
                                      NumText(m_.TorqueComPortNo));
    } else {
        TorqueCOM.Close();
    }
}

void TestRun::TestRun_UsePressureMeter_Check_Click()
{
    if (UsePressureMeter_Check->isChecked()) {
        m_.PressureComPortNo = RoundInt16(LeadValue(PressureCom_Text->text())).value_or(0);
        if (!OpenPressureComPort(m_.PressureComPortNo, kMeterBaud))
            UsePressureMeter_Check->setChecked(false);
        else
            AppSettings().SaveSetting(kRs232, QStringLiteral("PressureComPort"),
                                      NumText(m_.PressureComPortNo));
    } else {
        PressureCOM.Close();
    }
}

void TestRun::TestRun_ComPortSetupForce_Click()
{
    if (forceSetup_) {
        forceSetup_->raise();
        return;
    }
    forceSetup_ = new RS232ForceSetup(*this, this);
    forceSetup_->show();
    forceSetup_->probe();
}

void TestRun::ApplyForcePortChoice(int port)
{
    ForceCom_Text->setText(NumText(port));
    if (ForceCOM.PortOpen() && ForceCOM.PortNumber() == port)
        return;
    ForceCOM.Close();
    if (UseForceMeter_Check->isChecked()) {
        // Unchecked and checked again: the meter moves to the chosen port.
        UseForceMeter_Check->setChecked(false);
        UseForceMeter_Check->setChecked(true);
    }
}

void TestRun::TestRun_TurbineUpdateTimer_Timer()
{
    st_.RefreshRequest = true;
}

void TestRun::TestRun_SekundenTimer_Timer()
{
    const QDateTime now = QDateTime::currentDateTime();
    DateLabel->setText(QLatin1String("Date: ") + QLocale().toString(now.date(), QLocale::LongFormat)
                       + QLatin1String(" , ") + now.time().toString(QStringLiteral("hh:mm:ss")));
    if (steps.secondTick)
        steps.secondTick(*this);
}
