#pragma once
// The printed page of the ECU data report and of the configuration snapshot:
// a header with date, time, title and rule, the engine photo when the engine
// type has one, and the text in Courier 10 pt from 45 mm down. A text that
// holds the limits heading prints from it on in a second column at x 115 mm
// that starts again at 45 mm. Lines that do not fit go on to further pages,
// each column at the top of its own column there.

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QPixmap>
#include <QString>
#include <QStringList>

class PrinterService;
class QWidget;

// What the page is drawn on: the program's printer, or a test's recorder.
// Millimetres from the top-left corner of the printable area.
class ReportCanvas
{
public:
    virtual ~ReportCanvas() = default;
    virtual void SetFontName(const QString &face) = 0;
    virtual void SetFontSize(double points) = 0;
    virtual void SetX(double mm) = 0;
    virtual void SetY(double mm) = 0;
    // Prints at the current position and moves one line of the font down.
    virtual void PrintLine(const QString &text) = 0;
    virtual void DrawLine(double x1, double y1, double x2, double y2) = 0;
    virtual void DrawPicture(const QPixmap &picture, double x, double y) = 0;
    virtual void NewPage() = 0;
    // The height of one line of the current font.
    virtual double LineHeight() = 0;
    // How far down the page a line may end.
    virtual double PageBottom() = 0;
};

// The program's printer service as a canvas.
class PrinterCanvas : public ReportCanvas
{
public:
    explicit PrinterCanvas(PrinterService &printer) : printer_(printer) {}
    void SetFontName(const QString &face) override;
    void SetFontSize(double points) override;
    void SetX(double mm) override;
    void SetY(double mm) override;
    void PrintLine(const QString &text) override;
    void DrawLine(double x1, double y1, double x2, double y2) override;
    void DrawPicture(const QPixmap &picture, double x, double y) override;
    void NewPage() override;
    double LineHeight() override;
    double PageBottom() override;

private:
    PrinterService &printer_;
};

namespace ReportPage {

constexpr double LeftX = 20;
constexpr double RightX = 115;
constexpr double BlockTop = 45;        // first page, below the header
constexpr double ContinuationTop = 15; // further pages have no header
// The line from which the text goes into the right column.
const QString RightColumnMark = QStringLiteral("-------- LIMITS Menu");

struct PlacedLine
{
    int page = 0;
    double x = 0;
    double y = 0;
    QString text;
};

// The text split at CR LF (what follows the last one is one more line).
QStringList Lines(const QString &text);
// Where each line goes. Every line is placed, however many pages it takes.
QList<PlacedLine> Place(const QStringList &lines, double lineHeight, double pageBottom);

// The row of the engine-model table whose picture the page shows for this
// engine type, or -1.
int PhotoRow(const QString &engineType);

// The whole document on the canvas (without ending it).
void Draw(ReportCanvas &canvas, const QString &text, const QString &engineType,
          const QDateTime &now);

} // namespace ReportPage

// Printer choice, then the page on the program's printer. False when the
// choice was cancelled (nothing printed) or the printer failed.
QCoro::Task<bool> PrintReportText(QWidget *parent, QString text, QString engineType);
