/*
 * Paints a linear gauge whose scale is labelled 0 to 100, and lets the user drag its pointer when
 * mouse control is on. scaleRect places the track for either orientation, pointForValue and
 * valueAt convert between scale values and positions on it, and both painting and dragging go
 * through them. A drag runs from a left press, through moves, to the release: PointerEventA and
 * pointerMoved report the press and each later change, and PointerEventB ends a gesture that
 * changed the value.
 */
#include "platform/instruments/LGauge.h"

#include "platform/instruments/InstrumentStyle.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

using namespace Instruments;

LGauge::LGauge(QWidget *parent)
    : QWidget(parent)
{
}

void LGauge::setPointerValue(double value)
{
    // An equal value returns early, which spares a repaint.
    if (value_ == value)
        return;
    value_ = value;
    update();
}

void LGauge::setPointerMouseControl(int mode)
{
    mouseControl_ = mode;
    // Mode 0 turns dragging off, so presses are ignored and passed on; any other value turns it
    // on, with a resize cursor that matches the orientation.
    if (mode == 0)
        setCursor(Qt::ArrowCursor);
    else
        setCursor(orientation_ == Qt::Vertical ? Qt::SizeVerCursor : Qt::SizeHorCursor);
}

void LGauge::setLegend(const QString &text)
{
    legend_ = text;
    update();
}

void LGauge::setOrientation(Qt::Orientation orientation)
{
    orientation_ = orientation;
    // Re-applies the mouse mode so the cursor follows the new orientation.
    setPointerMouseControl(mouseControl_);
    updateGeometry();
    update();
}

void LGauge::setBarColour(const QColor &colour)
{
    barColour_ = colour;
    update();
}

QRectF LGauge::scaleRect() const
{
    const QRectF all = QRectF(rect()).adjusted(4, 4, -4, -4);
    // The 18 px keeps the track clear of the legend band that paintLegendPanel draws.
    const double legendSpace = legend_.isEmpty() ? 0.0 : 18.0;
    if (orientation_ == Qt::Vertical) {
        // Labels left, track in the middle, pointer to the right.
        const QRectF body = all.adjusted(0, legendSpace + 6, 0, -6);
        const double trackWidth = qBound(6.0, body.width() * 0.22, 18.0);
        // At least 26 px, or 45 % of the width, stays left of the track for tick labels; the
        // pointer arrow uses the space to the right.
        const double x = body.left() + qMax(26.0, body.width() * 0.45);
        return QRectF(x, body.top(), trackWidth, qMax(1.0, body.height()));
    }
    const QRectF body = all.adjusted(8, legendSpace, -8, 0);
    const double trackHeight = qBound(6.0, body.height() * 0.25, 18.0);
    // The 12 px above the track leaves room for the 10 px pointer arrow; ticks and numbers go
    // below.
    return QRectF(body.left(), body.top() + 12, qMax(1.0, body.width()), trackHeight);
}

QPointF LGauge::pointForValue(double value) const
{
    // The value is clamped first, so the point never leaves the track; vertical tracks count
    // upward from the bottom edge.
    const double f = clampTo(value, ScaleMin, ScaleMax) / (ScaleMax - ScaleMin);
    const QRectF track = scaleRect();
    if (orientation_ == Qt::Vertical)
        return QPointF(track.center().x(), track.bottom() - f * track.height());
    return QPointF(track.left() + f * track.width(), track.center().y());
}

double LGauge::valueAt(const QPointF &pos) const
{
    const QRectF track = scaleRect();
    const double f = orientation_ == Qt::Vertical ? (track.bottom() - pos.y()) / track.height()
                                                  : (pos.x() - track.left()) / track.width();
    // A position beyond either end of the track reads as that end of the scale, so a drag past the
    // ends stops there.
    return clampTo(ScaleMin + f * (ScaleMax - ScaleMin), ScaleMin, ScaleMax);
}

double LGauge::shownValue() const
{
    return clampTo(value_, ScaleMin, ScaleMax);
}

QSize LGauge::sizeHint() const
{
    return orientation_ == Qt::Vertical ? QSize(70, 200) : QSize(220, 62);
}

QSize LGauge::minimumSizeHint() const
{
    return orientation_ == Qt::Vertical ? QSize(40, 60) : QSize(60, 24);
}

void LGauge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintLegendPanel(p, rect(), font(), legend_);
    const QRectF track = scaleRect();
    paintScale(p, track);

    // Recessed channel, then the bar up to the pointer.
    p.setPen(QPen(QColor(0x08, 0x09, 0x0a), 1.0));
    p.setBrush(QColor(0x12, 0x14, 0x17));
    p.drawRoundedRect(track, 2, 2);
    const QPointF at = pointForValue(shownValue());
    QRectF bar = track.adjusted(2, 2, -2, -2);
    if (orientation_ == Qt::Vertical)
        bar.setTop(qMin(bar.bottom(), at.y()));
    else
        bar.setRight(qMax(bar.left(), at.x()));
    // The shade runs across the track rather than along it, which gives a rounded look in both
    // orientations.
    QLinearGradient shade(bar.topLeft(), orientation_ == Qt::Vertical ? bar.topRight() : bar.bottomLeft());
    shade.setColorAt(0.0, barColour_.lighter(130));
    shade.setColorAt(1.0, barColour_.darker(130));
    p.setPen(Qt::NoPen);
    p.setBrush(shade);
    // A bar with no area is skipped.
    if (bar.width() > 0 && bar.height() > 0)
        p.drawRect(bar);
    paintPointer(p, track);
}

void LGauge::paintScale(QPainter &p, const QRectF &track) const
{
    const QColor ink(0xd8, 0xd8, 0xd4);
    p.setFont(pixelFont(font(), 10));
    // A tick every 10, longer and thicker at 0, 50 and 100, with a number at each multiple of 20.
    for (int v = 0; v <= 100; v += 10) {
        const QPointF at = pointForValue(v);
        const bool major = v % 50 == 0;
        p.setPen(QPen(ink, major ? 1.5 : 1.0));
        if (orientation_ == Qt::Vertical) {
            const double len = major ? 8.0 : 5.0;
            p.drawLine(QPointF(track.left() - 2 - len, at.y()), QPointF(track.left() - 2, at.y()));
            if (v % 20 == 0)
                p.drawText(QRectF(2, at.y() - 7, track.left() - 14, 14), Qt::AlignRight | Qt::AlignVCenter,
                           QString::number(v));
        } else {
            const double len = major ? 8.0 : 5.0;
            p.drawLine(QPointF(at.x(), track.bottom() + 2), QPointF(at.x(), track.bottom() + 2 + len));
            if (v % 20 == 0)
                p.drawText(QRectF(at.x() - 15, track.bottom() + 11, 30, 13), Qt::AlignCenter, QString::number(v));
        }
    }
}

void LGauge::paintPointer(QPainter &p, const QRectF &track) const
{
    const QPointF at = pointForValue(shownValue());
    QPainterPath arrow;
    if (orientation_ == Qt::Vertical) {
        // The vertical arrow sits right of the track with its tip 1 px off it, pointing left; the
        // horizontal arrow sits above the track and points down.
        const double x = track.right() + 1;
        arrow.moveTo(x, at.y());
        arrow.lineTo(x + 12, at.y() - 7);
        arrow.lineTo(x + 12, at.y() + 7);
    } else {
        const double y = track.top() - 1;
        arrow.moveTo(at.x(), y);
        arrow.lineTo(at.x() - 7, y - 10);
        arrow.lineTo(at.x() + 7, y - 10);
    }
    arrow.closeSubpath();
    p.setPen(QPen(QColor(0x20, 0x10, 0x00), 1.0));
    p.setBrush(QColor(0xff, 0x9a, 0x1a));
    p.drawPath(arrow);
    // A line across the channel marks the exact position.
    p.setPen(QPen(QColor(0xff, 0x9a, 0x1a), 2.0));
    if (orientation_ == Qt::Vertical)
        p.drawLine(QPointF(track.left(), at.y()), QPointF(track.right(), at.y()));
    else
        p.drawLine(QPointF(at.x(), track.top()), QPointF(at.x(), track.bottom()));
}

bool LGauge::dragTo(const QPointF &pos)
{
    const double v = valueAt(pos);
    // Returns false and changes nothing when the position maps to the current value, so moves that
    // stay on one value emit nothing.
    if (v == value_)
        return false;
    value_ = v;
    // Records that the gesture changed the value, which the release uses to decide on
    // PointerEventB.
    movedInGesture_ = true;
    update();
    return true;
}

void LGauge::mousePressEvent(QMouseEvent *event)
{
    // Only a left press with mouse control on starts a drag; other presses are ignored so a parent
    // can handle them.
    if (mouseControl_ == 0 || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    dragging_ = true;
    // Reset before the first dragTo, so a press that lands on a new value counts as a change.
    movedInGesture_ = false;
    dragTo(event->position());
    // Emitted on every accepted press, even one that leaves the value unchanged.
    emit PointerEventA();
    emit pointerMoved();
}

void LGauge::mouseMoveEvent(QMouseEvent *event)
{
    // Moves count only while a drag begun by an accepted press is running.
    if (!dragging_) {
        event->ignore();
        return;
    }
    event->accept();
    if (dragTo(event->position())) {
        emit PointerEventA();
        emit pointerMoved();
    }
}

void LGauge::mouseReleaseEvent(QMouseEvent *event)
{
    if (!dragging_ || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    dragging_ = false;
    // The release position is applied as well, in case it differs from the last move.
    if (dragTo(event->position())) {
        emit PointerEventA();
        emit pointerMoved();
    }
    // PointerEventB fires at most once per gesture, and only if the value changed at some point,
    // the press included.
    if (movedInGesture_)
        emit PointerEventB();
}
