#pragma once
// Linear gauge: a pointer on a scale from 0 to 100, upright by default (100 at
// the top) or lying (100 at the right). A value outside 0..100 is kept as set
// and read back unchanged; the pointer then rests at the nearer end.
//
// With PointerMouseControl not 0 the user presses on the scale and drags: the
// value follows first, then the notifications come:
//   PointerEventA() and pointerMoved() on the press and on every drag step that
//   moves the pointer;
//   PointerEventB() on the release of a gesture that moved the pointer.
// Setting PointerValue from code raises none of them.

#include <QColor>
#include <QString>
#include <QWidget>

class LGauge : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(double PointerValue READ PointerValue WRITE setPointerValue)
    Q_PROPERTY(int PointerMouseControl READ PointerMouseControl WRITE setPointerMouseControl)
    Q_PROPERTY(QString Legend READ Legend WRITE setLegend)

public:
    static constexpr double ScaleMin = 0.0;
    static constexpr double ScaleMax = 100.0;

    explicit LGauge(QWidget *parent = nullptr);

    double PointerValue() const { return value_; }
    void setPointerValue(double value);
    // 0: the user cannot move the pointer; 2 (any other number): drags it.
    int PointerMouseControl() const { return mouseControl_; }
    void setPointerMouseControl(int mode);

    QString Legend() const { return legend_; }
    void setLegend(const QString &text);

    Qt::Orientation orientation() const { return orientation_; }
    void setOrientation(Qt::Orientation orientation);
    QColor barColour() const { return barColour_; }
    void setBarColour(const QColor &colour);

    // Where the scale runs inside the widget, and the mapping both ways; the
    // same geometry serves painting, the mouse and tests.
    QRectF scaleRect() const;
    QPointF pointForValue(double value) const;
    double valueAt(const QPointF &pos) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void PointerEventA();
    void PointerEventB();
    void pointerMoved();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    double shownValue() const;
    bool dragTo(const QPointF &pos);
    void paintScale(QPainter &p, const QRectF &track) const;
    void paintPointer(QPainter &p, const QRectF &track) const;

    double value_ = 0.0;
    int mouseControl_ = 0;
    QString legend_;
    Qt::Orientation orientation_ = Qt::Vertical;
    QColor barColour_ = QColor(0x2e, 0xb8, 0x4a);
    bool dragging_ = false;
    bool movedInGesture_ = false;
};
