// The protocol's exact bytes: heading, heads, fixed-width fields, CR LF and
// the windows-1252 degree sign, under an English and a German locale. A
// field one blank too short, a head without its TAB or a UTF-8 degree sign
// fails the byte comparison.

#include "teststand/ProtocolFile.h"
#include "teststand/ProtocolFormat.h"
#include "teststand/ProtocolStore.h"

#include <QLocale>
#include <QTemporaryDir>
#include <QtTest>

using namespace ProtocolFormat;

namespace {

// Tests the exact text and bytes of the test protocol: Format_mz's fixed-width numbers, Heading,
// HeadLine and DataLine under a chosen default QLocale, ProtocolFile's conversion to CR LF bytes,
// and ProtocolStore's table of held lines. The fixtures give one fixed heading and one fixed data
// line, and every test formats them and compares the result whole. The only shared state is the
// process-wide default locale. init sets it to US English before every test, germanLocale switches
// it, and cleanupTestCase returns it to the C locale. Formatting is done to QString, and only
// Compose and Save produce bytes, where the degree sign becomes the single byte 0xB0.
HeadingInfo fixtureHeading()
{
    HeadingInfo h;
    h.now = QDateTime(QDate(2026, 12, 14), QTime(9, 5, 7));
    h.EngineType = QStringLiteral("KJ80");
    h.SerialNumberText = QStringLiteral("4711");
    h.AmbientTempText = QStringLiteral("21");
    h.AmbientPressureText = QStringLiteral("997");
    // Prints as "1.0375": four decimals, rounded here, since 1.037472 cut after four places would
    // read 1.0374.
    h.IsaFactor = 1.037472f;
    // The correction texts go into the heading as typed, so "1,072" keeps its comma even under the
    // English locale, and the leading blank of the total survives as "Total Corr: 1.11217".
    h.TestStand_CorrFakt_Text = QStringLiteral("1,072");
    h.TotalFaktor_Text = QStringLiteral(" 1.11217");
    return h;
}

LineValues fixtureLine()
{
    LineValues v;
    v.LogSeqNo = 3;
    v.EcuSetRpm = 45000;
    v.ActualRpm = 44900;
    v.ActualEgt = 612;
    v.ActualPump = 1.5f;
    v.ActualForce = 100;
    v.ForceFactor = 1.11217f;
    v.ActualTorque = 0.5125f;
    v.ActualRpm2 = 12000;
    v.TorquePower = 644;
    v.ForcePower = 11346;
    // Comes out as "123.40" padded to the 11-character flow field, and the pressure below as the
    // whole number "997" in a 7-character field.
    v.ActualFlow = 123.4f;
    v.ActualPressure = 997.4f;
    return v;
}

// Fills the Time column, which is printed only when that column is selected, as "09:05:08" in
// everyColumn.
const QTime At(9, 5, 8);

} // namespace

class TstProtocolFormat : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test, so the German default from germanLocale never reaches a later test.
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void cleanupTestCase() { QLocale::setDefault(QLocale::c()); }

    // Format_mz pads to the width with trailing blanks and drops decimals that do not fit, without
    // rounding: 123.4567 in width 7 gives "123.456". The whole part is never shortened, so
    // -12345.6 in width 6 keeps "-12345" and loses all decimals.
    void formatMz_data()
    {
        QTest::addColumn<float>("value");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("expected");
        QTest::newRow("fills its width") << 12.34f << "#0.00" << 5 << "12.34";
        QTest::newRow("padded") << 0.5f << "#0.00" << 5 << "0.50 ";
        QTest::newRow("decimals cut, not rounded") << 123.4567f << "##0.0000" << 7 << "123.456";
        QTest::newRow("whole part never cut") << 1234.0f << "##0" << 3 << "1234";
        QTest::newRow("negative whole part kept") << -12345.6f << "##0.00" << 6 << "-12345";
        QTest::newRow("wide flow field") << 0.5f << "#0.00" << 11 << "0.50       ";
        QTest::newRow("zero set point") << 0.0f << "######0" << 6 << "0     ";
    }
    void formatMz()
    {
        QFETCH(float, value);
        QFETCH(QString, pattern);
        QFETCH(int, width);
        QFETCH(QString, expected);
        QCOMPARE(Format_mz(value, pattern, width), expected);
    }

    // Heading and one line as the file holds them, byte for byte.
    void fileBytesOfHeadingAndLine()
    {
        const ColumnSelection sel = DefaultSelection();
        // Heading ends with the head line and its CR LF, and DataLine has no line end. The added
        // CR LF plus the one Compose appends at the end give the expected "\r\n\r\n" tail.
        const QString text = Heading(fixtureHeading(), sel) + DataLine(fixtureLine(), sel, At)
            + QStringLiteral("\r\n");
        const QByteArray expected =
            "Quellmar Engine Testprotocol\r\n"
            "\r\n"
            "Date:\tMonday, December 14, 2026 , 09:05:07\r\n"
            "Type: \tKJ80\r\n"
            "Serial No: \t4711\r\n"
            "Air Temperature: \t21 \xB0" "C\r\n"
            "Air pressure: \t997 mbar\r\n"
            "ISA CorrFact: \t1.0375 , Teststand Corr:1,072 , Total Corr: 1.11217\r\n"
            "\r\n"
            "S_Rpm1\tR_Rpm1\tEGT\tPump \tF(N)  \tF_COR \tFlow  \t\r\n"
            "45000 \t44900 \t612\t1.50 \t100.00\t111.22\t123.40     \t\r\n"
            "\r\n";
        // The text area hands its lines back with LF alone.
        QString shown = text;
        // Compose must give the same bytes from LF-only text as from text that already has CR LF,
        // so a CR LF is never doubled.
        shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        QCOMPARE(ProtocolFile::Compose(shown), expected);
        QCOMPARE(ProtocolFile::Compose(text), expected);
    }

    void everyColumn()
    {
        ColumnSelection all;
        // The head cells are padded with blanks to their data field's width, e.g. "F(N)  " is 6
        // wide like "100.00".
        all.fill(true);
        QCOMPARE(HeadLine(all),
                 QStringLiteral("Time    \tSeqNo\tS_Rpm1\tR_Rpm1\tEGT\tPump \tF(N)  \tF_COR \t"
                                "M2(Nm) \tRpm2 \tTP2(W)\tFP2(W)\tFlow  \tP(mbar)\t"));
        QCOMPARE(DataLine(fixtureLine(), all, At),
                 QStringLiteral("09:05:08\t3    \t45000 \t44900 \t612\t1.50 \t100.00\t111.22\t"
                                "0.5125 \t12000\t644   \t11346 \t123.40     \t997    \t"));
    }

    void onlyTheSetPoint()
    {
        // With nothing selected, the set-point column is still printed, because it does not depend
        // on the selection.
        ColumnSelection none{};
        QCOMPARE(HeadLine(none), QStringLiteral("S_Rpm1\t"));
        QCOMPARE(DataLine(fixtureLine(), none, At), QStringLiteral("45000 \t"));
    }

    // Unused or failed instruments are marked, never shown with an old number.
    void failedReadingsAreMarked()
    {
        ColumnSelection all;
        all.fill(true);
        // Without the time column the line starts with the sequence number.
        all[TimeStamp] = false;
        LineValues v = fixtureLine();
        // A cleared read or valid flag prints "----" padded to that column's width in place of the
        // stored value, while the columns still marked as read keep their numbers.
        v.ForceRead = v.ForcePowerValid = false;
        v.TorqueRead = v.TorquePowerValid = false;
        v.PressureRead = false;
        QCOMPARE(DataLine(v, all, At),
                 QStringLiteral("3    \t45000 \t44900 \t612\t1.50 \t----  \t----  \t"
                                "----   \t12000\t----  \t----  \t123.40     \t----   \t"));
    }

    void germanLocale()
    {
        // The German default changes the date words and turns every decimal point into a comma.
        // The ambient texts are read in this locale and printed as whole numbers, so "997,5" shows
        // as 998 and "21,4" as 21.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        HeadingInfo h = fixtureHeading();
        h.AmbientTempText = QStringLiteral("21,4");
        h.AmbientPressureText = QStringLiteral("997,5");
        const QStringList lines = Heading(h, DefaultSelection()).split(QStringLiteral("\r\n"));
        QCOMPARE(lines[2], QStringLiteral("Date:\tMontag, 14. Dezember 2026 , 09:05:07"));
        // Heading still holds the degree sign as Unicode text, and the single byte appears only in
        // Compose.
        QCOMPARE(lines[5], QStringLiteral("Air Temperature: \t21 \u00b0C"));
        QCOMPARE(lines[6], QStringLiteral("Air pressure: \t998 mbar"));
        QCOMPARE(lines[7], QStringLiteral("ISA CorrFact: \t1,0375 , Teststand Corr:1,072 , "
                                          "Total Corr: 1.11217"));
        QCOMPARE(DataLine(fixtureLine(), DefaultSelection(), At),
                 QStringLiteral("45000 \t44900 \t612\t1,50 \t100,00\t111,22\t123,40     \t"));
        QCOMPARE(Format_mz(1234.5f, QStringLiteral("##0.00"), 6), QStringLiteral("1234,5"));
    }

    void ambientTextThatIsNoNumber()
    {
        HeadingInfo h = fixtureHeading();
        // Ambient text that does not parse as a number prints as "----" before the unit.
        h.AmbientPressureText = QStringLiteral("n/a");
        const QStringList lines = Heading(h, DefaultSelection()).split(QStringLiteral("\r\n"));
        QCOMPARE(lines[6], QStringLiteral("Air pressure: \t---- mbar"));
    }

    void emptyProtocolFile()
    {
        // Even empty text gives one CR LF. Save writes Compose's bytes, so "a\n" lands in the file
        // as "a\r\n\r\n".
        QCOMPARE(ProtocolFile::Compose(QString()), QByteArray("\r\n"));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("141226_090507"));
        QString error;
        QVERIFY(ProtocolFile::Save(path, QStringLiteral("a\n"), &error));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("a\r\n\r\n"));
    }

    // The table holds lines 0 to 1000; the 1002nd is refused, said once, and
    // nothing held is overwritten.
    void heldTableCapacity()
    {
        ProtocolStore store;
        for (int i = 0; i < 1001; ++i)
            QVERIFY(store.Hold(QString::number(i)));
        QVERIFY(!store.Hold(QStringLiteral("late")));
        QVERIFY(store.TakeFullWarning());
        QVERIFY(!store.Hold(QStringLiteral("later")));
        QVERIFY(!store.TakeFullWarning());
        QCOMPARE(store.ProtocolLineCount(), 1001);
        QCOMPARE(store.ProtocolLine(1000), QStringLiteral("1000"));
        store.Clear();
        QCOMPARE(store.ProtocolLineCount(), 0);
        QVERIFY(store.Hold(QStringLiteral("again")));
    }
};

QTEST_GUILESS_MAIN(TstProtocolFormat)
#include "tst_protocolformat.moc"
