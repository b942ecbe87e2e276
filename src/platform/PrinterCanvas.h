#pragma once
// A page drawn in millimetres on the program's printer, or on a test's
// recorder: what the report, the snapshot and the test protocol print on.

#include <QPixmap>
#include <QString>

class PrinterService;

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
    // How wide `text` prints in the current font.
    virtual double TextWidth(const QString &text) = 0;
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
    double TextWidth(const QString &text) override;

private:
    PrinterService &printer_;
};
