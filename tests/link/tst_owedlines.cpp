// The keeper of owed engine lines on its own: when a line is due, what a
// second request, a newer request, an answer and the close do to it.

#include "link/OwedLines.h"

#include <QTest>

namespace {
const QString Stop = QStringLiteral("Stop Engine");
const QString StopLine = QStringLiteral("1,TCO,0");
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
        QCOMPARE(k.answered(StopLine, false), QString()); // refused
        QCOMPARE(k.due(1099, false), -1);
        QCOMPARE(k.answered(StopLine, true), Stop);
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
        QCOMPARE(k.answered(StopLine, true), Stop);
        QVERIFY(k.empty());
        QCOMPARE(k.answered(StopLine, true), QString());
    }

    // A request of several lines is confirmed when all are.
    void confirmedWhenEveryLineIs()
    {
        OwedLines k;
        k.owe(QStringLiteral("Stop Turbine"), {QStringLiteral("1,WTH,1000"), QStringLiteral("1,WAU,2000")}, 0);
        k.written(0, QStringLiteral("1,WTH,1000"), true, 0, false);
        k.written(1, QStringLiteral("1,WAU,2000"), true, 0, false);
        QCOMPARE(k.answered(QStringLiteral("1,WTH,1000"), true), QString());
        QVERIFY(k.owes(QStringLiteral("Stop Turbine")));
        QCOMPARE(k.answered(QStringLiteral("1,WAU,2000"), true), QStringLiteral("Stop Turbine"));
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
        QCOMPARE(k.answered(StopLine, true), QString());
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
        QCOMPARE(k.due(10, true), 0); // not due by the clock, due for the close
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
};

QTEST_APPLESS_MAIN(TstOwedLines)
#include "tst_owedlines.moc"
