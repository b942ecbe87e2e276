// The ".log" file and the chart's arithmetic without a window: exact bytes
// written, what reading makes of blank lines and stray line feeds, the
// atomic save, and the axis ranges of the log chart.

#include "flightlog/HeldLog.h"
#include "flightlog/LogChartAxes.h"
#include "flightlog/LogFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Runs without a window: each slot calls the static functions of LogFile, LogChartAxes and HeldLog
// directly on bytes, strings or an EcuLink it builds itself.
class TstLogFile : public QObject
{
    Q_OBJECT

private slots:
    void composeWritesBoxesWithCrLf();
    void parse_data();
    void parse();
    void readOneLineFromFile();
    void ansiCodePage();
    void parseCutsAtTheLimit();
    void atomicSave();
    void pairAxis_data();
    void pairAxis();
    void singleAndShowGraphicsAxes();
    void columns();
    void heldLogLayout();
};

// The expected bytes follow one pattern: header, CR LF, the data text with each lone LF turned
// into CR LF, then one more CR LF. So "1\t2\n3\t4\n" ends in a blank line, and "a\r\nb" just gets
// its line closed.
void TstLogFile::composeWritesBoxesWithCrLf()
{
    // A text edit hands its lines back with LF alone.
    QCOMPARE(LogFile::Compose(QStringLiteral("H\tRpm"), QStringLiteral("1\t2\n3\t4\n")),
             QByteArray("H\tRpm\r\n1\t2\r\n3\t4\r\n\r\n"));
    // Typed text without a final line end is written as it stands.
    QCOMPARE(LogFile::Compose(QStringLiteral("H"), QStringLiteral("a\r\nb")),
             QByteArray("H\r\na\r\nb\r\n"));
    // Empty header and empty data still give the header's line end and the closing one.
    QCOMPARE(LogFile::Compose(QString(), QString()), QByteArray("\r\n\r\n"));
}

// Each row's bytes go through Parse; the expectations show that only CR ends a line, LF is dropped
// inside a line, and empty lines are skipped rather than kept as data.
void TstLogFile::parse_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("hasHeader");
    QTest::addColumn<QString>("header");
    QTest::addColumn<QStringList>("data");
    // The blank line that Compose writes last is not read back as a data line.
    QTest::newRow("as saved") << QByteArray("H\r\nd1\r\nd2\r\n\r\n") << true << "H"
                              << QStringList{"d1", "d2"};
    // The leading "\n", "\r\n" and "\r\n" give only empty lines before "H"; "d\n1\n\r" reads as
    // "d1"; "\r\r\n" adds empties; the final "d2" counts even without a CR.
    QTest::newRow("blank lines and stray LFs")
        << QByteArray("\n\r\n\r\nH\r\n\r\nd\n1\n\r\r\r\nd2") << true << "H" << QStringList{"d1", "d2"};
    // With no CR at all, every LF is dropped and the whole file becomes one header line.
    QTest::newRow("LF alone: one long line") << QByteArray("H\nd1\nd2\n") << true << "Hd1d2"
                                             << QStringList{};
    QTest::newRow("header only") << QByteArray("H\r\n") << true << "H" << QStringList{};
    QTest::newRow("empty") << QByteArray() << false << "" << QStringList{};
    // A file of nothing but blank lines has no header at all, the same as an empty file.
    QTest::newRow("blank lines only") << QByteArray("\r\n\r\n\n") << false << "" << QStringList{};
}

void TstLogFile::parse()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, hasHeader);
    QFETCH(QString, header);
    QFETCH(QStringList, data);
    // The limit of 1198 data lines is far above every row, so no row may report dropped lines.
    const LogFile::Content c = LogFile::Parse(bytes, 1198);
    QCOMPARE(c.hasHeader, hasHeader);
    QCOMPARE(c.header, header);
    QCOMPARE(c.data, data);
    QCOMPARE(c.droppedLines, 0);
}

// The Reader splits on CR only. "a\nb\r" gives "ab"; "c\r" gives "c"; the "\n\r" that follows is
// an empty line; "d" is the last line without a terminator.
void TstLogFile::readOneLineFromFile()
{
    LogFile::Reader r(QByteArray("a\nb\rc\r\n\rd"));
    QCOMPARE(r.ReadOneLineFromFile(), QStringLiteral("ab"));
    QCOMPARE(r.ReadOneLineFromFile(), QStringLiteral("c"));
    QCOMPARE(r.ReadOneLineFromFile(), QString()); // the LF after CR, then CR
    // After the empty line, "d" is still unread.
    QVERIFY(!r.atEnd());
    QCOMPARE(r.ReadOneLineFromFile(), QStringLiteral("d"));
    QVERIFY(r.atEnd());
}

// Only a character with no place in the code page becomes '?', so decoding shows "?" instead of
// the original character.
void TstLogFile::ansiCodePage()
{
    const QString text = QStringLiteral("EGT (°C) € ä ‰ \u0101");
    const QByteArray bytes = LogFile::EncodeAnsi(text);
    QCOMPARE(bytes, QByteArray("EGT (\xB0" "C) \x80 \xE4 \x89 ?"));
    QCOMPARE(LogFile::DecodeAnsi(bytes), QStringLiteral("EGT (°C) € ä ‰ ?"));
    // Unassigned bytes come back unchanged.
    QCOMPARE(LogFile::EncodeAnsi(LogFile::DecodeAnsi(QByteArray("\x81\x8D\x9D"))),
             QByteArray("\x81\x8D\x9D"));
}

// With 1200 data lines and a limit of 1197, lines "0" to "1196" are kept and the remaining 1200 −
// 1197 = 3 are counted as dropped.
void TstLogFile::parseCutsAtTheLimit()
{
    QByteArray bytes("H\r\n");
    for (int i = 0; i < 1200; ++i)
        bytes += QByteArray::number(i) + "\r\n";
    const LogFile::Content c = LogFile::Parse(bytes, 1197);
    QCOMPARE(c.data.size(), 1197);
    QCOMPARE(c.data.last(), QStringLiteral("1196"));
    QCOMPARE(c.droppedLines, 3);
}

void TstLogFile::atomicSave()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("a.log"));
    QString error;
    QVERIFY(LogFile::SaveAtomically(path, "one\r\n", &error));
    // A second save to the same path replaces the first file's content completely.
    QVERIFY(LogFile::SaveAtomically(path, "two\r\n", &error));
    QByteArray read;
    QVERIFY(LogFile::ReadWhole(path, &read, &error));
    QCOMPARE(read, QByteArray("two\r\n"));

    // A name so long that no temporary file fits beside it: the save fails
    // and the old file stays as it was.
    const QString longPath = dir.filePath(QString(250, QLatin1Char('x')));
    {
        QFile old(longPath);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old\r\n");
    }
    error.clear();
    QVERIFY(!LogFile::SaveAtomically(longPath, "new\r\n", &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(LogFile::ReadWhole(longPath, &read, &error));
    QCOMPARE(read, QByteArray("old\r\n"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 2); // no temporary left

    // ReadWhole reports failure for a file that does not exist.
    QVERIFY(!LogFile::ReadWhole(dir.filePath(QStringLiteral("missing.log")), &read, &error));
}

// In every row the top is the larger maximum moved 5 % away from zero. The bottom is A's minimum
// moved 10 % outward, or B's minimum moved 5 % if it is lower. Example: B's maxB 1200 → 1260 and
// minB 50 → 47.5, while A's minA 50 → 45.
void TstLogFile::pairAxis_data()
{
    QTest::addColumn<QList<double>>("extremes"); // maxA, minA, maxB, minB
    QTest::addColumn<double>("top");
    QTest::addColumn<double>("bottom");
    QTest::newRow("B higher and lower") << QList<double>{1000, 100, 1200, 50} << 1260.0 << 47.5;
    QTest::newRow("A wider") << QList<double>{1000, 50, 900, 100} << 1050.0 << 45.0;
    // All-flat zeros get a top of 0.1 so the axis still has a height.
    QTest::newRow("all zero") << QList<double>{0, 0, 0, 0} << 0.1 << 0.0;
    // Negative values get their margins outward too, so every point stays
    // between the bottom and the top.
    QTest::newRow("negative") << QList<double>{-10, -20, -12, -20} << -9.5 << -22.0;
    QTest::newRow("negative, B lower") << QList<double>{-10, -20, -12, -40} << -9.5 << -42.0;
    QTest::newRow("across zero") << QList<double>{100, -50, 20, -10} << 105.0 << -55.0;
    // An empty B with zeros drags the bottom to 0, below A's minimum of 100.
    QTest::newRow("B empty") << QList<double>{200, 100, 0, 0} << 210.0 << 0.0;
}

void TstLogFile::pairAxis()
{
    QFETCH(QList<double>, extremes);
    QFETCH(double, top);
    QFETCH(double, bottom);
    const LogChartAxes::Range r = LogChartAxes::Pair(extremes[0], extremes[1], extremes[2], extremes[3]);
    QCOMPARE(r.top, top);
    QCOMPARE(r.bottom, bottom);
}

void TstLogFile::singleAndShowGraphicsAxes()
{
    // Single follows the same margins: 800 × 1.05 = 840 and 500 × 0.9 = 450.
    LogChartAxes::Range r = LogChartAxes::Single(800, 500);
    QCOMPARE(r.top, 840.0);
    QCOMPARE(r.bottom, 450.0);
    r = LogChartAxes::Single(0, 0); // flat: widened so the chart draws
    QCOMPARE(r.top, 0.1);
    QCOMPARE(r.bottom, 0.0);
    // The bottom of "Show Graphics" axis 0 is track 0's own.
    r = LogChartAxes::ShowGraphicsAxis0(1000, 100, 1200);
    QCOMPARE(r.top, 1260.0);
    QCOMPARE(r.bottom, 90.0);
    r = LogChartAxes::ShowGraphicsAxis0(0, 0, 0);
    QCOMPARE(r.top, 0.1);
    // Below zero the margins still point away from the values.
    r = LogChartAxes::Single(-100, -200);
    QCOMPARE(r.top, -95.0);
    QCOMPARE(r.bottom, -220.0);
    // The larger maximum of −100 and −50 gives −50 × 0.95 = −47.5; the bottom is −300 × 1.1 =
    // −330.
    r = LogChartAxes::ShowGraphicsAxis0(-100, -300, -50);
    QCOMPARE(r.top, -47.5);
    QCOMPARE(r.bottom, -330.0);
}

void TstLogFile::columns()
{
    // The fields split on tabs are "7", "31000", "32000.5", "12.5abc", "" and "x": six fields,
    // indices 0 to 5.
    const QString line = QStringLiteral("7\t31000\t32000.5\t12.5abc\t\tx");
    QCOMPARE(LogChartAxes::Column(line, 0), std::optional<double>(7));
    QCOMPARE(LogChartAxes::Column(line, 2), std::optional<double>(32000.5));
    // A leading number is read and the trailing text ignored; an empty or non-numeric field reads
    // as 0.
    QCOMPARE(LogChartAxes::Column(line, 3), std::optional<double>(12.5));
    QCOMPARE(LogChartAxes::Column(line, 4), std::optional<double>(0));
    QCOMPARE(LogChartAxes::Column(line, 5), std::optional<double>(0));
    // Only an index past the last field gives no value at all.
    QVERIFY(!LogChartAxes::Column(line, 6));
    QVERIFY(!LogChartAxes::Column(line, 10));
}

void TstLogFile::heldLogLayout()
{
    EcuLink link;
    link.LogLines[2] = QStringLiteral("stale");
    link.LogLines[9] = QStringLiteral("stale");
    LogFile::Content c;
    c.hasHeader = true;
    c.header = QStringLiteral("H");
    c.data = QStringList{"a", "b", "c"};
    // One header and three data lines give a count of 7: in both loads the count is the number of
    // data lines plus 4.
    HeldLog::CommitLoad(link, c);
    QCOMPARE(link.LogLineCount, 7);
    QCOMPARE(HeldLog::Header(link), QStringLiteral("H"));
    QCOMPARE(HeldLog::DataLines(link), (QStringList{"a", "b", "c"}));
    QCOMPARE(HeldLog::DataText(link), QStringLiteral("a\r\nb\r\nc\r\n"));
    // The plotted lines are the data lines without the last one: 2 of 3 here, 1197 of 1198 below.
    QCOMPARE(HeldLog::PlottedLines(link), (QStringList{"a", "b"}));
    // Slots beyond the new load are emptied, so stale text from an earlier log cannot reappear.
    QVERIFY(link.LogLines[9].isEmpty());

    // A full store: a loaded file fills indices 3 to 1200.
    c.data.clear();
    for (int i = 0; i < 1200; ++i)
        c.data << QString::number(i);
    // Of 1200 data lines, only the first 1198 fit ("0" to "1197"), matching the 1198 limit given
    // to Parse above.
    HeldLog::CommitLoad(link, c);
    QCOMPARE(link.LogLineCount, 1198 + 4);
    QCOMPARE(HeldLog::DataLines(link).size(), 1198);
    QCOMPARE(HeldLog::DataLines(link).last(), QStringLiteral("1197"));
    QCOMPARE(link.LogLines[1200], QStringLiteral("1197"));
    QCOMPARE(HeldLog::PlottedLines(link).size(), 1197);
}

// Only a core application is made; no widgets are needed.
QTEST_GUILESS_MAIN(TstLogFile)
#include "tst_logfile.moc"
