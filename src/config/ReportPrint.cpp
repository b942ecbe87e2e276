#include "ReportPrint.h"

#include "window/EnginePictures.h"
#include "platform/PrinterService.h"
#include "platform/UiServices.h"

#include <QLocale>

// ---------------------------------------------------------------- the page

namespace ReportPage {

QStringList Lines(const QString &text)
{
    return text.split(QStringLiteral("\r\n"));
}

QList<PlacedLine> Place(const QStringList &lines, double lineHeight, double pageBottom)
{
    QList<PlacedLine> placed;
    placed.reserve(lines.size());
    bool right = false;
    int page = 0;
    double y = BlockTop;
    for (const QString &line : lines) {
        if (!right && line.left(20) == RightColumnMark) {
            right = true;
            page = 0;
            y = BlockTop;
        }
        // A page too short for even one line still takes one, so the text
        // always ends.
        if (y + lineHeight > pageBottom && y > ContinuationTop) {
            ++page;
            y = ContinuationTop;
        }
        placed.append({page, right ? RightX : LeftX, y, line});
        y += lineHeight;
    }
    return placed;
}

int PhotoRow(const QString &engineType)
{
    // Rows of the engine-model table: whole names first, then one test for
    // three sizes of one family, then the shaft engines and the high-rpm
    // jet by their first four characters. No whole name starts with one of
    // the four-character names, so at most one test hits; all are made.
    struct Test
    {
        QStringList names;
        bool firstFour;
        int row;
    };
    static const QList<Test> tests = {
        {{QStringLiteral("JETLITE")}, false, 13},
        {{QStringLiteral("MICRO5")}, false, 14},
        {{QStringLiteral("SPARK")}, false, 15},
        {{QStringLiteral("HR-X")}, false, 16},
        {{QStringLiteral("KJ100"), QStringLiteral("KJ120"), QStringLiteral("KJ140")}, false, 3},
        {{QStringLiteral("KJ160")}, false, 6},
        {{QStringLiteral("KJ180")}, false, 7},
        {{QStringLiteral("KS15")}, true, 18},
        {{QStringLiteral("KS25")}, true, 19},
        {{QStringLiteral("KS35")}, true, 20},
        {{QStringLiteral("KP10")}, true, 21},
        {{QStringLiteral("NOVA")}, true, 11},
    };
    int row = -1;
    for (const Test &t : tests) {
        const QString key = t.firstFour ? engineType.left(4) : engineType;
        if (t.names.contains(key))
            row = t.row;
    }
    return row;
}

void Draw(ReportCanvas &canvas, const QString &text, const QString &engineType,
          const QDateTime &now)
{
    const QStringList lines = Lines(text);

    canvas.SetFontName(QStringLiteral("Arial"));
    canvas.SetFontSize(8);
    canvas.SetX(150);
    canvas.SetY(5);
    canvas.PrintLine(QLocale().toString(now.date(), QLocale::ShortFormat) + QStringLiteral(" , ")
                     + now.time().toString(QStringLiteral("hh:mm:ss")));
    canvas.SetFontSize(20);
    canvas.SetX(70);
    canvas.SetY(15);
    canvas.PrintLine(QStringLiteral("Quellmar ") + engineType + QStringLiteral(" Turbine-data"));
    canvas.DrawLine(15, 40, 200, 40);
    const int photo = PhotoRow(engineType);
    if (photo >= 0)
        canvas.DrawPicture(EnginePicture(photo), 10, 10);

    canvas.SetFontName(QStringLiteral("Courier"));
    canvas.SetFontSize(10);
    const QList<PlacedLine> placed = Place(lines, canvas.LineHeight(), canvas.PageBottom());
    int page = 0;
    int last = 0;
    for (const PlacedLine &p : placed)
        last = std::max(last, p.page);
    // Page by page, so a printer that only goes forward gets every line; in
    // each page the left column first, then the right.
    for (int pg = 0; pg <= last; ++pg) {
        if (pg > page) {
            canvas.NewPage();
            page = pg;
            canvas.SetFontName(QStringLiteral("Courier"));
            canvas.SetFontSize(10);
        }
        for (const PlacedLine &p : placed) {
            if (p.page != pg)
                continue;
            canvas.SetX(p.x);
            canvas.SetY(p.y);
            canvas.PrintLine(p.text);
        }
    }
}

} // namespace ReportPage

QCoro::Task<bool> PrintReportText(QWidget *parent, QString text, QString engineType,
                                  QString documentName)
{
    PrinterService &printer = AppPrinter();
    const bool chosen = co_await Ui().ShowPrinter(parent, printer.printer());
    if (!chosen)
        co_return false;
    PrinterCanvas canvas(printer);
    ReportPage::Draw(canvas, text, engineType, QDateTime::currentDateTime());
    const bool sent = co_await printer.PrinterEndDocument(parent, documentName);
    co_return sent;
}
