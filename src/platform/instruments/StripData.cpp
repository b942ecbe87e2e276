/*
 * Holds each track's points in a deque, trims the oldest as points arrive and works out the ranges
 * the axes are drawn with. Each track caches the extremes of its finite y values: addPoint widens
 * them as points arrive, and dropping a point equal to either extreme marks them stale, so the
 * next trackMax or trackMin call rescans the deque through refreshExtremes. Axis a owns tracks 2a
 * and 2a+1. Both axis and x ranges go through safeRange before they are handed out.
 */
#include "platform/instruments/StripData.h"

#include "platform/instruments/InstrumentStyle.h"

#include <cmath>

using namespace Instruments;

namespace {
// Returned by points() for a track outside 0..3, so callers always get a reference to an empty
// deque that stays alive.
const std::deque<QPointF> NoPoints;

// Orders a and b and widens a span lost in rounding. Example: a = b = 40 gives scale 40 and span
// 0, so margin is max(0.5, 2) = 2 and the range is 38..42; a = b = 0 gives 0.5 either side. A
// non-finite input returns the default 0..1.
StripData::Range safeRange(double a, double b)
{
    StripData::Range r;
    if (!isFinite(a) || !isFinite(b))
        return r;
    r.low = qMin(a, b);
    r.high = qMax(a, b);
    // A range lost in rounding noise is treated like an empty one.
    const double scale = qMax(std::fabs(r.low), std::fabs(r.high));
    if (!(r.high - r.low > scale * 1e-12) || !isFinite(r.high - r.low)) {
        const double margin = qMax(0.5, std::fabs(r.low) * 0.05);
        // Halving each end before adding keeps the midpoint finite even when both ends lie near
        // the largest double.
        const double mid = r.low / 2.0 + r.high / 2.0;
        r.low = mid - margin;
        r.high = mid + margin;
        // Adding the margin to a very large mid can round back to mid or overflow; the default
        // 0..1 is used instead.
        if (!(r.high > r.low) || !isFinite(r.high - r.low))
            r = StripData::Range();
    }
    return r;
}
} // namespace

void StripData::addPoint(int track, double x, double y)
{
    if (!validTrack(track))
        return;
    Track &t = tracks_[track];
    t.points.emplace_back(x, y);
    // While the extremes are stale they are not updated here, because the rescan in
    // refreshExtremes covers this point anyway.
    if (isFinite(y) && t.extremesKnown) {
        if (!t.anyFinite) {
            t.max = t.min = y;
            t.anyFinite = true;
        } else {
            t.max = qMax(t.max, y);
            t.min = qMin(t.min, y);
        }
    }
    auto dropOldest = [&t] {
        const double gone = t.points.front().y();
        t.points.pop_front();
        // The cached extremes are copies of held y values, so exact equality finds a dropped
        // extreme; a tie only costs an extra rescan.
        if (gone == t.max || gone == t.min)
            t.extremesKnown = false;
    };
    while (int(t.points.size()) > pointLimit_)
        dropOldest();
    if (keepSpan_ > 0.0 && isFinite(x)) {
        const double edge = x - keepSpan_;
        // The front point goes only while the second one is also at or before the edge, so one
        // point before the edge stays. Example: keepSpan 10, new x 25, edge 15, points 12, 14, 16:
        // 12 goes because 14 <= 15, and 14 stays because 16 > 15. At least two points are always
        // kept.
        while (t.points.size() > 2 && t.points[1].x() <= edge)
            dropOldest();
    }
}

void StripData::clearTrack(int track)
{
    if (validTrack(track))
        tracks_[track] = Track();
}

void StripData::clearAxis(int axis)
{
    if (!validAxis(axis))
        return;
    clearTrack(2 * axis);
    clearTrack(2 * axis + 1);
}

void StripData::clearAll()
{
    for (int i = 0; i < TrackCount; ++i)
        clearTrack(i);
}

int StripData::pointCount(int track) const
{
    return validTrack(track) ? int(tracks_[track].points.size()) : 0;
}

const std::deque<QPointF> &StripData::points(int track) const
{
    return validTrack(track) ? tracks_[track].points : NoPoints;
}

// Writes the mutable cache from a const method, and only when it is stale. An empty track, or one
// with no finite y, leaves anyFinite false, so trackMax and trackMin return 0.
void StripData::refreshExtremes(const Track &track) const
{
    if (track.extremesKnown)
        return;
    track.anyFinite = false;
    track.max = track.min = 0.0;
    for (const QPointF &pt : track.points) {
        const double y = pt.y();
        if (!isFinite(y))
            continue;
        if (!track.anyFinite) {
            track.max = track.min = y;
            track.anyFinite = true;
        } else {
            track.max = qMax(track.max, y);
            track.min = qMin(track.min, y);
        }
    }
    track.extremesKnown = true;
}

double StripData::trackMax(int track) const
{
    if (!validTrack(track))
        return 0.0;
    refreshExtremes(tracks_[track]);
    return tracks_[track].anyFinite ? tracks_[track].max : 0.0;
}

double StripData::trackMin(int track) const
{
    if (!validTrack(track))
        return 0.0;
    refreshExtremes(tracks_[track]);
    return tracks_[track].anyFinite ? tracks_[track].min : 0.0;
}

bool StripData::hasPoints(int axis) const
{
    return validAxis(axis) && (pointCount(2 * axis) > 0 || pointCount(2 * axis + 1) > 0);
}

void StripData::setPointLimit(int limit)
{
    pointLimit_ = qMax(2, limit);
    for (Track &t : tracks_) {
        while (int(t.points.size()) > pointLimit_)
            t.points.pop_front();
        // Every track is marked stale, even one that lost no points.
        t.extremesKnown = false;
    }
}

double StripData::axisTop(int axis) const
{
    return validAxis(axis) ? top_[axis] : 0.0;
}

double StripData::axisBottom(int axis) const
{
    return validAxis(axis) ? bottom_[axis] : 0.0;
}

void StripData::setAxisTop(int axis, double value)
{
    if (validAxis(axis))
        top_[axis] = value;
}

void StripData::setAxisBottom(int axis, double value)
{
    if (validAxis(axis))
        bottom_[axis] = value;
}

StripData::Range StripData::drawnAxisRange(int axis) const
{
    // safeRange orders its ends, so an axis set with top below bottom is still drawn low to high.
    return validAxis(axis) ? safeRange(bottom_[axis], top_[axis]) : Range();
}

void StripData::setXRange(double span, double start)
{
    xSpan_ = span;
    xStart_ = start;
}

// Scans each finite x in all tracks for the lowest and the newest. With a positive span, the
// window starts at xStart_ (0 if it is not finite) and slides once the newest x passes its end:
// start 0, span 100, newest 130 gives 30..130.
StripData::Range StripData::visibleXRange() const
{
    bool any = false;
    double lowest = 0.0;
    double newest = 0.0;
    for (const Track &t : tracks_) {
        for (const QPointF &pt : t.points) {
            if (!isFinite(pt.x()))
                continue;
            lowest = any ? qMin(lowest, pt.x()) : pt.x();
            newest = any ? qMax(newest, pt.x()) : pt.x();
            any = true;
        }
    }
    const double start = finiteOr(xStart_, 0.0);
    if (isFinite(xSpan_) && xSpan_ > 0.0) {
        Range r = safeRange(start, start + xSpan_);
        if (any && newest > r.high)
            r = safeRange(newest - xSpan_, newest);
        return r;
    }
    if (!any)
        return safeRange(start, start + 1.0);
    return safeRange(lowest, newest);
}
