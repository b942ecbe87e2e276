// The number helpers write every figure the ECU reads and every file the
// user keeps, so their exact texts are pinned here, under several locales.

#include "platform/NumberText.h"

#include <QLocale>
#include <QtTest>
#include <cmath>
#include <limits>

// Pins the exact texts and parses of the NumberText helpers. These are NumText's blank-or-minus
// figures, LocaleText and PatternText under the default locale, LeadValue's read of a leading
// number, and ReadLocaleNumber's whole-text parse. The rest are the RoundInt and RoundInt16 range
// checks, PlainText's locale-free form and DateStampName's file-name stamp. The helpers are run
// under QLocale's default, so init resets it to US English before each test and row, and tests
// that need another locale set it themselves. These metatype declarations let std::optional values
// travel through data columns.
Q_DECLARE_METATYPE(std::optional<qint32>)
Q_DECLARE_METATYPE(std::optional<double>)

namespace {
// The rounding rows expect nullopt for both of these.
const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();
}

class TstNumberText : public QObject
{
    Q_OBJECT

private slots:
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    // Restores the C locale once the whole class has run, so the changed default does not outlive
    // it.
    void cleanupTestCase() { QLocale::setDefault(QLocale::c()); }

    void numText_data();
    void numText();
    void numTextIgnoresLocale();

    void localeText_data();
    void localeText();

    void leadValue_data();
    void leadValue();

    void readLocaleNumber_data();
    void readLocaleNumber();

    void roundInt_data();
    void roundInt();
    void roundInt16_data();
    void roundInt16();

    void patternText_data();
    void patternText();

    void plainText_data();
    void plainText();

    void dateStampName();
    void dateStampNameIsAFileName_data();
    void dateStampNameIsAFileName();
};

void TstNumberText::numText_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");
    // NumText writes a blank where a minus would go, drops the zero before the point, and never
    // groups digits or switches to an exponent.
    QTest::newRow("fraction") << 0.6 << " .6";
    QTest::newRow("negative fraction") << -0.5 << "-.5";
    QTest::newRow("small fraction") << 0.05 << " .05";
    QTest::newRow("no exponent for 1e-5") << 1e-5 << " .00001";
    QTest::newRow("zero") << 0.0 << " 0";
    // Negative zero prints as plain zero with the blank, never as "-0".
    QTest::newRow("negative zero") << -0.0 << " 0";
    QTest::newRow("whole") << 1200.0 << " 1200";
    QTest::newRow("no group separator") << 120000.0 << " 120000";
    QTest::newRow("no exponent for 1e7") << 1e7 << " 10000000";
    QTest::newRow("negative whole") << -3.0 << "-3";
    QTest::newRow("no trailing zeros") << 12.5 << " 12.5";
    // 0.1 + 0.2 is stored as 0.30000000000000004, so the expected " .3" means NumText writes fewer
    // significant digits than the double holds.
    QTest::newRow("binary noise hidden") << 0.1 + 0.2 << " .3";
    QTest::newRow("mixed") << -1234.0625 << "-1234.0625";
}

void TstNumberText::numText()
{
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(NumText(value), expected);
}

void TstNumberText::numTextIgnoresLocale()
{
    // German and French use a comma as decimal separator, yet NumText still writes a point.
    for (auto lang : {QLocale::German, QLocale::French, QLocale::English}) {
        QLocale::setDefault(QLocale(lang));
        QCOMPARE(NumText(1234.5), QStringLiteral(" 1234.5"));
        QCOMPARE(NumText(-0.25), QStringLiteral("-.25"));
    }
}

void TstNumberText::localeText_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");
    const QLocale de(QLocale::German, QLocale::Germany);
    const QLocale en(QLocale::English, QLocale::UnitedStates);
    const QLocale fr(QLocale::French, QLocale::France);
    // LocaleText takes the locale's decimal separator and keeps the leading zero, but never writes
    // a group separator, even where the locale has one.
    QTest::newRow("de no group") << de << 120000.0 << "120000";
    QTest::newRow("en no group") << en << 120000.0 << "120000";
    QTest::newRow("fr no group") << fr << 120000.0 << "120000";
    QTest::newRow("de fraction") << de << 0.5 << "0,5";
    QTest::newRow("en fraction") << en << 0.5 << "0.5";
    QTest::newRow("fr fraction") << fr << 1.25 << "1,25";
    QTest::newRow("de negative") << de << -0.5 << "-0,5";
    QTest::newRow("de zero") << de << 0.0 << "0";
    QTest::newRow("de no exponent") << de << 1e-5 << "0,00001";
    QTest::newRow("en whole") << en << 1200.0 << "1200";
}

void TstNumberText::localeText()
{
    QFETCH(QLocale, locale);
    QFETCH(double, value);
    QFETCH(QString, expected);
    QLocale::setDefault(locale);
    QCOMPARE(LocaleText(value), expected);
}

void TstNumberText::leadValue_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("expected");
    // LeadValue reads as much of a leading number as it can and returns 0 when there is none. It
    // skips leading blanks, then reads a sign, digits and at most one point. The first other
    // character ends the number, including a comma, a blank, an "e" or a second point.
    QTest::newRow("trailing junk") << "12.5abc" << 12.5;
    QTest::newRow("no number") << "abc" << 0.0;
    QTest::newRow("leading blank, sign") << " -3" << -3.0;
    QTest::newRow("no zero before point") << ".5" << 0.5;
    QTest::newRow("negative fraction") << "-.5" << -0.5;
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("sign only") << "-" << 0.0;
    QTest::newRow("point only") << "." << 0.0;
    QTest::newRow("comma ends the number") << "1,5" << 1.0;
    QTest::newRow("plus sign") << "+2" << 2.0;
    QTest::newRow("no exponent") << "1e5" << 1.0;
    QTest::newRow("trailing point") << "7." << 7.0;
    QTest::newRow("second point ends it") << "1.2.3" << 1.2;
    QTest::newRow("blank inside ends it") << " 12 34" << 12.0;
    // A reply field such as " 230\r" therefore reads as 230 without being trimmed first.
    QTest::newRow("reply field with CR") << " 230\r" << 230.0;
}

void TstNumberText::leadValue()
{
    QFETCH(QString, text);
    QFETCH(double, expected);
    QCOMPARE(LeadValue(text), expected);
}

void TstNumberText::readLocaleNumber_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<double>>("expected");
    const QLocale de(QLocale::German, QLocale::Germany);
    const QLocale en(QLocale::English, QLocale::UnitedStates);
    const std::optional<double> none;
    // ReadLocaleNumber takes the whole text or nothing. Surrounding blanks are allowed, but
    // trailing junk, an empty string, or a group separator where the decimal one belongs gives
    // nullopt. So German "1.072" is refused rather than read as 1072.
    QTest::newRow("de decimal comma") << de << "1,072" << std::optional<double>(1.072);
    QTest::newRow("de group point refused") << de << "1.072" << none;
    QTest::newRow("de whole") << de << "42" << std::optional<double>(42);
    QTest::newRow("de negative") << de << "-0,5" << std::optional<double>(-0.5);
    QTest::newRow("en point") << en << "1.072" << std::optional<double>(1.072);
    QTest::newRow("en group comma refused") << en << "1,072" << none;
    QTest::newRow("en surrounding blanks") << en << " 3.5 " << std::optional<double>(3.5);
    QTest::newRow("no number") << en << "abc" << none;
    QTest::newRow("trailing junk") << en << "12abc" << none;
    QTest::newRow("empty") << en << "" << none;
}

void TstNumberText::readLocaleNumber()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, text);
    QFETCH(std::optional<double>, expected);
    QLocale::setDefault(locale);
    QCOMPARE(ReadLocaleNumber(text), expected);
}

void TstNumberText::roundInt_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<std::optional<qint32>>("expected");
    const std::optional<qint32> none;
    // Halves round to the even neighbour: 0.5 goes to 0, 1.5 and 2.5 to 2, and 13.5 to 14. NaN,
    // infinity and anything outside qint32 give nullopt.
    QTest::newRow("0.5") << 0.5 << std::optional<qint32>(0);
    QTest::newRow("1.5") << 1.5 << std::optional<qint32>(2);
    QTest::newRow("2.5") << 2.5 << std::optional<qint32>(2);
    QTest::newRow("-2.5") << -2.5 << std::optional<qint32>(-2);
    QTest::newRow("12.5") << 12.5 << std::optional<qint32>(12);
    QTest::newRow("13.5") << 13.5 << std::optional<qint32>(14);
    QTest::newRow("not a half") << 2.51 << std::optional<qint32>(3);
    QTest::newRow("negative") << -7.4 << std::optional<qint32>(-7);
    QTest::newRow("NaN") << NaN << none;
    QTest::newRow("infinite") << Inf << none;
    QTest::newRow("above 32 bits") << 3e9 << none;
}

void TstNumberText::roundInt()
{
    QFETCH(double, value);
    QFETCH(std::optional<qint32>, expected);
    QCOMPARE(RoundInt(value), expected);
}

void TstNumberText::roundInt16_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<std::optional<qint32>>("expected");
    const std::optional<qint32> none;
    QTest::newRow("40000") << 40000.0 << none;
    QTest::newRow("NaN") << NaN << none;
    // The range is qint16's, -32768 to 32767, checked after rounding. 32767.5 rounds to even 32768
    // and is refused, while -32768.5 rounds to even -32768 and fits.
    QTest::newRow("top edge") << 32767.4 << std::optional<qint32>(32767);
    QTest::newRow("half above top") << 32767.5 << none;
    QTest::newRow("half below bottom to even") << -32768.5 << std::optional<qint32>(-32768);
    QTest::newRow("below bottom") << -32769.0 << none;
}

void TstNumberText::roundInt16()
{
    QFETCH(double, value);
    QFETCH(std::optional<qint32>, expected);
    // The column holds qint32 because only std::optional<qint32> is registered as a metatype. The
    // result is compared first by presence, then by value.
    const std::optional<qint16> r = RoundInt16(value);
    QCOMPARE(r.has_value(), expected.has_value());
    if (r)
        QCOMPARE(qint32(*r), *expected);
}

void TstNumberText::patternText_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");
    const QLocale de(QLocale::German, QLocale::Germany);
    const QLocale en(QLocale::English, QLocale::UnitedStates);
    // Halves go away from zero here, unlike RoundInt.
    QTest::newRow("2.5 up") << en << "####" << 2.5 << "3";
    QTest::newRow("3.5 up") << en << "####" << 3.5 << "4";
    QTest::newRow("-2.5 away from zero") << en << "####" << -2.5 << "-3";
    // As a double, 2.675 lies slightly below 2.675, yet it must print as 2.68. So PatternText must
    // not round the raw binary value straight down, while the large-value rows below forbid any
    // slack that would lift a genuine .4.
    QTest::newRow("2.675 stored below the half") << en << "#0.00" << 2.675 << "2.68";
    // "#" marks an optional digit and "0" a required one, so zero under "####" prints nothing and
    // under "#0.00" prints "0.00". Digits beyond the "#" marks are still all written.
    QTest::newRow("zero by # alone") << en << "####" << 0.0 << "";
    QTest::newRow("zero with a 0 digit") << en << "#0.00" << 0.0 << "0.00";
    QTest::newRow("whole") << en << "######" << 77500.0 << "77500";
    QTest::newRow("more digits than the pattern") << en << "####" << 123456.0 << "123456";
    QTest::newRow("one decimal") << en << "####0.0" << 12.25 << "12.3";
    QTest::newRow("decimals kept") << en << "#0.00" << 3.0 << "3.00";
    // Only the decimal separator follows the locale; no row groups thousands.
    QTest::newRow("de decimal comma") << de << "#0.00" << 1.5 << "1,50";
    QTest::newRow("de no group") << de << "######" << 77500.0 << "77500";
    // Large values round exactly: no tolerance may lift .4 to the next unit.
    QTest::newRow("large .4 down") << en << "#" << 100000000.4 << "100000000";
    QTest::newRow("large .5 up") << en << "#" << 100000000.5 << "100000001";
    QTest::newRow("large negative .4") << en << "#" << -100000000.4 << "-100000000";
    QTest::newRow("large .04 with one decimal") << en << "#0.0" << 1000000.04 << "1000000.0";
}

void TstNumberText::patternText()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, pattern);
    QFETCH(double, value);
    QFETCH(QString, expected);
    QLocale::setDefault(locale);
    QCOMPARE(PatternText(value, pattern), expected);
}

void TstNumberText::dateStampName()
{
    // A German default shows that the stamp takes none of the locale's date order or separators.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QDateTime when(QDate(2026, 12, 14), QTime(15, 7, 9));
    // The stamp is day, month and two-digit year, an underscore, then hour, minute and second,
    // each in two digits.
    QCOMPARE(DateStampName(when), QStringLiteral("141226_150709"));
    // Single digits keep their zeros, so the name always has 13 characters.
    const QDateTime early(QDate(2027, 1, 2), QTime(3, 4, 5));
    QCOMPARE(DateStampName(early), QStringLiteral("020127_030405"));
}

void TstNumberText::plainText_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");
    // QLocale writes native digits for the Arabic (Egypt) and Persian (Iran) locales, so these
    // rows show that PlainText keeps ASCII digits, a point and a leading zero under any locale.
    const QList<QLocale> locales{QLocale(QLocale::German, QLocale::Germany),
                                 QLocale(QLocale::Arabic, QLocale::Egypt),
                                 QLocale(QLocale::Persian, QLocale::Iran),
                                 QLocale(QLocale::English, QLocale::UnitedStates)};
    for (const QLocale &l : locales) {
        const QByteArray n = l.name().toLatin1();
        // Row names take the locale name as a prefix, for example "de_DE fraction".
        QTest::newRow(n + " fraction") << l << 1.5 << "1.5";
        QTest::newRow(n + " below one") << l << 0.05 << "0.05";
        QTest::newRow(n + " negative") << l << -1250.25 << "-1250.25";
        QTest::newRow(n + " large") << l << 120000.0 << "120000";
        QTest::newRow(n + " zero") << l << 0.0 << "0";
        QTest::newRow(n + " negative zero") << l << -0.0 << "0";
        // NaN prints as "0", like zero and negative zero.
        QTest::newRow(n + " NaN") << l << NaN << "0";
    }
}

void TstNumberText::plainText()
{
    QFETCH(QLocale, locale);
    QFETCH(double, value);
    QLocale::setDefault(locale);
    // QTEST compares against the row's "expected" column itself, so that column needs no QFETCH.
    QTEST(PlainText(value), "expected");
}

// A short date with slashes (or any other character a file name cannot
// take) must not reach the name: callers put a folder in front of it.
void TstNumberText::dateStampNameIsAFileName_data()
{
    QTest::addColumn<QLocale>("locale");
    // These locales differ in short-date order, separators and, for ar_EG, digits, so any of them
    // leaking into the stamp would show up.
    for (const char *name : {"en_US", "ja_JP", "de_DE", "fr_FR", "nl_NL", "zh_CN", "ar_EG", "hu_HU"})
        QTest::newRow(name) << QLocale(QLatin1String(name));
}

void TstNumberText::dateStampNameIsAFileName()
{
    QFETCH(QLocale, locale);
    QLocale::setDefault(locale);
    for (const QDate &d : {QDate(2027, 1, 2), QDate(2026, 12, 14), QDate(2030, 11, 5)}) {
        const QString name = DateStampName(QDateTime(d, QTime(3, 4, 5)));
        // The fixed suffix checks that the time part stays two-digit ASCII under every locale. The
        // loop then rejects every character Windows forbids in file names and every control
        // character below 32.
        QVERIFY2(name.endsWith(QLatin1String("_030405")), qPrintable(name));
        for (const QChar c : name) {
            QVERIFY2(!QStringLiteral("/\\:*?\"<>|").contains(c) && c.unicode() >= 32,
                     qPrintable(name));
        }
    }
}

QTEST_GUILESS_MAIN(TstNumberText)
#include "tst_numbertext.moc"
