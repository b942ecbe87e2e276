// What a line read from the ECU means, for every kind the link acts on: the
// one place that tells an echo from an answer, an owed line's confirmation
// from another line's, and an earlier exchange's line from a garbled echo.

#include "link/LineMeaning.h"

#include <QTest>

using LineMeaning::Awaiting;
using LineMeaning::Meaning;

Q_DECLARE_METATYPE(LineMeaning::Meaning)

class TstLineMeaning : public QObject
{
    Q_OBJECT
private slots:
    void classify_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("command"); // the exchange's line ("" none)
        QTest::addColumn<bool>("echoed");
        QTest::addColumn<QString>("previous");
        QTest::addColumn<QStringList>("owed"); // owed lines sent, unconfirmed
        QTest::addColumn<QString>("lastEcho");
        QTest::addColumn<bool>("afterCr");
        // An owed line echoed before lastEcho, its answer still to come.
        QTest::addColumn<QString>("echoedBefore");
        QTest::addColumn<Meaning>("meaning");

        const QString rac = QStringLiteral("1,RAC,1");
        const QString stop = QStringLiteral("1,TCO,0");
        const QStringList none;
        const QStringList owedStop{stop};

        // The exchange's own lines.
        QTest::newRow("own echo") << rac << rac << false << "" << none << "" << false << QString() << Meaning::OwnEcho;
        QTest::newRow("own answer") << "1,RAC,OK,1,2" << rac << true << "" << none << rac << false
                                    << QString() << Meaning::OwnAnswer;
        QTest::newRow("answer under a tag never sent") << "1,XYZ,OK" << rac << true << "" << none << rac
                                                       << false << QString() << Meaning::OwnAnswer;
        QTest::newRow("the echo again is no answer") << rac << rac << true << "" << none << rac << false
                                                     << QString() << Meaning::EarlierLine;
        // Lines of earlier exchanges while the echo is awaited.
        QTest::newRow("echo of the line before") << "1,RFI,1" << rac << false << "1,RFI,1" << none << ""
                                                 << false << QString() << Meaning::EarlierLine;
        QTest::newRow("another command's answer") << "1,RFI,OK,3" << rac << false << "" << none << ""
                                                  << false << QString() << Meaning::EarlierLine;
        QTest::newRow("late status of the same command") << "1,WPE,OK" << "1,WPE,30" << false << "" << none
                                                         << "" << false << QString() << Meaning::EarlierLine;
        QTest::newRow("probe answer") << "1,HS,DF" << rac << false << "" << none << "" << false
                                      << QString() << Meaning::EarlierLine;
        QTest::newRow("garbled echo") << "1,RAX,1" << rac << false << "" << none << "" << false
                                      << QString() << Meaning::GarbledEcho;
        QTest::newRow("empty line where the echo is awaited") << "" << rac << false << "" << none << ""
                                                              << false << QString() << Meaning::GarbledEcho;
        QTest::newRow("empty end of a CR LF line") << "" << rac << false << "" << none << "" << true
                                                   << QString() << Meaning::EmptyEnd;
        // Another command's "OK" while the answer is awaited: the stop's
        // answer is never a poll's.
        QTest::newRow("stop's answer during a poll, nothing owed") << "1,TCO,OK" << rac << true << "" << none
                                                                   << rac << false << QString() << Meaning::EarlierLine;

        // Owed lines.
        QTest::newRow("owed echo") << stop << rac << false << "" << owedStop << "" << false << QString() << Meaning::OwedEcho;
        QTest::newRow("owed echo, nothing under way") << stop << "" << false << "" << owedStop << "" << false
                                                      << QString() << Meaning::OwedEcho;
        QTest::newRow("owed OK after its echo") << "1,TCO,OK" << "" << false << "" << owedStop << stop << false
                                                << QString() << Meaning::OwedConfirmation;
        QTest::newRow("owed OK late, while a poll's echo is awaited")
            << "1,TCO,OK" << rac << false << "" << owedStop << stop << false << QString() << Meaning::OwedConfirmation;
        // After another line's echo an "OK" of the tag may be that line's
        // answer under a wrong tag: the stop rather goes once more.
        QTest::newRow("owed OK late, after the poll's echo")
            << "1,TCO,OK" << rac << true << "" << owedStop << rac << false << stop << Meaning::OwedConfirmation;
        // The stop's echo came and was answered ("PR"): a later line of its
        // tag after the poll's echo answers the poll under a wrong tag.
        QTest::newRow("the poll's answer under the stop's tag, the stop answered before")
            << "1,TCO,OK,0,20,0.00,0,0" << rac << true << "" << owedStop << rac << false << QString()
            << Meaning::EarlierLine;
        QTest::newRow("owed line refused") << "1,TCO,NA" << "" << false << "" << owedStop << stop << false
                                           << QString() << Meaning::OwedRefusal;
        QTest::newRow("another tag never confirms") << "1,ZZZ,OK" << "" << false << "" << owedStop << stop
                                                    << false << QString() << Meaning::EarlierLine;
        QTest::newRow("OK after a broadcast of the same tag is not the owed line's")
            << "1,TCO,OK" << "" << false << "" << owedStop << "0,TCO,2" << false << QString() << Meaning::EarlierLine;
        QTest::newRow("the exchange of the same tag answered after its echo")
            << "1,SER,OK" << "1,SER,18,0,7" << true << "" << QStringList{"1,SER,12,0,7"} << "1,SER,18,0,7"
            << false << QString() << Meaning::OwnAnswer;
        QTest::newRow("the owed line of the same tag answered after its echo")
            << "1,SER,OK" << "1,SER,18,0,7" << true << "" << QStringList{"1,SER,12,0,7"} << "1,SER,12,0,7"
            << false << QString() << Meaning::OwedConfirmation;
    }
    void classify()
    {
        QFETCH(QString, line);
        QFETCH(QString, command);
        QFETCH(bool, echoed);
        QFETCH(QString, previous);
        QFETCH(QStringList, owed);
        QFETCH(QString, lastEcho);
        QFETCH(bool, afterCr);
        QFETCH(QString, echoedBefore);
        QFETCH(Meaning, meaning);
        Awaiting a;
        a.command = command;
        a.echoed = echoed;
        a.previous = previous;
        a.owed = owed;
        a.lastEcho = lastEcho;
        a.afterCr = afterCr;
        if (!echoedBefore.isEmpty()) {
            a.lastEchoOfTag = echoedBefore;
            a.owedEchoed = {echoedBefore};
        }
        QCOMPARE(int(LineMeaning::Classify(line, a)), int(meaning));
    }

    // Which of the keeper's lines a line read belongs to: the one whose
    // echo came last, never the first of its tag; a line replaced on the
    // wire (still in the list) keeps its own echo; several lines of one tag
    // and no echo: nobody's.
    void ownerOfTheLine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("owed");
        QTest::addColumn<QString>("lastEcho");
        QTest::addColumn<QString>("owner");
        const QString pumpOff = QStringLiteral("1,SER,12,0,7");
        const QString glowOff = QStringLiteral("1,SER,5,0,7");
        const QStringList both{pumpOff, glowOff};
        QTest::newRow("the glow plug's OK after its echo") << "1,SER,OK" << "" << both << glowOff << glowOff;
        QTest::newRow("the pump's OK after its echo") << "1,SER,OK" << "" << both << pumpOff << pumpOff;
        QTest::newRow("OK of one tag, two lines, no echo") << "1,SER,OK" << "1,RAC,1" << both << "1,RAC,1"
                                                           << "";
        QTest::newRow("OK of one tag, one line, echo lost") << "1,SER,OK" << "1,RAC,1"
                                                            << QStringList{pumpOff} << "1,RAC,1" << "";
        QTest::newRow("another tag never counts") << "1,TCO,OK" << "" << both << glowOff << "";
        QTest::newRow("a stop replaced on the wire: its echo is its own, not a garbled start")
            << "1,TCO,0" << "1,TCO,1" << QStringList{"1,TCO,0"} << "" << "1,TCO,0";
    }
    void ownerOfTheLine()
    {
        QFETCH(QString, line);
        QFETCH(QString, command);
        QFETCH(QStringList, owed);
        QFETCH(QString, lastEcho);
        QFETCH(QString, owner);
        Awaiting a;
        a.command = command;
        a.echoed = !command.isEmpty() && lastEcho == command;
        a.owed = owed;
        a.lastEcho = lastEcho;
        QString got = QStringLiteral("unset");
        const Meaning m = LineMeaning::Classify(line, a, &got);
        QCOMPARE(got, owner);
        if (owner.isEmpty())
            QVERIFY(m != Meaning::OwedConfirmation && m != Meaning::OwedEcho);
    }

    // The line cut short by a close: its echo and answer are expected and
    // passed over, never taken for the next exchange's.
    void cutLineIsPassedOver()
    {
        Awaiting a;
        a.command = QStringLiteral("1,RTY,1");
        a.cut = QStringLiteral("1,RAC,1");
        QVERIFY(LineMeaning::AnswersCutLine(QStringLiteral("1,RAC,1"), a));
        QVERIFY(LineMeaning::AnswersCutLine(QStringLiteral("1,RAC,OK,5"), a));
        QCOMPARE(int(LineMeaning::Classify(QStringLiteral("1,RAC,OK,5"), a)), int(Meaning::EarlierLine));
        a.echoed = true;
        QCOMPARE(int(LineMeaning::Classify(QStringLiteral("1,RAC,OK,5"), a)), int(Meaning::EarlierLine));
        QCOMPARE(int(LineMeaning::Classify(QStringLiteral("1,RTY,OK,x"), a)), int(Meaning::OwnAnswer));
    }
};

QTEST_APPLESS_MAIN(TstLineMeaning)
#include "tst_linemeaning.moc"
