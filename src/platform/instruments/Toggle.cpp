/*
 * Draws a lever switch and flips its value on a click. The text and legend setters call
 * updateGeometry, because sizeHint depends on the widths of those texts, then update to repaint;
 * setValue only repaints. Both painting and outside callers use plateRect to place the lever. The
 * mouse handlers pass the press and the release to click_, and the release result decides whether
 * the value flips.
 */
#include "platform/instruments/Toggle.h"

#include "platform/instruments/InstrumentStyle.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>

using namespace Instruments;

Toggle::Toggle(QWidget *parent)
    : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
}

void Toggle::setValue(bool on)
{
    value_ = on;
    update();
}

void Toggle::setTrueText(const QString &text)
{
    trueText_ = text;
    updateGeometry();
    update();
}

void Toggle::setFalseText(const QString &text)
{
    falseText_ = text;
    updateGeometry();
    update();
}

void Toggle::setTexts(const QString &trueText, const QString &falseText)
{
    trueText_ = trueText;
    // setFalseText does the geometry update and the repaint for both texts, so trueText_ is
    // assigned without its own.
    setFalseText(falseText);
}

void Toggle::setLegend(const QString &text)
{
    legend_ = text;
    updateGeometry();
    update();
}

double Toggle::legendHeight() const
{
    // Space kept above the plate for the legend; 0 without one, so the plate and the size hints
    // take that space back.
    return legend_.isEmpty() ? 0.0 : 18.0;
}

QRectF Toggle::plateRect() const
{
    const QRectF body = QRectF(rect()).adjusted(4, 4 + legendHeight(), -4, -4);
    const double h = qMax(8.0, body.height());
    // The plate is 0.55 times its height wide, bounded by 10 and 40 % of the body width. Example:
    // a 200x80 widget with no legend has a 192x72 body, so the plate is 39.6 wide at x = 6, within
    // the 76.8 bound.
    const double w = qBound(10.0, h * 0.55, qMax(10.0, body.width() * 0.4));
    return QRectF(body.left() + 2, body.top(), w, h);
}

QSize Toggle::sizeHint() const
{
    const QFontMetricsF fm(pixelFont(font(), 12, true));
    const double texts = qMax(fm.horizontalAdvance(trueText_), fm.horizontalAdvance(falseText_));
    const double legend = QFontMetricsF(pixelFont(font(), 12, true)).horizontalAdvance(legend_);
    // Width is the larger of 48 plus the wider position text and the legend plus 12, then 8 more;
    // height is 64 plus the legend strip.
    return QSize(int(qMax(36 + 12 + texts, legend + 12)) + 8, int(64 + legendHeight()));
}

QSize Toggle::minimumSizeHint() const
{
    return QSize(40, int(36 + legendHeight()));
}

void Toggle::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintLegendPanel(p, rect(), font(), legend_);

    const QRectF plate = plateRect();
    QLinearGradient metal(plate.topLeft(), plate.topRight());
    metal.setColorAt(0.0, QColor(0x9c, 0xa0, 0xa6));
    metal.setColorAt(0.5, QColor(0xd8, 0xdc, 0xe0));
    metal.setColorAt(1.0, QColor(0x70, 0x74, 0x7a));
    p.setPen(QPen(QColor(0x10, 0x11, 0x13), 1.0));
    p.setBrush(metal);
    p.drawRoundedRect(plate, plate.width() * 0.3, plate.width() * 0.3);

    // The lever from the pivot in the middle to a knob at the chosen end.
    const QPointF pivot = plate.center();
    const double reach = plate.height() * 0.36;
    // Qt's y grows downward, so true puts the knob above the pivot.
    const QPointF knob = pivot + QPointF(0, value_ ? -reach : reach);
    p.setPen(QPen(QColor(0x10, 0x11, 0x13), 1.0));
    p.setBrush(QColor(0x40, 0x42, 0x46));
    p.drawEllipse(pivot, plate.width() * 0.26, plate.width() * 0.26);
    p.setPen(QPen(QColor(0x2a, 0x2c, 0x30), plate.width() * 0.22, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(pivot, knob);
    p.setPen(QPen(QColor(0x10, 0x11, 0x13), 1.0));
    const double knobRadius = plate.width() * 0.24;
    QRadialGradient shine(knob - QPointF(knobRadius * 0.3, knobRadius * 0.3), knobRadius * 1.3);
    shine.setColorAt(0.0, QColor(0xff, 0xff, 0xff));
    shine.setColorAt(1.0, QColor(0x78, 0x7c, 0x82));
    p.setBrush(shine);
    p.drawEllipse(knob, knobRadius, knobRadius);

    // The text of the present position lit, the other dimmed.
    const QRectF texts(plate.right() + 8, plate.top(), width() - plate.right() - 12, plate.height());
    // Text size follows plate height, bounded to 9..13; a 72-high plate gives 14.4, which is
    // capped at 13.
    p.setFont(pixelFont(font(), qBound(9.0, plate.height() * 0.2, 13.0), true));
    p.setPen(value_ ? QColor(0xff, 0xd8, 0x50) : QColor(0x80, 0x84, 0x88));
    // The upper half holds trueText_ and the lower half holds falseText_, matching the knob's
    // side. Only the current position gets the lit colour.
    p.drawText(texts.adjusted(0, 0, 0, -texts.height() / 2), Qt::AlignLeft | Qt::AlignVCenter, trueText_);
    p.setPen(!value_ ? QColor(0xff, 0xd8, 0x50) : QColor(0x80, 0x84, 0x88));
    p.drawText(texts.adjusted(0, texts.height() / 2, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, falseText_);
}

void Toggle::mousePressEvent(QMouseEvent *event)
{
    click_.press(event);
    event->accept();
}

void Toggle::mouseReleaseEvent(QMouseEvent *event)
{
    // The event is accepted either way. value_ changes before switched() is emitted, so connected
    // slots already read the new position.
    const bool click = click_.release(event, rect());
    event->accept();
    if (!click)
        return;
    value_ = !value_;
    update();
    emit switched();
}
