#include "LogChartAxes.h"

#include "platform/NumberText.h"

#include <QStringList>

#include <cmath>

namespace LogChartAxes {

namespace {
// A margin of the value's own size: a negative extreme moves away from the
// values too, so no point falls outside its axis.
double above(double v, double margin)
{
    return v + margin * std::fabs(v);
}
double below(double v, double margin)
{
    return v - margin * std::fabs(v);
}
} // namespace

Range Widened(Range range)
{
    if (range.top == range.bottom)
        range.top = range.bottom + 0.1;
    return range;
}

Range Pair(double maxA, double minA, double maxB, double minB)
{
    Range r;
    r.top = above(maxA, 0.05);
    if (above(maxB, 0.05) > r.top)
        r.top = above(maxB, 0.05);
    r.bottom = below(minA, 0.1);
    if (below(minB, 0.05) < r.bottom)
        r.bottom = below(minB, 0.05);
    return Widened(r);
}

Range Single(double max, double min)
{
    return Widened(Range{above(max, 0.05), below(min, 0.1)});
}

Range ShowGraphicsAxis0(double max0, double min0, double max1)
{
    Range r{above(max0, 0.05), below(min0, 0.1)};
    if (above(max1, 0.05) > r.top)
        r.top = above(max1, 0.05);
    return Widened(r);
}

std::optional<double> Column(const QString &line, int c)
{
    const QStringList columns = line.split(QLatin1Char('\t'));
    if (c < 0 || c >= columns.size())
        return std::nullopt;
    return LeadValue(columns.at(c));
}

} // namespace LogChartAxes
