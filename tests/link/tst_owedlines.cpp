// The keeper of owed engine lines on its own: when a line is due, what a
// second request, a newer request, an answer and the close do to it.

#include "link/OwedLines.h"

#include <QTest>

namespace {
const QString Stop = QStringLiteral("Stop Engine");
const QString StopLine = QStringLiteral("1,TCO,0");
const QString Start = QStringLiteral("Start Engine");
const QString StartLine = QStringLiteral("1,TCO,1");
const QString Engine = QStringLiteral("engine");

// The names a reading's answer ended, with how.
QString endedText(const QList<OwedLines::Ended> &ended)
{
    QStringList out;
    for (const OwedLines::Ended &e : ended)
        out << e.name + QLatin1Char(':') + QString::number(int(e.outcome));
    return out.join(QLatin1Char(' '));
}
QString confirmed(const QList<OwedLines::Ended> &ended)
{
    for (const OwedLines::Ended &e : ended)
        if (e.outcome == OwedLines::Outcome::Confirmed)
            return e.name;
    return QString();
}
} // namespace

class TstOwedLines : public QObject
{
    Q_OBJECT
private slots:
    // Due at once, then about once a second until its own answer; a
    // refusal does not make it due sooner.
    void dueUntilConfirmed()
    {
        OwedLines k;
        QVERIFY(k.owe(Stop, {StopLine}, 100));
        QCOMPARE(k.due(100, false), 0);
        QVERIFY(!k.sent(Stop));
        k.written(0, StopLine, true, 100, false);
        QVERIFY(k.sent(Stop));
        QCOMPARE(k.awaitingAnswer(), QStringList{StopLine});
        QCOMPARE(k.due(1099, false), -1);
        QCOMPARE(k.due(1100, false), 0);
        QCOMPARE(confirmed(k.answered(StopLine, false)), QString()); // refused
        QCOMPARE(k.due(1099, false), -1);
        QCOMPARE(confirmed(k.answered(StopLine, true)), Stop);
        QVERIFY(k.empty());
        QCOMPARE(k.nextDueMs(), qint64(-1));
    }

    // A double click, or the switch flipped twice, while the line is on the
    // wire: nothing moves, it stays due when it was.
    void askedAgainDuringItsSend()
    {
        OwedLines k;
        k.owe(Stop, {StopLine}, 0);
        k.written(0, StopLine, true, 0, false);
        QVERIFY(!k.owe(Stop, {StopLine}, 300));
        QCOMPARE(k.size(), 1);
        QCOMPARE(k.due(300, false), -1);
        QCOMPARE(k.at(0).sends, 1);
        QCOMPARE(k.at(0).dueMs, qint64(OwedLines::AgainMs));
    }

    // An answer that comes after the next send was written still confirms
    // it; an answer to a line no longer owed confirms nothing.
    void confirmedLate()
    {
        OwedLines k;
        k.owe(Stop, {StopLine}, 0);
        k.written(0, StopLine, true, 0, false);
        k.echoed(StopLine);
        QCOMPARE(k.at(0).state, OwedLines::State::Echoed);
        k.written(0, StopLine, true, 1000, false);
        QCOMPARE(k.at(0).state, OwedLines::State::Sent);
        QCOMPARE(confirmed(k.answered(StopLine, true)), Stop);
        QVERIFY(!k.owes(Stop));
        // The first send's answer may still come: known, confirming nothing.
        QCOMPARE(k.awaitingAnswer(), QStringList{StopLine});
        QCOMPARE(confirmed(k.answered(StopLine, true)), QString());
        QVERIFY(k.empty());
    }

    // A request of several lines is confirmed when all are.
    void confirmedWhenEveryLineIs()
    {
        OwedLines k;
        k.owe(QStringLiteral("Stop Turbine"), {QStringLiteral("1,WTH,1000"), QStringLiteral("1,WAU,2000")}, 0);
        k.written(0, QStringLiteral("1,WTH,1000"), true, 0, false);
        k.written(1, QStringLiteral("1,WAU,2000"), true, 0, false);
        QCOMPARE(confirmed(k.answered(QStringLiteral("1,WTH,1000"), true)), QString());
        QVERIFY(k.owes(QStringLiteral("Stop Turbine")));
        QCOMPARE(confirmed(k.answered(QStringLiteral("1,WAU,2000"), true)), QStringLiteral("Stop Turbine"));
    }

    // The newest request wins: a start drops the stop even while it is on
    // the wire; other names keep theirs.
    void replacedByANewerRequest()
    {
        OwedLines k;
        k.owe(Stop, {StopLine}, 0);
        k.owe(QStringLiteral("Pump"), {QStringLiteral("1,SER,12,0,7")}, 0);
        k.written(0, StopLine, true, 0, false);
        QVERIFY(k.drop(Stop));
        QVERIFY(!k.owes(Stop));
        QVERIFY(k.owes(QStringLiteral("Pump")));
        QVERIFY(k.awaitingAnswer().isEmpty());
        QCOMPARE(confirmed(k.answered(StopLine, true)), QString());
        QVERIFY(!k.drop(Stop));
    }

    // A port that is not there: not sent, said so, due again a second later.
    void writeFailed()
    {
        OwedLines k;
        k.owe(Stop, {StopLine}, 0);
        k.written(0, StopLine, false, 0, false);
        QVERIFY(k.writeFailed(Stop));
        QVERIFY(!k.sent(Stop));
        QVERIFY(k.awaitingAnswer().isEmpty());
        QCOMPARE(k.due(999, false), -1);
        QCOMPARE(k.due(1000, false), 0);
        k.written(0, StopLine, true, 1000, false);
        QVERIFY(!k.writeFailed(Stop));
    }

    // The closing lines send each owed line once more, and never again; a
    // line first written after the holder began to go counts as that send.
    void carriedIntoTheClosingLines()
    {
        OwedLines k;
        k.owe(Stop, {StopLine}, 0);
        k.written(0, StopLine, true, 0, false);
        // Due for the close before the clock says so, but not sooner than
        // the pace allows: its answer may be on the way.
        QCOMPARE(k.due(10, true), -1);
        QCOMPARE(k.due(OwedLines::MinAgainMs, true), 0);
        k.written(0, StopLine, true, 10, true);
        QCOMPARE(k.due(5000, true), -1);

        OwedLines going;
        going.owe(Stop, {StopLine}, 0);
        going.holderGoing(true);
        going.written(0, StopLine, true, 0, false);
        QCOMPARE(going.due(5000, true), -1);
        QCOMPARE(going.awaitingAnswer(), QStringList{StopLine});
        going.drop();
        going.owe(Stop, {StopLine}, 0);
        going.written(0, StopLine, true, 0, false);
        QCOMPARE(going.due(5000, true), 0); // a new holder is not going
    }

    // Only lines asked for before a transaction may go before its line.
    void userOrderKept()
    {
        OwedLines k;
        k.owe(QStringLiteral("Pump"), {QStringLiteral("1,SER,12,0,7")}, 0);
        const quint64 before = k.lastOrder();
        k.owe(Stop, {StopLine}, 0);
        QCOMPARE(k.due(0, false, before), 0);
        k.written(0, QStringLiteral("1,SER,12,0,7"), true, 0, false);
        QCOMPARE(k.due(0, false, before), -1);
        QCOMPARE(k.due(0, false), 1);
    }

    // Requests on one subject replace each other by their life span; each
    // row is a short history and what the keeper holds after it.
    void lifeSpans_data()
    {
        QTest::addColumn<QString>("history");
        QTest::addColumn<QString>("expected");
        // Steps: o:name:line (owe), r:name:line (fresh request), w:index (written
        // now), t:ms (clock), e (expire), a:line (its own "OK"); subject:
        // "engine" for Stop/Start, "engine/rpm" for SetRpm/Run (set points
        // lie under the engine), "engine/percent" for SetPct, else the name.
        // lines: the lines in force, in the order they go; open: the fresh
        // requests not ended yet.
        QTest::newRow("fresh goes until its 2.5 s") << "r:Start:1,TCO,1 t:2500" << "due=0";
        QTest::newRow("fresh never after its 2.5 s") << "r:Start:1,TCO,1 t:2501 e"
                                                     << "due=-1 ended=Start:3";
        QTest::newRow("a stop replaces a start not yet sent")
            << "r:Start:1,TCO,1 t:100 o:Stop:1,TCO,0" << "due=0 ended=Start:4 owes=Stop";
        QTest::newRow("a start on the wire replaces the stop")
            << "o:Stop:1,TCO,0 w:0 t:300 r:Start:1,TCO,1 w:1" << "due=-1 owes= awaiting=1,TCO,0|1,TCO,1";
        // A start that never goes must not have dropped the stop.
        QTest::newRow("a start not yet on the wire leaves the stop owed")
            << "o:Stop:1,TCO,0 w:0 t:300 r:Start:1,TCO,1" << "due=1 owes=Stop";
        // The port gone when the let-go was due: once it is back, the off
        // line goes before the press clicked after it.
        QTest::newRow("an off line the port refused goes before a later press")
            << "o:Pump:1,SER,12,0,7 x:0 t:400 r:Starter:1,SER,11,1,7" << "due=0 owes=Pump";
        QTest::newRow("another output's press never drops an off line")
            << "o:Pump:1,SER,12,0,7 w:0 r:GlowPlug:1,SER,5,1,7 w:1" << "owes=Pump";
        QTest::newRow("the same output's press drops it once its on line is written")
            << "o:Pump:1,SER,12,0,7 w:0 r:Pump:1,SER,12,1.0,7 w:1" << "owes=";
        QTest::newRow("a let-go replaces an on line not written, off kept as it was")
            << "o:Pump:1,SER,12,0,7 w:0 t:100 r:Pump:1,SER,12,1.0,7 t:150 o:Pump:1,SER,12,0,7"
            << "due=-1 ended=Pump:4 owes=Pump";
        QTest::newRow("a replaced line is forgotten once no answer can follow")
            << "o:Stop:1,TCO,0 w:0 r:Start:1,TCO,1 w:1 t:3001 e" << "awaiting= ended=Start:2";
        QTest::newRow("no fresh line once the holder goes")
            << "r:Start:1,TCO,1 g" << "due=-1";
        QTest::newRow("a stop replaces set points not yet sent")
            << "r:SetRpm:1,WRP,050000 r:SetPct:1,WPE,30 t:100 o:Stop:1,TCO,0"
            << "lines=1,TCO,0 open=";
        QTest::newRow("a stop keeps a set point on the wire until its answer")
            << "r:SetRpm:1,WRP,050000 w:0 o:Stop:1,TCO,0" << "lines=1,WRP,050000|1,TCO,0 open=SetRpm";
        QTest::newRow("a start keeps a set point clicked before it, which goes first")
            << "r:SetRpm:1,WRP,050000 t:100 r:Start:1,TCO,1" << "due=0 lines=1,WRP,050000|1,TCO,1 ended=";
        QTest::newRow("a set point on the wire keeps the stop owed")
            << "o:Stop:1,TCO,0 w:0 r:SetRpm:1,WRP,050000 w:1" << "owes=Stop";
        QTest::newRow("a newer rpm replaces one not yet sent, also a sequence's")
            << "r:Run:1,WRP,035000 r:SetRpm:1,WRP,050000" << "lines=1,WRP,050000 ended=Run:4 open=SetRpm";
        QTest::newRow("an rpm keeps a percentage")
            << "r:SetPct:1,WPE,30 r:SetRpm:1,WRP,050000" << "lines=1,WPE,30|1,WRP,050000 ended=";
        QTest::newRow("a set point is open until its own answer")
            << "r:SetRpm:1,WRP,050000 w:0 t:100 a:1,WRP,050000" << "open= ended=SetRpm:0";
    }

    void lifeSpans()
    {
        QFETCH(QString, history);
        QFETCH(QString, expected);
        OwedLines k;
        qint64 now = 0;
        QList<OwedLines::Ended> ended;
        for (const QString &step : history.split(QLatin1Char(' '))) {
            const QStringList f = step.split(QLatin1Char(':'));
            const QString who = f.value(1);
            const bool engine = who == QLatin1String("Stop") || who == QLatin1String("Start");
            const bool rpm = who == QLatin1String("SetRpm") || who == QLatin1String("Run");
            const QString subject = engine ? Engine
                : rpm                      ? QStringLiteral("engine/rpm")
                : who == QLatin1String("SetPct") ? QStringLiteral("engine/percent")
                                           : QString();
            if (f[0] == QLatin1String("o"))
                k.owe(f[1], {f[2]}, now, subject);
            else if (f[0] == QLatin1String("r"))
                k.request(f[1], {f[2]}, now, subject);
            else if (f[0] == QLatin1String("w"))
                k.written(f[1].toInt(), k.at(f[1].toInt()).line, true, now, false);
            else if (f[0] == QLatin1String("x")) // the write found no port
                k.written(f[1].toInt(), k.at(f[1].toInt()).line, false, now, false);
            else if (f[0] == QLatin1String("t"))
                now = f[1].toLongLong();
            else if (f[0] == QLatin1String("e"))
                ended << k.expire(now);
            else if (f[0] == QLatin1String("g"))
                k.holderGoing(true);
            else if (f[0] == QLatin1String("a"))
                ended << k.answered(f[1], true);
            ended << k.takeEnded();
        }
        for (const QString &want : expected.split(QLatin1Char(' '))) {
            const QString key = want.section(QLatin1Char('='), 0, 0);
            const QString value = want.section(QLatin1Char('='), 1);
            if (key == QLatin1String("due"))
                QCOMPARE(k.due(now, false), value.toInt());
            else if (key == QLatin1String("ended"))
                QCOMPARE(endedText(ended), value);
            else if (key == QLatin1String("owes"))
                QCOMPARE(k.names().join(QLatin1Char('|')), value);
            else if (key == QLatin1String("awaiting"))
                QCOMPARE(k.awaitingAnswer().join(QLatin1Char('|')), value);
            else if (key == QLatin1String("lines")) {
                QStringList in;
                for (int i = 0; i < k.size(); ++i)
                    if (!k.at(i).replaced)
                        in << k.at(i).line;
                QCOMPARE(in.join(QLatin1Char('|')), value);
            } else if (key == QLatin1String("open")) {
                QStringList open;
                for (const char *n : {"Start", "SetRpm", "SetPct", "Run"})
                    if (k.freshOpen(QLatin1String(n)))
                        open << QLatin1String(n);
                QCOMPARE(open.join(QLatin1Char('|')), value);
            }
        }
    }

    // An answer confirms exactly the line the reading gave it to: the glow
    // plug's "OK" leaves the pump's off line owed though both are "SER".
    void answerTakesItsOwnLine()
    {
        OwedLines k;
        const QString pumpOff = QStringLiteral("1,SER,12,0,7");
        const QString glowOff = QStringLiteral("1,SER,5,0,7");
        k.owe(QStringLiteral("Pump"), {pumpOff}, 0);
        k.owe(QStringLiteral("GlowPlug"), {glowOff}, 0);
        k.written(0, pumpOff, true, 0, false);
        k.written(1, glowOff, true, 0, false);
        k.echoed(glowOff);
        QCOMPARE(confirmed(k.answered(glowOff, true)), QStringLiteral("GlowPlug"));
        QVERIFY(k.owes(QStringLiteral("Pump")));
        QVERIFY(!k.owes(QStringLiteral("GlowPlug")));
    }

    // The answer to a stop that a start replaced on the wire is the stop's:
    // it confirms nothing and ends the start's wait for nothing.
    void replacedLinesAnswerIsItsOwn()
    {
        OwedLines k;
        k.owe(Stop, {StopLine}, 0, Engine);
        k.written(0, StopLine, true, 0, false);
        k.request(Start, {StartLine}, 100, Engine);
        k.written(1, StartLine, true, 100, false);
        QVERIFY(!k.owes(Stop));
        QCOMPARE(endedText(k.answered(StopLine, true)), QString());
        QCOMPARE(k.awaitingAnswer(), QStringList{StartLine});
        QCOMPARE(endedText(k.answered(StartLine, true)), Start + QLatin1String(":0"));
        QVERIFY(k.empty());
    }

    // Off, on again, off again: the late "OK" of the first off line, whose
    // echo came before the output went on again, is that line's. It must
    // not confirm the second off line while the output runs.
    void lateAnswerOfAnOffLineBeforeThePress()
    {
        OwedLines k;
        const QString glow = QStringLiteral("GlowPlug");
        const QString glowOff = QStringLiteral("1,SER,5,0,7");
        const QString glowOn = QStringLiteral("1,SER,5,1,7");
        k.owe(glow, {glowOff}, 0);
        k.written(k.due(0, false), glowOff, true, 0, false);
        k.request(glow, {glowOn}, 500);
        k.written(k.due(500, false), glowOn, true, 500, false);
        QVERIFY(!k.owes(glow));
        k.echoed(glowOff);
        k.owe(glow, {glowOff}, 1000);
        const int again = k.due(1000, false);
        QVERIFY(again >= 0);
        k.written(again, glowOff, true, 1000, false);
        QCOMPARE(confirmed(k.answered(glowOff, true)), QString());
        QVERIFY(k.owes(glow));
        k.echoed(glowOff);
        QCOMPARE(confirmed(k.answered(glowOff, true)), glow);
        QVERIFY(!k.owes(glow));

        // The first off line's echo comes only after the new one went: the
        // ECU echoes in the order it got them, so it is still the first's.
        OwedLines late;
        late.owe(glow, {glowOff}, 0);
        late.written(late.due(0, false), glowOff, true, 0, false);
        late.request(glow, {glowOn}, 500);
        late.written(late.due(500, false), glowOn, true, 500, false);
        late.owe(glow, {glowOff}, 1000);
        late.written(late.due(1000, false), glowOff, true, 1000, false);
        late.echoed(glowOff);
        QCOMPARE(confirmed(late.answered(glowOff, true)), QString());
        QVERIFY(late.owes(glow));
        late.echoed(glowOff);
        QCOMPARE(confirmed(late.answered(glowOff, true)), glow);
    }
};

QTEST_APPLESS_MAIN(TstOwedLines)
#include "tst_owedlines.moc"
