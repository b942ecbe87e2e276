#pragma once
// Numeric LED display: seven-segment digits drawn segment by segment.
// Value takes a number or a text already formatted (digits, sign, decimal
// point "." or ","); a read returns exactly what was set. Numbers are shown
// with up to ten significant digits; NaN and infinities as "----". Texts longer
// than the design-time digit count get narrower cells instead of being cut.

#include <QColor>
#include <QString>
#include <QVariant>
#include <QVector>
#include "platform/instruments/InstrumentStyle.h"

#include <QWidget>

class NumLED : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QVariant Value READ Value WRITE setValue)
    Q_PROPERTY(int NumLEDDigitColour READ NumLEDDigitColour WRITE setNumLEDDigitColour)
    Q_PROPERTY(int DigitCount READ DigitCount WRITE setDigitCount)

public:
    explicit NumLED(QWidget *parent = nullptr);

    QVariant Value() const { return value_; }
    // A number (double, int) or a QString.
    void setValue(const QVariant &value);

    // 0x00BBGGRR: 65280 green (default), 65535 yellow, 33023 orange.
    int NumLEDDigitColour() const { return digitColour_; }
    void setNumLEDDigitColour(int bgr);

    // Cells the display is laid out for (design time, default 6).
    int DigitCount() const { return digitCount_; }
    void setDigitCount(int count);

    // The characters shown for the current value.
    QString displayText() const;
    static QString numberText(double value);

    // Segment bits of one character: a=1 (top), b=2 (upper right), c=4 (lower
    // right), d=8 (bottom), e=16 (lower left), f=32 (upper left), g=64
    // (middle); 0 for a blank or a character the display cannot show.
    static quint8 segmentsFor(QChar c);

    // Geometry of cell `index` of `cells`, right-aligned in the widget.
    QRectF cellRect(int index, int cells) const;
    int cellCount() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The user clicked the display.
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    struct Cell
    {
        quint8 segments = 0;
        bool point = false;
    };
    QVector<Cell> cells() const;
    void paintCell(QPainter &p, const QRectF &box, const Cell &cell, const QColor &on,
                   const QColor &off) const;

    QVariant value_ = 0;
    int digitColour_ = 65280;
    int digitCount_ = 6;
    Instruments::ClickGesture click_;
};
