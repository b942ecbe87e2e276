#pragma once
// The automatic test run: idle, hold, maximum, hold, for a number of cycles
// or until aborted. It decides; the window asks for the rpm lines and
// writes the protocol lines it asks for, in the order asked.

#include <QString>

class TestRunCycle
{
public:
    enum State : qint16 { Idle = 0, SetIdle = 1, HoldIdle = 2, HoldMax = 3, Finish = 100 };

    qint16 TestRunState = Idle;
    qint16 StepSecondsLeft = 0;
    qint16 TestCycles = 0;

    bool Running() const { return TestRunState != Idle; }

    // "Start TestRun" / "Abort Test-Run". Returns the button's new caption;
    // *testCyclesText gets the cycles left when a run starts.
    QString Command8_Click(const QString &cyclesText, QString *testCyclesText);

    // What one tick of the run does, in this order.
    struct Step
    {
        bool writeLine = false;       // WriteData2Protocol first
        QString rpmText;              // then "1,WRP," with this text, when sendRpm
        bool sendRpm = false;
        QString testCyclesText;       // the cycles left, when changed
        QString caption;              // the button's caption, when changed
        bool finished = false;        // the run has ended
    };
    Step Tick(const QString &idleRpmText, const QString &maxRpmText, const QString &idleTimeText,
              const QString &maxRpmTimeText, const QString &cyclesText);

    // Once a second.
    void SecondTick()
    {
        if (StepSecondsLeft != 0)
            --StepSecondsLeft;
    }

    // The link is gone: nothing can be sent, so the run just ends.
    void Drop()
    {
        TestRunState = Idle;
        StepSecondsLeft = 0;
    }

    static QString StartCaption() { return QStringLiteral("Start Test-Run"); }
    static QString AbortCaption() { return QStringLiteral("Abort Test-Run"); }
};

// The rpm line of a text as the tick sends it.
QString RpmLine(const QString &rpmText);
