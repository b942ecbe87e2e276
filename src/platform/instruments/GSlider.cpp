/*
 * Paints the tank gauge and sizes its parts from the widget width alone. tankWidthAt and
 * captionWidthAt split the width, tankRect and captionRect place the two parts, and captionFont
 * shrinks the caption text to fit what remains. fillFraction turns Value and GSliderMax into a
 * level from 0 to 1, which both the fill and the thumb use, so the two line up. Setters store the
 * value and repaint; the caption index only chooses the line that Caption reads and writes, so it
 * repaints nothing.
 */
#include "platform/instruments/GSlider.h"

#include "platform/instruments/InstrumentStyle.h"

#include <QFontMetricsF>
#include <cmath>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

using namespace Instruments;

GSlider::GSlider(QWidget *parent)
    : QWidget(parent)
{
}

void GSlider::setGSliderMax(double value)
{
    max_ = value;
    update();
}

void GSlider::setValue(double value)
{
    value_ = value;
    update();
}

void GSlider::setGSliderCaptionIndex(int index)
{
    captionIndex_ = qBound(0, index, CaptionLines - 1);
}

void GSlider::setCaption(const QString &text)
{
    captions_[captionIndex_] = text;
    update();
}

QString GSlider::captionLine(int index) const
{
    // Unlike Caption, an index outside 0..3 reads as an empty string here instead of being
    // clamped.
    return index >= 0 && index < CaptionLines ? captions_[index] : QString();
}

void GSlider::setFillColour(const QColor &colour)
{
    fillColour_ = colour;
    update();
}

namespace {

// A slim tank leaves the captions beside it their room.
double tankWidthAt(double width)
{
    // A fifth of the width after a 24 px allowance, kept between 16 and 90 px; at the 220 px size
    // hint that is 39.2 px.
    return qBound(16.0, (width - 24.0) * 0.2, 90.0);
}

// Room for the captions beside the tank in a gauge this wide.
double captionWidthAt(double width)
{
    // What is left after the 18 px left margin, the tank and 16 more px (the 10 px gap and the 6
    // px right margin used by tankRect and captionRect); at width 220 that is 146.8 px.
    return width - (18.0 + tankWidthAt(width)) - 16.0;
}

} // namespace

QRectF GSlider::tankRect() const
{
    const QRectF body = QRectF(rect()).adjusted(18, 10, -6, -10);
    // The height never drops below 4 px, so the fill and mark arithmetic keep a positive span on a
    // very short widget.
    return QRectF(body.left(), body.top(), tankWidthAt(width()), qMax(4.0, body.height()));
}

QRectF GSlider::captionRect() const
{
    const QRectF tank = tankRect();
    return QRectF(tank.right() + 10, tank.top(), captionWidthAt(width()), tank.height());
}

QFont GSlider::captionFont() const
{
    const double room = captionRect().width();
    QFont font = pixelFont(this->font(), 12, true);
    double widest = 0.0;
    // All four lines are measured, and the widest sets one size shared by every line.
    for (const QString &caption : captions_)
        widest = qMax(widest, QFontMetricsF(font).horizontalAdvance(caption));
    // Rounded down: a size rounded up would cut the last letters again.
    if (widest > room && room > 0)
        font = pixelFont(this->font(), std::floor(12.0 * room / widest), true);
    return font;
}

int GSlider::widthForCaption(const QString &caption) const
{
    const double needed = QFontMetricsF(pixelFont(font(), 12, true)).horizontalAdvance(caption);
    int width = minimumSizeHint().width();
    // Steps up one pixel at a time from the minimum width, and the caption room grows by at least
    // 0.8 px per step; a caption 100 px wide stops at 162, since 0.8 × 162 − 29.2 ≥ 100.
    while (captionWidthAt(width) < needed)
        ++width;
    return width;
}

double GSlider::fillFraction() const
{
    // A maximum that is not positive or not finite, or a NaN or infinite value, shows an empty
    // tank; a value of 150 against 100 shows full.
    if (!isFinite(max_) || max_ <= 0.0 || !isFinite(value_ / max_))
        return 0.0;
    return clampTo(value_ / max_, 0.0, 1.0);
}

QSize GSlider::sizeHint() const
{
    return QSize(220, 200);
}

QSize GSlider::minimumSizeHint() const
{
    return QSize(80, 60);
}

void GSlider::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintPanel(p, rect(), 4.0);
    const QRectF tank = tankRect();

    p.setPen(QPen(QColor(0x08, 0x09, 0x0a), 1.5));
    p.setBrush(QColor(0x14, 0x17, 0x1a));
    p.drawRoundedRect(tank, 6, 6);

    const double level = fillFraction();
    if (level > 0.0) {
        QRectF fill = tank.adjusted(3, 3, -3, -3);
        // The fill rises from the inset bottom in proportion to the level, inside the same 3 px
        // inset as the marks and thumb below.
        fill.setTop(fill.bottom() - level * fill.height());
        QLinearGradient shade(fill.topLeft(), fill.topRight());
        shade.setColorAt(0.0, fillColour_.darker(130));
        shade.setColorAt(0.4, fillColour_.lighter(120));
        shade.setColorAt(1.0, fillColour_.darker(150));
        p.setPen(Qt::NoPen);
        p.setBrush(shade);
        p.drawRoundedRect(fill, 4, 4);
    }

    // Quarter marks on the glass and the slider thumb on the left.
    p.setPen(QPen(QColor(0xd0, 0xd2, 0xd4), 1.0));
    for (int q = 0; q <= 4; ++q) {
        // Five marks at 0, 25, 50, 75 and 100 % of the glass height, inside the 3 px inset.
        const double y = tank.bottom() - 3 - q * (tank.height() - 6) / 4.0;
        p.drawLine(QPointF(tank.right() - 10, y), QPointF(tank.right() - 2, y));
    }
    // Uses the same mapping as the top of the fill, so the thumb's tip points at the fill level.
    const double thumbY = tank.bottom() - 3 - level * (tank.height() - 6);
    QPainterPath thumb;
    thumb.moveTo(tank.left() - 2, thumbY);
    thumb.lineTo(tank.left() - 14, thumbY - 7);
    thumb.lineTo(tank.left() - 14, thumbY + 7);
    thumb.closeSubpath();
    p.setPen(QPen(QColor(0x10, 0x10, 0x10), 1.0));
    p.setBrush(QColor(0xe8, 0xe8, 0xe4));
    p.drawPath(thumb);

    // Captions shrink rather than lose their ends in a narrow tank gauge.
    const QRectF texts = captionRect();
    p.setFont(captionFont());
    p.setPen(QColor(0xe8, 0xea, 0xec));
    const double lineHeight = texts.height() / CaptionLines;
    for (int i = 0; i < CaptionLines; ++i) {
        p.drawText(QRectF(texts.left(), texts.top() + i * lineHeight, texts.width(), lineHeight),
                   Qt::AlignLeft | Qt::AlignVCenter, captions_[i]);
    }
}
