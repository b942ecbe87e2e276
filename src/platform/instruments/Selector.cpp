/*
 * Draws a three-position rotary switch and turns it on mouse clicks. knobCentre, knobRadius and
 * angleForPosition supply the geometry, and paintEvent and positionForClick both use them, so
 * marks, labels and hit-testing agree. A press and release pass through click_. When it reports a
 * click and MouseControl is not 0, positionForClick picks the new position, value_ is updated and
 * repainted, and turned() follows.
 */
#include "platform/instruments/Selector.h"

#include "platform/instruments/InstrumentStyle.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>
#include <cmath>

using namespace Instruments;

namespace {
constexpr double Pi = 3.14159265358979323846;

QPointF polar(QPointF centre, double radius, double angleDeg)
{
    const double a = angleDeg * Pi / 180.0;
    // y is negated because screen y grows downward, so positive angles point up.
    return centre + QPointF(radius * std::cos(a), -radius * std::sin(a));
}
} // namespace

Selector::Selector(QWidget *parent)
    : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
}

void Selector::setValue(int position)
{
    // Clamping keeps paintEvent and angleForPosition within range; no signal is raised here.
    value_ = qBound(0, position, Positions - 1);
    update();
}

void Selector::setMouseControl(int mode)
{
    mouseControl_ = mode;
    // The cursor shows whether clicks do anything.
    setCursor(mode != 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void Selector::setLabels(const QStringList &labels)
{
    labels_ = labels;
    updateGeometry();
    update();
}

QPointF Selector::knobCentre() const
{
    const QRectF body = QRectF(rect()).adjusted(4, 4, -4, -4);
    // The knob sits below the middle, at 64% of the inset height, leaving the upper part for the
    // marks and labels that fan out above it.
    return QPointF(body.center().x(), body.top() + body.height() * 0.64);
}

double Selector::knobRadius() const
{
    const QRectF body = QRectF(rect()).adjusted(4, 4, -4, -4);
    // The smaller of 13% of the width and 28% of the height, never below 4 px.
    return qMax(4.0, qMin(body.width() * 0.13, body.height() * 0.28));
}

double Selector::angleForPosition(int position)
{
    // Degrees counter-clockwise from the right: 150 for position 0 (up-left), 90 for 1 (up), 30
    // for 2 (up-right).
    return 150.0 - 60.0 * qBound(0, position, Positions - 1);
}

QPointF Selector::labelAnchor(int position) const
{
    return polar(knobCentre(), knobRadius() * 1.55, angleForPosition(position));
}

QSize Selector::sizeHint() const
{
    // Room for the longer side label beside a knob of about 26 px radius.
    const QFontMetricsF fm(pixelFont(font(), 13, true));
    const double side = qMax(fm.horizontalAdvance(labels_.value(0)),
                             fm.horizontalAdvance(labels_.value(Positions - 1)));
    // Example: an end label 30 px wide gives 2·(36.4+30)+16 = 148, raised to the 150 floor.
    return QSize(qMax(150, int(2 * (1.4 * 26 + side) + 16)), 110);
}

QSize Selector::minimumSizeHint() const
{
    return QSize(80, 50);
}

void Selector::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintPanel(p, rect(), 4.0);
    const QPointF c = knobCentre();
    const double r = knobRadius();

    // Position marks and labels; the chosen one lit.
    const QColor lit(0xff, 0xb0, 0x20);
    const QColor dim(0x86, 0x8a, 0x90);
    // Label size follows the knob: half its radius, clamped to 9..13 px.
    p.setFont(pixelFont(font(), qBound(9.0, r * 0.5, 13.0), true));
    for (int i = 0; i < Positions; ++i) {
        const double a = angleForPosition(i);
        const bool chosen = i == value_;
        p.setPen(Qt::NoPen);
        p.setBrush(chosen ? lit : QColor(0x4a, 0x4e, 0x54));
        p.drawEllipse(polar(c, r * 1.22, a), r * 0.1, r * 0.1);

        const QString text = labels_.value(i);
        if (text.isEmpty())
            continue;
        p.setPen(chosen ? lit : dim);
        const QPointF at = labelAnchor(i);
        const double w = width() / 2.0;
        const double h = r * 0.8;
        QRectF box;
        int align = Qt::AlignVCenter;
        // Each box is h tall and ends at the anchor, so text sits just above it; end labels grow
        // outward, right-aligned left of position 0 and left-aligned right of position 2, and the
        // middle one is centred.
        if (i == 0) {
            box = QRectF(at.x() - w, at.y() - h, w, h);
            align |= Qt::AlignRight;
        } else if (i == Positions - 1) {
            box = QRectF(at.x(), at.y() - h, w, h);
            align |= Qt::AlignLeft;
        } else {
            box = QRectF(at.x() - w / 2, at.y() - h, w, h);
            align |= Qt::AlignHCenter;
        }
        p.drawText(box, align, text);
    }

    // Knob body with its pointer bar.
    QRadialGradient body(c - QPointF(r * 0.35, r * 0.35), r * 1.5);
    body.setColorAt(0.0, QColor(0x6a, 0x6e, 0x74));
    body.setColorAt(1.0, QColor(0x18, 0x1a, 0x1d));
    p.setPen(QPen(QColor(0x08, 0x09, 0x0a), 1.2));
    p.setBrush(body);
    p.drawEllipse(c, r, r);
    const double a = angleForPosition(value_);
    p.setPen(QPen(QColor(0xf0, 0xf0, 0xec), qMax(2.0, r * 0.18), Qt::SolidLine, Qt::RoundCap));
    p.drawLine(polar(c, r * 0.2, a), polar(c, r * 0.88, a));
}

int Selector::positionForClick(const QPointF &pos) const
{
    const QPointF c = knobCentre();
    const QPointF d = pos - c;
    const double dist = std::hypot(d.x(), d.y());
    // Clicks outside the knob and above its centre pick the nearest mark angle, which atan2 of -dy
    // gives as 0..180. Example: 100° lies nearest 90, so position 1. At a tie such as 120° the
    // lower index stays, since only a strictly closer angle replaces best.
    if (dist > knobRadius() && d.y() < 0) {
        const double angle = std::atan2(-d.y(), d.x()) * 180.0 / Pi;
        int best = 0;
        for (int i = 1; i < Positions; ++i) {
            if (std::fabs(angle - angleForPosition(i)) < std::fabs(angle - angleForPosition(best)))
                best = i;
        }
        return best;
    }
    // Any other click steps one position toward the clicked half, held at the ends.
    return qBound(0, value_ + (d.x() < 0 ? -1 : 1), Positions - 1);
}

void Selector::mousePressEvent(QMouseEvent *event)
{
    click_.press(event, mouseControl_ != 0);
    event->accept();
}

void Selector::mouseReleaseEvent(QMouseEvent *event)
{
    const bool click = click_.release(event, rect());
    event->accept();
    if (!click || mouseControl_ == 0)
        return;
    const int next = positionForClick(event->position());
    // Clicking the position already chosen raises nothing.
    if (next == value_)
        return;
    value_ = next;
    update();
    emit turned();
}
