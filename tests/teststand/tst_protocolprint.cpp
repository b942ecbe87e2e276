// The test protocol on paper: the page as a recording printer sees it
// (every text, font and position in millimetres, the rule and the photo,
// further pages), the label's calls to the label software, and one real PDF
// of each whose text is read back.

#include "RecordingLabelPrinter.h"
#include "config/ReportPrint.h"
#include "platform/NumberText.h"
#include "platform/PrinterService.h"
#include "support/RunTask.h"
#include "support/RecordingPrinter.h"
#include "support/ScriptedUi.h"
#include "teststand/ProtocolLabel.h"
#include "teststand/ProtocolPrintout.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>

namespace {

// Tests the printed protocol in three ways. ProtocolPage::Draw draws onto a RecordingPrinter,
// whose operations describe turns into one line each (page, millimetre position, font, text), so
// whole pages can be compared as string lists. PrintProtocolPage and PrintProtocolLabel are driven
// through run with a ScriptedUi that collects the messages shown. PrinterWithoutPrinter sends the
// page into PDF files, and the pdftotext and pdfinfo tools read those files back. The label goes
// either to a RecordingLabelPrinter, which logs each call and field text and fails the calls named
// in it, or to QtLabelPrinter writing a PDF. init resets the default locale and gives every test a
// fresh temporary folder.
const QLocale English(QLocale::English, QLocale::UnitedStates);
const QLocale German(QLocale::German, QLocale::Germany);

// The boxes ticked when the test stand opens: Rpm1, EGT, Pump, F, F_COR, Flow.
ProtocolColumns startColumns()
{
    // The indices follow the head line's column order (Time, SeqNo, S_Rpm1, R_Rpm1, …), so 3 to 7
    // and 12 select R_Rpm1 to F_COR and Flow. S_Rpm1 is printed without a box.
    ProtocolColumns c{};
    for (int i : {3, 4, 5, 6, 7, 12})
        c[i] = true;
    return c;
}

// Protocol line i as the protocol writes it; its rpm (40000 + i) names it.
QString protocolLine(int i)
{
    return QStringLiteral(" 45000\t%1 \t650\t1.23 \t85.20 \t89.57 \t 1.25      \t").arg(40000 + i);
}

ProtocolPrintInput sample(int lineCount)
{
    ProtocolPrintInput in;
    in.now = QDateTime(QDate(2026, 12, 14), QTime(21, 5, 9));
    in.engineType = QStringLiteral("KS15");
    in.columns = startColumns();
    for (int i = 0; i < lineCount; ++i)
        in.lines.append(protocolLine(i));
    in.serialNumber = QStringLiteral("SN-4711");
    in.ambientTemp = QStringLiteral("15");
    in.ambientPressure = QStringLiteral("1013");
    in.ambientHumidity = QStringLiteral("40 %");
    in.testStandFactor = QStringLiteral("1.072");
    in.totalFactor = QStringLiteral("1.0513");
    in.ratedThrust = QStringLiteral("120");
    in.ratedThrustIsa = QStringLiteral("118.44");
    in.ratedThrustCor = QStringLiteral("124.51");
    in.ecuInfo = QStringLiteral("V8.12 KS15");
    // Appears rounded as "0.9807" on the page and "0.981" on the label. The texts 1.0513 and
    // 118.44 likewise become "1.051" and "118.4" where fewer decimals are printed.
    in.isaFactor = 0.98071;
    in.ecuMaxRpm = 125000;
    in.ecuMaxTemp = 750;
    in.ecuMaxPump = 2.8;
    return in;
}

// One drawing operation as a line: kind, page, position, font, text.
QString describe(const RecordingPrinter::Op &op)
{
    // QString::arg formats the doubles without trailing zeros, so positions read as "40" or "52.5"
    // in the expected lists. Pictures are given by their pixel size.
    switch (op.kind) {
    case RecordingPrinter::Op::Kind::Text:
        return QStringLiteral("T%1 %2,%3 %4 %5 |%6|")
            .arg(op.page).arg(op.x).arg(op.y).arg(op.font).arg(op.size).arg(op.text);
    case RecordingPrinter::Op::Kind::Line:
        return QStringLiteral("L%1 %2,%3 %4,%5").arg(op.page).arg(op.x).arg(op.y).arg(op.x2).arg(op.y2);
    case RecordingPrinter::Op::Kind::Picture:
        return QStringLiteral("P%1 %2,%3 %4x%5")
            .arg(op.page).arg(op.x).arg(op.y).arg(op.pixels.width()).arg(op.pixels.height());
    }
    return {};
}

QStringList describeAll(const RecordingPrinter &printer)
{
    QStringList out;
    for (const auto &op : printer.ops)
        out.append(describe(op));
    return out;
}

// The text of one page of a PDF, blanks and TAB gaps folded into one blank.
QString pdfPageText(const QString &file, int page)
{
    // The -layout option keeps each line's columns together. simplified() then folds blanks and
    // TABs into single blanks, so a TAB-separated line compares with its folded form. A failure
    // returns a marker text that makes the later contains checks fail and shows the tool's error.
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QString::number(page),
                                          QStringLiteral("-l"), QString::number(page),
                                          QStringLiteral("-layout"), file, QStringLiteral("-")});
    if (!p.waitForFinished(10000) || p.exitCode() != 0)
        return QStringLiteral("<pdftotext failed: %1>").arg(QString::fromLocal8Bit(p.readAllStandardError()));
    return QString::fromUtf8(p.readAllStandardOutput()).simplified();
}

QString folded(const QString &text)
{
    return text.simplified();
}

// Returns -1 when pdfinfo gives no "Pages:" line, so every page-count comparison fails instead of
// matching by chance.
int pdfPages(const QString &file)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {file});
    p.waitForFinished(10000);
    const QRegularExpression pages(QStringLiteral("Pages:\\s+(\\d+)"));
    const auto m = pages.match(QString::fromUtf8(p.readAllStandardOutput()));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// The program's printer on a machine without a printer: a print without a
// printer choice goes into a new PDF file in the test's folder.
struct PrinterWithoutPrinter
{
    // Installs the service as the program's printer for this object's lifetime. The destructor
    // uninstalls it, so no later test prints through a service that no longer exists.
    explicit PrinterWithoutPrinter(const QString &folder)
    {
        service.PrintToPdfFile();
        service.SetPdfFolder(folder);
        SetAppPrinter(&service);
    }
    ~PrinterWithoutPrinter() { SetAppPrinter(nullptr); }
    PrinterService service;
};

// The PDF files in a folder, by name.
QStringList pdfFiles(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name);
}

QByteArray contents(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// An environment variable as it was before the test, given back at the end.
class EnvironmentKept
{
public:
    // Records whether the variable existed and its value. The destructor either writes that value
    // back or unsets the variable, so a test's HOME or TMPDIR never reaches the next test. The
    // copy operations are deleted so that only one object restores the value.
    explicit EnvironmentKept(const char *name)
        : name_(name), wasSet_(qEnvironmentVariableIsSet(name)), before_(qgetenv(name))
    {
    }
    ~EnvironmentKept()
    {
        if (wasSet_)
            qputenv(name_, before_);
        else
            qunsetenv(name_);
    }
    EnvironmentKept(const EnvironmentKept &) = delete;
    EnvironmentKept &operator=(const EnvironmentKept &) = delete;
    void set(const QString &path) { qputenv(name_, QFile::encodeName(path)); }

private:
    const char *name_;
    bool wasSet_;
    QByteArray before_;
};

} // namespace

// Needed so that ProtocolColumns can be a QTest data column in headLines_data.
Q_DECLARE_METATYPE(ProtocolColumns)

class TstProtocolPrint : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void pageLayout();
    void factorAndLimitTexts_data();
    void factorAndLimitTexts();
    void photoLeavesTextsInPlace_data();
    void photoLeavesTextsInPlace();
    void linesBreakOntoNewPages_data();
    void linesBreakOntoNewPages();
    void headLines_data();
    void headLines();
    void pagePrintMessages_data();
    void pagePrintMessages();
    void pageNeverReusesAFileChosenForAnotherPrint();
    void pageAsPdf();
    void labelCalls_data();
    void labelCalls();
    void labelTexts();
    void longProtocolOnFurtherLabels();
    void labelAsPdf();

private:
    // Replaced in init. Assigning the new folder destroys the previous QTemporaryDir, which
    // removes its folder and files.
    std::unique_ptr<QTemporaryDir> dir_;
};

void TstProtocolPrint::init()
{
    QLocale::setDefault(English);
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
}

void TstProtocolPrint::cleanup()
{
    // Puts the default locale back after tests that switch to German, including those whose checks
    // failed part-way.
    QLocale::setDefault(English);
}

void TstProtocolPrint::pageLayout()
{
    // With the default bottom, three lines fit on one page, so this layout has no page break.
    RecordingPrinter printer; // 4.5 mm a line
    const QStringList warnings = ProtocolPage::Draw(printer, sample(3));
    QVERIFY(warnings.isEmpty());
    // The date ends by the rule's right end at the latest: where this
    // machine's fonts print it longer than 50 mm, it starts further left.
    const QString date = QStringLiteral("Monday, December 14, 2026 , 21:05:09");
    // The date is right-aligned to 200 mm, where the rule ends, but never starts right of 150 mm.
    // A 45 mm wide date starts at 150, and a 60 mm wide one at 140.
    const double dateX = std::min(150.0, 200 - RecordingPrinter::TextWidthOf(date, QStringLiteral("Arial"), 8));
    // Text lines step by 4.5 mm (52.5, 57, 61.5 …). The photo is drawn after the heading texts, at
    // 10,10. A blank line follows the head line and the last data line. The page head uses its own
    // padding ("F(N) ", "F_COR"), which differs from the file's, and the typed factor "1.072" is
    // printed as "1.0720".
    const QStringList expected = {
        QStringLiteral("T0 %1,5 Arial 8 |%2|").arg(dateX).arg(date),
        "T0 70,15 Arial 20 |Testprotocol Quellmar KS15|",
        "T0 70,21.5 Arial 14 |SN#: SN-4711 , Type: KS15|",
        "L0 15,40 200,40",
        "T0 15,45 Arial 10 |Ambient conditions:|",
        "T0 20,52.5 Arial 8 |Temperature:\t15 °C|",
        "T0 20,57 Arial 8 |Pressure:\t1013 mbar\tHumidity:\t40 %|",
        "T0 20,61.5 Arial 8 |ISA CorrFact: \t0.9807\t\tTestStandCF: \t1.0720\tTotal-CorF: \t1.0513|",
        "T0 20,66 Arial 8 |Serial No: \tSN-4711\t\tRated thrust:\t120\tISA-thrust:\t118.4\t COR-Thrust:\t124.5|",
        "T0 20,70.5 Arial 8 ||",
        "T0 20,75 Arial 8 |ECU: V8.12 KS15|",
        "P0 10,10 220x110",
        "T0 15,84.5 Arial 10 |Test data:|",
        "T0 20,94 Courier New 8 |S_Rpm1\tR_Rpm1\tEGT\tPump \tF(N) \tF_COR\tFlow  \t|",
        "T0 20,98.5 Courier New 8 ||",
        "T0 20,103 Courier New 8 |" + protocolLine(0) + "|",
        "T0 20,107.5 Courier New 8 |" + protocolLine(1) + "|",
        "T0 20,112 Courier New 8 |" + protocolLine(2) + "|",
        "T0 20,116.5 Courier New 8 ||",
        "T0 20,121 Courier New 8 |MaxRpm=125000\tMaxEGT=750\tMaxPump=2.80|",
    };
    QCOMPARE(describeAll(printer), expected);

    // An empty protocol: the head line and the limits, no data lines.
    RecordingPrinter empty;
    ProtocolPage::Draw(empty, sample(0));
    // The first 13 operations run from the date up to "Test data:", picture included. With no
    // lines the blank lines follow each other and the limits move up to 107.5 mm.
    const QStringList tail = describeAll(empty).mid(13);
    QCOMPARE(tail, QStringList({
                       "T0 20,94 Courier New 8 |S_Rpm1\tR_Rpm1\tEGT\tPump \tF(N) \tF_COR\tFlow  \t|",
                       "T0 20,98.5 Courier New 8 ||",
                       "T0 20,103 Courier New 8 ||",
                       "T0 20,107.5 Courier New 8 |MaxRpm=125000\tMaxEGT=750\tMaxPump=2.80|",
                   }));
}

void TstProtocolPrint::factorAndLimitTexts_data()
{
    // The test-stand factor is read with either a point or a comma whatever the locale, and
    // printed in the locale's decimal sign with four decimals (" 1.5" becomes "1.5000"). Text that
    // does not parse, including empty text, is printed as typed and gives one warning. MaxPump
    // always has two decimals.
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("factor");
    QTest::addColumn<double>("maxPump");
    QTest::addColumn<QString>("factorsLine");
    QTest::addColumn<QString>("limitsLine");
    QTest::addColumn<bool>("warned");

    QTest::newRow("decimal comma")
        << German << "1,072" << 0.0
        << "ISA CorrFact: \t0,9807\t\tTestStandCF: \t1,0720\tTotal-CorF: \t1,0513"
        << "MaxRpm=0\tMaxEGT=0\tMaxPump=0,00" << false;
    QTest::newRow("decimal point") << English << " 1.5" << 2.8
        << "ISA CorrFact: \t0.9807\t\tTestStandCF: \t1.5000\tTotal-CorF: \t1.0513"
        << "MaxRpm=0\tMaxEGT=0\tMaxPump=2.80" << false;
    QTest::newRow("no number") << English << "abc" << 0.0
        << "ISA CorrFact: \t0.9807\t\tTestStandCF: \tabc\tTotal-CorF: \t1.0513"
        << "MaxRpm=0\tMaxEGT=0\tMaxPump=0.00" << true;
    // The factor is read as the corrections read it: the page prints the
    // factor the displays use, whatever the locale's decimal point.
    QTest::newRow("point under a decimal-comma locale") << German << "1.072" << 0.0
        << "ISA CorrFact: \t0,9807\t\tTestStandCF: \t1,0720\tTotal-CorF: \t1,0513"
        << "MaxRpm=0\tMaxEGT=0\tMaxPump=0,00" << false;
    QTest::newRow("comma under a decimal-point locale") << English << "1,072" << 0.0
        << "ISA CorrFact: \t0.9807\t\tTestStandCF: \t1.0720\tTotal-CorF: \t1.0513"
        << "MaxRpm=0\tMaxEGT=0\tMaxPump=0.00" << false;
    QTest::newRow("empty") << English << "" << 0.0
        << "ISA CorrFact: \t0.9807\t\tTestStandCF: \t\tTotal-CorF: \t1.0513"
        << "MaxRpm=0\tMaxEGT=0\tMaxPump=0.00" << true;
}

void TstProtocolPrint::factorAndLimitTexts()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, factor);
    QFETCH(double, maxPump);
    QFETCH(QString, factorsLine);
    QFETCH(QString, limitsLine);
    QFETCH(bool, warned);

    QLocale::setDefault(locale);
    ProtocolPrintInput in = sample(1);
    in.testStandFactor = factor;
    in.ecuMaxRpm = 0;
    in.ecuMaxTemp = 0;
    in.ecuMaxPump = maxPump;
    RecordingPrinter printer;
    const QStringList warnings = ProtocolPage::Draw(printer, in);
    // On failure the message lists every recorded operation, to show where the expected text went.
    QVERIFY2(printer.find(factorsLine), qPrintable(describeAll(printer).join('\n')));
    QVERIFY2(printer.find(limitsLine), qPrintable(describeAll(printer).join('\n')));
    QCOMPARE(warnings.size(), warned ? 1 : 0);
    // The warning quotes the typed factor in double quotes, for the empty factor as "\"\"".
    if (warned)
        QVERIFY(warnings.constFirst().contains("\"" + factor + "\""));
}

void TstProtocolPrint::photoLeavesTextsInPlace_data()
{
    QTest::addColumn<QString>("engineType");
    QTest::addColumn<int>("photos");
    // The photo is chosen from the engine type: the rows here show a match on the first three or
    // four characters and on a full variant name, and no photo for an unmatched or empty type.
    QTest::newRow("no test hits") << "KJ160" << 0;
    QTest::newRow("empty type") << "" << 0;
    QTest::newRow("first three characters") << "ZEP20" << 1;
    QTest::newRow("first four characters") << "KS25B" << 1;
    QTest::newRow("the variant named in full") << "KS15-GD" << 1;
}

void TstProtocolPrint::photoLeavesTextsInPlace()
{
    QFETCH(QString, engineType);
    QFETCH(int, photos);
    // The sample's own type draws a photo, as pageLayout shows, so it serves as the reference
    // layout.
    RecordingPrinter withPhoto;
    ProtocolPage::Draw(withPhoto, sample(2));
    ProtocolPrintInput in = sample(2);
    in.engineType = engineType;
    RecordingPrinter printer;
    ProtocolPage::Draw(printer, in);

    int drawn = 0;
    for (const auto &op : printer.ops)
        if (op.kind == RecordingPrinter::Op::Kind::Picture) {
            ++drawn;
            QCOMPARE(op.x, 10.0);
            QCOMPARE(op.y, 10.0);
        }
    QCOMPARE(drawn, photos);
    const auto texts = printer.texts();
    const auto reference = withPhoto.texts();
    // Same number of texts at the same positions, with or without a photo: the photo never moves
    // the layout.
    QCOMPARE(texts.size(), reference.size());
    for (int i = 0; i < texts.size(); ++i) {
        QCOMPARE(texts[i].x, reference[i].x);
        QCOMPARE(texts[i].y, reference[i].y);
    }
}

void TstProtocolPrint::linesBreakOntoNewPages_data()
{
    QTest::addColumn<int>("lineCount");
    QTest::addColumn<int>("limitsPage");
    QTest::addColumn<double>("limitsY");
    // Page 1 takes 6 lines (103 to 125.5 mm), further pages 23 (24 to 123 mm)
    // under the head line at 15 mm and its gap.
    QTest::newRow("three pages, limits after the last line") << 40 << 2 << 78.0;
    QTest::newRow("second page full, limits alone on a third") << 29 << 2 << 15.0;
    QTest::newRow("one line over the first page") << 7 << 1 << 33.0;
}

void TstProtocolPrint::linesBreakOntoNewPages()
{
    QFETCH(int, lineCount);
    QFETCH(int, limitsPage);
    QFETCH(double, limitsY);
    const double bottom = 130;
    // Line height 4.5 mm and a 130 mm page bottom, so the page breaks come after a few lines.
    RecordingPrinter printer(4.5, bottom);
    ProtocolPage::Draw(printer, sample(lineCount));

    const QString head = ProtocolHeadLine(startColumns(), HeadStyle::Page);
    QStringList printedLines;
    QList<int> headPages;
    const auto texts = printer.texts();
    for (int i = 0; i < texts.size(); ++i) {
        const auto &t = texts[i];
        // Every text must end by the bottom, e.g. the last line on page 0 at 125.5 mm ends exactly
        // at 130.
        QVERIFY2(t.y + 4.5 <= bottom, qPrintable(describe(t)));
        if (t.text.startsWith(" 45000"))
            printedLines.append(t.text);
        if (t.text == head) {
            headPages.append(t.page);
            if (t.page > 0) {
                // On top of a further page, in the data font, with its gap.
                QCOMPARE(describe(t), QStringLiteral("T%1 20,15 Courier New 8 |%2|").arg(t.page).arg(head));
                QCOMPARE(texts.value(i + 1).text, QString());
                QCOMPARE(texts.value(i + 1).y, 19.5);
            }
        }
    }
    // Every data line must be printed once, in order, across all pages.
    QCOMPARE(printedLines, sample(lineCount).lines);
    const auto &limits = texts.constLast();
    QVERIFY(limits.text.startsWith("MaxRpm="));
    QCOMPARE(limits.page, limitsPage);
    QCOMPARE(limits.y, limitsY);
    QCOMPARE(limits.font, QStringLiteral("Courier New"));
    // The head line once on every page that holds data lines.
    int lastDataPage = 0;
    for (const auto &t : texts)
        if (t.text.startsWith(" 45000"))
            lastDataPage = t.page;
    QList<int> expectedHeads;
    // A head line is expected on pages 0 to the last page with data, and not on a page that holds
    // only the limits.
    for (int p = 0; p <= lastDataPage; ++p)
        expectedHeads.append(p);
    QCOMPARE(headPages, expectedHeads);
}

void TstProtocolPrint::headLines_data()
{
    QTest::addColumn<ProtocolColumns>("columns");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("label");
    ProtocolColumns all;
    all.fill(true);
    // The page style pads the head cells, and the label style uses the bare names. Both end with a
    // TAB.
    QTest::newRow("no optional column") << ProtocolColumns{} << "S_Rpm1\t" << "S_Rpm1\t";
    QTest::newRow("boxes at start") << startColumns()
        << "S_Rpm1\tR_Rpm1\tEGT\tPump \tF(N) \tF_COR\tFlow  \t"
        << "S_Rpm1\tR_Rpm1\tEGT\tPump\tF(N)\tF_COR\tFlow\t";
    QTest::newRow("all") << all
        << "Time    \tSeqNo\tS_Rpm1\tR_Rpm1\tEGT\tPump \tF(N) \tF_COR\tM2(Nm)\tRpm2 \tTP2(W)\tFP2(W)\tFlow  \tP(mbar)\t"
        << "Time    \tSeqNo\tS_Rpm1\tR_Rpm1\tEGT\tPump\tF(N)\tF_COR\tM2(Nm)\tRpm2\tTP2(W)\tFP2(W)\tFlow\tP(mbar)\t";
}

void TstProtocolPrint::headLines()
{
    QFETCH(ProtocolColumns, columns);
    QFETCH(QString, page);
    QFETCH(QString, label);
    QCOMPARE(ProtocolHeadLine(columns, HeadStyle::Page), page);
    QCOMPARE(ProtocolHeadLine(columns, HeadStyle::Label), label);
    ProtocolPrintInput in = sample(0);
    in.columns = columns;
    // With no lines, the label's data text is only the label head line and its CR LF.
    QVERIFY(ProtocolLabel::TestDataText(in) == label + "\r\n");
}

void TstProtocolPrint::pagePrintMessages_data()
{
    // folder; missing (folder); unmakeable (folder, as the temporary folder;
    // the home folder writable); nowhere (neither folder can be made); taken
    // (names in use)
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("factor");
    QTest::addColumn<QStringList>("messages"); // "%1": the new file
    const QString printed = ProtocolPrintText::PagePrintedToFile(QStringLiteral("%1"));
    const QString failed = ProtocolPrintText::PageFailed();
    QTest::newRow("printed") << "folder" << "1.072" << QStringList{printed};
    QTest::newRow("factor no number")
        << "folder" << "1.0x"
        << QStringList{"The test stand correction factor \"1.0x\" is not a number; it is printed as it stands.",
                       printed};
    QTest::newRow("missing folder is made") << "missing" << "1.072" << QStringList{printed};
    QTest::newRow("folder cannot be made: home folder")
        << "unmakeable" << "1.072" << QStringList{printed};
    QTest::newRow("nowhere to write") << "nowhere" << "1.072" << QStringList{failed};
    QTest::newRow("names in use") << "taken" << "1.072" << QStringList{printed};
}

// Without a printer the page goes into a new file, which the message names;
// a file already there under the name is never written over. A missing
// folder is made; one that cannot be made (its parent is a file) leaves the
// page to the home folder, then the temporary folder.
void TstProtocolPrint::pagePrintMessages()
{
    QFETCH(QString, target);
    QFETCH(QString, factor);
    QFETCH(QStringList, messages);
    ScriptedUi ui;
    EnvironmentKept home("HOME");
    EnvironmentKept temp("TMPDIR");
    QString folder = dir_->path(); // the PDF folder
    // An empty value means no file is to be written anywhere.
    QString lands = folder;        // where the file is to go; empty: nowhere
    if (target == "missing") {
        folder = lands = dir_->filePath("missing/folder");
    } else if (target == "unmakeable" || target == "nowhere") {
        // Opening the file for writing creates it. A path under a file cannot become a folder, so
        // "a file/folder" cannot be made. TMPDIR always points there, and HOME points to the
        // writable "home" folder, or in "nowhere" to the blocked path too.
        QFile blocker(dir_->filePath("a file"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        folder = dir_->filePath("a file/folder");
        lands = dir_->filePath("home");
        QVERIFY(QDir().mkpath(lands));
        temp.set(folder);
        home.set(target == "nowhere" ? folder : lands);
        if (target == "nowhere")
            lands.clear();
    }
    PrinterWithoutPrinter printer(folder);
    QStringList taken;
    if (target == "taken") {
        // The names of this second and the next.
        const QDateTime now = QDateTime::currentDateTime();
        // Both the current second and the next are taken, so a print that starts just after a
        // second changes still finds its names in use and must pick another one.
        for (const QDateTime &when : {now, now.addSecs(1)}) {
            const QString name = folder + "/" + ProtocolPrintText::PageFileStem() + "_"
                + DateStampName(when) + ".pdf";
            QFile f(name);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("earlier");
            taken.append(QFileInfo(name).fileName());
        }
    }
    ProtocolPrintInput in = sample(2);
    in.testStandFactor = factor;
    // No document may stay open in the service once the print has run.
    run(PrintProtocolPage(nullptr, in));
    QVERIFY(!printer.service.HasDocument());
    if (lands.isEmpty()) {
        QVERIFY(pdfFiles(folder).isEmpty());
        QCOMPARE(ui.messageTexts(), messages);
        return;
    }
    QStringList made = pdfFiles(lands);
    // Files that were already there must keep their contents and are left out of the count, so
    // exactly one new file remains.
    for (const QString &name : std::as_const(taken)) {
        QCOMPARE(contents(folder + "/" + name), QByteArray("earlier"));
        made.removeOne(name);
    }
    QCOMPARE(made.size(), 1);
    const QString file = QDir(lands).filePath(made.constFirst());
    QVERIFY2(made.constFirst().startsWith(ProtocolPrintText::PageFileStem() + "_"), qPrintable(file));
    QCOMPARE(pdfPages(file), 1);
    // Fills the "%1" of the expected message with the new file's path in native separators.
    messages.last() = messages.last().arg(QDir::toNativeSeparators(file));
    QCOMPARE(ui.messageTexts(), messages);
}

// A file chosen in the print dialog for one print is that print's: the
// protocol page, printed without a dialog afterwards, goes elsewhere and
// leaves it as it was.
void TstProtocolPrint::pageNeverReusesAFileChosenForAnotherPrint()
{
    ScriptedUi ui;
    PrinterWithoutPrinter printer(dir_->path());
    const QString chosen = dir_->filePath("log_chart.pdf");
    // Answers the print dialog that PrintReportText opens, so the report goes into this file.
    ui.printerFileAnswer = chosen;
    const bool reported = run(PrintReportText(nullptr, QStringLiteral("Pump 2.8\r\n"), QStringLiteral("KS15")));
    QVERIFY(reported);
    const QByteArray first = contents(chosen);
    QVERIFY(first.startsWith("%PDF"));

    // Printed without a dialog: it must write a second PDF in the folder and leave the chosen
    // file's bytes unchanged.
    run(PrintProtocolPage(nullptr, sample(2)));
    QCOMPARE(contents(chosen), first);
    const QStringList made = pdfFiles(dir_->path());
    QCOMPARE(made.size(), 2);
    // The page file is whichever of the two is not the report file.
    const QString page = dir_->filePath(made.constFirst() == "log_chart.pdf" ? made.constLast() : made.constFirst());
    QCOMPARE(pdfPages(page), 1);
    QVERIFY(pdfPageText(page, 1).contains("Testprotocol Quellmar"));
    QCOMPARE(ui.messageTexts(),
             QStringList{ProtocolPrintText::PagePrintedToFile(QDir::toNativeSeparators(page))});
}

void TstProtocolPrint::pageAsPdf()
{
    ScriptedUi ui;
    PrinterWithoutPrinter printer(dir_->path());
    printer.service.printer().setPageSize(QPageSize(QPageSize::A4));
    // Ninety lines do not fit on one A4 page, so the PDF needs exactly two pages.
    const ProtocolPrintInput in = sample(90); // more than one A4 page holds
    run(PrintProtocolPage(nullptr, in));
    const QStringList made = pdfFiles(dir_->path());
    QCOMPARE(made.size(), 1);
    const QString file = dir_->filePath(made.constFirst());
    QCOMPARE(ui.messageTexts(), QStringList{ProtocolPrintText::PagePrintedToFile(QDir::toNativeSeparators(file))});

    QCOMPARE(pdfPages(file), 2);
    const QString page1 = pdfPageText(file, 1);
    const QString page2 = pdfPageText(file, 2);
    const QString head = folded(ProtocolHeadLine(in.columns, HeadStyle::Page));
    QVERIFY2(page1.contains("Testprotocol Quellmar KS15"), qPrintable(page1));
    QVERIFY(!page2.contains("Testprotocol"));
    QVERIFY(page1.contains("Ambient conditions:"));
    QVERIFY(page1.contains(head));
    QVERIFY2(page2.startsWith(head), qPrintable(page2));
    // Every line once, in order: the first ones on page 1, the rest on page 2.
    int previousPage = 1;
    // Each line must be on exactly one page, and the page number never goes down from line to
    // line. The rpm field keeps the lines apart, so no line is found inside another.
    for (int i = 0; i < in.lines.size(); ++i) {
        const QString line = folded(in.lines[i]);
        const int onPage = page1.contains(line) ? 1 : 2;
        QVERIFY2(onPage == 1 ? !page2.contains(line) : page2.contains(line), qPrintable(line));
        QVERIFY2(onPage >= previousPage, qPrintable(line));
        previousPage = onPage;
    }
    QVERIFY(page1.contains(folded(in.lines.constFirst())));
    QVERIFY(page2.contains(folded(in.lines.constLast())));
    // The limits end the last page, with their TABs folded into blanks.
    QVERIFY(page2.endsWith("MaxRpm=125000 MaxEGT=750 MaxPump=2.80"));
}

void TstProtocolPrint::labelCalls_data()
{
    QTest::addColumn<QString>("failing");
    QTest::addColumn<QString>("printers");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QStringList>("messages");

    // The full call order of a successful label. Each failing row expects the prefix up to and
    // including the failing call, except that a failed Open still calls UseLayout with false, and
    // a failed Print still ends the job.
    const QStringList all = {"CreateAddIn", "CreateLabelObject", "GetPrinters", "Open TestProtocol",
                             "UseLayout true", "SetField HEADER", "SetField TESTDATA",
                             "StartPrintJob", "Print 1 false", "EndPrintJob"};
    // The "%1" takes each step's reason. "recorded failure" is the text that the failing
    // RecordingLabelPrinter call reports.
    const QString failure = "The label was not printed: %1.\nrecorded failure";
    QTest::newRow("printed") << "" << "USB label printer" << all << QStringList{"Logdata printed!"};
    QTest::newRow("add-in cannot be created") << "CreateAddIn" << "USB label printer"
                                              << all.mid(0, 1)
                                              << QStringList{"Unable to create OLE objects"};
    QTest::newRow("label object cannot be created") << "CreateLabelObject" << "USB label printer"
                                                    << all.mid(0, 2)
                                                    << QStringList{"Unable to create OLE objects"};
    // With no label printer, printing stops after GetPrinters and shows no message.
    QTest::newRow("no label printer") << "" << "" << all.mid(0, 3) << QStringList{};
    QTest::newRow("layout does not open")
        << "Open" << "USB label printer"
        << (all.mid(0, 4) << "UseLayout false")
        << QStringList{failure.arg("the label layout could not be opened")};
    QTest::newRow("field refused") << "SetField" << "USB label printer" << all.mid(0, 6)
                                   << QStringList{failure.arg("the field HEADER could not be filled")};
    QTest::newRow("printer does not start")
        << "StartPrintJob" << "USB label printer" << all.mid(0, 8)
        << QStringList{failure.arg("the label printer could not start the print job")};
    QTest::newRow("print fails, the job is still ended")
        << "Print" << "USB label printer" << all
        << QStringList{failure.arg("the label could not be printed")};
    QTest::newRow("job does not end")
        << "EndPrintJob" << "USB label printer" << all
        << QStringList{failure.arg("the label printer did not finish the print job")};
}

void TstProtocolPrint::labelCalls()
{
    QFETCH(QString, failing);
    QFETCH(QString, printers);
    QFETCH(QStringList, calls);
    QFETCH(QStringList, messages);
    ScriptedUi ui;
    RecordingLabelPrinter label;
    // Names the calls that RecordingLabelPrinter fails.
    if (!failing.isEmpty())
        label.failing.insert(failing);
    label.printers = printers;
    run(PrintProtocolLabel(nullptr, sample(2), label));
    QCOMPARE(label.calls, calls);
    QCOMPARE(ui.messageTexts(), messages);
}

void TstProtocolPrint::labelTexts()
{
    ScriptedUi ui;
    RecordingLabelPrinter label;
    ProtocolPrintInput in = sample(2);
    // No boxes ticked: the data field holds only S_Rpm1's head, then the lines.
    in.columns = ProtocolColumns{};
    run(PrintProtocolLabel(nullptr, in, label));
    QCOMPARE(label.fieldTexts.size(), 2);
    // The header field has three CR LF-separated lines. On the label the factors have three
    // decimals and the ISA and COR thrusts one.
    QCOMPARE(label.fieldTexts[0],
             QStringLiteral("Date:Monday, December 14, 2026 , 21:05:09\r\n"
                            "Type: KS15 , Serial No: SN-4711 , rated thrust:120 , ISA:118.4 COR:124.5\r\n"
                            "Air Temperature: 15 °C, 1013 mbar, ISA Cor: 0.981 ,TotalCor: 1.051"));
    QCOMPARE(label.fieldTexts[1], "S_Rpm1\t\r\n" + protocolLine(0) + "\r\n" + protocolLine(1) + "\r\n");
    QCOMPARE(ui.messageTexts(), QStringList{"Logdata printed!"});

    // Ambient texts read in the user's locale; one that is no number stands
    // as typed and is said before the closing message.
    QLocale::setDefault(German);
    ScriptedUi ui2;
    RecordingLabelPrinter label2;
    // Under German "14,6" is read as a number and printed rounded as 15. "n/a" is printed as typed
    // and is reported before the closing message.
    in.ambientTemp = QStringLiteral("14,6");
    in.ambientPressure = QStringLiteral("n/a");
    in.lines.clear();
    run(PrintProtocolLabel(nullptr, in, label2));
    // section(…, 2) keeps the header from its third line on, the ambient line.
    QCOMPARE(label2.fieldTexts.value(0).section("\r\n", 2),
             QStringLiteral("Air Temperature: 15 °C, n/a mbar, ISA Cor: 0,981 ,TotalCor: 1,051"));
    QCOMPARE(label2.fieldTexts.value(1), QStringLiteral("S_Rpm1\t\r\n"));
    QCOMPARE(ui2.messageTexts(),
             QStringList({"The air pressure \"n/a\" is not a number; it is printed as it stands.",
                          "Logdata printed!"}));
}

// More held lines than a label holds readably: the same job goes on on
// further labels, each with the header and the head line, and every line
// reaches one of them once, in order.
void TstProtocolPrint::longProtocolOnFurtherLabels()
{
    ScriptedUi ui;
    RecordingLabelPrinter label;
    const ProtocolPrintInput in = sample(68);
    run(PrintProtocolLabel(nullptr, in, label));
    // Adding LinesPerLabel - 1 before dividing rounds up, so a part-filled last label counts as a
    // label.
    const int labels = int((68 + ProtocolLabel::LinesPerLabel - 1) / ProtocolLabel::LinesPerLabel);
    QStringList calls = {"CreateAddIn", "CreateLabelObject", "GetPrinters", "Open TestProtocol",
                         "UseLayout true", "SetField HEADER", "SetField TESTDATA",
                         "StartPrintJob", "Print 1 false"};
    // Every further label fills both fields and prints within the same job, and EndPrintJob comes
    // once at the end.
    for (int i = 1; i < labels; ++i)
        calls << "SetField HEADER" << "SetField TESTDATA" << "Print 1 false";
    calls << "EndPrintJob";
    QCOMPARE(label.calls, calls);
    QCOMPARE(label.fieldTexts.size(), 2 * labels);
    const QString head = ProtocolHeadLine(in.columns, HeadStyle::Label) + "\r\n";
    QStringList printed;
    for (int i = 0; i < labels; ++i) {
        // Every label repeats the first label's header field unchanged.
        QCOMPARE(label.fieldTexts[2 * i], label.fieldTexts[0]);
        const QString data = label.fieldTexts[2 * i + 1];
        QVERIFY(data.startsWith(head));
        // Drops the head line from each data field and collects the remaining lines, which
        // together must be the protocol's lines in order.
        printed << data.mid(head.size()).split("\r\n", Qt::SkipEmptyParts);
    }
    QCOMPARE(printed, in.lines);
    QCOMPARE(ui.messageTexts(), QStringList{"Logdata printed!"});

    // A label that fails on the way ends the job and says which one.
    ScriptedUi ui2;
    RecordingLabelPrinter failing;
    // The first Print fails, so no further label is tried, the job is still ended, and the message
    // names label 1 of the total.
    failing.failing.insert("Print");
    run(PrintProtocolLabel(nullptr, in, failing));
    QCOMPARE(failing.calls.last(), QStringLiteral("EndPrintJob"));
    QCOMPARE(failing.calls.count("Print 1 false"), 1);
    QCOMPARE(ui2.messageTexts(),
             QStringList{QStringLiteral("The label was not printed: label 1 of %1 could not be "
                                        "printed.\nrecorded failure").arg(labels)});
}

// The real label printer into a PDF: a long protocol comes out on one page
// per label, and the text of the pages holds every line.
void TstProtocolPrint::labelAsPdf()
{
    ScriptedUi ui;
    const QString file = dir_->filePath("label.pdf");
    // The target names no printer and gives the PDF path, so the label prints into that file.
    QtLabelPrinter label([file] { return LabelTarget{QString(), file}; });
    const ProtocolPrintInput in = sample(68);
    run(PrintProtocolLabel(nullptr, in, label));
    QCOMPARE(ui.messageTexts(), QStringList{"Logdata printed!"});
    // The same split into labels that the printer uses, so each PDF page can be checked against
    // its own group of lines.
    const QList<QStringList> labels = ProtocolLabel::LabelLines(in.lines);
    QCOMPARE(pdfPages(file), int(labels.size()));
    for (int page = 1; page <= labels.size(); ++page) {
        const QString text = pdfPageText(file, page);
        QVERIFY2(text.contains("Date:Monday, December 14, 2026 , 21:05:09"), qPrintable(text));
        QVERIFY(text.contains("Type: KS15 , Serial No: SN-4711"));
        QVERIFY(text.contains("Air Temperature: 15 °C, 1013 mbar"));
        QVERIFY2(text.contains(folded(ProtocolHeadLine(in.columns, HeadStyle::Label))), qPrintable(text));
        int at = 0;
        for (const QString &line : labels[page - 1]) {
            // Each search starts one character past the last match, so the label's lines must
            // appear on the page in their order.
            const int found = int(text.indexOf(folded(line), at));
            QVERIFY2(found >= at, qPrintable(line + " in " + text));
            at = found + 1;
        }
    }
}

QTEST_MAIN(TstProtocolPrint)
#include "tst_protocolprint.moc"
