// The test-stand window: its procedure (load, ticks, closing lines), its
// unload and its timers.

#include "TestRun.h"

#include "link/MainModule.h"
#include "link/SettingsValues.h"
#include "platform/NumberText.h"
#include "platform/SettingsStore.h"
#include "teststand/RS232ForceSetup.h"
#include "teststand/StandMessages.h"
#include "teststand/TestRunLogic.h"

#include <QCheckBox>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>

TestRun::TestRun(MainModule &m, TestRunState &state, QWidget *parent)
    : PatternWindow(&m.link, parent), m_(m), st_(state)
{
    messages_ = new StandMessages(*this);
    buildUi();
    placeAtTopLeft();
    connectHandlers();
    // Only the intervals are set here; the tick, refresh and clock timers start at the end of the
    // load.
    ProcessTimer.setInterval(100);
    TurbineUpdateTimer.setInterval(250);
    SekundenTimer.setInterval(1000);
    DataCollectionTimer.setInterval(1000);
    ReadingAgeTimer.setInterval(100);
    connect(&ReadingAgeTimer, &QTimer::timeout, this, &TestRun::ShowOldReadingsFailed);
    // Started at once, unlike the others, so readings age out to "----" even before the load ends
    // and while the procedure waits.
    ReadingAgeTimer.start();
    connect(&m_.link, &EcuLink::owedLinesChanged, this, &TestRun::showOwedStop);
    watchEcuSilence();
    connect(&m_.link, &EcuLink::engineRequestEnded, this, &TestRun::showRequestEnded);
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

void TestRun::say(const QString &text)
{
    StatusLabel->setText(text);
}

void TestRun::Tell(const QString &text)
{
    messages_->Post(text);
}

void TestRun::RequestSetRpm(double rpm, const QString &name)
{
    // An empty name falls back to the button's name: RequestSetRpm(5000) goes under "Set Rpm" with
    // the rpm subject, so a newer rpm set point replaces it while it is not yet written.
    requestSetPoint(name.isEmpty() ? QLatin1String(SetRpmName) : name, RpmSetLine(rpm),
                    QLatin1String(RpmSubject));
}

void TestRun::RequestSetPercent(double percent, const QString &name)
{
    requestSetPoint(name.isEmpty() ? QLatin1String(SetPercentName) : name, PercentSetLine(percent),
                    QLatin1String(PercentSubject));
}

void TestRun::requestSetPoint(const QString &name, const QString &line, const QString &subject)
{
    // Asked for as the window goes: never sent to an engine nobody watches.
    if (leaving())
        return;
    setPointNames_.insert(name);
    m_.link.RequestEngineLines(name, {line}, subject);
}

bool TestRun::SetPointOpen(const QString &name) const
{
    return m_.link.EngineRequestOpen(name);
}

void TestRun::OweRpm(double rpm, const QString &name)
{
    m_.link.OweEngineLines(name, {RpmSetLine(rpm)}, QLatin1String(RpmSubject));
}

// ---------------------------------------------------------------- procedure

QCoro::Task<> TestRun::Procedure()
{
    co_await TestRun_Form_Load();
    loadDone_ = true;
    emit loaded();
    while (!leaving()) {
        // leaving() is checked again after each wait, since a close also wakes the procedure.
        while (!tickDue_ && !leaving())
            co_await waitForWork();
        if (leaving())
            break;
        // Cleared before the tick runs: a tick that falls due meanwhile sets it again and is
        // served once, right after.
        tickDue_ = false;
        co_await TestRun_ProcessTimer_Timer();
    }
    // Stopped before the closing lines, so no timer sets a fresh request flag while they go out.
    ProcessTimer.stop();
    TurbineUpdateTimer.stop();
    SekundenTimer.stop();
    DataCollectionTimer.stop();
    co_await ClosingSteps();
}

QCoro::Task<> TestRun::ClosingSteps()
{
    // A stop the user gave before a close still goes out: it must never be
    // lost because the window was closed right after it. Starts and set
    // points not on the wire yet never go: nobody watches the engine.
    st_.ReadSerialRequest = false;
    // Pending serial read and write requests are dropped; only the owed lines go out.
    st_.WriteSerialRequest = false;
    BeginClosingLines();
    co_await closingLines();
}

QCoro::Task<> TestRun::TestRun_Form_Load()
{
    EcuIdentity &id = m_.identity;
    SerialNumberText->setText(id.SerNo);
    if (steps.getWeather)
        co_await steps.getWeather(*this);
    GetEngineValues();
    st_.LinkWasUp = m_.EcuFound;
    st_.LogSeqNo = 1;
    ForceCom_Text->setText(NumText(m_.ForceComPortNo));
    TorqueCom_Text->setText(NumText(m_.TorqueComPortNo));
    PressureCom_Text->setText(NumText(m_.PressureComPortNo));
    st_.PeakThrust = 0;
    // Each meter is resumed before its port opens; the constructor's close handler cancels them.
    ForceCOM.Resume();
    TorqueCOM.Resume();
    PressureCOM.Resume();
    // A buffer is cleared only where its port opened.
    if (OpenForceComPort(m_.ForceComPortNo, MeterBaud))
        ClearBufferForceCOM();
    if (OpenTorqueComPort(m_.TorqueComPortNo, MeterBaud))
        ClearBufferTorqueCOM();
    if (OpenPressureComPort(m_.PressureComPortNo, MeterBaud))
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
    // Called once by hand, so the date line is filled at once rather than a second later.
    TestRun_SekundenTimer_Timer();
    // The timers start last, after every reading and check box has been reset for this run.
    ProcessTimer.start();
    TurbineUpdateTimer.start();
    SekundenTimer.start();
}

void TestRun::Form_Unload()
{
    if (steps.beforeUnload)
        steps.beforeUnload(*this);
    // The port dialog works on ForceCOM, so it closes before the ports do.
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
        AppSettings().SaveSetting(Rs232Section(), QLatin1String(key), NumText(n.value_or(qint16(current))));
    };
    store(ForceCom_Text, "ForceComPort", m_.ForceComPortNo);
    store(TorqueCom_Text, "TorqueComPort", m_.TorqueComPortNo);
    store(PressureCom_Text, "PressureComPort", m_.PressureComPortNo);
    // Read back so that the module holds numbers checked against 1 to 10. A saved 12 lies outside
    // that range, where OutOfRange::UseDefault applies with the defaults 2, 4 and 3.
    m_.ForceComPortNo = ReadWholeSetting(Rs232Section(), QStringLiteral("ForceComPort"), 2, 1, 10,
                                         OutOfRange::UseDefault);
    m_.TorqueComPortNo = ReadWholeSetting(Rs232Section(), QStringLiteral("TorqueComPort"), 4, 1, 10,
                                          OutOfRange::UseDefault);
    m_.PressureComPortNo = ReadWholeSetting(Rs232Section(), QStringLiteral("PressureComPort"), 3, 1, 10,
                                            OutOfRange::UseDefault);
}

void TestRun::GetEngineValues()
{
    const EcuIdentity &id = m_.identity;
    ECUInfo->setText(id.EcuTypeText + QLatin1String(", SN:") + id.SerNo);
    // Flags only: the tick reads the rated thrust and the rpm range from the ECU later.
    st_.RatedThrustRequest = true;
    st_.RpmRangeRequest = true;
    EngineType_Label->setText(id.EngineType);
}

void TestRun::TestRun_TurbineUpdateTimer_Timer()
{
    // Every 250 ms this asks the tick to refresh the engine values; only the flag is set, and no
    // line is sent here.
    st_.RefreshRequest = true;
}

void TestRun::TestRun_SekundenTimer_Timer()
{
    const QDateTime now = QDateTime::currentDateTime();
    // A long locale date plus a 24-hour time, e.g. "Date: <long date> , 14:05:09".
    DateLabel->setText(QLatin1String("Date: ") + QLocale().toString(now.date(), QLocale::LongFormat)
                       + QLatin1String(" , ") + now.time().toString(QStringLiteral("hh:mm:ss")));
    if (steps.secondTick)
        steps.secondTick(*this);
}
