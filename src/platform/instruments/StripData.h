#pragma once
// What a strip chart holds, without the window: four tracks of (x, y) points,
// two value axes and the horizontal range. Each track keeps its newest
// PointLimit points, so a chart fed for hours stays small; the largest and
// smallest y cover the points held.

#include <QPointF>
#include <deque>

class StripData
{
public:
    static constexpr int TrackCount = 4;
    static constexpr int AxisCount = 2;
    static constexpr int DefaultPointLimit = 5000;

    static int axisOfTrack(int track) { return track / 2; }
    static bool validTrack(int track) { return track >= 0 && track < TrackCount; }
    static bool validAxis(int axis) { return axis >= 0 && axis < AxisCount; }

    // Points with a track outside 0..3 are dropped. Points with NaN or an
    // infinity are held (they break the drawn line) but count for no extreme.
    void addPoint(int track, double x, double y);
    void clearTrack(int track);
    void clearAxis(int axis);
    void clearAll();

    int pointCount(int track) const;
    const std::deque<QPointF> &points(int track) const;
    // Largest and smallest finite y held by the track; 0 for an empty track.
    double trackMax(int track) const;
    double trackMin(int track) const;
    bool hasPoints(int axis) const;

    int pointLimit() const { return pointLimit_; }
    void setPointLimit(int limit);
    // Live charts: a track also lets go of points older than keepSpan
    // before its newest one, keeping the one just before that edge so the
    // line reaches it (0: keep up to the point limit).
    double keepSpan() const { return keepSpan_; }
    void setKeepSpan(double span) { keepSpan_ = span; }

    // Axis range as set, returned unchanged.
    double axisTop(int axis) const;
    double axisBottom(int axis) const;
    void setAxisTop(int axis, double value);
    void setAxisBottom(int axis, double value);
    // The range an axis is drawn with: low below high, both finite. Top and
    // bottom swapped are drawn the right way up; equal ones get a margin of
    // 5 % (at least 0.5) either side; NaN or infinite ones show 0..1.
    struct Range
    {
        double low = 0.0;
        double high = 1.0;
    };
    Range drawnAxisRange(int axis) const;

    // Horizontal axis from start over span. Once a held x passes the end, the
    // window slides so that the newest point stays at the right edge. A span
    // that is not positive fits all points held.
    void setXRange(double span, double start);
    double xSpan() const { return xSpan_; }
    double xStart() const { return xStart_; }
    Range visibleXRange() const;

private:
    struct Track
    {
        std::deque<QPointF> points;
        mutable double max = 0.0;
        mutable double min = 0.0;
        mutable bool extremesKnown = true; // false after the oldest extreme was dropped
        mutable bool anyFinite = false;
    };
    void refreshExtremes(const Track &track) const;

    Track tracks_[TrackCount];
    double top_[AxisCount] = {100.0, 100.0};
    double bottom_[AxisCount] = {0.0, 0.0};
    double xSpan_ = 100.0;
    double xStart_ = 0.0;
    int pointLimit_ = DefaultPointLimit;
    double keepSpan_ = 0.0;
};
