// The automatic test run and the three data collections, driven tick by tick
// against a small engine that reaches whatever it is set to: which rpm and
// percentage lines they ask for, when they write protocol lines and when
// they end.

#include "platform/NumberText.h"
#include "teststand/DataCollection.h"
#include "teststand/TestRunCycle.h"

#include <QtTest>

namespace {

// The window's texts and the tick, as far as the test run sees them.
struct RunRig
{
    TestRunCycle run;
    QString idle = QStringLiteral(" 35000");
    QString max = QStringLiteral(" 120000");
    QString idleTime = QStringLiteral("2");
    QString maxTime = QStringLiteral("2");
    QString cycles = QStringLiteral("2");
    QString testCyclesText;
    QString caption;
    QStringList events; // "line", or the rpm line sent

    void tick()
    {
        const TestRunCycle::Step s = run.Tick(idle, max, idleTime, maxTime, cycles);
        if (s.writeLine)
            events << QStringLiteral("line");
        if (s.sendRpm)
            events << RpmLine(s.rpmText);
        if (!s.testCyclesText.isEmpty())
            testCyclesText = s.testCyclesText;
        if (!s.caption.isEmpty())
            caption = s.caption;
    }
    // One second of ticks, then the second timer.
    void second()
    {
        for (int i = 0; i < 10; ++i)
            tick();
        run.SecondTick();
    }
    void click() { caption = run.Command8_Click(cycles, &testCyclesText); }
};

// An engine that is at its set point one tick after a line went out.
class FakeHost : public CollectionHost
{
public:
    float setRpm = 0;
    float actual = 0;
    QString idle = QStringLiteral(" 35000");
    QString max = QStringLiteral(" 120000");
    QString perc = QStringLiteral("30");
    QString incr = QStringLiteral("5");
    // Where the engine settles, as a share of its set point above it: a
    // real engine does not land exactly on its set rpm.
    double landsOff = 0;
    bool rpmPending = false;
    bool percentPending = false;
    bool series = false;
    int interval = 1000;
    int stoppedMode = 0;
    bool limitsRequested = false;
    QStringList events;

    float EcuSetRpm() const override { return setRpm; }
    void ClearEcuSetRpm() override { setRpm = 0; }
    float ActualRpm() const override { return actual; }
    QString IdleRpmText() const override { return idle; }
    QString MaxRpmText() const override { return max; }
    QString RpmPercText() const override { return perc; }
    void RequestSetRpm(const QString &text) override
    {
        rpmPending = true;
        events << RpmLine(text);
        pendingRpm_ = float(LeadValue(text));
    }
    bool SetRpmPending() const override { return rpmPending; }
    void RequestSetPercent() override
    {
        percentPending = true;
        events << QStringLiteral("1,WPE,") + PatternText(LeadValue(perc), QStringLiteral("###0"));
        pendingRpm_ = float(35000 + 850 * LeadValue(perc));
    }
    bool SetPercentPending() const override { return percentPending; }
    void PercentUp() override
    {
        const double p = std::min(100.0, double(*RoundInt(LeadValue(perc))) + LeadValue(incr));
        perc = NumText(*RoundInt(p));
        RequestSetPercent();
    }
    void PercentZero() override
    {
        perc = QStringLiteral(" 0");
        RequestSetPercent();
    }
    void RequestEcuLimits() override { limitsRequested = true; }
    void StartSeries() override
    {
        series = true;
        events << QStringLiteral("series at ") + QString::number(actual);
    }
    bool SeriesRunning() const override { return series; }
    void SetInterval(int ms) override { interval = ms; }
    void StopCollection(int mode) override { stoppedMode = mode; }

    // The window's tick: serves the requests, the engine follows, a series
    // ends after one more tick.
    void serve()
    {
        if (rpmPending || percentPending) {
            rpmPending = percentPending = false;
            setRpm = pendingRpm_;
            actual = float(double(pendingRpm_) * (1 + landsOff));
        }
        series = false;
    }

private:
    float pendingRpm_ = 0;
};

void runCollection(DataCollection &c, FakeHost &h, int maxTicks = 100)
{
    for (int i = 0; i < maxTicks && c.Active; ++i) {
        c.Tick(h);
        h.serve();
    }
}

} // namespace

class TstSequences : public QObject
{
    Q_OBJECT

private slots:
    void twoCyclesMakeThreePasses()
    {
        RunRig r;
        r.click();
        QCOMPARE(r.caption, TestRunCycle::AbortCaption());
        QCOMPARE(r.testCyclesText, QStringLiteral(" 2"));
        QStringList shown{r.testCyclesText};
        for (int s = 0; s < 30 && r.run.Running(); ++s) {
            r.second();
            if (shown.last() != r.testCyclesText)
                shown << r.testCyclesText;
        }
        QVERIFY(!r.run.Running());
        QCOMPARE(shown, (QStringList{" 2", " 1", " 0"}));
        const QString idle = QStringLiteral("1,WRP,35000");
        const QString max = QStringLiteral("1,WRP,120000");
        QStringList pass{idle, QStringLiteral("line"), max, QStringLiteral("line")};
        QCOMPARE(r.events, pass + pass + pass + QStringList{idle});
        QCOMPARE(r.caption, TestRunCycle::StartCaption());
    }

    // A hold of n seconds lasts n whole seconds of the second timer.
    void holdCountsSeconds()
    {
        RunRig r;
        r.idleTime = QStringLiteral("3");
        r.click();
        r.tick(); // idle sent, hold 3
        for (int s = 0; s < 2; ++s) {
            r.second();
            QCOMPARE(r.events.count(QStringLiteral("line")), 0);
        }
        r.second();
        r.tick();
        QCOMPARE(r.events.count(QStringLiteral("line")), 1);
    }

    void endlessRunUntilAbort()
    {
        RunRig r;
        r.cycles = QStringLiteral("0");
        r.click();
        for (int s = 0; s < 20; ++s)
            r.second();
        QVERIFY(r.run.Running());
        const int lines = int(r.events.count(QStringLiteral("line")));
        QVERIFY(lines >= 8);
        r.events.clear();
        r.click();
        r.tick();
        r.tick();
        QCOMPARE(r.events, QStringList{QStringLiteral("1,WRP,35000")});
        QVERIFY(!r.run.Running());
    }

    // Two presses before the tick: the second is the abort, and the run
    // ends by setting idle without a protocol line.
    void doublePressAborts()
    {
        RunRig r;
        r.click();
        r.click();
        QCOMPARE(r.run.TestRunState, qint16(TestRunCycle::Finish));
        r.tick();
        QCOMPARE(r.events, QStringList{QStringLiteral("1,WRP,35000")});
        QCOMPARE(r.caption, TestRunCycle::StartCaption());
    }

    void negativeHoldNeverEnds()
    {
        RunRig r;
        r.idleTime = QStringLiteral("-1");
        r.click();
        for (int s = 0; s < 5; ++s)
            r.second();
        QCOMPARE(r.run.TestRunState, qint16(TestRunCycle::HoldIdle));
    }

    // Counts beyond the 16-bit range stop at its end instead of wrapping.
    void hugeCountIsClamped()
    {
        RunRig r;
        r.cycles = QStringLiteral("99999");
        r.click();
        QCOMPARE(r.testCyclesText, QStringLiteral(" 32767"));
    }

    void reachedBands_data()
    {
        QTest::addColumn<float>("set");
        QTest::addColumn<float>("actual");
        QTest::addColumn<double>("share");
        QTest::addColumn<bool>("reached");
        QTest::newRow("idle inside 1500") << 50000.0f << 48600.0f << 0.03 << true;
        QTest::newRow("idle at 1500") << 50000.0f << 48500.0f << 0.03 << false;
        QTest::newRow("idle above") << 50000.0f << 51400.0f << 0.03 << true;
        QTest::newRow("max inside 1250") << 125000.0f << 123800.0f << 0.01 << true;
        QTest::newRow("max at 1250") << 125000.0f << 123750.0f << 0.01 << false;
        QTest::newRow("set rpm 0") << 0.0f << 0.0f << 0.03 << false;
    }
    void reachedBands()
    {
        QFETCH(float, set);
        QFETCH(float, actual);
        QFETCH(double, share);
        QFETCH(bool, reached);
        QCOMPARE(DataCollection::Reached(set, actual, share), reached);
    }

    void idleMaxCollection()
    {
        DataCollection c;
        FakeHost h;
        c.Start(DataCollection::IdleMax);
        runCollection(c, h);
        QVERIFY(!c.Active);
        QCOMPARE(h.stoppedMode, 1);
        QVERIFY(h.limitsRequested);
        QCOMPARE(h.events, (QStringList{"1,WRP,35000", "series at 35000", "1,WRP,120000",
                                        "series at 120000", "1,WRP,35000"}));
    }

    // The set rpm is cleared before the maximum: an old idle set rpm from
    // the ECU does not count as reaching it.
    void idleMaxWaitsForFreshSetRpm()
    {
        DataCollection c;
        FakeHost h;
        c.Start(DataCollection::IdleMax);
        for (int i = 0; i < 5; ++i) { // idle, series, done, max requested
            c.Tick(h);
            if (c.CollectStep < 4)
                h.serve();
        }
        QCOMPARE(c.CollectStep, qint16(4));
        QCOMPARE(h.setRpm, 0.0f);
        QVERIFY(!h.series);
    }

    void collectAndIncrement()
    {
        DataCollection c;
        FakeHost h;
        c.Start(DataCollection::CollectIncr);
        runCollection(c, h);
        QCOMPARE(h.stoppedMode, 2);
        QCOMPARE(h.perc, QStringLiteral(" 35"));
        QCOMPARE(h.events, (QStringList{"1,WPE,30", "series at 60500", "1,WPE,35"}));
    }

    void sweepTo100ThenZero()
    {
        DataCollection c;
        FakeHost h;
        h.perc = QStringLiteral("90");
        c.Start(DataCollection::Sweep);
        runCollection(c, h);
        QCOMPARE(h.stoppedMode, 3);
        QCOMPARE(h.perc, QStringLiteral(" 0"));
        QCOMPARE(h.events.filter(QStringLiteral("series")),
                 (QStringList{"series at 111500", "series at 115750", "series at 120000"}));
        QCOMPARE(h.events.last(), QStringLiteral("1,WPE,0"));
    }

    // Each step waits with its own share: idle 3 %, maximum 1 %, a
    // percentage step 2 %, a sweep point 1 %. The engine settles some
    // percent off its set point; does the step start its series?
    void reachShares_data()
    {
        QTest::addColumn<double>("off");
        QTest::addColumn<bool>("idle");
        QTest::addColumn<bool>("max");
        QTest::addColumn<bool>("step");
        QTest::addColumn<bool>("sweep");
        QTest::newRow("0.5 %") << 0.005 << true << true << true << true;
        QTest::newRow("1.5 %") << 0.015 << true << false << true << false;
        QTest::newRow("2.5 %") << 0.025 << true << false << false << false;
        QTest::newRow("3.5 %") << 0.035 << false << false << false << false;
    }
    void reachShares()
    {
        QFETCH(double, off);
        QFETCH(bool, idle);
        QFETCH(bool, max);
        QFETCH(bool, step);
        QFETCH(bool, sweep);
        auto seriesAfter = [off](qint16 mode, int steps) {
            DataCollection c;
            FakeHost h;
            h.landsOff = off;
            c.Start(mode);
            for (int i = 0; i < steps && c.Active; ++i) {
                c.Tick(h);
                h.serve();
            }
            return h.events.filter(QStringLiteral("series")).size();
        };
        // Idle: the series of step 1; maximum: the second series (step 4).
        const qsizetype idleMax = seriesAfter(DataCollection::IdleMax, 20);
        QCOMPARE(idleMax >= 1, idle);
        if (idle)
            QCOMPARE(idleMax >= 2, max);
        QCOMPARE(seriesAfter(DataCollection::CollectIncr, 20) >= 1, step);
        QCOMPARE(seriesAfter(DataCollection::Sweep, 20) >= 1, sweep);
    }

    void sweepWithoutStepRepeats()
    {
        DataCollection c;
        FakeHost h;
        h.incr = QStringLiteral("0");
        c.Start(DataCollection::Sweep);
        runCollection(c, h, 40);
        QVERIFY(c.Active);
        QVERIFY(h.events.filter(QStringLiteral("series at 60500")).size() > 3);
        c.Stop();
        c.Tick(h);
        QCOMPARE(h.stoppedMode, 0);
    }
};

QTEST_GUILESS_MAIN(TstSequences)
#include "tst_sequences.moc"
