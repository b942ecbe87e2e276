/*
 * Implements the shared helpers: conversion between 0x00BBGGRR numbers and colours, clamping that
 * tolerates NaN, the scale arithmetic (niceStep picks a step, ticksFor turns it into a bounded
 * tick count, tickText formats each value), fonts, panels and the click gesture. The numeric
 * helpers return 0, an empty run or an empty string instead of producing a non-finite result.
 */
#include "platform/instruments/InstrumentStyle.h"

#include <QMouseEvent>

#include <QLinearGradient>
#include <QPainter>
#include <QRectF>
#include <cmath>

namespace Instruments {

QColor colourFromBgr(int bgr)
{
    // The low byte is red, so 255 gives pure red and 65280 (0xFF00) gives pure green.
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

int bgrFromColour(const QColor &colour)
{
    return colour.red() | (colour.green() << 8) | (colour.blue() << 16);
}

double clampTo(double v, double lo, double hi)
{
    // Only NaN fails v == v, and it falls to the lower bound.
    if (!(v == v))
        return lo;
    return v < lo ? lo : (v > hi ? hi : v);
}

double niceStep(double span, int wanted)
{
    if (!isFinite(span) || span <= 0.0 || wanted < 1)
        return 0.0;
    const double raw = span / wanted;
    if (!isFinite(raw) || raw <= 0.0)
        return 0.0;
    // Example: span 100 and wanted 7 give raw 14.29, magnitude 10 and norm 1.43, which is raised
    // to 2, so the step is 20.
    const double mag = std::pow(10.0, std::floor(std::log10(raw)));
    if (!isFinite(mag) || mag <= 0.0)
        return 0.0;
    const double norm = raw / mag;
    double nice = 10.0;
    if (norm <= 1.0)
        nice = 1.0;
    else if (norm <= 2.0)
        nice = 2.0;
    else if (norm <= 5.0)
        nice = 5.0;
    const double step = nice * mag;
    return isFinite(step) && step > 0.0 ? step : 0.0;
}

TickRun ticksFor(double lo, double hi, double step, int maxTicks)
{
    TickRun run;
    if (!isFinite(lo) || !isFinite(hi) || !isFinite(step) || step <= 0.0 || hi < lo)
        return run;
    // The small epsilons keep rounding noise from dropping an end tick: lo 0, hi 100 and step 20
    // give first 0 and 6 ticks, and lo -3 with step 2 starts at -2.
    const double first = std::ceil(lo / step - 1e-9) * step;
    const double n = std::floor((hi - first) / step + 1e-9) + 1.0;
    if (!isFinite(first) || !isFinite(n) || n < 1.0)
        return run;
    run.first = first;
    run.count = n > maxTicks ? maxTicks : int(n);
    return run;
}

QString tickText(double value, double step)
{
    if (!isFinite(value))
        return QString();
    // A value within a millionth of a step of zero prints as 0.
    if (isFinite(step) && step > 0.0 && std::fabs(value) < step * 1e-6)
        value = 0.0;
    if (std::fabs(value) >= 1e7)
        return QString::number(value, 'g', 3);
    int decimals = 0;
    if (isFinite(step) && step > 0.0 && step < 1.0)
        decimals = int(std::ceil(-std::log10(step) - 1e-9));
    decimals = decimals < 0 ? 0 : (decimals > 6 ? 6 : decimals);
    QString text = QString::number(value, 'f', decimals);
    // Rounding can leave "-0" or "-0.00", so the sign is dropped whenever the printed number is
    // zero.
    if (text.startsWith(QLatin1Char('-')) && text.toDouble() == 0.0)
        text.remove(0, 1);
    return text;
}

QFont pixelFont(const QFont &base, double pixelSize, bool bold)
{
    QFont font(base);
    // A NaN or infinite size falls back to 7 px, and no size below 7 px is used.
    font.setPixelSize(qMax(7, int(std::lround(finiteOr(pixelSize, 7.0)))));
    font.setBold(bold);
    return font;
}

void paintPanel(QPainter &p, const QRectF &rect, double radius)
{
    QLinearGradient shade(rect.topLeft(), rect.bottomLeft());
    shade.setColorAt(0.0, QColor(0x3a, 0x3f, 0x46));
    shade.setColorAt(1.0, QColor(0x22, 0x25, 0x2a));
    p.setPen(QPen(QColor(0x10, 0x12, 0x14), 1.0));
    p.setBrush(shade);
    p.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

void paintLegendPanel(QPainter &p, const QRect &rect, const QFont &base, const QString &legend)
{
    paintPanel(p, rect, 4.0);
    if (legend.isEmpty())
        return;
    p.setFont(pixelFont(base, 12, true));
    p.setPen(QColor(0xe8, 0xe8, 0xe4));
    // A 16 px band starting at y 3 across the top; LGauge keeps 18 px clear for it whenever a
    // legend is set.
    p.drawText(QRectF(4, 3, rect.width() - 8, 16), Qt::AlignCenter, legend);
}

void ClickGesture::press(const QMouseEvent *event, bool allowed)
{
    // A press with another button, or one that is not allowed, clears any pending press.
    pressed_ = allowed && event->button() == Qt::LeftButton;
}

bool ClickGesture::release(const QMouseEvent *event, const QRect &area)
{
    const bool click = pressed_ && event->button() == Qt::LeftButton
        && area.contains(event->position().toPoint());
    // Cleared on every release, so one press yields at most one click.
    pressed_ = false;
    return click;
}

} // namespace Instruments
