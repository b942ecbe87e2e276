#include "SatellitePlacement.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace {

// About a title bar's height.
constexpr int SlotStep = 28;

// The place for `size` inside `area` (which holds it) nearest to `wanted`.
QPoint nearestInside(const QPoint &wanted, const QSize &size, const QRect &area)
{
    return QPoint(std::clamp(wanted.x(), area.left(), area.right() - size.width() + 1),
                  std::clamp(wanted.y(), area.top(), area.bottom() - size.height() + 1));
}

int distance(const QPoint &a, const QPoint &b)
{
    return std::abs(a.x() - b.x()) + std::abs(a.y() - b.y());
}

bool holds(const QRect &area, const QSize &size)
{
    return area.width() >= size.width() && area.height() >= size.height();
}

// The frame of `size` nearest to `preferred` in one of `areas`; null when
// none holds it.
QRect nearestFit(const QList<QRect> &areas, const QSize &size, const QPoint &preferred)
{
    QRect best;
    int bestDistance = INT_MAX;
    for (const QRect &area : areas) {
        if (!holds(area, size))
            continue;
        const QRect frame(nearestInside(preferred, size, area), size);
        const int d = distance(frame.topLeft(), preferred);
        if (d < bestDistance) {
            best = frame;
            bestDistance = d;
        }
    }
    return best;
}

// The largest frame between `least` and `want` that one of `areas` holds,
// nearest to `preferred` among equals; null when none holds `least`.
QRect largestFit(const QList<QRect> &areas, const QSize &want, const QSize &least,
                 const QPoint &preferred)
{
    QRect best;
    qint64 bestArea = -1;
    int bestDistance = INT_MAX;
    for (const QRect &area : areas) {
        if (!holds(area, least))
            continue;
        const QSize size = want.boundedTo(area.size());
        const QRect frame(nearestInside(preferred, size, area), size);
        const qint64 a = qint64(size.width()) * size.height();
        const int d = distance(frame.topLeft(), preferred);
        if (a > bestArea || (a == bestArea && d < bestDistance)) {
            best = frame;
            bestArea = a;
            bestDistance = d;
        }
    }
    return best;
}

} // namespace

QList<QRect> FreeAreas(const QRect &space, const QList<QRect> &obstacles)
{
    QList<QRect> free{space};
    for (const QRect &o : obstacles) {
        QList<QRect> split;
        for (const QRect &f : std::as_const(free)) {
            if (!f.intersects(o)) {
                split << f;
                continue;
            }
            // What is left of the area on each side of the obstacle.
            if (o.left() > f.left())
                split << QRect(f.topLeft(), QPoint(o.left() - 1, f.bottom()));
            if (o.right() < f.right())
                split << QRect(QPoint(o.right() + 1, f.top()), f.bottomRight());
            if (o.top() > f.top())
                split << QRect(f.topLeft(), QPoint(f.right(), o.top() - 1));
            if (o.bottom() < f.bottom())
                split << QRect(QPoint(f.left(), o.bottom() + 1), f.bottomRight());
        }
        // Only the largest: one inside another adds no room.
        free.clear();
        for (int i = 0; i < split.size(); ++i) {
            bool inside = false;
            for (int j = 0; j < split.size() && !inside; ++j)
                inside = j != i && split[j].contains(split[i])
                         && (split[j] != split[i] || j < i);
            if (!inside)
                free << split[i];
        }
    }
    return free;
}

QRect SatelliteFrame(const SatelliteRoom &room, QSize wanted, QSize minimum, int slot)
{
    const QMargins &m = room.frame;
    const QSize border(m.left() + m.right(), m.top() + m.bottom());
    const QSize least = minimum + border;
    const QSize want = wanted.expandedTo(minimum) + border;
    // Beside the live window's top-right corner, where the eye goes from
    // the gauges.
    const QPoint preferred(room.live.right() + 1, room.live.top() + slot * SlotStep);
    // Beside the live window a satellite covers none of it; over it, only
    // gauges.
    const QList<QRect> beside = FreeAreas(room.available, {room.live});
    const QList<QRect> clear = FreeAreas(room.available, room.controls);
    for (const QList<QRect> *areas : {&beside, &clear}) {
        const QRect frame = nearestFit(*areas, want, preferred);
        if (!frame.isNull())
            return frame;
    }
    for (const QList<QRect> *areas : {&beside, &clear}) {
        const QRect frame = largestFit(*areas, want, least, preferred);
        if (!frame.isNull())
            return frame;
    }
    // A screen smaller than the program is made for: on it, at least.
    const QSize size = want.boundedTo(room.available.size());
    return QRect(nearestInside(preferred, size, room.available), size);
}
