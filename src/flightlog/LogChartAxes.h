#pragma once
// The value ranges the log chart gives its axes, and how a log line's
// columns are read.

#include <QString>
#include <optional>

namespace LogChartAxes {

struct Range
{
    double top = 0.0;
    double bottom = 0.0;
};

// A flat range (top equal to bottom) would leave the chart nothing to
// scale: its top moves 0.1 above the bottom.
Range Widened(Range range);

// Margins are taken outward from the values, negative ones included.
// A pair of tracks on one axis: top 5 % above the larger maximum, bottom at
// the lower of 10 % below A's minimum and 5 % below B's minimum.
Range Pair(double maxA, double minA, double maxB, double minB);

// One track alone: 5 % above its maximum, 10 % below its minimum.
Range Single(double max, double min);

// Axis 0 of "Show Graphics": as Single for track 0, with the top raised to
// 5 % above track 1's maximum when that is higher; the bottom stays track
// 0's own.
Range ShowGraphicsAxis0(double max0, double min0, double max1);

// Column c of a TAB-separated log line as a number ("." decimal point,
// the leading numeric part); nothing when the line has no such column.
std::optional<double> Column(const QString &line, int c);

} // namespace LogChartAxes
