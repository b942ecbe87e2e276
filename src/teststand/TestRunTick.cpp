// The test-stand window's 100 ms tick: the link check, the weather, the
// engine commands, and the steps that follow them, in their fixed order.

#include "TestRun.h"

#include "link/MainModule.h"
#include "teststand/StandMessages.h"
#include "teststand/TestRunLogic.h"

// ---------------------------------------------------------------- the tick

QCoro::Task<> TestRun::TestRun_ProcessTimer_Timer()
{
    emit tickStarted();
    ++st_.Ticks;
    // Every step below looks at leaving() first: a close or "Exit" ends the
    // tick at its next step, and the closing lines follow.
    if (!leaving())
        co_await linkCheck();

    if (++st_.WeatherTicks > WeatherEvery && !leaving()) {
        st_.WeatherTicks = 0;
        if (steps.getWeather)
            co_await steps.getWeather(*this);
    }

    if (!leaving())
        co_await engineCommands();

    // After a time-out the ECU is asked nothing more in this tick: the next
    // tick checks the link at once, so a silent ECU is noticed in one
    // transaction's time, not in one per value still to read.
    if (st_.RefreshRequest && !leaving() && !st_.TransactionTimedOut)
        co_await refreshDisplays();

    if (st_.MeasureRequest && !leaving()) {
        st_.MeasureRequest = false;
        if (steps.measure)
            co_await steps.measure(*this);
        else
            co_await basicMeasurement();
    }

    if (!leaving() && !st_.TransactionTimedOut)
        co_await limitReads();

    if (steps.testRunStep && !leaving() && !st_.TransactionTimedOut)
        co_await steps.testRunStep(*this);

    emit tickFinished();
}

QCoro::Task<> TestRun::linkCheck()
{
    if (++st_.LinkCheckTicks <= LinkCheckEvery && !st_.TransactionTimedOut)
        co_return;
    st_.LinkCheckTicks = 0;
    st_.TransactionTimedOut = false;
    const bool found = co_await m_.identity.CheckEcuConnection();
    // A probe cut short by the close says nothing about the ECU.
    if (leaving())
        co_return;
    m_.EcuFound = found;
    if (m_.EcuFound) {
        co_await m_.ReadIdentityAndSyncMenus();
        if (!st_.LinkWasUp && !leaving()) {
            GetEngineValues();
            if (steps.getWeather)
                co_await steps.getWeather(*this);
        }
    } else if (st_.LinkWasUp) {
        // Asked once per loss of the link, after any box already up.
        const bool retry = co_await messages_->AskRetryCancel(QStringLiteral("ECU-Disconnected"));
        if (!retry && !leaving()) {
            // Cancel ends the window as its close box does.
            st_.ExitRequested = true;
            close();
        }
    }
    st_.LinkWasUp = m_.EcuFound;
    emit linkChecked(m_.EcuFound);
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
    // Each line only while the window stays: after a close or "Exit" the
    // flags still set are the closing lines' (a start is dropped there).
    if (st_.SetRpmRequest && !leaving()) {
        st_.SetRpmRequest = false;
        co_await SendLine(RpmSetLine(st_.RpmSetValue));
        notSentSaid(QStringLiteral("Set Rpm"));
        st_.RefreshRequest = true;
    }
    if (st_.SetPercentRequest && !leaving()) {
        st_.SetPercentRequest = false;
        co_await SendLine(PercentSetLine(st_.PercentSetValue));
        notSentSaid(QStringLiteral("Set %"));
        st_.RefreshRequest = true;
    }
    if (st_.StartEngineRequest && !leaving()) {
        st_.StartEngineRequest = false;
        co_await SendLine(QStringLiteral("1,TCO,1"));
        notSentSaid(QStringLiteral("Start Engine"));
        st_.RefreshRequest = true;
    }
    if (st_.StopEngineRequest && !leaving()) {
        st_.StopEngineRequest = false;
        co_await SendLine(QStringLiteral("1,TCO,0"));
        // A stop is never dropped: it goes out on every tick until a line
        // reaches the ECU, and with the closing lines if the window goes.
        if (!m_.link.LastSent() && !leaving()) {
            st_.StopEngineRequest = true;
            say(QStringLiteral("\"Stop Engine\" was not sent: %1. It goes out as soon as "
                               "the port is back.")
                    .arg(m_.link.PortFailureText()));
        }
        st_.RefreshRequest = true;
    }
    if (st_.ReadSerialRequest && !leaving()) {
        st_.ReadSerialRequest = false;
        co_await readSerial();
    }
    if (st_.WriteSerialRequest && !leaving()) {
        st_.WriteSerialRequest = false;
        co_await writeSerial();
    }
}

void TestRun::notSentSaid(const QString &what)
{
    // A start or a set point whose line never reached the wire (the port
    // was gone) is dropped, and the user is told: the engine starting or
    // speeding up later, when nobody expects it, is worse than asking again.
    if (leaving() || m_.link.LastSent())
        return;
    say(QStringLiteral("\"%1\" was not sent: %2. Click it again once the ECU is back.")
            .arg(what, m_.link.PortFailureText()));
}

QCoro::Task<> TestRun::closingLines()
{
    if (st_.SetRpmRequest) {
        st_.SetRpmRequest = false;
        co_await SendLine(RpmSetLine(st_.RpmSetValue));
    }
    if (st_.SetPercentRequest) {
        st_.SetPercentRequest = false;
        co_await SendLine(PercentSetLine(st_.PercentSetValue));
    }
    if (st_.StopEngineRequest) {
        st_.StopEngineRequest = false;
        co_await SendLine(QStringLiteral("1,TCO,0"));
    }
}
