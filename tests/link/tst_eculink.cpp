// The command transaction, the probe, the log dump and the lease of the link
// against the simulated ECU on a real pseudo-terminal.

#include "LinkFixture.h"
#include "WireTimes.h"
#include "link/EcuIdentity.h"
#include "link/EcuLink.h"
#include "link/Secrets.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>
#include <optional>
#include <time.h>

using sim::SimReply;

class TstEcuLink : public QObject
{
    Q_OBJECT

    std::unique_ptr<LinkFixture> fx;
    std::unique_ptr<EcuLink> link;
    // The test itself holds the link, as a window's procedure would.
    std::optional<LinkLease> lease;
    int expectedUnleased = 0;
    QStringList events;

    QString transact(const QString &line)
    {
        const QString reply = run(link->SendEcuCommand(line));
        return reply;
    }
    int sendsOf(const QString &line) const { return int(fx->ecu->lines().count(line)); }

    // The ECU echoes every try of the line and then sends these raw bytes
    // instead of its own reply.
    void answerEachTry(QTimer &feeder, const QString &line, const QByteArray &raw, int delayMs = 0)
    {
        fx->ecu->setReply(line, SimReply{QStringLiteral("OK"), {}, true});
        auto answered = std::make_shared<int>(sendsOf(line));
        connect(&feeder, &QTimer::timeout, this, [this, line, raw, delayMs, answered] {
            const int n = sendsOf(line);
            if (n <= *answered)
                return;
            *answered = n;
            if (delayMs > 0)
                QTimer::singleShot(delayMs, this, [this, raw] { fx->ecu->sendRaw(raw); });
            else
                fx->ecu->sendRaw(raw);
        });
        feeder.start(2);
    }
    // Every status text the link showed, in order, and every reply text.
    void recordDisplays(QStringList &infos, QStringList &replies)
    {
        connect(link.get(), &EcuLink::displaysChanged, this, [this, &infos, &replies] {
            if (infos.isEmpty() || infos.last() != link->RS232InfoL())
                infos << link->RS232InfoL();
            if (replies.isEmpty() || replies.last() != link->RS232_R_Txt())
                replies << link->RS232_R_Txt();
        });
    }

    // A procedure as the windows run theirs: the lease, then its exchanges;
    // a procedure told to return early leaves before its first one.
    QCoro::Task<> procedure(QString name, QStringList lines, bool returnEarly = false)
    {
        auto held = co_await link->lease();
        events << name + QLatin1String(" got");
        if (returnEarly) {
            events << name + QLatin1String(" returns");
            co_return;
        }
        for (const QString &line : lines) {
            const QString reply = co_await link->SendEcuCommand(line);
            events << name + QLatin1Char(' ') + reply.section(QLatin1Char(','), 1, 2);
        }
        events << name + QLatin1String(" done");
    }

private slots:
    void init()
    {
        fx = std::make_unique<LinkFixture>();
        link = std::make_unique<EcuLink>();
        link->SetTimeScale(0.25);
        link->ShowSerialTraffic = true;
        lease = link->tryLease();
        QVERIFY(lease.has_value());
        expectedUnleased = 0;
        events.clear();
    }
    void cleanup()
    {
        QCOMPARE(link->UnleasedOperations(), expectedUnleased);
        lease.reset();
        link.reset();
        fx.reset();
    }

    void goodExchange()
    {
        const QString reply = transact(QStringLiteral("1,RTY,1"));
        QVERIFY(reply.startsWith(QLatin1String("1,RTY,OK,")));
        QVERIFY(!reply.endsWith(QLatin1Char('\r')));
        QCOMPARE(sendsOf(QStringLiteral("1,RTY,1")), 1);
        QCOMPARE(link->RS232InfoL(), QString());
        QCOMPARE(link->TransactionTimedOut, 0);
        QVERIFY(link->LastAnswered());
        QCOMPARE(link->RS232_S_Txt(), QStringLiteral("S:1,RTY,1"));
        QCOMPARE(link->RS232_R_Txt(), QStringLiteral("R:") + reply);

        QString copy = reply;
        link->ParseEcuReply(copy);
        QCOMPARE(copy, reply + QLatin1Char('\r'));
        QCOMPARE(link->Reply.ReplyFields[1], QStringLiteral("RTY"));
        QCOMPARE(link->Reply.ReplyStatus, 0);
        QCOMPARE(link->Reply.ReplyValueCount, 6);
    }

    // An ECU that echoes but never replies, at the real timings: three
    // sends, each followed by the 1000 ms reply wait (and a short flush), so
    // the exchange costs at least 3 s; a doubled reply wait (over 6 s) fails
    // it, with room left for a busy machine.
    void replyTimeOutAtRealTimings()
    {
        link->SetTimeScale(1.0);
        fx->ecu->setEchoWithoutReply(true);
        QElapsedTimer t;
        t.start();
        transact(QStringLiteral("1,RTY,1"));
        const qint64 took = t.elapsed();
        QCOMPARE(sendsOf(QStringLiteral("1,RTY,1")), 3);
        QVERIFY2(took >= 3000 && took < 5500, qPrintable(QString::number(took)));
        QCOMPARE(link->TransactionTimedOut, 1);
        QCOMPARE(link->RS232InfoL(), QStringLiteral("RS232 Error: Timeout"));
    }

    // The time-outs of the ECU's own rate, end to end: two echo waits of
    // 2000 ms; doubled ones fail it, with room left for a busy machine.
    void deadLinkAtRealTimings()
    {
        link->SetTimeScale(1.0);
        fx->ecu->setSilent(true);
        QElapsedTimer t;
        t.start();
        const QString reply = transact(QStringLiteral("1,RTY,1"));
        const qint64 took = t.elapsed();
        const auto received = fx->ecu->received();
        QCOMPARE(received.size(), 2);
        const qint64 gap = received[1].ms - received[0].ms;
        QVERIFY2(gap >= 1900 && gap < 3500, qPrintable(QString::number(gap)));
        QVERIFY2(took >= 3900 && took < 7000, qPrintable(QString::number(took)));
        QCOMPARE(reply, QString());
        QCOMPARE(link->RS232InfoL(), QStringLiteral("RS232 Error: Timeout"));
        QCOMPARE(link->TransactionTimedOut, 1);
        QVERIFY(!link->LastAnswered());
        QString copy = reply;
        link->ParseEcuReply(copy);
        QCOMPARE(link->Reply.ReplyStatus, 0);
        QCOMPARE(link->Reply.ReplyFields[0], QString());
    }

    void failuresAndRetries_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("sends");
        QTest::addColumn<QString>("info");
        QTest::addColumn<int>("timedOut");
        QTest::addColumn<bool>("answered");
        QTest::newRow("echo, no reply") << "echoOnly" << 3 << "RS232 Error: Timeout" << 1 << false;
        QTest::newRow("two corrupt echoes, then a reply") << "corrupt2" << 2 << "" << 0 << true;
        QTest::newRow("one corrupt echo") << "corrupt1" << 2 << "" << 0 << true;
        QTest::newRow("no echo at all") << "noEcho" << 2 << "RS232 Error: Timeout" << 1 << false;
    }
    void failuresAndRetries()
    {
        QFETCH(QString, fault);
        if (fault == QLatin1String("echoOnly"))
            fx->ecu->setEchoWithoutReply(true);
        else if (fault == QLatin1String("corrupt2")) {
            // A reply that comes after the flush that follows a bad echo (80
            // ms) and inside the next try's echo wait: half a second from
            // either edge at real timing.
            link->SetTimeScale(1.0);
            fx->ecu->corruptEchoes(2);
            fx->ecu->setReplyDelayMs(600);
        }
        else if (fault == QLatin1String("corrupt1"))
            fx->ecu->corruptEchoes(1);
        else if (fault == QLatin1String("noEcho"))
            fx->ecu->setNoEcho(true);
        const QString reply = transact(QStringLiteral("1,RSN,1"));
        QTEST(sendsOf(QStringLiteral("1,RSN,1")), "sends");
        QTEST(link->RS232InfoL(), "info");
        QTEST(link->TransactionTimedOut, "timedOut");
        QTEST(link->LastAnswered(), "answered");
        QFETCH(bool, answered);
        if (answered)
            QVERIFY(reply.startsWith(QLatin1String("1,RSN,OK,")));
    }

    // A poll that got nothing at all is not sent again; the mark is the
    // poll's alone: the next line, whose first send is lost on the wire,
    // still gets its second send.
    void pollMarkIsForOneLine()
    {
        fx->ecu->dropLines(1);
        link->NextIsPoll();
        transact(QStringLiteral("1,RAC,1"));
        QCOMPARE(sendsOf(QStringLiteral("1,RAC,1")), 1);
        QCOMPARE(link->TransactionTimedOut, 1);
        fx->ecu->dropLines(1);
        const QString reply = transact(QStringLiteral("1,WPE,50"));
        QCOMPARE(sendsOf(QStringLiteral("1,WPE,50")), 2);
        QVERIFY2(reply.startsWith(QLatin1String("1,WPE,OK")), qPrintable(reply));
        QVERIFY(link->LastAnswered());
    }

    // A whole line that answers an earlier command, arriving while the echo
    // of the present one is awaited, is passed over: never taken for a
    // garbled echo, never a reason to send the line again (a start twice).
    void lateAnswerBeforeTheEcho_data()
    {
        QTest::addColumn<QString>("status");
        QTest::newRow("taken late") << "OK";
        QTest::newRow("refused late") << "NA";
    }
    void lateAnswerBeforeTheEcho()
    {
        QFETCH(QString, status);
        // The ECU answers the set point after the link has given up on it:
        // its answers stand in the ECU's output before the next line's echo.
        SimReply late{status, {}};
        late.delayMs = 400; // the reply time-out is 250 ms here
        fx->ecu->setReply(QStringLiteral("1,WPE,50"), late);
        transact(QStringLiteral("1,WPE,50"));
        QCOMPARE(link->TransactionTimedOut, 1);
        const QString reply = transact(QStringLiteral("1,TCO,1"));
        QCOMPARE(sendsOf(QStringLiteral("1,TCO,1")), 1);
        QVERIFY2(reply.startsWith(QLatin1String("1,TCO,OK")), qPrintable(reply));
        QVERIFY(link->LastAnswered());
        QCOMPARE(link->RS232InfoL(), QString());
    }

    // An engine line owed by the holder goes out at once, also while an
    // exchange waits for its echo (which is not cut short: its answer still
    // counts); while the ECU refuses it, it goes again about once a second,
    // not at every exchange; its own "OK" ends it. A write whose echo went
    // wrong is not sent again once an owed line has gone after it.
    void owedLineGoesFirstUntilConfirmed()
    {
        link->SetTimeScale(1.0);
        fx->ecu->setSilent(true);
        QSignalSpy changed(link.get(), &EcuLink::owedLinesChanged);
        QSignalSpy confirmed(link.get(), &EcuLink::owedLinesConfirmed);
        std::optional<QString> poll;
        auto body = [](EcuLink *l, std::optional<QString> *out) -> QCoro::Task<> {
            QString r = co_await l->SendEcuCommand(QStringLiteral("1,RAC,1"));
            out->emplace(r);
        };
        QCoro::Task<> task = body(link.get(), &poll);
        QVERIFY(waitUntil([&] { return sendsOf(QStringLiteral("1,RAC,1")) == 1; }));
        fx->ecu->setSilent(false);
        fx->ecu->setReply(QStringLiteral("1,TCO,0"), SimReply::refused("NA"));
        QElapsedTimer t;
        t.start();
        link->OweEngineLines(QStringLiteral("Stop Engine"), {QStringLiteral("1,TCO,0")});
        QVERIFY(waitUntil([&] { return sendsOf(QStringLiteral("1,TCO,0")) == 1; }, 3000));
        QVERIFY2(t.elapsed() < 500, qPrintable(QString::number(t.elapsed())));
        QVERIFY2(waitUntil([&] { return poll.has_value(); }, 10000), "the poll never ended");
        QVERIFY2(poll->startsWith(QLatin1String("1,RAC,OK")), qPrintable(*poll));
        QCOMPARE(fx->ecu->commandLines().mid(0, 2), (QStringList{"1,RAC,1", "1,TCO,0"}));
        QVERIFY(link->EngineLinesOwed());
        QVERIFY(link->OwedLinesSent(QStringLiteral("Stop Engine")));

        // Refused: paced, whatever the holder asks meanwhile.
        fx->ecu->clearReceived();
        t.restart();
        while (t.elapsed() < 2500)
            transact(QStringLiteral("1,RFI,1"));
        const int refusedSends = sendsOf(QStringLiteral("1,TCO,0"));
        QVERIFY2(refusedSends >= 2 && refusedSends <= 4, qPrintable(QString::number(refusedSends)));
        QVERIFY(confirmed.isEmpty());

        // Taken: its "OK" confirms it while a write waits for its late echo,
        // and the write is answered as usual.
        fx->ecu->clearReply(QStringLiteral("1,TCO,0"));
        link->DropOwedLines();
        fx->ecu->setEchoDelayMs(300);
        std::optional<QString> write;
        auto writer = [](EcuLink *l, std::optional<QString> *out) -> QCoro::Task<> {
            QString r = co_await l->SendEcuCommand(QStringLiteral("1,WPE,50"));
            out->emplace(r);
        };
        fx->ecu->clearReceived();
        QCoro::Task<> task2 = writer(link.get(), &write);
        QVERIFY(waitUntil([&] { return sendsOf(QStringLiteral("1,WPE,50")) == 1; }));
        link->OweEngineLines(QStringLiteral("Stop Engine"), {QStringLiteral("1,TCO,0")});
        QVERIFY2(waitUntil([&] { return write.has_value(); }, 10000), "the write never ended");
        QVERIFY2(write->startsWith(QLatin1String("1,WPE,OK")), qPrintable(*write));
        QVERIFY(waitUntil([&] { return !link->EngineLinesOwed(); }, 5000));
        QCOMPARE(confirmed.size(), 1);
        QCOMPARE(confirmed.constFirst().constFirst().toString(), QStringLiteral("Stop Engine"));
        QCOMPARE(fx->ecu->commandLines(), (QStringList{"1,WPE,50", "1,TCO,0"}));
        QCOMPARE(fx->ecu->lastTco(), 0);

        // A write whose echo came garbled is not sent again after the stop.
        fx->ecu->setEchoDelayMs(300);
        fx->ecu->corruptEchoes(1);
        fx->ecu->clearReceived();
        write.reset();
        QCoro::Task<> task3 = writer(link.get(), &write);
        QVERIFY(waitUntil([&] { return sendsOf(QStringLiteral("1,WPE,50")) == 1; }));
        link->OweEngineLines(QStringLiteral("Stop Engine"), {QStringLiteral("1,TCO,0")});
        QVERIFY2(waitUntil([&] { return write.has_value(); }, 10000), "the write never ended");
        QVERIFY(link->LastCancelled());
        QVERIFY(waitUntil([&] { return !link->EngineLinesOwed(); }, 5000));
        QCOMPARE(fx->ecu->commandLines(), (QStringList{"1,WPE,50", "1,TCO,0"}));
        QVERIFY(changed.size() >= 3);
    }

    // An owed line asked for before a transaction goes before its line on
    // the wire; one asked for while the transaction's line is still to go
    // goes after it (the user's order).
    void owedLineOrderOnTheWire()
    {
        transact(QStringLiteral("1,RTY,1")); // the port is open: nothing waits before the line
        fx->ecu->clearReceived();
        link->OweEngineLines(QStringLiteral("Stop Engine"), {QStringLiteral("1,TCO,0")});
        transact(QStringLiteral("1,RAC,1"));
        QCOMPARE(fx->ecu->commandLines().mid(0, 2), (QStringList{"1,TCO,0", "1,RAC,1"}));
        QVERIFY(waitUntil([&] { return !link->EngineLinesOwed(); }, 5000));

        fx->ecu->clearReceived();
        std::optional<QString> write;
        auto writer = [](EcuLink *l, std::optional<QString> *out) -> QCoro::Task<> {
            QString r = co_await l->SendEcuCommand(QStringLiteral("1,WPE,50"));
            out->emplace(r);
        };
        QCoro::Task<> task = writer(link.get(), &write);
        link->OweEngineLines(QStringLiteral("Stop Engine"), {QStringLiteral("1,TCO,0")});
        QVERIFY2(waitUntil([&] { return write.has_value(); }, 10000), "the write never ended");
        QVERIFY(waitUntil([&] { return !link->EngineLinesOwed(); }, 5000));
        QCOMPARE(fx->ecu->commandLines(), (QStringList{"1,WPE,50", "1,TCO,0"}));
    }

    // A stop on the wire and a start clicked before the stop's late echo:
    // the stop's echo and answer stay the stop's (never a garbled echo of
    // the start), the start goes once, the poll asked for after it goes
    // after it, and the start ends confirmed by its own answer.
    void startBeforeTheStopsEchoGoesOnce()
    {
        link->SetTimeScale(1.0);
        transact(QStringLiteral("1,RTY,1"));
        fx->ecu->clearReceived();
        fx->ecu->setEchoDelayMs(600);
        QSignalSpy ended(link.get(), &EcuLink::engineRequestEnded);
        const QString engine = QStringLiteral("engine");
        link->OweEngineLines(QStringLiteral("Stop Engine"), {QStringLiteral("1,TCO,0")}, engine);
        QVERIFY(waitUntil([&] { return sendsOf(QStringLiteral("1,TCO,0")) == 1; }, 3000));
        link->RequestEngineLines(QStringLiteral("Start Engine"), {QStringLiteral("1,TCO,1")}, engine);
        transact(QStringLiteral("1,RAC,1"));
        QVERIFY2(waitUntil([&] { return !ended.isEmpty(); }, 10000), "the start never ended");
        QCOMPARE(ended.constFirst().at(0).toString(), QStringLiteral("Start Engine"));
        QCOMPARE(ended.constFirst().at(1).value<OwedLines::Outcome>(), OwedLines::Outcome::Confirmed);
        transact(QStringLiteral("1,RTY,1"));
        QCOMPARE(fx->ecu->commandLines(), (QStringList{"1,TCO,0", "1,TCO,1", "1,RAC,1", "1,RTY,1"}));
        QVERIFY(!link->EngineLinesOwed());
        QCOMPARE(fx->ecu->lastTco(), 1);
    }

    // A link check while a stop waits for its answer, 900 ms late: no owed
    // line goes into the probe's window, its answer there is the keeper's,
    // and the probe still finds the ECU.
    void probePassesOverOwedLines()
    {
        link->SetTimeScale(1.0);
        transact(QStringLiteral("1,RTY,1"));
        SimReply late = SimReply::ok();
        late.delayMs = 900;
        fx->ecu->setReply(QStringLiteral("1,TCO,0"), late);
        fx->ecu->clearReceived();
        QSignalSpy confirmed(link.get(), &EcuLink::owedLinesConfirmed);
        link->OweEngineLines(QStringLiteral("Stop Engine"), {QStringLiteral("1,TCO,0")});
        QVERIFY(waitUntil([&] { return sendsOf(QStringLiteral("1,TCO,0")) == 1; }, 3000));
        const bool found = run(link->ProbeEcuAtPort(link->ComPort, link->Baudrate));
        QVERIFY(waitUntil([&] { return !confirmed.isEmpty(); }, 5000));
        const QStringList lines = fx->ecu->lines();
        const qsizetype first = lines.indexOf(QString());
        const qsizetype last = lines.lastIndexOf(QString());
        QVERIFY2(found, qPrintable(lines.join('|')));
        QVERIFY2(first >= 0 && !lines.mid(first, last - first).contains(QStringLiteral("1,TCO,0")),
                 qPrintable(lines.join('|')));
    }

    // Link checks back to back on a silent ECU: the owed stop still goes
    // again every 0.7 to 1.5 s.
    void owedLinePacedThroughProbes()
    {
        link->SetTimeScale(1.0);
        transact(QStringLiteral("1,RTY,1"));
        fx->ecu->setSilent(true);
        fx->ecu->clearReceived();
        link->OweEngineLines(QStringLiteral("Stop Engine"), {QStringLiteral("1,TCO,0")});
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 6000)
            QVERIFY(!run(link->ProbeEcuAtPort(link->ComPort, link->Baudrate)));
        const QList<qint64> sends = timesOf(*fx->ecu, QStringLiteral("1,TCO,0"));
        QVERIFY2(sends.size() >= 4 && aboutASecondApart(sends), qPrintable(gapsText(sends)));
        fx->ecu->setSilent(false);
    }

    // Lines owed to an ECU that is silent or only echoes: the main thread
    // sleeps between the keeper's writes, also while a probe reads and in
    // the closing wait (under 2 % of one core, a little allowance for the
    // loop's own wake-ups).
    void noBusyWaitWhileLinesAreOwed_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("silent ECU, the holder idle") << "idle";
        QTest::newRow("silent ECU, a probe") << "probe";
        QTest::newRow("ECU that echoes only, the closing wait") << "closing";
    }
    void noBusyWaitWhileLinesAreOwed()
    {
        QFETCH(QString, what);
        link->SetTimeScale(1.0);
        transact(QStringLiteral("1,RTY,1"));
        if (what == QLatin1String("closing"))
            fx->ecu->setEchoWithoutReply(true);
        else
            fx->ecu->setSilent(true);
        link->OweEngineLines(QStringLiteral("Stop Engine"), {QStringLiteral("1,TCO,0")});
        const auto cpuMs = [] {
            timespec ts{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
            return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
        };
        QEventLoop loop;
        bool done = false;
        auto body = [](EcuLink *l, QString w, bool *flag, QEventLoop *loop) -> QCoro::Task<> {
            if (w == QLatin1String("probe")) {
                co_await l->ProbeEcuAtPort(l->ComPort, l->Baudrate);
            } else if (w == QLatin1String("closing")) {
                l->BeginClosingLines();
                co_await l->SendOwedLines();
                l->EndClosingLines();
            } else {
                co_await l->WaitMs(3000);
            }
            *flag = true;
            loop->quit();
        };
        QElapsedTimer wall;
        wall.start();
        const qint64 cpu0 = cpuMs();
        QCoro::Task<> task = body(link.get(), what, &done, &loop);
        if (!done)
            loop.exec();
        const qint64 cpu = cpuMs() - cpu0;
        const qint64 ms = wall.elapsed();
        fx->ecu->setSilent(false);
        fx->ecu->setEchoWithoutReply(false);
        QVERIFY(done);
        QVERIFY2(cpu <= ms / 50 + 10, qPrintable(QStringLiteral("%1 ms of CPU in %2 ms").arg(cpu).arg(ms)));
    }

    // The identity read of a link check gives a silent ECU one try a line;
    // every other identity read keeps its second try.
    void identityReadTries_data()
    {
        QTest::addColumn<bool>("quick");
        QTest::newRow("link check: one try") << true;
        QTest::newRow("start-up and windows: second try") << false;
    }
    void identityReadTries()
    {
        QFETCH(bool, quick);
        EcuIdentity identity(*link);
        fx->ecu->clearReceived();
        fx->ecu->dropLines(1);
        const bool read = run(identity.ReadEcuIdentity(quick));
        QCOMPARE(sendsOf(QStringLiteral("1,RTY,1")), quick ? 1 : 2);
        QCOMPARE(read, !quick);
    }

    // The holder gives the link back with a line still owed: it is given up
    // and said so, and the next holder does not send it.
    void owedLineGivenUpWithTheLease()
    {
        fx->ecu->setSilent(true);
        link->OweEngineLines(QStringLiteral("Stop Engine"), {QStringLiteral("1,TCO,0")});
        QSignalSpy given(link.get(), &EcuLink::owedLinesUnconfirmed);
        link->BeginClosingLines();
        run(link->SendOwedLines());
        QCOMPARE(sendsOf(QStringLiteral("1,TCO,0")), 1);
        link->EndClosingLines();
        lease.reset();
        QCOMPARE(given.size(), 1);
        QCOMPARE(given.constFirst().constFirst().toStringList(), QStringList{"Stop Engine"});
        QVERIFY(!link->EngineLinesOwed());
        fx->ecu->setSilent(false);
        lease = link->tryLease();
        QVERIFY(lease.has_value());
        transact(QStringLiteral("1,RTY,1"));
        QCOMPARE(sendsOf(QStringLiteral("1,TCO,0")), 1);
    }

    // A holder that is going (its window closed): the exchange waiting for
    // its echo ends at once, unanswered, with no status text; later
    // exchanges end without a send; the closing lines then go out once each,
    // at once, and what the ECU still sends for the line cut short is passed
    // over, so it never passes for a closing line's echo or answer.
    void stopBeforeTheEcho()
    {
        link->SetTimeScale(1.0);
        fx->ecu->setEchoDelayMs(400); // an ECU that answers late
        const QString infoBefore = link->RS232InfoL();
        std::optional<QString> cut;
        auto body = [](EcuLink *l, std::optional<QString> *out) -> QCoro::Task<> {
            QString r = co_await l->SendEcuCommand(QStringLiteral("1,RAC,1"));
            out->emplace(r);
        };
        QCoro::Task<> task = body(link.get(), &cut);
        QVERIFY(waitUntil([&] { return sendsOf(QStringLiteral("1,RAC,1")) == 1; }));
        QElapsedTimer t;
        t.start();
        link->StopExchanges();
        QVERIFY2(waitUntil([&] { return cut.has_value(); }, 5000), "the exchange never ended");
        QVERIFY2(t.elapsed() < 150, qPrintable(QString::number(t.elapsed())));
        QCOMPARE(*cut, QString());
        QVERIFY(link->LastCancelled());
        QVERIFY(!link->LastAnswered());
        QCOMPARE(link->TransactionTimedOut, 1);
        QCOMPARE(link->RS232InfoL(), infoBefore);

        // The rest of the holder's pass goes nowhere.
        t.restart();
        transact(QStringLiteral("1,RSN,1"));
        link->SendEcuLine(QStringLiteral("0,WSM,0"));
        QVERIFY(t.elapsed() < 50);
        QVERIFY(link->LastCancelled());
        QCOMPARE(sendsOf(QStringLiteral("1,RSN,1")), 0);
        QCOMPARE(sendsOf(QStringLiteral("0,WSM,0")), 0);

        link->BeginClosingLines();
        const QString reply = transact(QStringLiteral("1,RTY,1"));
        QVERIFY2(reply.startsWith(QLatin1String("1,RTY,OK")), qPrintable(reply));
        QVERIFY(link->LastAnswered());
        QCOMPARE(link->BadReplies(), 0);
        QCOMPARE(fx->ecu->commandLines(), (QStringList{"1,RAC,1", "1,RTY,1"}));
        // The closing line did not wait for the cut line's answer.
        const auto got = fx->ecu->received();
        QVERIFY2(got.last().ms - got.first().ms < 390, qPrintable(QString::number(got.last().ms - got.first().ms)));
    }

    // Once the echo has come the ECU has the line: its reply is still read
    // after a stop, and taken; but a line the ECU did not answer is not sent
    // again.
    void stopAfterTheEcho_data()
    {
        QTest::addColumn<bool>("replies");
        QTest::newRow("reply comes") << true;
        QTest::newRow("no reply: no second send") << false;
    }
    void stopAfterTheEcho()
    {
        QFETCH(bool, replies);
        link->SetTimeScale(1.0);
        if (replies)
            fx->ecu->setReplyDelayMs(300);
        else
            fx->ecu->setEchoWithoutReply(true);
        std::optional<QString> got;
        auto body = [](EcuLink *l, std::optional<QString> *out) -> QCoro::Task<> {
            QString r = co_await l->SendEcuCommand(QStringLiteral("1,RSN,1"));
            out->emplace(r);
        };
        QCoro::Task<> task = body(link.get(), &got);
        QVERIFY(waitUntil([&] { return link->RS232Info().Received == QLatin1String("1,RSN,1"); }));
        QElapsedTimer t;
        t.start();
        link->StopExchanges();
        QVERIFY2(waitUntil([&] { return got.has_value(); }, 5000), "the exchange never ended");
        QVERIFY2(t.elapsed() < 1300, qPrintable(QString::number(t.elapsed())));
        QCOMPARE(sendsOf(QStringLiteral("1,RSN,1")), 1);
        QCOMPARE(link->LastAnswered(), replies);
        QVERIFY(!link->LastCancelled());
        if (replies)
            QCOMPARE(*got, QStringLiteral("1,RSN,OK,4711,Pilot"));
    }

    // Closing lines to an ECU that has stopped answering: each goes out
    // once, and each waits only briefly for its echo.
    void closingLinesToASilentEcu()
    {
        link->SetTimeScale(1.0);
        fx->ecu->setSilent(true);
        transact(QStringLiteral("1,RAC,1")); // the pass that found it silent
        QVERIFY(link->EcuSilent());
        fx->ecu->clearReceived();
        link->StopExchanges();
        link->BeginClosingLines();
        const QStringList closing{"1,SER,18,0,2853", "1,WSM,0", "1,TCO,2"};
        QElapsedTimer t;
        t.start();
        for (const QString &line : closing)
            transact(line);
        // Each line waits its short echo time instead of the usual 2 s; the
        // rest of the bound is room for a busy machine.
        QVERIFY2(t.elapsed() < 3 * (EcuLink::SilentEchoMs + 750), qPrintable(QString::number(t.elapsed())));
        QCOMPARE(fx->ecu->commandLines(), closing);
        QCOMPARE(link->RS232InfoL(), QStringLiteral("RS232 Error: Timeout"));
    }

    // The program ends: closing lines get the budget in all. A slow ECU's
    // answers are waited for while the budget lasts; after it every line
    // still goes out, once, and nothing waits.
    void programEndBoundsTheClosingLines()
    {
        link->SetTimeScale(1.0);
        fx->ecu->setReplyDelayMs(900);
        link->BeginProgramEnd(2000);
        QVERIFY(link->ExchangesStopped());
        link->BeginClosingLines();
        const QStringList closing{"1,SER,18,0,2853", "1,WSM,0", "1,TCO,2", "1,RTY,1"};
        QElapsedTimer t;
        t.start();
        for (const QString &line : closing)
            transact(line);
        QVERIFY2(t.elapsed() < 2300, qPrintable(QString::number(t.elapsed())));
        // The last ones went out without a wait: they are on the wire.
        QVERIFY(waitUntil([&] { return fx->ecu->commandLines().size() >= closing.size(); }));
        QCOMPARE(fx->ecu->commandLines(), closing);
        link->EndClosingLines();
        QVERIFY(link->ExchangesStopped());
        transact(QStringLiteral("1,RSN,1"));
        QCOMPARE(sendsOf(QStringLiteral("1,RSN,1")), 0);
    }

    void corruptEchoIsReported()
    {
        fx->ecu->corruptEchoes(1);
        QStringList infos;
        connect(link.get(), &EcuLink::displaysChanged, this,
                [&] { infos << link->RS232InfoL(); });
        transact(QStringLiteral("1,RSN,1"));
        QVERIFY(infos.contains(QStringLiteral("RS232 Error: Echo from ECU corrupt")));
        QCOMPARE(link->RS232InfoL(), QString());
    }

    void replyCutOff()
    {
        fx->ecu->setReply(QStringLiteral("RTY"),
                          SimReply{QStringLiteral("OK"), {QStringLiteral("KVT-ECU"), QStringLiteral("8.2")}});
        fx->ecu->cutNextReply(12); // "1,RTY,OK,KVT" and no terminator
        fx->ecu->setReplyDelayMs(0);
        // The partial replies below are sent by the test after each echo:
        // half the real reply wait (500 ms) leaves them time to arrive on a
        // busy machine.
        link->SetTimeScale(0.5);
        // Only the first reply is cut; the retry's reply is whole.
        const QString reply = transact(QStringLiteral("1,RTY,1"));
        QCOMPARE(sendsOf(QStringLiteral("1,RTY,1")), 2);
        QCOMPARE(reply, QStringLiteral("1,RTY,OK,KVT-ECU,8.2"));

        // Cut on every try: the characters of the last try are the result.
        fx->ecu->clearReceived();
        fx->ecu->setEchoWithoutReply(true);
        QTimer feeder;
        int echoes = 0;
        connect(&feeder, &QTimer::timeout, this, [&] {
            const int n = int(fx->ecu->lines().count(QStringLiteral("1,RTY,1")));
            if (n > echoes) {
                echoes = n;
                fx->ecu->sendRaw(QByteArray("1,RTY,OK,KV"));
            }
        });
        feeder.start(5);
        const QString partial = transact(QStringLiteral("1,RTY,1"));
        QCOMPARE(sendsOf(QStringLiteral("1,RTY,1")), 3);
        QCOMPARE(partial, QStringLiteral("1,RTY,OK,KV"));
        QCOMPARE(link->TransactionTimedOut, 1);
        QVERIFY(!link->LastAnswered());
    }

    void parameterRangeReply()
    {
        fx->ecu->setReply(QStringLiteral("WPA"), SimReply{QStringLiteral("PR"), {}});
        const QString reply = transact(QStringLiteral("1,WPA, 1, 0,99"));
        QCOMPARE(reply, QStringLiteral("1,WPA,PR"));
        QCOMPARE(fx->ui.messageTexts(), QStringList{QStringLiteral("Parameter Range Error")});
        QCOMPARE(link->RS232InfoL(), QStringLiteral("RS232 Error: Parameter range"));
        QString copy = reply;
        link->ParseEcuReply(copy);
        QCOMPARE(link->Reply.ReplyStatus, 9);

        // A closing line's refusal puts no box up behind a window that has
        // gone: the status line alone says it.
        link->BeginClosingLines();
        QCOMPARE(transact(QStringLiteral("1,WPA, 1, 0,99")), QStringLiteral("1,WPA,PR"));
        link->EndClosingLines();
        QCOMPARE(fx->ui.messageTexts().size(), 1);
        QCOMPARE(link->RS232InfoL(), QStringLiteral("RS232 Error: Parameter range"));
    }

    void statusCodes_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<int>("status");
        QTest::newRow("OK") << "1,RTY,OK,a" << 0;
        QTest::newRow("UC") << "1,RTY,UC" << 6;
        QTest::newRow("PA") << "1,RTY,PA" << 7;
        QTest::newRow("NA") << "1,RTY,NA" << 8;
        QTest::newRow("PR") << "1,RTY,PR" << 9;
        QTest::newRow("PL") << "1,RTY,PL" << 10;
        QTest::newRow("DF") << "1,RTY,DF" << 11;
        QTest::newRow("unlisted") << "1,RTY,XX" << 0;
        QTest::newRow("empty status") << "1,RTY," << 0;
        QTest::newRow("WSA ignores its status") << "1,WSA,PR" << 0;
        QTest::newRow("empty reply") << "" << 0;
    }
    void statusCodes()
    {
        QFETCH(QString, reply);
        EcuReply r;
        ParseEcuReply(r, reply);
        QTEST(r.ReplyStatus, "status");
    }

    void parserKeepsEarlierValuesAndBounds()
    {
        // Through a transaction: fields 0 to 9 are emptied first, the numbers
        // of the longer earlier reply stay.
        fx->ecu->setReply(QStringLiteral("RAC"),
                          SimReply{QStringLiteral("OK"), {"51000", "650", "1.2", "7", "42"}});
        QString r1 = transact(QStringLiteral("1,RAC,1"));
        link->ParseEcuReply(r1);
        QCOMPARE(link->Reply.ReplyValues[7], 42.0);
        fx->ecu->setReply(QStringLiteral("RAC"), SimReply{QStringLiteral("OK"), {"52000"}});
        QString r2 = transact(QStringLiteral("1,RAC,1"));
        link->ParseEcuReply(r2);
        QCOMPARE(link->Reply.ReplyFields[3], QStringLiteral("52000"));
        QCOMPARE(link->Reply.ReplyFields[7], QString());
        QCOMPARE(link->Reply.ReplyValues[7], 42.0);
        QCOMPARE(link->Reply.ReplyValueCount, 1);

        // More fields than the reply can hold: the first eleven are kept.
        QString many = QStringLiteral("1,X,OK,3,4,5,6,7,8,9,10,11,12,13");
        EcuReply r;
        ParseEcuReply(r, many);
        QCOMPARE(r.ReplyFields[10], QStringLiteral("10"));
        QCOMPARE(r.ReplyValueCount, 11);
        // A trailing comma yields a last empty field.
        QString trailing = QStringLiteral("1,X,OK,");
        ParseEcuReply(r, trailing);
        QCOMPARE(r.ReplyFields[3], QString());
        QCOMPARE(r.ReplyValueCount, 1);
    }

    void multiadress()
    {
        fx->ecu->setAddress(3);
        link->MultiMode = 1;
        link->MultiModeAdr = 3;
        QStringList infos, replies;
        recordDisplays(infos, replies);
        const QString reply = transact(QStringLiteral("1,RTY,1"));
        QCOMPARE(link->LastCommand(), QStringLiteral(" 3,RTY,1"));
        QCOMPARE(fx->ecu->commandLines(), QStringList{QStringLiteral(" 3,RTY,1")});
        QVERIFY(reply.startsWith(QLatin1String("3,RTY,OK")));
        QVERIFY(link->LastAnswered());

        // A broadcast line is addressed too, and read as one reply.
        const QString r = transact(QStringLiteral("0,WSA,1"));
        QCOMPARE(link->LastCommand(), QStringLiteral(" 3,WSA,1"));
        QVERIFY(r.startsWith(QLatin1String("3,WSA,OK")));
        QVERIFY(link->LastAnswered());
        // An addressed line has one reply: no broadcast read follows it.
        for (const QString &shown : std::as_const(replies))
            QVERIFY2(!shown.startsWith(QLatin1String("M:")), qPrintable(shown));
        QCOMPARE(link->RS232_R_Txt(), QStringLiteral("R:") + r);
    }

    void broadcastInStandardMode()
    {
        // The late answer below is sent by the test after the line: the real
        // reply waits leave it time to arrive on a busy machine.
        link->SetTimeScale(1.0);
        const QString reply = transact(QStringLiteral("0,WSA,1"));
        QCOMPARE(reply, QString());
        QCOMPARE(link->TransactionTimedOut, 0);
        QCOMPARE(link->RS232InfoL(), QString());
        QCOMPARE(sendsOf(QStringLiteral("0,WSA,1")), 1);
        QCOMPARE(link->RS232_R_Txt(), QStringLiteral("M:"));

        // An empty first line does not end the replies: an ECU that answers
        // after it is still read, and nothing is left for the next exchange.
        QStringList infos, replies;
        recordDisplays(infos, replies);
        QTimer feeder;
        answerEachTry(feeder, QStringLiteral("0,WSA,1"), QByteArray("\r1,WSA,OK\r"), 20);
        const QString second = transact(QStringLiteral("0,WSA,1"));
        feeder.stop();
        QCOMPARE(second, QString());
        QCOMPARE(sendsOf(QStringLiteral("0,WSA,1")), 2);
        QVERIFY2(replies.contains(QStringLiteral("M:1,WSA,OK")), qPrintable(replies.join('|')));
        QCOMPARE(link->RS232_R_Txt(), QStringLiteral("M:"));
        QCOMPARE(link->TransactionTimedOut, 0);
        fx->ecu->clearReply(QStringLiteral("0,WSA,1"));
        const QString next = transact(QStringLiteral("1,RTY,1"));
        QVERIFY(next.startsWith(QLatin1String("1,RTY,OK")));
        QCOMPARE(sendsOf(QStringLiteral("1,RTY,1")), 1);
    }

    // A reply is taken only when it answers the line sent: another
    // command's tag, a probe's or dump's "HS", garbage and an empty line are
    // passed over while the reply's time runs, and the line's own reply
    // behind them is taken. When only lines of other exchanges came, the
    // exchange fails without a second send (the ECU may have acted on the
    // line); an empty line alone is silence, which gets the usual three
    // sends. A tag this program never sends stays accepted; a good status
    // with fewer fields than the caller reads is refused at once.
    void foreignRepliesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<int>("fields");
        QTest::addColumn<bool>("taken");   // Query's result
        QTest::addColumn<bool>("answered"); // LastAnswered
        QTest::addColumn<QString>("info");
        QTest::addColumn<int>("sends");
        QTest::addColumn<int>("bad");
        QTest::addColumn<double>("value3"); // Reply.ReplyValues[3] afterwards
        const QString wrong = QStringLiteral("RS232 Error: Wrong reply");
        const QString timeout = QStringLiteral("RS232 Error: Timeout");
        const QByteArray own("1,RAC,OK,51000,650,1.2,7,42\r");
        QTest::newRow("another command's tag")
            << QByteArray("1,RFI,OK,100,2400,0,12.1,30\r") << 8 << false << false << wrong << 1 << 1 << 50000.0;
        QTest::newRow("HS") << QByteArray("1,HS,OK\r") << 8 << false << false << wrong << 1 << 1 << 50000.0;
        QTest::newRow("garbage") << QByteArray("#~?x\r") << 8 << false << false << wrong << 1 << 1 << 50000.0;
        QTest::newRow("empty line") << QByteArray("\r") << 8 << false << false << timeout << 3 << 0 << 50000.0;
        QTest::newRow("another command's tag, then its own")
            << QByteArray("1,RFI,OK,100,2400,0,12.1,30\r") + own << 8 << true << true << "" << 1 << 1 << 51000.0;
        QTest::newRow("HS and garbage, then its own")
            << QByteArray("1,HS,OK\r#~?x\r") + own << 8 << true << true << "" << 1 << 2 << 51000.0;
        QTest::newRow("empty line, then its own") << QByteArray("\r") + own << 8 << true << true << "" << 1 << 0 << 51000.0;
        QTest::newRow("unknown tag") << QByteArray("1,R9X,OK,51000,650,1.2,7,42\r") << 8 << true << true
                                     << "" << 1 << 0 << 51000.0;
        QTest::newRow("too short") << QByteArray("1,RAC,OK,51000\r") << 8 << false << false
                                   << "RS232 Error: Reply too short" << 1 << 1 << 50000.0;
        QTest::newRow("short error status is an answer")
            << QByteArray("1,RAC,NA\r") << 8 << false << true << "" << 1 << 0 << 50000.0;
        QTest::newRow("fields as asked") << own << 8 << true << true << "" << 1 << 0 << 51000.0;
    }
    void foreignRepliesAreRefused()
    {
        QFETCH(QByteArray, raw);
        QFETCH(int, fields);
        QFETCH(int, bad);
        // An earlier good reply whose numbers must not be handed on.
        fx->ecu->setReply(QStringLiteral("RAC"),
                          SimReply{QStringLiteral("OK"), {"50000", "600", "1.1", "6", "41"}});
        // The replies below are sent by the test after each echo: the real
        // reply wait leaves them time to arrive on a busy machine.
        link->SetTimeScale(1.0);
        const bool primed = run(link->Query(QStringLiteral("1,RAC,1"), 8));
        QVERIFY(primed);
        fx->ecu->clearReceived();
        const int badBefore = link->BadReplies();

        QStringList infos, replies;
        recordDisplays(infos, replies);
        QTimer feeder;
        answerEachTry(feeder, QStringLiteral("1,RAC,1"), raw);
        const bool taken = run(link->Query(QStringLiteral("1,RAC,1"), fields));
        feeder.stop();
        QTEST(taken, "taken");
        QTEST(link->LastAnswered(), "answered");
        QTEST(link->RS232InfoL(), "info");
        QTEST(sendsOf(QStringLiteral("1,RAC,1")), "sends");
        QCOMPARE(link->BadReplies() - badBefore, bad);
        QTEST(link->Reply.ReplyValues[3], "value3");
        const bool failed = link->RS232InfoL().contains(QLatin1String("Wrong reply"))
            || link->RS232InfoL().contains(QLatin1String("Timeout"));
        QCOMPARE(link->TransactionTimedOut, failed ? 1 : 0);
        QCOMPARE(infos.count(QStringLiteral("RS232 Error: Echo from ECU corrupt")), 0);

        // Whatever came, the next exchange is clean.
        fx->ecu->clearReply(QStringLiteral("RAC"));
        fx->ecu->clearReply(QStringLiteral("1,RAC,1"));
        const QString next = transact(QStringLiteral("1,RSN,1"));
        QVERIFY(next.startsWith(QLatin1String("1,RSN,OK")));
        QCOMPARE(sendsOf(QStringLiteral("1,RSN,1")), 1);
    }

    // A line left over from an earlier exchange (a late reply, the line feed
    // after a CR LF reply) is gone before the next line is sent: it is never
    // read as that line's echo or reply.
    void staleInputIsClearedBeforeASend_data()
    {
        QTest::addColumn<QByteArray>("stale");
        QTest::newRow("late reply") << QByteArray("1,RSN,OK,0815\r");
        QTest::newRow("line feed") << QByteArray("\n");
    }
    void staleInputIsClearedBeforeASend()
    {
        QFETCH(QByteArray, stale);
        QVERIFY(transact(QStringLiteral("1,RTY,1")).startsWith(QLatin1String("1,RTY,OK")));
        fx->ecu->sendRaw(stale);
        QVERIFY2(waitUntil([&] { return link->port().InBufferCount() >= stale.size(); }),
                 "the stale bytes never arrived");
        QStringList infos, replies;
        recordDisplays(infos, replies);
        const QString reply = transact(QStringLiteral("1,RSN,1"));
        QCOMPARE(reply, QStringLiteral("1,RSN,OK,4711,Pilot"));
        QCOMPARE(sendsOf(QStringLiteral("1,RSN,1")), 1);
        QVERIFY2(!infos.contains(QStringLiteral("RS232 Error: Echo from ECU corrupt")),
                 qPrintable(infos.join('|')));
        QCOMPARE(link->BadReplies(), 0);
    }

    void crLfTerminators()
    {
        fx->ecu->setCrLf(true);
        // The line feed after the echo's carriage return ends an empty line.
        // It answers no command and is passed over: the real reply behind
        // it is the answer, once, and the line feed after the reply is gone
        // before the next exchange.
        const QString reply = transact(QStringLiteral("1,RTY,1"));
        QVERIFY2(reply.startsWith(QLatin1String("1,RTY,OK")), qPrintable(reply));
        QVERIFY(link->LastAnswered());
        QCOMPARE(link->TransactionTimedOut, 0);
        QCOMPARE(sendsOf(QStringLiteral("1,RTY,1")), 1);
        const QString next = transact(QStringLiteral("1,RSN,1"));
        QVERIFY(next.startsWith(QLatin1String("1,RSN,OK")));
        QCOMPARE(sendsOf(QStringLiteral("1,RSN,1")), 1);
        QCOMPARE(link->TransactionTimedOut, 0);
    }

    void probe_data()
    {
        QTest::addColumn<QByteArray>("answer"); // empty: the simulator's own
        QTest::addColumn<bool>("found");
        QTest::newRow("ECU answers") << QByteArray() << true;
        QTest::newRow("two-digit address") << QByteArray("12,HS,DF\r") << false;
        QTest::newRow("too short") << QByteArray("1\r") << false;
        QTest::newRow("silence") << QByteArray("-") << false;
    }
    void probe()
    {
        QFETCH(QByteArray, answer);
        // The answer must come within the probe's fixed wait: real timing.
        link->SetTimeScale(1.0);
        if (!answer.isEmpty())
            fx->ecu->setSilent(true);
        QTimer injector;
        if (!answer.isEmpty() && answer != "-") {
            // Answer the third carriage return ourselves.
            connect(&injector, &QTimer::timeout, this, [&] {
                if (fx->ecu->programBaud() && link->RS232Info().BytesSent >= 3) {
                    fx->ecu->sendRaw(answer);
                    injector.stop();
                }
            });
            injector.start(2);
        }
        const bool found = run(link->ProbeEcuAtPort(1, 9600));
        QTEST(found, "found");
        QVERIFY(link->EcuPortOpen());
    }

    // An ECU that takes 60 ms over each probe answer is found also when
    // the link's waits are shortened: the waits for its answers are the
    // ECU's own time, not the link's.
    void lateProbeAnswersAtAShortenedScale()
    {
        fx->ecu->setProbeAnswerDelayMs(60);
        const bool found = run(link->ProbeEcuAtPort(1, 9600));
        QVERIFY(found);
    }

    void probeRespectsTheRate()
    {
        fx.reset();
        sim::SimEcu::Options o;
        o.baud = 38400;
        fx = std::make_unique<LinkFixture>(o);
        const bool atWrongRate = run(link->ProbeEcuAtPort(1, 9600));
        QVERIFY(!atWrongRate);
        link->CloseEcuPort();
        // The answer must come within the probe's fixed wait: real timing.
        link->SetTimeScale(1.0);
        const bool atItsRate = run(link->ProbeEcuAtPort(1, 38400));
        QVERIFY(atItsRate);
        QCOMPARE(fx->ecu->programBaud(), 38400);
        // An open port keeps its rate whatever a caller asks for.
        const bool open = run(link->OpenEcuPort(2, 9600));
        QVERIFY(open);
        QCOMPARE(link->port().CommPort(), 1);
    }

    void portThatCannotBeOpened()
    {
        fx->settings.mapCom(5, QStringLiteral("/nonexistent/ttyX"));
        link->ComPort = 5;
        const bool found = run(link->ProbeEcuAtPort(5, 9600));
        QVERIFY(!found);
        const QString reply = transact(QStringLiteral("1,RTY,1"));
        QCOMPARE(reply, QStringLiteral("0"));
        // A failure, said with the port's own reason, never a success.
        QCOMPARE(link->TransactionTimedOut, 1);
        QCOMPARE(link->RS232InfoL(), QStringLiteral("RS232 Error: ") + link->port().errorString());
        QVERIFY(!link->port().errorString().isEmpty());
        QVERIFY(!link->LastAnswered());
        QCOMPARE(sendsOf(QStringLiteral("1,RTY,1")), 0);
        QCOMPARE(link->RS232_S_Txt(), QStringLiteral("ComPortError:1,RTY,1"));
        // Neither the broadcast reading nor the dump may spin on a closed port.
        QCOMPARE(transact(QStringLiteral("0,WSA,1")), QStringLiteral("0"));
        const int n = run(link->ReadEcuLogLines(QStringLiteral("1,XLO,1")));
        QVERIFY(n <= 1);
    }

    void logDump()
    {
        QStringList lines;
        for (int i = 0; i < 6; ++i)
            lines << QStringLiteral("line %1").arg(i);
        fx->ecu->setLogDump(QStringLiteral("1,XLO,1"), lines);
        QSignalSpy shown(link.get(), &EcuLink::trafficInfoShowRequested);
        const int n = run(link->ReadEcuLogLines(QStringLiteral("1,XLO,1")));
        QCOMPARE(n, 7);
        QCOMPARE(link->LogLines[0], QStringLiteral("line 0"));
        QCOMPARE(link->LogLines[5], QStringLiteral("line 5"));
        QCOMPARE(link->LogLines[6], QStringLiteral("1,HS,OK"));
        QCOMPARE(shown.count(), 1);
        QVERIFY(link->LastLogDump.ended);
        QVERIFY(!link->LastLogDump.timedOut);
        QCOMPARE(link->LastLogDump.lines, 6);

        // Without its end line the dump ends one line time-out after its
        // last; the count is the one an end line after the last complete
        // line would give, and that slot stays empty.
        fx->ecu->setDumpWithoutEnd(true);
        QElapsedTimer t;
        t.start();
        const int withoutEnd = run(link->ReadEcuLogLines(QStringLiteral("1,XLO,1")));
        QCOMPARE(withoutEnd, 7);
        QVERIFY(t.elapsed() >= 1200); // 5000 ms at the test's time scale
        QCOMPARE(link->LogLines[5], QStringLiteral("line 5"));
        QCOMPARE(link->LogLines[6], QString());
        QVERIFY(link->LastLogDump.timedOut);
        QVERIFY(!link->LastLogDump.ended);

        // Silence leaves the held log as it was.
        fx->ecu->setSilent(true);
        const int silent = run(link->ReadEcuLogLines(QStringLiteral("1,XLO,1")));
        QCOMPARE(silent, -1);
        QVERIFY(link->LastLogDump.echoMissing);
        QCOMPARE(link->LogLines[5], QStringLiteral("line 5"));
    }

    void oversizedLogDump()
    {
        QStringList lines;
        for (int i = 0; i < 1300; ++i)
            lines << QString::number(i);
        fx->ecu->setLogDump(QStringLiteral("1,XLO,1"), lines);
        const int n = run(link->ReadEcuLogLines(QStringLiteral("1,XLO,1")));
        // The store keeps the first lines and the end line in its last slot,
        // so a cut log keeps its layout and its count stays in the store.
        QCOMPARE(n, EcuLink::LogLineCapacity);
        QCOMPARE(link->LogLines[1199], QStringLiteral("1199"));
        QCOMPARE(link->LogLines[1200], QStringLiteral("1,HS,OK"));
        QVERIFY(link->LastLogDump.cut);
        QVERIFY(link->LastLogDump.ended);
        QCOMPARE(link->LastLogDump.lines, 1300);
        // The whole dump was read: the next exchange is clean.
        const QString next = transact(QStringLiteral("1,RTY,1"));
        QVERIFY(next.startsWith(QLatin1String("1,RTY,OK")));
    }

    // A dump that never ends (a line now and then, never the end line) is cut
    // off after the longest real dump's time: 1201 lines on the wire at the
    // port's rate plus the line time-out (here at a twentieth of real time,
    // 250 ms, far above the gap between lines); a doubled bound fails it.
    void endlessDumpIsBounded()
    {
        link->SetTimeScale(0.05);
        fx->ecu->setDumpWithoutEnd(true);
        fx->ecu->setDumpLineGapMs(40);
        QStringList lines;
        for (int i = 0; i < 2000; ++i)
            lines << QString::number(i);
        fx->ecu->setLogDump(QStringLiteral("1,XLO,1"), lines);
        const int bound = link->LogDumpBoundMs();
        // 1201 lines of 81 characters at 9600 baud, plus 5 s.
        QCOMPARE(bound, int((1201 * 81 * 10 * 1000 / 9600 + 5000) * 0.05 + 0.5));
        QElapsedTimer t;
        t.start();
        const int n = run(link->ReadEcuLogLines(QStringLiteral("1,XLO,1")));
        const qint64 took = t.elapsed();
        QVERIFY2(took >= bound && took < bound * 3 / 2, qPrintable(QString::number(took)));
        QVERIFY(link->LastLogDump.bounded);
        QVERIFY(link->LastLogDump.timedOut);
        QVERIFY(!link->LastLogDump.ended);
        QVERIFY2(n > 10 && n < 2000, qPrintable(QString::number(n)));
    }

    // A cancel ends the dump's wait at once and leaves LogLines as they were;
    // the rest of the dump is read away before the next exchange, which then
    // finds its own echo.
    void cancelledDumpIsReadAwayFirst()
    {
        link->LogLines[0] = QStringLiteral("kept");
        // About three seconds of dump: a cancel that waited for its end (or
        // for a line time-out) shows.
        constexpr int dataLines = 100;
        fx->ecu->setDumpLineGapMs(30);
        fx->ecu->setLogDumpDataLines(dataLines);
        // Cancelled from the main loop, as a click would, once the data lines
        // flow.
        QElapsedTimer t;
        connect(link.get(), &EcuLink::trafficInfoChanged, this, [this, &t] {
            if (!t.isValid() && link->RS232Info().Received.startsWith(QLatin1String("5\t"))) {
                t.start();
                QTimer::singleShot(0, link.get(), [this] { link->CancelLogDump(); });
            }
        });
        const int n = run(link->ReadEcuLogLines(QStringLiteral("1,XLO,1")));
        QVERIFY(t.isValid());
        QVERIFY2(t.elapsed() < dataLines * 30 / 3, qPrintable(QString::number(t.elapsed())));
        QCOMPARE(n, -1);
        QVERIFY(link->LastLogDump.cancelled);
        QCOMPARE(link->LogLines[0], QStringLiteral("kept"));
        QVERIFY(link->LogTransferUnfinished());
        link->CancelLogDump(); // no dump runs: nothing happens
        QSignalSpy finished(link.get(), &EcuLink::logTransferFinished);
        const QString reply = transact(QStringLiteral("1,RTY,1"));
        QCOMPARE(finished.count(), 1);
        QVERIFY(reply.startsWith(QLatin1String("1,RTY,OK")));
        QCOMPARE(sendsOf(QStringLiteral("1,RTY,1")), 1);
        QVERIFY(!link->LogTransferUnfinished());
        QCOMPARE(link->RS232InfoL(), QString());
    }

    void hangUpDuringARead()
    {
        const bool open = run(link->OpenEcuPort(1, 9600));
        QVERIFY(open);
        QSignalSpy lost(link.get(), &EcuLink::portLost);
        fx->ecu->setEchoWithoutReply(true);
        // At real timing its tries would wait over 3 s for replies.
        link->SetTimeScale(1.0);
        QElapsedTimer t;
        t.start();
        // The line is out and its reply awaited: the ECU goes now.
        QCoro::Task<QString> exchange = link->SendEcuCommand(QStringLiteral("1,RTY,1"));
        fx->ecu->hangUp();
        const QString reply = run(std::move(exchange));
        QVERIFY2(t.elapsed() < 2000, qPrintable(QString::number(t.elapsed())));
        QVERIFY(!link->LastAnswered());
        QVERIFY(!link->EcuPortOpen() || reply == QLatin1String("0"));
        QVERIFY2(lost.count() > 0 || lost.wait(30000), "the port's loss was never said");
        // Said once: an absence, so a short look for a second report of the
        // port's other error notices.
        QTest::qWait(200);
        QCOMPARE(lost.count(), 1);
    }

    // A pulled adapter: the port fails once and is said to be lost once;
    // every later exchange fails at once as a failure ("RS232 Error: port
    // lost", TransactionTimedOut 1), never as an answer.
    void lostPortFailsEveryExchange()
    {
        sim::SimEcu::Options o;
        o.linkPath = QDir::temp().filePath(
            QStringLiteral("delmora-lost-%1").arg(QCoreApplication::applicationPid()));
        lease.reset();
        link.reset();
        fx.reset();
        fx = std::make_unique<LinkFixture>(o);
        link = std::make_unique<EcuLink>();
        link->SetTimeScale(0.25);
        lease = link->tryLease();
        QVERIFY(transact(QStringLiteral("1,RTY,1")).startsWith(QLatin1String("1,RTY,OK")));
        QSignalSpy lost(link.get(), &EcuLink::portLost);
        fx->ecu->unplug();
        QVERIFY2(lost.wait(30000), "the pulled port was never said lost");
        QCOMPARE(link->RS232InfoL(), QStringLiteral("RS232 Error: port lost"));
        // At real timing each failing exchange would wait seconds for echoes.
        link->SetTimeScale(1.0);
        QElapsedTimer again;
        again.start();
        for (int i = 0; i < 3; ++i) {
            transact(QStringLiteral("1,RAC,1"));
            QVERIFY(!link->LastAnswered());
            QCOMPARE(link->TransactionTimedOut, 1);
            QCOMPARE(link->RS232InfoL(), QStringLiteral("RS232 Error: port lost"));
        }
        QVERIFY2(again.elapsed() < 3000, qPrintable(QString::number(again.elapsed())));
        QCOMPARE(lost.count(), 1);
        const bool queried = run(link->Query(QStringLiteral("1,RAC,1")));
        QVERIFY(!queried);
        // Plugged in again: the next exchange opens it and is answered.
        fx->ecu->plugIn();
        QVERIFY(transact(QStringLiteral("1,RTY,1")).startsWith(QLatin1String("1,RTY,OK")));
        QCOMPARE(link->TransactionTimedOut, 0);
        QCOMPARE(link->RS232InfoL(), QString());
    }

    // Procedures that come while another holds the link wait for it in the
    // order they came: each one's exchanges reach the ECU whole and together,
    // and the next starts only once the one before has given the link back.
    void laterComersWaitInOrder()
    {
        lease.reset();
        // Slow replies inside the real reply wait: a try more would add lines.
        link->SetTimeScale(1.0);
        fx->ecu->setReplyDelayMs(60);
        connect(link.get(), &EcuLink::leaseChanged, this,
                [this](bool held) { events << (held ? "held" : "free"); });
        auto a = procedure(QStringLiteral("A"), {QStringLiteral("1,RTY,1"), QStringLiteral("1,RSN,1")});
        QVERIFY(link->Leased());
        // B comes while A waits in its first exchange, C once B waits too.
        QVERIFY(!link->tryLease());
        auto b = procedure(QStringLiteral("B"), {QStringLiteral("1,RAC,1")});
        QVERIFY2(waitUntil([&] { return fx->ecu->commandLines().contains(QStringLiteral("1,RTY,1")); }),
                 "A's first line never went out");
        auto c = procedure(QStringLiteral("C"), {QStringLiteral("1,RFI,1")});
        QVERIFY(!link->tryLease());
        run(std::move(c));
        QVERIFY(a.isReady());
        QVERIFY(b.isReady());

        QCOMPARE(events, (QStringList{"held", "A got", "A RTY,OK", "A RSN,OK", "A done", "free",
                                      "held", "B got", "B RAC,OK", "B done", "free",
                                      "held", "C got", "C RFI,OK", "C done", "free"}));
        QCOMPARE(fx->ecu->commandLines(),
                 (QStringList{"1,RTY,1", "1,RSN,1", "1,RAC,1", "1,RFI,1"}));
        // Every line got its own echo and reply: nothing was cut into.
        QCOMPARE(link->TransactionTimedOut, 0);
        lease = link->tryLease();
        QVERIFY(lease.has_value());
    }

    // A lease goes back when its holder's scope ends, an early return
    // included, and a waiting comer gets it before any later try.
    void leaseGoesBackToTheNextInLine()
    {
        auto a = procedure(QStringLiteral("A"), {QStringLiteral("1,RTY,1")}, true);
        auto b = procedure(QStringLiteral("B"), {QStringLiteral("1,RSN,1")});
        // Whatever was queued has been delivered: neither got the link the
        // test still holds.
        QCoreApplication::processEvents();
        QVERIFY(events.isEmpty());
        QVERIFY(!a.isReady());

        lease.reset();
        QVERIFY(!link->Leased());
        QVERIFY(!link->tryLease()); // A and B are in line
        run(std::move(b));
        QVERIFY(a.isReady());
        QCOMPARE(events, (QStringList{"A got", "A returns", "B got", "B RSN,OK", "B done"}));
        QCOMPARE(fx->ecu->commandLines(), QStringList{QStringLiteral("1,RSN,1")});
        QVERIFY(!link->Leased());
        lease = link->tryLease();
        QVERIFY(lease.has_value());
        QVERIFY(!link->tryLease()); // held: refused at once, never queued
    }

    void operationWithoutALeaseIsCounted()
    {
        lease.reset();
        QTest::ignoreMessage(QtWarningMsg, "ECU link: a transaction without a lease of the link");
        const QString reply = transact(QStringLiteral("1,RTY,1"));
        QVERIFY(reply.startsWith(QLatin1String("1,RTY,OK")));
        QCOMPARE(link->UnleasedOperations(), 1);
        expectedUnleased = 1;
        lease = link->tryLease();
        QVERIFY(lease.has_value());
        const QString leased = transact(QStringLiteral("1,RTY,1"));
        QVERIFY(leased.startsWith(QLatin1String("1,RTY,OK")));
    }

    // A transaction waiting on a silent ECU returns to the main loop: the
    // call comes back at its first wait and timers keep firing until the
    // time-outs are over.
    void silentEcuLeavesTheLoopRunning()
    {
        fx->ecu->setSilent(true);
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, this, [&] { ++ticks; });
        ticker.start(10);
        QElapsedTimer t;
        t.start();
        auto task = link->SendEcuCommand(QStringLiteral("1,RTY,1"));
        QVERIFY(!task.isReady());
        // Back well before its first time-out (500 ms), and no timer ran
        // inside the call: no nested loop, no blocking wait.
        QVERIFY2(t.elapsed() < 400, qPrintable(QString::number(t.elapsed())));
        QCOMPARE(ticks, 0);
        QVERIFY(waitUntil([&] { return task.isReady(); }));
        const qint64 took = t.elapsed();
        const int ticksDuring = ticks;
        const QString reply = run(std::move(task));
        QCOMPARE(reply, QString());
        QCOMPARE(link->TransactionTimedOut, 1);
        // Two echo time-outs of 500 ms at this time scale.
        QVERIFY2(took >= 1000, qPrintable(QString::number(took)));
        QVERIFY2(ticksDuring > 10, qPrintable(QString::number(ticksDuring)));
    }

    void serviceGuardIsNeverShown()
    {
        // Guards come from the settings, here the ones the fixture gives the
        // simulated ECU.
        lease.reset();
        link.reset();
        fx.reset();
        sim::SimEcu::Options o;
        o.serviceGuard = QStringLiteral("4096");
        fx = std::make_unique<LinkFixture>(o);
        link = std::make_unique<EcuLink>();
        link->SetTimeScale(0.25);
        link->ShowSerialTraffic = true;
        lease = link->tryLease();
        const QString guard = ServiceGuard();
        QCOMPARE(guard, QStringLiteral("4096"));

        const QString line = QStringLiteral("1,SER,18,0,") + guard;
        const QString reply = transact(line);
        QCOMPARE(reply, QStringLiteral("1,SER,OK"));
        QCOMPARE(fx->ecu->commandLines().last(), line); // the ECU gets it
        QVERIFY(!link->RS232_S_Txt().contains(guard));
        QCOMPARE(link->RS232_S_Txt(), QStringLiteral("S:1,SER,18,0,****"));
        QVERIFY(!link->RS232Info().Sent.contains(guard));
        QVERIFY(!link->RS232_R_Txt().contains(guard));
        // The echo read back carries it too.
        fx->ecu->corruptEchoes(1);
        transact(line);
        QVERIFY(!link->RS232_R_Txt().contains(guard));
        QVERIFY(!link->RS232Info().Received.contains(guard));
        // A guard the ECU does not know is refused.
        QCOMPARE(transact(QStringLiteral("1,SER,18,0,2853")), QStringLiteral("1,SER,PA"));
    }

    // No guard is built in: an unset or malformed setting gives none.
    void guardsShipUnset_data()
    {
        QTest::addColumn<QString>("stored"); // "<none>": no key at all
        QTest::addColumn<QString>("guard");
        QTest::newRow("unset") << "<none>" << "";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("four digits") << "0042" << "0042";
        QTest::newRow("blanks around") << " 7310 " << "7310";
        QTest::newRow("three digits") << "731" << "";
        QTest::newRow("five digits") << "73101" << "";
        QTest::newRow("a letter") << "73a1" << "";
        QTest::newRow("other digits") << QString::fromUtf8("\u0667\u0663\u0661\u0660") << "";
    }
    void guardsShipUnset()
    {
        QFETCH(QString, stored);
        QFETCH(QString, guard);
        QString service, reset, serviceMissing, resetMissing;
        {
            TestSettings fresh; // nothing but what this row writes
            for (const char *key : {"ServiceGuard", "ResetGuard"}) {
                if (stored != QLatin1String("<none>"))
                    fresh.store().SaveSetting(QStringLiteral("Codes"), QLatin1String(key), stored);
            }
            service = ServiceGuard();
            reset = ResetGuard();
            serviceMissing = ServiceGuardMissingText();
            resetMissing = ResetGuardMissingText();
        }
        SetAppSettings(&fx->settings.store());
        QCOMPARE(service, guard);
        QCOMPARE(reset, guard);
        QVERIFY(serviceMissing.contains(QLatin1String("\"ServiceGuard\"")));
        QVERIFY(resetMissing.contains(QLatin1String("\"ResetGuard\"")));
    }

    void trafficCounters()
    {
        QVERIFY(!link->RS232Info().loaded);
        transact(QStringLiteral("1,RTY,1"));
        const auto &info = link->RS232Info();
        QVERIFY(info.loaded);
        QCOMPARE(info.BytesSent, 8);
        QVERIFY(info.BytesRec > 8);
        QCOMPARE(info.Sent, QStringLiteral("1,RTY,1"));
        link->UnloadRS232Info();
        QVERIFY(!link->RS232Info().loaded);
        QCOMPARE(link->RS232Info().BytesSent, 0);

        link->ShowSerialTraffic = false;
        transact(QStringLiteral("1,RTY,1"));
        QCOMPARE(link->RS232_S_Txt(), QString());
        QCOMPARE(link->RS232_R_Txt(), QString());
    }
};

QTEST_MAIN(TstEcuLink)
#include "tst_eculink.moc"
