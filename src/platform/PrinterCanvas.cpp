#include "PrinterCanvas.h"

#include "platform/PrinterService.h"

#include <QPageLayout>

namespace {

// A page so short that not even a header and a few lines fit is a
// misreported paper size; A4's printable height stands in for it.
constexpr double ShortestPage = 65;
constexpr double FallbackBottom = 277;

} // namespace

void PrinterCanvas::SetFontName(const QString &face)
{
    printer_.PrinterSetFontName(face);
}

void PrinterCanvas::SetFontSize(double points)
{
    printer_.PrinterSetFontSize(points);
}

void PrinterCanvas::SetX(double mm)
{
    printer_.PrinterSetX(mm);
}

void PrinterCanvas::SetY(double mm)
{
    printer_.PrinterSetY(mm);
}

void PrinterCanvas::PrintLine(const QString &text)
{
    printer_.PrinterPrintLine(text);
}

void PrinterCanvas::DrawLine(double x1, double y1, double x2, double y2)
{
    printer_.PrinterDrawLine(x1, y1, x2, y2);
}

void PrinterCanvas::DrawPicture(const QPixmap &picture, double x, double y)
{
    printer_.PrinterDrawPicture(picture, x, y);
}

void PrinterCanvas::NewPage()
{
    printer_.PrinterNewPage();
}

double PrinterCanvas::LineHeight()
{
    // An empty line only moves the position down; nothing is drawn.
    const double x = printer_.PrinterGetX();
    const double y = printer_.PrinterGetY();
    printer_.PrinterPrintLine();
    const double height = printer_.PrinterGetY() - y;
    printer_.PrinterSetX(x);
    printer_.PrinterSetY(y);
    return height;
}

double PrinterCanvas::PageBottom()
{
    const double height = printer_.printer().pageLayout().paintRect(QPageLayout::Millimeter).height();
    return height < ShortestPage ? FallbackBottom : height;
}

double PrinterCanvas::TextWidth(const QString &text)
{
    return printer_.PrinterTextWidth(text);
}
