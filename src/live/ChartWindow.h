#pragma once
// The small windows beside the live window. They talk to no ECU: the live
// loop feeds them. "Close" (or the title bar's close) only hides one; a
// hidden chart goes on collecting points.

#include <QMargins>
#include <QWidget>

class QLabel;
class QPushButton;
class Strip;

class SatelliteWindow : public QWidget
{
    Q_OBJECT
public:
    explicit SatelliteWindow(const QString &caption, QWidget *parent = nullptr);

    QPushButton *Command1 = nullptr; // "Close"

    // Before its first show: its frame goes to `frame` (place and size),
    // `frameMargins` being what the window manager puts around the client
    // area. Once shown it stays where the user leaves it.
    void place(const QRect &frame, const QMargins &frameMargins);
    bool placed() const { return placed_; }

    // Greys the window's values and says "no data from ECU" while they are
    // old; back to normal when they are current again.
    void ShowDataCurrent(bool current);
    bool dataCurrent() const { return dataCurrent_; }
    QLabel *NoData_Label = nullptr;

signals:
    // The user closed the window (it is hidden, not gone).
    void closedByUser();

protected:
    void closeEvent(QCloseEvent *event) override;
    // Lays out the window's content above its "Close" button.
    void setContent(QLayout *content);
    // The widgets that show values the ECU sent (none for a chart: its
    // history is old by nature; it shows the mark and gets no points
    // meanwhile).
    virtual QList<QWidget *> ecuValues() const { return {}; }

private:
    bool placed_ = false;
    bool dataCurrent_ = true;
};

// A chart of one live value over the last two minutes.
class ChartWindow : public SatelliteWindow
{
    Q_OBJECT
public:
    // The span the live charts show, in seconds.
    static constexpr double SpanSeconds = 120;

    ChartWindow(const QString &caption, const QString &stripName, bool withSummary,
                QWidget *parent = nullptr);

    // Adds the point at x seconds since the loop started and fits the value
    // axis to the points held.
    void AddPoint(double x, double value);
    // Empty, spanning two minutes from 0.
    void Restart();

    Strip *strip = nullptr;
    QLabel *Label1 = nullptr; // the air-speed chart's distance and speed summary
};

// Starts an empty live chart: two minutes wide, keeping what that span needs.
void RestartLiveStrip(Strip *strip);
// Adds a point and fits the axis to the points held.
void AddLivePoint(Strip *strip, double x, double value);
