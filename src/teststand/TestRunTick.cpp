// The test-stand window's 100 ms tick: the link check, the weather, the
// engine commands, and the steps that follow them, in their fixed order.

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

QString reqRpmLine(const QString &text)
{
    return QLatin1String("1,WRP,") + PatternText(LeadValue(text), QStringLiteral("######"));
}

QString reqPercentLine(const QString &text)
{
    return QLatin1String("1,WPE,") + PatternText(LeadValue(text), QStringLiteral("###0"));
}

} // namespace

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

