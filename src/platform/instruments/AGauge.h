#pragma once
// Dial gauge: a 270-degree scale from lower left (scale minimum) clockwise to
// lower right (scale maximum), two needles (0: the actual value, drawn on
// top; 1: the set value) and three coloured bands. Values outside the scale
// peg the needle just past its end; NaN rests it at the minimum.
//
// Bands are empty until given limits. Their colours are fixed at design time:
// by default band 0 green (working range), band 1 red (top end) and band 2
// yellow (below idle), as the live rpm dial uses them. A scale whose maximum
// is not above its minimum shows no graduations; the needles then rest at the
// start. A click (press and release on the gauge) raises clicked().

#include <QColor>
#include <QString>
#include <QPixmap>
#include "platform/instruments/InstrumentStyle.h"

#include <QWidget>

class AGauge : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int AGaugeNeedleSelect READ AGaugeNeedleSelect WRITE setAGaugeNeedleSelect)
    Q_PROPERTY(double NeedleValue READ NeedleValue WRITE setNeedleValue)
    Q_PROPERTY(double AGaugeScaleMax READ AGaugeScaleMax WRITE setAGaugeScaleMax)
    Q_PROPERTY(double AGaugeScaleMin READ AGaugeScaleMin WRITE setAGaugeScaleMin)
    Q_PROPERTY(int AGaugeBandSelect READ AGaugeBandSelect WRITE setAGaugeBandSelect)
    Q_PROPERTY(double AGaugeBandStart READ AGaugeBandStart WRITE setAGaugeBandStart)
    Q_PROPERTY(double AGaugeBandEnd READ AGaugeBandEnd WRITE setAGaugeBandEnd)
    Q_PROPERTY(QString Legend READ Legend WRITE setLegend)
    Q_PROPERTY(QString UnitText READ UnitText WRITE setUnitText)

public:
    static constexpr int NeedleCount = 2;
    static constexpr int BandCount = 3;

    explicit AGauge(QWidget *parent = nullptr);

    // Needle selection: 0 or 1 (other numbers are clamped).
    int AGaugeNeedleSelect() const { return needleSelect_; }
    void setAGaugeNeedleSelect(int needle);
    // The selected needle's value, in scale units.
    double NeedleValue() const { return needles_[needleSelect_].value; }
    void setNeedleValue(double value);

    double AGaugeScaleMax() const { return scaleMax_; }
    void setAGaugeScaleMax(double value);
    // The lower end of the scale: a design-time choice, 0 unless set.
    double AGaugeScaleMin() const { return scaleMin_; }
    void setAGaugeScaleMin(double value);

    // Band selection: 0, 1 or 2 (clamped). Start and end may come in either
    // order; the band colours the stretch between them that lies on the scale.
    int AGaugeBandSelect() const { return bandSelect_; }
    void setAGaugeBandSelect(int band);
    double AGaugeBandStart() const { return bands_[bandSelect_].start; }
    void setAGaugeBandStart(double value);
    double AGaugeBandEnd() const { return bands_[bandSelect_].end; }
    void setAGaugeBandEnd(double value);

    // Legend of needle 0, shown on the dial in the needle's colour.
    QString Legend() const { return needles_[0].legend; }
    void setLegend(const QString &text);
    // Text under the hub, e.g. "x1000 rpm".
    QString UnitText() const { return unitText_; }
    void setUnitText(const QString &text);

    // Design-time look and direct access, independent of the selections.
    double needleValue(int needle) const;
    QString needleLegend(int needle) const;
    void setNeedleLegend(int needle, const QString &text);
    QColor needleColour(int needle) const;
    void setNeedleColour(int needle, const QColor &colour);
    // 1 hides the set-value needle and its legend; default 2.
    int visibleNeedles() const { return visibleNeedles_; }
    void setVisibleNeedles(int count);
    double bandStart(int band) const;
    double bandEnd(int band) const;
    QColor bandColour(int band) const;
    void setBandColour(int band, const QColor &colour);

    // Angle in degrees (counter-clockwise from 3 o'clock) at which a value
    // points; the dial's geometry, also for tests.
    double angleForValue(double value) const;
    QPointF dialCentre() const;
    double dialRadius() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The user clicked the gauge.
    void clicked();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void invalidateBackground();
    mutable QPixmap background_;
    struct Needle
    {
        double value = 0.0;
        QString legend;
        QColor colour;
    };
    struct Band
    {
        double start = 0.0;
        double end = 0.0;
        QColor colour;
    };

    bool scaleUsable() const;
    void paintDial(QPainter &p, double r) const;
    void paintBands(QPainter &p, double r) const;
    void paintScale(QPainter &p, double r) const;
    void paintTexts(QPainter &p, double r) const;
    void paintNeedle(QPainter &p, double r, int needle) const;

    Needle needles_[NeedleCount];
    Band bands_[BandCount];
    int needleSelect_ = 0;
    int bandSelect_ = 0;
    int visibleNeedles_ = 2;
    double scaleMin_ = 0.0;
    double scaleMax_ = 100.0;
    QString unitText_;
    Instruments::ClickGesture click_;
};
