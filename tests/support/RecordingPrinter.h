/*
 * RecordingPrinter implements ReportCanvas by storing one Op per text, line or picture, stamped
 * with the current page and position, instead of drawing. Its cursor follows the calls: PrintLine
 * sends x back to 0 and moves y down a line, DrawLine leaves the cursor at the line's end, and
 * NewPage counts the page up and returns to 0,0. Tests read ops directly or through texts() and
 * find().
 */
#pragma once
// A page canvas that records what is drawn and where, so that a test checks
// a print's layout in millimetres without a printer.

#include "platform/PrinterCanvas.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QString>

class RecordingPrinter : public ReportCanvas
{
public:
    // Only the fields marked for its kind are set; the rest keep their defaults.
    struct Op
    {
        enum class Kind { Text, Line, Picture };
        Kind kind = Kind::Text;
        int page = 0;
        double x = 0;
        double y = 0;
        QString text;    // Text
        QString font;    // Text
        double size = 0; // Text: points
        double x2 = 0;   // Line
        double y2 = 0;
        QSize pixels;    // Picture
    };

    // Returned unchanged by LineHeight() and PageBottom(), in millimetres, so code that pages by
    // them sees exactly these numbers.
    explicit RecordingPrinter(double lineHeight = 4.5, double pageBottom = 280)
        : lineHeight_(lineHeight), pageBottom_(pageBottom)
    {
    }

    void SetFontName(const QString &face) override { font_ = face; }
    void SetFontSize(double points) override { size_ = points; }
    void SetX(double mm) override { x_ = mm; }
    void SetY(double mm) override { y_ = mm; }
    // With the default height, a line printed at y 10 moves the cursor to x 0, y 14.5.
    void PrintLine(const QString &text) override
    {
        Op op = make(Op::Kind::Text, x_, y_);
        op.text = text;
        op.font = font_;
        op.size = size_;
        ops.append(op);
        x_ = 0;
        y_ += lineHeight_;
    }
    void DrawLine(double x1, double y1, double x2, double y2) override
    {
        Op op = make(Op::Kind::Line, x1, y1);
        op.x2 = x2;
        op.y2 = y2;
        ops.append(op);
        x_ = x2;
        y_ = y2;
    }
    // Only the picture's size in pixels is kept, and the cursor does not move.
    void DrawPicture(const QPixmap &picture, double x, double y) override
    {
        Op op = make(Op::Kind::Picture, x, y);
        op.pixels = picture.size();
        ops.append(op);
    }
    void NewPage() override
    {
        ++page;
        x_ = 0;
        y_ = 0;
    }
    double LineHeight() override { return lineHeight_; }
    double PageBottom() override { return pageBottom_; }
    // As the fonts of this machine print it, on a fine printer.
    double TextWidth(const QString &text) override { return TextWidthOf(text, font_, size_); }
    // The one-pixel image set to 1200 dots per inch makes the metrics use that resolution rather
    // than the screen's. An advance of 600 dots then gives 600 × 25.4 / 1200 = 12.7 mm.
    static double TextWidthOf(const QString &text, const QString &face, double points)
    {
        QFont font(face);
        font.setPointSizeF(points);
        QImage page(1, 1, QImage::Format_Mono);
        const int dotsPerInch = 1200;
        page.setDotsPerMeterX(qRound(dotsPerInch / 0.0254));
        page.setDotsPerMeterY(qRound(dotsPerInch / 0.0254));
        return QFontMetricsF(font, &page).horizontalAdvance(text) * 25.4 / page.logicalDpiX();
    }

    QList<Op> texts() const
    {
        QList<Op> out;
        for (const Op &op : ops)
            if (op.kind == Op::Kind::Text)
                out.append(op);
        return out;
    }
    // The first text op with exactly this text, or nullptr.
    const Op *find(const QString &text) const
    {
        // The pointer is into ops, so it holds only until ops changes.
        for (const Op &op : ops)
            if (op.kind == Op::Kind::Text && op.text == text)
                return &op;
        return nullptr;
    }

    QList<Op> ops;
    int page = 0;

private:
    Op make(Op::Kind kind, double x, double y) const
    {
        Op op;
        op.kind = kind;
        op.page = page;
        op.x = x;
        op.y = y;
        return op;
    }

    double lineHeight_;
    double pageBottom_;
    QString font_;
    double size_ = 0;
    double x_ = 0;
    double y_ = 0;
};
