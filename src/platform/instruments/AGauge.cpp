/*
 * Draws a round gauge with up to NeedleCount needles and BandCount coloured bands on a 270-degree
 * scale running clockwise from lower left. The dial, bands, ticks and texts are painted once into
 * a cached pixmap. Every setter that changes them drops that pixmap, and paintEvent rebuilds it on
 * demand before drawing the needles and hub over it. Value and band setters act on the needle or
 * band last chosen with the select setters. angleForValue maps every value, on the scale or beyond
 * it, to a screen angle.
 */
#include "platform/instruments/AGauge.h"

#include "platform/instruments/InstrumentStyle.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>

using namespace Instruments;

namespace {
// Angles count counterclockwise from 3 o'clock, as polar and QPainter::drawArc take them.
constexpr double StartAngle = 225.0; // scale minimum, lower left
constexpr double Sweep = 270.0;      // clockwise to lower right
constexpr double PegOvershoot = 0.02; // how far past an end a needle may swing
constexpr double Pi = 3.14159265358979323846;

// The sine is negated because screen y grows downwards: at 225 degrees the point lies down and to
// the left of the centre.
QPointF polar(QPointF centre, double radius, double angleDeg)
{
    const double a = angleDeg * Pi / 180.0;
    return centre + QPointF(radius * std::cos(a), -radius * std::sin(a));
}
} // namespace

AGauge::AGauge(QWidget *parent)
    : QWidget(parent)
{
    needles_[0].colour = QColor(0xf4, 0xf4, 0xf0);
    needles_[1].colour = QColor(0x2e, 0xc4, 0xff);
    bands_[0].colour = QColor(0x2e, 0xb8, 0x4a);
    bands_[1].colour = QColor(0xe0, 0x3a, 0x2c);
    bands_[2].colour = QColor(0xf0, 0xc8, 0x1e);
}

void AGauge::setAGaugeNeedleSelect(int needle)
{
    // Out-of-range choices are clamped, so later setNeedleValue calls always write into needles_.
    needleSelect_ = qBound(0, needle, NeedleCount - 1);
}

void AGauge::setNeedleValue(double value)
{
    // The gauge repaints only when the needle moves: the live window sets
    // every value four times a second.
    double &v = needles_[needleSelect_].value;
    // NaN never equals itself, so without the second test every repeated NaN would repaint.
    if (v == value || (std::isnan(v) && std::isnan(value)))
        return;
    v = value;
    update();
}

void AGauge::invalidateBackground()
{
    background_ = QPixmap();
    update();
}

void AGauge::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // No update is needed here: paintEvent sees the null pixmap and rebuilds it at the new size.
    background_ = QPixmap();
}

void AGauge::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The cached texts were drawn with font(), so a font change must rebuild them.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange)
        background_ = QPixmap();
}

void AGauge::setAGaugeScaleMax(double value)
{
    scaleMax_ = value;
    invalidateBackground();
}

void AGauge::setAGaugeScaleMin(double value)
{
    scaleMin_ = value;
    invalidateBackground();
}

void AGauge::setAGaugeBandSelect(int band)
{
    // Choosing a band changes nothing drawn, so the cache stays.
    bandSelect_ = qBound(0, band, BandCount - 1);
}

void AGauge::setAGaugeBandStart(double value)
{
    bands_[bandSelect_].start = value;
    invalidateBackground();
}

void AGauge::setAGaugeBandEnd(double value)
{
    bands_[bandSelect_].end = value;
    invalidateBackground();
}

void AGauge::setLegend(const QString &text)
{
    // The single legend is needle 0's legend.
    setNeedleLegend(0, text);
}

void AGauge::setUnitText(const QString &text)
{
    unitText_ = text;
    invalidateBackground();
}

double AGauge::needleValue(int needle) const
{
    return needle >= 0 && needle < NeedleCount ? needles_[needle].value : 0.0;
}

QString AGauge::needleLegend(int needle) const
{
    return needle >= 0 && needle < NeedleCount ? needles_[needle].legend : QString();
}

void AGauge::setNeedleLegend(int needle, const QString &text)
{
    if (needle < 0 || needle >= NeedleCount)
        return;
    needles_[needle].legend = text;
    invalidateBackground();
}

QColor AGauge::needleColour(int needle) const
{
    return needle >= 0 && needle < NeedleCount ? needles_[needle].colour : QColor();
}

void AGauge::setNeedleColour(int needle, const QColor &colour)
{
    if (needle < 0 || needle >= NeedleCount)
        return;
    needles_[needle].colour = colour;
    invalidateBackground();
}

void AGauge::setVisibleNeedles(int count)
{
    visibleNeedles_ = qBound(1, count, NeedleCount);
    invalidateBackground();
}

double AGauge::bandStart(int band) const
{
    return band >= 0 && band < BandCount ? bands_[band].start : 0.0;
}

double AGauge::bandEnd(int band) const
{
    return band >= 0 && band < BandCount ? bands_[band].end : 0.0;
}

QColor AGauge::bandColour(int band) const
{
    return band >= 0 && band < BandCount ? bands_[band].colour : QColor();
}

void AGauge::setBandColour(int band, const QColor &colour)
{
    if (band < 0 || band >= BandCount)
        return;
    bands_[band].colour = colour;
    invalidateBackground();
}

bool AGauge::scaleUsable() const
{
    // The difference is checked too: two huge finite ends can give an infinite span.
    return isFinite(scaleMin_) && isFinite(scaleMax_) && scaleMax_ > scaleMin_
        && isFinite(scaleMax_ - scaleMin_);
}

// Example on a 0..100 scale: 50 gives fraction 0.5 and angle 225 - 135 = 90, straight up. 150 is
// clamped to 1.02, giving -50.4, just past the end. NaN, or an unusable scale, gives fraction 0
// and the start angle 225.
double AGauge::angleForValue(double value) const
{
    double fraction = 0.0;
    if (scaleUsable() && !std::isnan(value))
        fraction = (value - scaleMin_) / (scaleMax_ - scaleMin_);
    fraction = clampTo(fraction, -PegOvershoot, 1.0 + PegOvershoot);
    return StartAngle - Sweep * fraction;
}

QPointF AGauge::dialCentre() const
{
    return QRectF(rect()).center();
}

double AGauge::dialRadius() const
{
    // Half the shorter side less a 2-pixel margin, never below 4: a 190 by 190 widget gives 93.
    return qMax(4.0, qMin(width(), height()) / 2.0 - 2.0);
}

QSize AGauge::sizeHint() const
{
    return QSize(190, 190);
}

QSize AGauge::minimumSizeHint() const
{
    return QSize(80, 80);
}

void AGauge::paintEvent(QPaintEvent *)
{
    const double r = dialRadius();
    // Dial, bands, scale and legends change seldom: they are drawn once into
    // a pixmap, and a needle's move repaints only the needles over it.
    const qreal dpr = devicePixelRatioF();
    // The cache is sized in device pixels, so moving to a screen with another ratio also rebuilds
    // it.
    const QSize pixels = (QSizeF(size()) * dpr).toSize();
    if (background_.isNull() || background_.size() != pixels) {
        // expandedTo keeps a zero-sized widget from making a null pixmap, which would be rebuilt
        // on every paint.
        background_ = QPixmap(pixels.expandedTo(QSize(1, 1)));
        background_.setDevicePixelRatio(dpr);
        background_.fill(Qt::transparent);
        QPainter bp(&background_);
        bp.setRenderHint(QPainter::Antialiasing);
        bp.setRenderHint(QPainter::TextAntialiasing);
        bp.setFont(font());
        paintDial(bp, r);
        // Bands and ticks need a usable scale; the dial and texts are drawn regardless.
        if (scaleUsable()) {
            paintBands(bp, r);
            paintScale(bp, r);
        }
        paintTexts(bp, r);
    }
    QPainter p(this);
    p.drawPixmap(0, 0, background_);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Drawn from the last visible needle down, so needle 0 lies on top.
    for (int n = visibleNeedles_ - 1; n >= 0; --n)
        paintNeedle(p, r, n);

    // Hub over the needles' tails.
    const QPointF c = dialCentre();
    QRadialGradient hub(c - QPointF(0.03 * r, 0.03 * r), 0.09 * r);
    hub.setColorAt(0.0, QColor(0x9a, 0x9f, 0xa6));
    hub.setColorAt(1.0, QColor(0x2a, 0x2d, 0x31));
    p.setPen(QPen(QColor(0x0c, 0x0d, 0x0f), 1.0));
    p.setBrush(hub);
    p.drawEllipse(c, 0.08 * r, 0.08 * r);
}

void AGauge::paintDial(QPainter &p, double r) const
{
    const QPointF c = dialCentre();
    QRadialGradient bezel(c - QPointF(0.3 * r, 0.3 * r), 1.6 * r);
    bezel.setColorAt(0.0, QColor(0xc8, 0xcc, 0xd0));
    bezel.setColorAt(0.5, QColor(0x5a, 0x5e, 0x64));
    bezel.setColorAt(1.0, QColor(0x22, 0x24, 0x27));
    p.setPen(QPen(QColor(0x0c, 0x0d, 0x0f), 1.0));
    p.setBrush(bezel);
    p.drawEllipse(c, r, r);

    QRadialGradient face(c, 0.94 * r);
    face.setColorAt(0.0, QColor(0x26, 0x2a, 0x30));
    face.setColorAt(1.0, QColor(0x10, 0x12, 0x15));
    p.setPen(Qt::NoPen);
    p.setBrush(face);
    p.drawEllipse(c, 0.93 * r, 0.93 * r);
}

void AGauge::paintBands(QPainter &p, double r) const
{
    const QPointF c = dialCentre();
    const double ringRadius = 0.80 * r;
    const QRectF ring(c.x() - ringRadius, c.y() - ringRadius, 2 * ringRadius, 2 * ringRadius);
    for (const Band &band : bands_) {
        if (!isFinite(band.start) || !isFinite(band.end))
            continue;
        // Start and end may come in either order; the band is cut to the scale, and one wholly
        // outside it (or empty) is skipped by the next test.
        const double lo = clampTo(qMin(band.start, band.end), scaleMin_, scaleMax_);
        const double hi = clampTo(qMax(band.start, band.end), scaleMin_, scaleMax_);
        if (!(hi > lo))
            continue;
        const double a0 = angleForValue(lo);
        const double a1 = angleForValue(hi);
        p.setPen(QPen(band.colour, 0.09 * r, Qt::SolidLine, Qt::FlatCap));
        p.setBrush(Qt::NoBrush);
        // drawArc takes 1/16 degrees, and a negative span runs clockwise. Example: band 0..50 on a
        // 0..100 scale gives a0 = 225 and a1 = 90, so the span is -2160.
        p.drawArc(ring, int(std::lround(a0 * 16)), int(std::lround((a1 - a0) * 16)));
    }
}

void AGauge::paintScale(QPainter &p, double r) const
{
    const QPointF c = dialCentre();
    const double span = scaleMax_ - scaleMin_;
    // Smaller dials, under 60 pixels of radius, ask niceStep with 5 rather than 9.
    const double major = niceStep(span, r < 60 ? 5 : 9);
    if (major <= 0.0)
        return;
    // The leading digit of the major step picks the minor division. A major step of 20 has lead 2,
    // giving 4 minor steps of 5. A major step of 50 has lead 5, giving 5 minor steps of 10.
    const double lead = std::round(major / std::pow(10.0, std::floor(std::log10(major))));
    const double minor = major / (lead == 2.0 ? 4.0 : 5.0);

    const QColor tickColour(0xee, 0xee, 0xea);
    // The last argument is the tick limit handed to ticksFor: 400 for minor ticks, 100 for major
    // ticks.
    const TickRun minors = ticksFor(scaleMin_, scaleMax_, minor, 400);
    p.setPen(QPen(tickColour, qMax(1.0, 0.012 * r), Qt::SolidLine, Qt::FlatCap));
    for (int i = 0; i < minors.count; ++i) {
        const double a = angleForValue(minors.first + i * minor);
        p.drawLine(polar(c, 0.84 * r, a), polar(c, 0.90 * r, a));
    }

    const TickRun majors = ticksFor(scaleMin_, scaleMax_, major, 100);
    p.setPen(QPen(tickColour, qMax(1.5, 0.025 * r), Qt::SolidLine, Qt::FlatCap));
    for (int i = 0; i < majors.count; ++i) {
        const double a = angleForValue(majors.first + i * major);
        p.drawLine(polar(c, 0.75 * r, a), polar(c, 0.90 * r, a));
    }

    p.setFont(pixelFont(font(), 0.13 * r, true));
    p.setPen(tickColour);
    for (int i = 0; i < majors.count; ++i) {
        const double v = majors.first + i * major;
        const QPointF at = polar(c, 0.60 * r, angleForValue(v));
        const QRectF box(at.x() - 0.3 * r, at.y() - 0.1 * r, 0.6 * r, 0.2 * r);
        p.drawText(box, Qt::AlignCenter, tickText(v, major));
    }
}

void AGauge::paintTexts(QPainter &p, double r) const
{
    const QPointF c = dialCentre();
    if (!unitText_.isEmpty()) {
        p.setFont(pixelFont(font(), 0.10 * r));
        p.setPen(QColor(0xb8, 0xbc, 0xc0));
        p.drawText(QRectF(c.x() - 0.5 * r, c.y() - 0.40 * r, r, 0.16 * r), Qt::AlignCenter, unitText_);
    }
    for (int n = 0; n < visibleNeedles_; ++n) {
        if (needles_[n].legend.isEmpty())
            continue;
        // The legend shrinks to stay inside the gap at the foot of the scale.
        QFont legendFont = pixelFont(font(), 0.10 * r, true);
        const double wide = QFontMetricsF(legendFont).horizontalAdvance(needles_[n].legend);
        // Too wide for 0.95 r, the pixel size is scaled down in proportion. With r = 93 and a text
        // 120 pixels wide, 9.3 becomes about 6.85.
        if (wide > 0.95 * r)
            legendFont = pixelFont(font(), 0.10 * r * 0.95 * r / wide, true);
        p.setFont(legendFont);
        p.setPen(needles_[n].colour);
        // Each visible needle's legend sits in its own row, 0.15 r below the one before, from 0.55
        // r under the centre.
        const QRectF box(c.x() - 0.5 * r, c.y() + (0.55 + 0.15 * n) * r, 1.0 * r, 0.15 * r);
        p.drawText(box, Qt::AlignCenter, needles_[n].legend);
    }
}

void AGauge::paintNeedle(QPainter &p, double r, int needle) const
{
    const double angle = angleForValue(needles_[needle].value);
    p.save();
    p.translate(dialCentre());
    // QPainter rotates clockwise on screen while gauge angles turn counterclockwise, hence the
    // minus. The shape is then drawn along the positive x axis.
    p.rotate(-angle);
    QPainterPath shape;
    // Needle 0 is the long pointed one reaching 0.86 r; the others are shorter, square-tipped at
    // 0.80 r.
    if (needle == 0) {
        shape.moveTo(-0.15 * r, -0.032 * r);
        shape.lineTo(0.70 * r, -0.012 * r);
        shape.lineTo(0.86 * r, 0.0);
        shape.lineTo(0.70 * r, 0.012 * r);
        shape.lineTo(-0.15 * r, 0.032 * r);
    } else {
        shape.moveTo(-0.08 * r, -0.022 * r);
        shape.lineTo(0.80 * r, -0.006 * r);
        shape.lineTo(0.80 * r, 0.006 * r);
        shape.lineTo(-0.08 * r, 0.022 * r);
    }
    shape.closeSubpath();
    p.setPen(QPen(QColor(0, 0, 0, 140), 0.8));
    p.setBrush(needles_[needle].colour);
    p.drawPath(shape);
    p.restore();
}

void AGauge::mousePressEvent(QMouseEvent *event)
{
    click_.press(event);
    event->accept();
}

void AGauge::mouseReleaseEvent(QMouseEvent *event)
{
    // The press is always accepted. clicked is emitted only when click_ judges the release, given
    // the widget's rectangle, to complete a click.
    const bool click = click_.release(event, rect());
    event->accept();
    if (click)
        emit clicked();
}
