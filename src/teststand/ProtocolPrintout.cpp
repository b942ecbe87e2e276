/*
 * Lays out and sends the protocol page, and holds text helpers shared with the label.
 * ProtocolHeadLine makes the column heads, while TypedNumberText and TestStandFactorText turn
 * typed numbers into pattern text or keep the text with a warning. ProtocolPage::Draw writes onto
 * a ReportCanvas the title block, the ambient and correction lines, the engine pictures, the head
 * line and every held line. It starts a new page wherever the lines run past the page bottom, and
 * ends with the ECU limits. PrintProtocolPage draws, sends the document, and then awaits the
 * warnings and a closing message.
 */
#include "ProtocolPrintout.h"

#include "platform/PrinterCanvas.h"
#include "platform/NumberText.h"
#include "platform/PrinterService.h"
#include "teststand/Corrections.h"
#include "teststand/StandMessages.h"
#include "window/EnginePictures.h"

#include <QLocale>
#include <algorithm>

namespace {

const QString Tab = QStringLiteral("\t");
// The right end of the rule under the title, where the page's texts end.
constexpr double RuleRight = 200;

QString dateAndTime(const QDateTime &now)
{
    // The date in the default locale's long format, then the time as 24-hour hh:mm:ss.
    return QLocale().toString(now.date(), QLocale::LongFormat) + QStringLiteral(" , ")
        + now.time().toString(QStringLiteral("hh:mm:ss"));
}

} // namespace

QString ProtocolHeadLine(const ProtocolColumns &columns, HeadStyle style)
{
    // The page heads keep trailing spaces that the label heads drop, for example "Pump " against
    // "Pump".
    static const std::array<const char *, ProtocolFormat::ColumnCount> page = {
        "Time    ", "SeqNo", "S_Rpm1", "R_Rpm1", "EGT",    "Pump ",  "F(N) ",
        "F_COR",    "M2(Nm)", "Rpm2 ", "TP2(W)", "FP2(W)", "Flow  ", "P(mbar)"};
    static const std::array<const char *, ProtocolFormat::ColumnCount> label = {
        "Time    ", "SeqNo", "S_Rpm1", "R_Rpm1", "EGT",    "Pump",  "F(N)",
        "F_COR",    "M2(Nm)", "Rpm2",  "TP2(W)", "FP2(W)", "Flow", "P(mbar)"};
    const auto &heads = style == HeadStyle::Page ? page : label;
    QString line;
    // S_Rpm1 is included whatever its box says, so even a selection with every box clear gives one
    // head and a TAB.
    for (int i = 0; i < ProtocolFormat::ColumnCount; ++i)
        if (columns[i] || i == ProtocolFormat::S_Rpm1)
            line += QLatin1String(heads[i]) + Tab;
    return line;
}

QString TypedNumberText(const QString &text, const QString &pattern, const QString &what,
                        QStringList &warnings)
{
    // A value that ReadLocaleNumber gives is formatted by the pattern; otherwise the text comes
    // back unchanged.
    const std::optional<double> value = ReadLocaleNumber(text);
    if (value)
        return PatternText(*value, pattern);
    warnings.append(QStringLiteral("The %1 \"%2\" is not a number; it is printed as it stands.")
                        .arg(what, text));
    return text;
}

QString TestStandFactorText(const QString &text, QStringList &warnings)
{
    // Read by the corrections' decimal reader, so either decimal separator gives the same value.
    const std::optional<double> value = Corrections::ReadDecimal(text);
    if (value)
        return PatternText(*value, QStringLiteral("#0.0000"));
    warnings.append(QStringLiteral("The test stand correction factor \"%1\" is not a number; it "
                                   "is printed as it stands.")
                        .arg(text));
    return text;
}

namespace ProtocolPage {

QList<int> PhotoRows(const QString &engineType)
{
    // Rows of the engine-model table: four families by their first three
    // characters, eight by their first four; the gear-drive variant of the
    // smallest shaft engine is named in full as well.
    struct Test
    {
        QString start;
        QString whole;
        int row;
    };
    static const QList<Test> tests = {
        {QStringLiteral("ZEP"), {}, 12},
        {QStringLiteral("HRX"), {}, 16},
        {QStringLiteral("PWB"), {}, 17},
        {QStringLiteral("PWC"), {}, 17},
        {QStringLiteral("NOVA"), {}, 11},
        {QStringLiteral("KS15"), QStringLiteral("KS15-GD"), 18},
        {QStringLiteral("KS25"), {}, 19},
        {QStringLiteral("KS35"), {}, 20},
        {QStringLiteral("KP10"), {}, 21},
        {QStringLiteral("KP20"), {}, 22},
        {QStringLiteral("KP30"), {}, 23},
        {QStringLiteral("KJ10"), {}, 3},
    };
    QList<int> rows;
    // Every entry is tested, so a type that matches several entries gets several rows, in table
    // order.
    for (const Test &t : tests) {
        // A prefix test: "KS25-X" starts with "KS25" and so gives row 19. A type shorter than the
        // prefix never matches it.
        const bool hit = engineType.left(int(t.start.size())) == t.start
            || (!t.whole.isEmpty() && engineType == t.whole);
        if (hit)
            rows.append(t.row);
    }
    return rows;
}

QStringList Draw(ReportCanvas &canvas, const ProtocolPrintInput &in)
{
    QStringList warnings;
    // "next line": where the previous text left the position.
    double y = 0;
    auto font = [&](const char *face, double points) {
        canvas.SetFontName(QLatin1String(face));
        canvas.SetFontSize(points);
    };
    auto print = [&](double x, double top, const QString &text) {
        // The height is taken in the current font before printing, and y becomes the position of
        // the line below. A 20-point title printed at 15 leaves y at 15 plus that height.
        const double height = canvas.LineHeight();
        canvas.SetX(x);
        canvas.SetY(top);
        canvas.PrintLine(text);
        y = top + height;
    };

    font("Arial", 8);
    // Ends by the rule's right end at the latest: a long month and weekday
    // name would run off the page.
    const QString stamp = dateAndTime(in.now);
    // The stamp starts at 150 unless it would then pass RuleRight: a stamp 40 wide starts at 150,
    // one 60 wide starts at 140.
    print(std::min(150.0, RuleRight - canvas.TextWidth(stamp)), 5, stamp);
    font("Arial", 20);
    print(70, 15, QStringLiteral("Testprotocol Quellmar ") + in.engineType);
    font("Arial", 14);
    print(70, y + 2, QStringLiteral("SN#: ") + in.serialNumber + QStringLiteral(" , Type: ")
                         + in.engineType);
    canvas.DrawLine(15, 40, RuleRight, 40);
    font("Arial", 10);
    print(15, 45, QStringLiteral("Ambient conditions:"));
    font("Arial", 8);
    // Starting at y + 3 leaves a gap under the heading; the lines after it follow at y with no
    // gap.
    print(20, y + 3, QStringLiteral("Temperature:") + Tab + in.ambientTemp + QStringLiteral(" °C"));
    print(20, y, QStringLiteral("Pressure:") + Tab + in.ambientPressure + QStringLiteral(" mbar") + Tab
                     + QStringLiteral("Humidity:") + Tab + in.ambientHumidity);
    // Read as the corrections read it ("1,072" and "1.072" alike), so the
    // page prints the factor the displays use.
    const QString standFactor = TestStandFactorText(in.testStandFactor, warnings);
    print(20, y, QStringLiteral("ISA CorrFact: ") + Tab + PatternText(in.isaFactor, QStringLiteral("#0.0000"))
                     + Tab + Tab + QStringLiteral("TestStandCF: ") + Tab + standFactor + Tab
                     + QStringLiteral("Total-CorF: ") + Tab
                     + PatternText(LeadValue(in.totalFactor), QStringLiteral("#0.0000")));
    print(20, y, QStringLiteral("Serial No: ") + Tab + in.serialNumber + Tab + Tab
                     + QStringLiteral("Rated thrust:") + Tab + in.ratedThrust + Tab
                     + QStringLiteral("ISA-thrust:") + Tab
                     + PatternText(LeadValue(in.ratedThrustIsa), QStringLiteral("#0.0")) + Tab
                     + QStringLiteral(" COR-Thrust:") + Tab
                     + PatternText(LeadValue(in.ratedThrustCor), QStringLiteral("#0.0")));
    // The thrust text ends with a line break of its own: one empty line.
    print(20, y, QString());
    print(20, y, QStringLiteral("ECU: ") + in.ecuInfo);

    // Over the texts, without moving the position.
    for (int row : PhotoRows(in.engineType))
        canvas.DrawPicture(EnginePicture(row), 10, 10);

    font("Arial", 10);
    print(15, y + 5, QStringLiteral("Test data:"));
    font("Courier New", 8);
    const QString head = ProtocolHeadLine(in.columns, HeadStyle::Page);
    // The head line sits 5 below the "Test data:" heading, and an empty line follows it.
    print(DataX, y + 5, head);
    print(DataX, y, QString());

    // Lines that do not fit go on to further pages, each under the head line
    // again so its columns stay readable.
    const double bottom = canvas.PageBottom();
    // Used for every continuation page: it sets the data font again and moves y to
    // ContinuationTop.
    auto newPage = [&] {
        canvas.NewPage();
        font("Courier New", 8);
        y = ContinuationTop;
    };
    for (const QString &line : in.lines) {
        // A line that would end past the bottom starts a new page, and the head line and an empty
        // line are repeated above it.
        if (y + canvas.LineHeight() > bottom) {
            newPage();
            print(DataX, y, head);
            print(DataX, y, QString());
        }
        print(DataX, y, line);
    }
    const QString limits = QStringLiteral("MaxRpm=") + PatternText(in.ecuMaxRpm, QStringLiteral("######0"))
        + Tab + QStringLiteral("MaxEGT=") + PatternText(in.ecuMaxTemp, QStringLiteral("###0")) + Tab
        + QStringLiteral("MaxPump=") + PatternText(in.ecuMaxPump, QStringLiteral("#0.00"));
    // The limits need room for two lines, the empty one and their own. Without that room they
    // start a new page, with no empty line and no head line above them.
    if (y + 2 * canvas.LineHeight() > bottom)
        newPage();
    else
        print(DataX, y, QString());
    print(DataX, y, limits);
    return warnings;
}

} // namespace ProtocolPage

QCoro::Task<> PrintProtocolPage(QPointer<QWidget> parent, ProtocolPrintInput in,
                                QPointer<StandMessages> queue)
{
    PrinterService &printer = AppPrinter();
    PrinterCanvas canvas(printer);
    // Set before Draw, so Draw's coordinates, such as RuleRight, are read in millimetres.
    printer.PrinterUseMillimetres();
    const QStringList warnings = ProtocolPage::Draw(canvas, in);
    // Ends the document without a printer choice. The file stem names the output file where there
    // is no printer.
    const PrinterService::Sent sent = printer.PrinterEndDocumentUnchosen(ProtocolPrintText::PageFileStem());
    // The page is already sent before the first co_await; the warnings come first, then the
    // closing message.
    for (const QString &warning : warnings)
        co_await ShowMessage(queue, parent, warning);
    QString done = ProtocolPrintText::PageFailed();
    // An empty file name means the page went to a printer; otherwise the message names the file.
    if (sent.ok)
        done = sent.file.isEmpty() ? ProtocolPrintText::PagePrinted()
                                   : ProtocolPrintText::PagePrintedToFile(sent.file);
    co_await ShowMessage(queue, parent, done);
}
