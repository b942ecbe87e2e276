#include "LogChartAxes.h"

#include "platform/NumberText.h"

#include <QStringList>

namespace LogChartAxes {

Range Widened(Range range)
{
    if (range.top == range.bottom)
        range.top = range.bottom + 0.1;
    return range;
}

Range Pair(double maxA, double minA, double maxB, double minB)
{
    Range r;
    r.top = maxA * 1.05;
    if (maxB * 1.05 > r.top)
        r.top = maxB * 1.05;
    r.bottom = minA * 0.9;
    if (minB * 0.95 < r.bottom)
        r.bottom = minB * 0.95;
    return Widened(r);
}

Range Single(double max, double min)
{
    return Widened(Range{max * 1.05, min * 0.9});
}

Range ShowGraphicsAxis0(double max0, double min0, double max1)
{
    Range r{max0 * 1.05, min0 * 0.9};
    if (max1 * 1.05 > r.top)
        r.top = max1 * 1.05;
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
