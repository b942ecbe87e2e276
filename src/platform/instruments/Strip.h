#pragma once
// Strip chart: four tracks on a shared horizontal axis; tracks 0 and 1 are
// drawn against value axis 0 (scale on the left), tracks 2 and 3 against axis
// 1 (scale on the right, shown while either holds points). A legend line at
// the top names every track with a caption. Points come in with x growing;
// once x passes the end of the range set by StripSetXRange the window slides
// so that the newest points stay in view. Each track keeps its newest
// StripData::DefaultPointLimit points.
//
// StripTrackMax / StripTrackMin of an empty track (or a track number outside
// 0..3) return 0. An axis whose top is below its bottom is drawn the right
// way up; equal top and bottom get a small margin either side.

#include "platform/instruments/StripData.h"

#include <QColor>
#include <QString>
#include <QWidget>

class Strip : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int StripCurrentTrack READ StripCurrentTrack WRITE setStripCurrentTrack)
    Q_PROPERTY(QString Caption READ Caption WRITE setCaption)
    Q_PROPERTY(int StripCurrentAxis READ StripCurrentAxis WRITE setStripCurrentAxis)
    Q_PROPERTY(double StripAxisTop READ StripAxisTop WRITE setStripAxisTop)
    Q_PROPERTY(double StripAxisBottom READ StripAxisBottom WRITE setStripAxisBottom)

public:
    explicit Strip(QWidget *parent = nullptr);

    void StripAddPoint(int track, double x, double y);
    void StripClearAll();
    // Empties tracks 2k and 2k+1.
    void StripClearAxis(int axis);
    void StripResetTrack(int track);
    double StripTrackMax(int track) const;
    double StripTrackMin(int track) const;
    void StripSetXRange(double span, double start);

    // Track whose Caption is set and read next: 0..3 (clamped).
    int StripCurrentTrack() const { return currentTrack_; }
    void setStripCurrentTrack(int track);
    QString Caption() const { return captions_[currentTrack_]; }
    void setCaption(const QString &text);

    // Axis whose top and bottom are set and read next: 0 or 1 (clamped).
    int StripCurrentAxis() const { return currentAxis_; }
    void setStripCurrentAxis(int axis);
    double StripAxisTop() const { return data_.axisTop(currentAxis_); }
    void setStripAxisTop(double value);
    double StripAxisBottom() const { return data_.axisBottom(currentAxis_); }
    void setStripAxisBottom(double value);

    // Design-time look and direct access.
    QString trackCaption(int track) const;
    void setTrackCaption(int track, const QString &text);
    QColor trackColour(int track) const;
    void setTrackColour(int track, const QColor &colour);
    const StripData &data() const { return data_; }
    void setPointLimit(int limit);
    void setKeepSpan(double span) { data_.setKeepSpan(span); }

    // The plotting area inside the widget, and where a value lands in it.
    QRectF plotRect() const;
    QPointF pointFor(int axis, double x, double y) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool axisOneShown() const;
    void paintGrid(QPainter &p, const QRectF &plot) const;
    void paintTrack(QPainter &p, const QRectF &plot, int track) const;
    void paintLegend(QPainter &p) const;

    StripData data_;
    QString captions_[StripData::TrackCount];
    QColor colours_[StripData::TrackCount];
    int currentTrack_ = 0;
    int currentAxis_ = 0;
};
