// The test-stand window's 100 ms tick: the link check, the weather, the
// engine commands, and the steps that follow them, in their fixed order.

#include "TestRun.h"

#include "link/MainModule.h"
#include "teststand/StandMessages.h"
#include "teststand/TestRunLogic.h"

#include <QLabel>

// ---------------------------------------------------------------- the tick

QCoro::Task<> TestRun::TestRun_ProcessTimer_Timer()
{
    emit tickStarted();
    ++st_.Ticks;
    // Every step below looks at leaving() first: a close or "Exit" ends the
    // tick at its next step, and the closing lines follow. Starts and stops
    // go from the link's keeper on its own clock, before every line of these
    // steps asked for later.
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

void TestRun::showOwedStop()
{
    QString text;
    const QString name = QLatin1String(StopName);
    if (m_.link.EngineLinesOwed(name)) {
        if (m_.link.OwedLinesSent(name))
            text = QStringLiteral("\"Stop Engine\" sent, but the ECU has not confirmed it: the "
                                  "engine may still be running. It goes again until the ECU "
                                  "answers.");
        else if (m_.link.OwedLinesNotWritten(name))
            text = QStringLiteral("\"Stop Engine\" was not sent: %1. It goes out as soon as "
                                  "the port is back.")
                       .arg(m_.link.PortFailureText());
        else
            text = QStringLiteral("\"Stop Engine\" is waiting to go out.");
    }
    // Only what this said last is taken back: a later message stays.
    if (text.isEmpty() && StatusLabel->text() != owedStopText_)
        return;
    if (text == owedStopText_ && StatusLabel->text() == text)
        return;
    owedStopText_ = text;
    say(text);
}

void TestRun::showRequestEnded(const QString &name, OwedLines::Outcome outcome)
{
    const bool setPoint = setPointNames_.contains(name);
    if ((name != QLatin1String(StartName) && !setPoint) || leaving())
        return;
    // A set point that gave way to a newer one, or to the stop, was the
    // user's own choice: newest wins, nothing to say.
    const QString text = setPoint && outcome == OwedLines::Outcome::Replaced
        ? QString()
        : m_.link.RequestEndText(name, outcome);
    if (!text.isEmpty())
        say(text);
    // The displays show what the ECU reports now.
    st_.RefreshRequest = true;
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
    if (!found)
        engineValuesOld();
    if (m_.EcuFound) {
        // Silence that begins here is noticed once: a line that gets
        // nothing at all is not sent again, and the next tick checks the
        // link at once instead of waiting for the next check.
        co_await m_.ReadIdentityAndSyncMenus(true);
        if (m_.link.EcuSilent() && !m_.link.LastAnswered()) {
            st_.TransactionTimedOut = true;
            engineValuesOld();
        }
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
    // A line that gave way to a stop says nothing about the link.
    if (m_.link.TransactionTimedOut && !m_.link.LastCancelled())
        st_.TransactionTimedOut = true;
}

QCoro::Task<bool> TestRun::QueryLine(QString line, int fields)
{
    const bool ok = co_await m_.link.QueryOk(line, fields);
    if (m_.link.TransactionTimedOut && !m_.link.LastCancelled()) {
        st_.TransactionTimedOut = true;
        // Whatever the read was for, the engine values are no fresher.
        engineValuesOld();
    }
    co_return ok;
}

QCoro::Task<> TestRun::engineCommands()
{
    // Set points, starts and stops are not here: the link's keeper sends
    // them from their clicks, in the order of the clicks.
    if (st_.ReadSerialRequest && !leaving()) {
        st_.ReadSerialRequest = false;
        co_await readSerial();
    }
    if (st_.WriteSerialRequest && !leaving()) {
        st_.WriteSerialRequest = false;
        co_await writeSerial();
    }
}

QCoro::Task<> TestRun::closingLines()
{
    // A stop the ECU has not confirmed goes once more. No set point goes
    // here: one asked for at or after the close is a fresh request the
    // keeper never sends once the window goes (the engine speeding up when
    // nobody watches it is worse than a set point lost), and one asked for
    // earlier went from its click. A sequence's last rpm is owed, as the
    // stop is, and goes here with it.
    co_await m_.link.SendOwedLines();
}
