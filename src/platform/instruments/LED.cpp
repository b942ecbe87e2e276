/*
 * Paints the lamp and its legend. lampRadius and lampCentre set the lamp's geometry from the
 * widget size and from whether a legend is set, and paintEvent draws the bezel, then a lens at 80
 * % of that radius, then the legend to the right of the lamp.
 */
#include "platform/instruments/LED.h"

#include "platform/instruments/InstrumentStyle.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QRadialGradient>

using namespace Instruments;

LED::LED(QWidget *parent)
    : QWidget(parent)
{
}

void LED::setValue(bool lit)
{
    value_ = lit;
    update();
}

void LED::setColour(const QColor &colour)
{
    colour_ = colour;
    update();
}

void LED::setLegend(const QString &text)
{
    legend_ = text;
    // The size hint depends on the legend's width, so layouts must query it again.
    updateGeometry();
    update();
}

double LED::lampRadius() const
{
    // With a legend, the lamp sits at the left and its side is capped at 28 px, so a tall widget
    // does not enlarge it; subtracting 1.5 px leaves room for the pen, and a widget 22 px high
    // gives radius 9.5.
    const double side = legend_.isEmpty() ? qMin(width(), height()) : qMin(height(), 28);
    return qMax(2.0, side / 2.0 - 1.5);
}

QPointF LED::lampCentre() const
{
    if (legend_.isEmpty())
        return QRectF(rect()).center();
    // The lamp is placed flush with the left edge, one pen margin in.
    return QPointF(lampRadius() + 1.5, height() / 2.0);
}

QSize LED::sizeHint() const
{
    if (legend_.isEmpty())
        return QSize(22, 22);
    const QFontMetricsF fm(pixelFont(font(), 12));
    // The 30 px covers the lamp and the gap before the text.
    return QSize(int(30 + fm.horizontalAdvance(legend_)), 22);
}

QSize LED::minimumSizeHint() const
{
    return QSize(10, 10);
}

void LED::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = lampCentre();
    const double r = lampRadius();

    // Bezel ring, then the lens.
    p.setPen(QPen(QColor(0x0c, 0x0d, 0x0f), 1.0));
    p.setBrush(QColor(0x55, 0x58, 0x5e));
    p.drawEllipse(c, r, r);
    const double lens = r * 0.8;
    // The highlight sits up and to the left of centre; an unlit lamp keeps its hue, only much
    // darker.
    QRadialGradient glass(c - QPointF(lens * 0.35, lens * 0.35), lens * 1.4);
    if (value_) {
        glass.setColorAt(0.0, colour_.lighter(170));
        glass.setColorAt(0.45, colour_);
        glass.setColorAt(1.0, colour_.darker(160));
    } else {
        glass.setColorAt(0.0, colour_.darker(300));
        glass.setColorAt(1.0, colour_.darker(700));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(glass);
    p.drawEllipse(c, lens, lens);

    if (!legend_.isEmpty()) {
        p.setFont(pixelFont(font(), 12));
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(QRectF(c.x() + r + 6, 0, width() - c.x() - r - 6, height()),
                   Qt::AlignLeft | Qt::AlignVCenter, legend_);
    }
}
