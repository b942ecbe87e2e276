/*
 * Decides the automatic test run tick by tick. Command8_Click starts a run in SetIdle or sends a
 * running one to Finish. Tick steps SetIdle, HoldIdle and HoldMax, then goes back to SetIdle or on
 * to Finish and Idle, and returns what the window must do. Each hold lasts until SecondTick has
 * counted StepSecondsLeft down to zero.
 */
#include "TestRunCycle.h"

#include "platform/NumberText.h"

#include <algorithm>
#include <limits>

namespace {

qint16 toInt16(const QString &text)
{
    // A count or a time beyond the 16-bit range stops at the end of that range.
    const double v = std::clamp(LeadValue(text), double(std::numeric_limits<qint16>::min()),
                                double(std::numeric_limits<qint16>::max()));
    // A value that RoundInt16 cannot give becomes 0, which means a hold of no seconds.
    return RoundInt16(v).value_or(0);
}

} // namespace

QString RpmLine(const QString &rpmText)
{
    return QStringLiteral("1,WRP,") + PatternText(LeadValue(rpmText), QStringLiteral("######"));
}

QString TestRunCycle::Command8_Click(const QString &cyclesText, QString *testCyclesText)
{
    // Any state other than Idle aborts the run: the next Tick then sends the idle rpm and ends it.
    if (TestRunState != Idle) {
        TestRunState = Finish;
        return StartCaption();
    }
    TestCycles = toInt16(cyclesText);
    if (testCyclesText)
        *testCyclesText = NumText(TestCycles);
    TestRunState = SetIdle;
    return AbortCaption();
}

TestRunCycle::Step TestRunCycle::Tick(const QString &idleRpmText, const QString &maxRpmText,
                                      const QString &idleTimeText, const QString &maxRpmTimeText,
                                      const QString &cyclesText)
{
    Step s;
    switch (TestRunState) {
    case SetIdle:
        s.sendRpm = true;
        s.rpmText = idleRpmText;
        StepSecondsLeft = toInt16(idleTimeText);
        TestRunState = HoldIdle;
        break;
    case HoldIdle:
        if (StepSecondsLeft != 0)
            break;
        s.writeLine = true;
        s.sendRpm = true;
        s.rpmText = maxRpmText;
        StepSecondsLeft = toInt16(maxRpmTimeText);
        TestRunState = HoldMax;
        break;
    case HoldMax: {
        if (StepSecondsLeft != 0)
            break;
        s.writeLine = true;
        const double c = LeadValue(cyclesText);
        // Cycles is read again at this point. A value of 0 repeats the cycle until the run is
        // aborted. Otherwise each end at maximum takes one from TestCycles, and an end that finds
        // TestCycles already at zero finishes the run.
        if (c != 0 && TestCycles != 0) {
            if (TestCycles > std::numeric_limits<qint16>::min())
                --TestCycles;
            s.testCyclesText = NumText(TestCycles);
            TestRunState = SetIdle;
        } else if (c == 0) {
            TestRunState = SetIdle;
        } else {
            TestRunState = Finish;
        }
        break;
    }
    case Finish:
        s.sendRpm = true;
        s.rpmText = idleRpmText;
        s.caption = StartCaption();
        StepSecondsLeft = 0;
        TestRunState = Idle;
        s.finished = true;
        break;
    default:
        break;
    }
    return s;
}
