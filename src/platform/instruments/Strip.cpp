/*
 * Paints a four-track strip chart whose points, ranges and limits live in a StripData member; the
 * Strip* methods forward to it and call update(). Each paint computes plotRect from the font and
 * the current axis ranges. It then draws the grid with tick labels, the tracks clipped to the
 * plot, and the caption legend. pointFor and paintTrack map values with the same formula against
 * visibleXRange and drawnAxisRange, so grid and lines agree. Caption and axis top or bottom act on
 * whichever track or axis was last chosen through StripCurrentTrack and StripCurrentAxis.
 */
#include "platform/instruments/Strip.h"

#include "platform/instruments/InstrumentStyle.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPolygonF>
#include <cmath>

using namespace Instruments;

namespace {
constexpr double FontSize = 11.0;
constexpr double CoordLimit = 1e7; // far beyond any screen, safe for the rasteriser

double squash(double v)
{
    return clampTo(v, -CoordLimit, CoordLimit);
}

// Liang-Barsky: trims the segment a-b to the rectangle; false when nothing of
// it is inside.
bool clipSegment(QPointF &a, QPointF &b, const QRectF &r)
{
    const double dx = b.x() - a.x();
    const double dy = b.y() - a.y();
    // Per edge, p is the direction and q the distance inside it; t0 becomes the latest entry and
    // t1 the earliest exit along a→b. Example: a=(-10,5), b=(10,5) against x 0..20 gives t0=0.5,
    // so a moves to (0,5).
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x() - r.left(), r.right() - a.x(), a.y() - r.top(), r.bottom() - a.y()};
    double t0 = 0.0;
    double t1 = 1.0;
    for (int i = 0; i < 4; ++i) {
        // Parallel to this edge: either wholly outside it, or the edge sets no limit.
        if (p[i] == 0.0) {
            if (q[i] < 0.0)
                return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0.0) {
            if (t > t1)
                return false;
            t0 = qMax(t0, t);
        } else {
            if (t < t0)
                return false;
            t1 = qMin(t1, t);
        }
    }
    const QPointF start = a;
    a = start + QPointF(dx * t0, dy * t0);
    b = start + QPointF(dx * t1, dy * t1);
    return true;
}

QString axisLabelSample(const StripData::Range &range)
{
    const double step = niceStep(range.high - range.low, 5);
    const QString lo = tickText(range.low, step);
    const QString hi = tickText(range.high, step);
    // The longer of the two end labels plus one extra digit as width margin; at equal length the
    // high label is used.
    return lo.size() > hi.size() ? lo + QLatin1Char('0') : hi + QLatin1Char('0');
}
} // namespace

Strip::Strip(QWidget *parent)
    : QWidget(parent)
{
    colours_[0] = QColor(0x3c, 0xe6, 0x3c);
    colours_[1] = QColor(0xff, 0xd2, 0x1f);
    colours_[2] = QColor(0xff, 0x5a, 0x4f);
    colours_[3] = QColor(0x4f, 0xb4, 0xff);
}

void Strip::StripAddPoint(int track, double x, double y)
{
    data_.addPoint(track, x, y);
    update();
}

void Strip::StripClearAll()
{
    data_.clearAll();
    update();
}

void Strip::StripClearAxis(int axis)
{
    data_.clearAxis(axis);
    update();
}

void Strip::StripResetTrack(int track)
{
    data_.clearTrack(track);
    update();
}

double Strip::StripTrackMax(int track) const
{
    return data_.trackMax(track);
}

double Strip::StripTrackMin(int track) const
{
    return data_.trackMin(track);
}

void Strip::StripSetXRange(double span, double start)
{
    data_.setXRange(span, start);
    update();
}

void Strip::setStripCurrentTrack(int track)
{
    // Clamping keeps Caption() and setCaption within captions_.
    currentTrack_ = qBound(0, track, StripData::TrackCount - 1);
}

void Strip::setCaption(const QString &text)
{
    setTrackCaption(currentTrack_, text);
}

void Strip::setStripCurrentAxis(int axis)
{
    currentAxis_ = qBound(0, axis, StripData::AxisCount - 1);
}

void Strip::setStripAxisTop(double value)
{
    data_.setAxisTop(currentAxis_, value);
    update();
}

void Strip::setStripAxisBottom(double value)
{
    data_.setAxisBottom(currentAxis_, value);
    update();
}

QString Strip::trackCaption(int track) const
{
    // Out-of-range tracks read as empty and are ignored on set.
    return StripData::validTrack(track) ? captions_[track] : QString();
}

void Strip::setTrackCaption(int track, const QString &text)
{
    if (!StripData::validTrack(track))
        return;
    captions_[track] = text;
    update();
}

QColor Strip::trackColour(int track) const
{
    return StripData::validTrack(track) ? colours_[track] : QColor();
}

void Strip::setTrackColour(int track, const QColor &colour)
{
    if (!StripData::validTrack(track))
        return;
    colours_[track] = colour;
    update();
}

void Strip::setPointLimit(int limit)
{
    data_.setPointLimit(limit);
    update();
}

bool Strip::axisOneShown() const
{
    return data_.hasPoints(1);
}

// Left margin fits axis-0 labels; the right one fits axis-1 labels only while that axis is shown;
// a font line is kept at top and bottom for the legend and x labels. The size is held at least 1×1
// in a tiny widget.
QRectF Strip::plotRect() const
{
    const QFontMetricsF fm(pixelFont(font(), FontSize));
    const double left = fm.horizontalAdvance(axisLabelSample(data_.drawnAxisRange(0))) + 10;
    const double right = axisOneShown()
        ? fm.horizontalAdvance(axisLabelSample(data_.drawnAxisRange(1))) + 10 : 14.0;
    const double top = fm.height() + 10;
    const double bottom = fm.height() + 8;
    const QRectF plot = QRectF(rect()).adjusted(left, top, -right, -bottom);
    return QRectF(plot.topLeft(), plot.size().expandedTo(QSizeF(1, 1)));
}

QPointF Strip::pointFor(int axis, double x, double y) const
{
    const QRectF plot = plotRect();
    const StripData::Range xs = data_.visibleXRange();
    const StripData::Range ys = data_.drawnAxisRange(axis);
    // Linear mapping, with y flipped so larger values sit higher; both coordinates go through
    // squash.
    const double px = plot.left() + (x - xs.low) / (xs.high - xs.low) * plot.width();
    const double py = plot.bottom() - (y - ys.low) / (ys.high - ys.low) * plot.height();
    return QPointF(squash(px), squash(py));
}

QSize Strip::sizeHint() const
{
    return QSize(480, 240);
}

QSize Strip::minimumSizeHint() const
{
    return QSize(160, 90);
}

void Strip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintPanel(p, rect(), 3.0);
    const QRectF plot = plotRect();
    p.setPen(QPen(QColor(0x05, 0x06, 0x07), 1.0));
    p.setBrush(QColor(0x0c, 0x10, 0x14));
    p.drawRect(plot);
    paintGrid(p, plot);
    p.save();
    p.setClipRect(plot.adjusted(-1, -1, 1, 1));
    // Drawn from track 3 down to 0 so track 0 lies on top; the clip is one pixel wider than the
    // plot so edge lines are not cut in half.
    for (int track = StripData::TrackCount - 1; track >= 0; --track)
        paintTrack(p, plot, track);
    p.restore();
    paintLegend(p);
}

void Strip::paintGrid(QPainter &p, const QRectF &plot) const
{
    const QColor gridColour(0x2a, 0x36, 0x40);
    const QColor labelColour(0xc8, 0xcc, 0xd0);
    p.setFont(pixelFont(font(), FontSize));
    const double textHeight = QFontMetricsF(p.font()).height();

    const StripData::Range ys = data_.drawnAxisRange(0);
    const double yStep = niceStep(ys.high - ys.low, 5);
    const TickRun yTicks = ticksFor(ys.low, ys.high, yStep, 50);
    for (int i = 0; i < yTicks.count; ++i) {
        const double v = yTicks.first + i * yStep;
        const double y = pointFor(0, 0.0, v).y();
        p.setPen(QPen(gridColour, 1.0, Qt::DotLine));
        p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        p.setPen(labelColour);
        p.drawText(QRectF(0, y - textHeight / 2, plot.left() - 5, textHeight),
                   Qt::AlignRight | Qt::AlignVCenter, tickText(v, yStep));
    }

    if (axisOneShown()) {
        const StripData::Range ys1 = data_.drawnAxisRange(1);
        const double step1 = niceStep(ys1.high - ys1.low, 5);
        const TickRun ticks1 = ticksFor(ys1.low, ys1.high, step1, 50);
        // Axis-1 labels carry track 2's colour and add no grid lines of their own.
        p.setPen(colours_[2]);
        for (int i = 0; i < ticks1.count; ++i) {
            const double v = ticks1.first + i * step1;
            const double y = pointFor(1, 0.0, v).y();
            p.drawText(QRectF(plot.right() + 5, y - textHeight / 2, width() - plot.right() - 5, textHeight),
                       Qt::AlignLeft | Qt::AlignVCenter, tickText(v, step1));
        }
    }

    const StripData::Range xs = data_.visibleXRange();
    // The x tick target is one per 50 px, held to 2..12: a 400 px plot asks for 8.
    const double xStep = niceStep(xs.high - xs.low, qBound(2, int(plot.width() / 50), 12));
    const TickRun xTicks = ticksFor(xs.low, xs.high, xStep, 50);
    for (int i = 0; i < xTicks.count; ++i) {
        const double v = xTicks.first + i * xStep;
        const double x = pointFor(0, v, 0.0).x();
        p.setPen(QPen(gridColour, 1.0, Qt::DotLine));
        p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        p.setPen(labelColour);
        p.drawText(QRectF(x - 40, plot.bottom() + 3, 80, textHeight), Qt::AlignCenter, tickText(v, xStep));
    }
}

void Strip::paintTrack(QPainter &p, const QRectF &plot, int track) const
{
    const std::deque<QPointF> &pts = data_.points(track);
    if (pts.empty())
        return;
    const int axis = StripData::axisOfTrack(track);
    const QRectF bounds = plot.adjusted(-2, -2, 2, 2);
    const StripData::Range xs = data_.visibleXRange();
    const StripData::Range ys = data_.drawnAxisRange(axis);
    const double sx = plot.width() / (xs.high - xs.low);
    const double sy = plot.height() / (ys.high - ys.low);
    // A point with NaN or infinite x or y breaks the line by flushing the current run.
    auto usable = [](const QPointF &v) { return isFinite(v.x()) && isFinite(v.y()); };
    auto map = [&](const QPointF &v) {
        return QPointF(squash(plot.left() + (v.x() - xs.low) * sx),
                       squash(plot.bottom() - (v.y() - ys.low) * sy));
    };

    const QPen line(colours_[track], 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(line);
    p.setBrush(Qt::NoBrush);
    QPolygonF run;
    auto flush = [&]() {
        // A run of one point draws nothing.
        if (run.size() > 1)
            p.drawPolyline(run);
        run.clear();
    };
    const size_t n = pts.size();
    for (size_t i = 0; i < n; ++i) {
        if (!usable(pts[i])) {
            flush();
            continue;
        }
        const bool prevUsable = i > 0 && usable(pts[i - 1]);
        const bool nextUsable = i + 1 < n && usable(pts[i + 1]);
        if (!prevUsable && !nextUsable) {
            // A lone point has no line to be part of: a dot shows it.
            const QPointF at = map(pts[i]);
            // Dots are drawn only inside bounds, the plot grown by 2 px.
            if (bounds.contains(at)) {
                p.setPen(Qt::NoPen);
                p.setBrush(colours_[track]);
                p.drawEllipse(at, 2.5, 2.5);
                p.setPen(line);
                p.setBrush(Qt::NoBrush);
            }
            continue;
        }
        // Each segment is drawn at its end point, joining it to the previous one.
        if (!prevUsable)
            continue;
        QPointF a = map(pts[i - 1]);
        QPointF b = map(pts[i]);
        const QPointF unclippedA = a;
        const QPointF unclippedB = b;
        // Clipping works on mapped coordinates against bounds; a segment wholly outside ends the
        // current run.
        if (!clipSegment(a, b, bounds)) {
            flush();
            continue;
        }
        // A new polyline starts when there is none yet, when the segment was clipped at its start,
        // or when its start is not the last run point; otherwise b extends the run, so unbroken
        // stretches become one polyline with round joins.
        if (run.isEmpty() || a != unclippedA || run.last() != a) {
            flush();
            run << a;
        }
        run << b;
        // A segment clipped at its end leaves the plot, so the run closes here and a re-entry
        // starts a new one.
        if (b != unclippedB)
            flush();
    }
    flush();
}

void Strip::paintLegend(QPainter &p) const
{
    p.setFont(pixelFont(font(), FontSize));
    const QFontMetricsF fm(p.font());
    double x = plotRect().left();
    const double y = 4;
    // Entries start at the plot's left edge and advance by the 14 px swatch, a 4 px gap, the text
    // and 14 px of spacing; tracks without captions take no room.
    for (int track = 0; track < StripData::TrackCount; ++track) {
        if (captions_[track].isEmpty())
            continue;
        p.setPen(QPen(colours_[track], 3.0));
        p.drawLine(QPointF(x, y + fm.height() / 2), QPointF(x + 14, y + fm.height() / 2));
        p.setPen(QColor(0xe0, 0xe2, 0xe4));
        const double w = fm.horizontalAdvance(captions_[track]);
        p.drawText(QRectF(x + 18, y, w + 2, fm.height()), Qt::AlignLeft | Qt::AlignVCenter, captions_[track]);
        x += 18 + w + 14;
    }
}
