#pragma once
// Three-position rotary switch: knob pointing left (0), up (1) or right (2),
// with a label at each position. With MouseControl not 0 the user turns it:
// a click on a label selects that position, a click on the knob's left or
// right half turns it one step that way. The value changes first, then
// turned() is raised, and only when the position really changed. Setting
// Value from code raises nothing.

#include <QString>
#include <QStringList>
#include "platform/instruments/InstrumentStyle.h"

#include <QWidget>

class Selector : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int Value READ Value WRITE setValue)
    Q_PROPERTY(int MouseControl READ MouseControl WRITE setMouseControl)
    Q_PROPERTY(QStringList Labels READ Labels WRITE setLabels)

public:
    static constexpr int Positions = 3;

    explicit Selector(QWidget *parent = nullptr);

    // 0, 1 or 2; other numbers are clamped into that range.
    int Value() const { return value_; }
    void setValue(int position);
    // 0: the user cannot turn the knob; 2 (any other number): the user turns it.
    int MouseControl() const { return mouseControl_; }
    void setMouseControl(int mode);
    // One text per position (design time), e.g. "Off", "Run", "AutoOff".
    QStringList Labels() const { return labels_; }
    void setLabels(const QStringList &labels);

    // Geometry shared by painting, the mouse and tests.
    QPointF knobCentre() const;
    double knobRadius() const;
    static double angleForPosition(int position);
    QPointF labelAnchor(int position) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The user turned the knob; Value already holds the new position.
    void turned();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int positionForClick(const QPointF &pos) const;

    int value_ = 0;
    int mouseControl_ = 2;
    QStringList labels_ = {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")};
    Instruments::ClickGesture click_;
};
