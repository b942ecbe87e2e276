#pragma once
// Tank gauge drawn as an upright slider: the fill shows Value against
// GSliderMax, four caption lines (0 at the top to 3 at the bottom) stand
// beside the tank. A full scale that is not positive shows an empty tank;
// values beyond the ends rest at them. The user cannot move it.

#include <QColor>
#include <QString>
#include <QWidget>

class GSlider : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(double GSliderMax READ GSliderMax WRITE setGSliderMax)
    Q_PROPERTY(double Value READ Value WRITE setValue)
    Q_PROPERTY(int GSliderCaptionIndex READ GSliderCaptionIndex WRITE setGSliderCaptionIndex)
    Q_PROPERTY(QString Caption READ Caption WRITE setCaption)

public:
    static constexpr int CaptionLines = 4;

    explicit GSlider(QWidget *parent = nullptr);

    double GSliderMax() const { return max_; }
    void setGSliderMax(double value);
    double Value() const { return value_; }
    void setValue(double value);

    // Caption line set and read next: 0..3 (clamped); the fuel window uses
    // 1 for the percentage and 3 for the flow.
    int GSliderCaptionIndex() const { return captionIndex_; }
    void setGSliderCaptionIndex(int index);
    QString Caption() const { return captions_[captionIndex_]; }
    void setCaption(const QString &text);
    QString captionLine(int index) const;

    QColor fillColour() const { return fillColour_; }
    void setFillColour(const QColor &colour);

    // The tank's inside and the fill level (0..1) it shows.
    QRectF tankRect() const;
    double fillFraction() const;
    // Where the captions stand and the font they are drawn in: full size
    // while the widest fits, smaller (never cut) when it does not.
    QRectF captionRect() const;
    QFont captionFont() const;
    // The least width at which `caption` shows whole at full size.
    int widthForCaption(const QString &caption) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double max_ = 100.0;
    double value_ = 0.0;
    int captionIndex_ = 0;
    QString captions_[CaptionLines];
    QColor fillColour_ = QColor(0xf0, 0xa0, 0x20);
};
