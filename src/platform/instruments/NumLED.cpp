/*
 * Renders a value as a row of seven-segment cells. setValue stores a QVariant, and each paint
 * rebuilds everything from it. displayText turns the value into characters, using numberText for
 * numeric types and trimmed text otherwise. cells then folds those characters into segment masks,
 * attaching each decimal point to the cell before it. paintEvent pads on the left to at least
 * DigitCount cells, sizes each one with cellRect and draws it with paintCell. Nothing is cached
 * between paints, so every setter only needs update().
 */
#include "platform/instruments/NumLED.h"

#include "platform/instruments/InstrumentStyle.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>

using namespace Instruments;

namespace {
constexpr double CellAspect = 0.62;  // cell width / height, decimal point included
constexpr double DigitShare = 0.80;  // part of a cell used by the digit itself
constexpr int MaxCells = 64;         // beyond this the text is cut at the left

// Only these type ids are formatted as numbers; any other type, bool included, is shown through
// toString.
bool isNumber(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

// Six-point outline, pointed at both ends, t thick and centred on y; the 0.15·t gap pulls each end
// back so neighbouring segments do not touch at the corners.
QPolygonF horizontalSegment(double left, double right, double y, double t)
{
    const double h = t / 2.0;
    const double gap = t * 0.15;
    return QPolygonF({QPointF(left + gap, y), QPointF(left + gap + h, y - h),
                      QPointF(right - gap - h, y - h), QPointF(right - gap, y),
                      QPointF(right - gap - h, y + h), QPointF(left + gap + h, y + h)});
}

QPolygonF verticalSegment(double x, double top, double bottom, double t)
{
    const double h = t / 2.0;
    const double gap = t * 0.15;
    return QPolygonF({QPointF(x, top + gap), QPointF(x + h, top + gap + h),
                      QPointF(x + h, bottom - gap - h), QPointF(x, bottom - gap),
                      QPointF(x - h, bottom - gap - h), QPointF(x - h, top + gap + h)});
}
} // namespace

NumLED::NumLED(QWidget *parent)
    : QWidget(parent)
{
}

void NumLED::setValue(const QVariant &value)
{
    // Both value and type are compared, so a value of another type is always stored even when it
    // compares equal, and Value() returns exactly what was last set.
    if (value_ == value && value_.typeId() == value.typeId())
        return;
    value_ = value;
    update();
}

void NumLED::setNumLEDDigitColour(int bgr)
{
    digitColour_ = bgr;
    update();
}

void NumLED::setDigitCount(int count)
{
    // Clamped to 1..MaxCells; updateGeometry follows because both size hints grow with the count.
    digitCount_ = qBound(1, count, MaxCells);
    updateGeometry();
    update();
}

QString NumLED::numberText(double value)
{
    if (!isFinite(value))
        return QStringLiteral("----");
    // Negative zero compares equal here too, so it is shown as a plain 0.
    if (value == 0.0)
        return QStringLiteral("0");
    QString text = QString::number(value, 'g', 10);
    // '+' has no segment pattern while 'E' has one, so exponents are rewritten: 1.5e+20 becomes
    // 1.5E20.
    text.replace(QLatin1String("e+"), QLatin1String("E"));
    text.replace(QLatin1String("e-"), QLatin1String("E-"));
    return text;
}

QString NumLED::displayText() const
{
    // Integers with more than ten significant digits come out in exponent form through the 'g'
    // format.
    if (isNumber(value_))
        return numberText(value_.toDouble());
    return value_.toString().trimmed();
}

quint8 NumLED::segmentsFor(QChar c)
{
    static const quint8 digits[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
        return digits[c.unicode() - '0'];
    switch (c.unicode()) {
    case '-': return 0x40;
    case '_': return 0x08;
    case '=': return 0x48;
    case 'A': case 'a': return 0x77;
    case 'b': case 'B': return 0x7C;
    case 'C': return 0x39;
    case 'c': return 0x58;
    case 'd': case 'D': return 0x5E;
    case 'E': case 'e': return 0x79;
    case 'F': case 'f': return 0x71;
    case 'H': return 0x76;
    case 'h': return 0x74;
    case 'L': case 'l': return 0x38;
    case 'n': case 'N': return 0x54;
    case 'o': return 0x5C;
    case 'O': return 0x3F;
    case 'P': case 'p': return 0x73;
    case 'r': case 'R': return 0x50;
    case 't': case 'T': return 0x78;
    case 'U': return 0x3E;
    case 'u': return 0x1C;
    case 'y': case 'Y': return 0x6E;
    default: return 0;
    }
}

QVector<NumLED::Cell> NumLED::cells() const
{
    QVector<Cell> out;
    const QString text = displayText();
    for (QChar c : text) {
        // A point or comma takes no cell of its own but lights the dot of the previous cell; a
        // leading point, or a second one in a row, opens a blank cell to carry it. Example: "1..5"
        // gives three cells: 1 with dot, blank with dot, 5.
        if (c == QLatin1Char('.') || c == QLatin1Char(',')) {
            if (out.isEmpty() || out.last().point)
                out.append(Cell());
            out.last().point = true;
            continue;
        }
        Cell cell;
        cell.segments = segmentsFor(c);
        out.append(cell);
    }
    // Cells are dropped from the left, so the rightmost MaxCells, the least significant end of a
    // number, survive.
    if (out.size() > MaxCells)
        out.remove(0, out.size() - MaxCells);
    return out;
}

int NumLED::cellCount() const
{
    return qMax(digitCount_, int(cells().size()));
}

QRectF NumLED::cellRect(int index, int cellsInAll) const
{
    // Cells fill the inner height at CellAspect width; when n of them do not fit, the width is
    // shared out and the height may stay up to 25% above the aspect. Example: inner 100×40 with
    // n=6 gives cw≈16.67 and ch=min(40, 33.6)=33.6.
    const QRectF inner = QRectF(rect()).adjusted(6, 5, -6, -5);
    const int n = qMax(1, cellsInAll);
    double ch = qMax(1.0, inner.height());
    double cw = ch * CellAspect;
    if (cw * n > inner.width()) {
        cw = qMax(1.0, inner.width() / n);
        ch = qMin(ch, cw / CellAspect * 1.25);
    }
    const double top = inner.top() + (inner.height() - ch) / 2.0;
    // Right-aligned: the last cell ends at the inner right edge and any slack falls to the left.
    const double left = inner.right() - cw * n;
    return QRectF(left + cw * index, top, cw, ch);
}

QSize NumLED::sizeHint() const
{
    return QSize(12 + digitCount_ * 24, 50);
}

QSize NumLED::minimumSizeHint() const
{
    return QSize(12 + digitCount_ * 8, 20);
}

void NumLED::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintPanel(p, rect(), 3.0);
    p.setPen(QPen(QColor(0x05, 0x06, 0x05), 1.0));
    p.setBrush(QColor(0x0b, 0x0d, 0x0b));
    p.drawRoundedRect(QRectF(rect()).adjusted(3, 3, -3, -3), 2, 2);

    // Unlit segments are drawn in the same colour at alpha 24, so the unused shapes stay faintly
    // visible.
    const QColor on = colourFromBgr(digitColour_);
    QColor off = on;
    off.setAlpha(24);
    const QVector<Cell> shown = cells();
    const int n = qMax(digitCount_, int(shown.size()));
    // Blank cells go in front to right-align the text: with DigitCount 6 and "3.5", shown holds
    // two cells and the first four are blank.
    const int blanks = n - int(shown.size());
    p.setPen(Qt::NoPen);
    for (int i = 0; i < n; ++i) {
        const Cell cell = i < blanks ? Cell() : shown[i - blanks];
        paintCell(p, cellRect(i, n), cell, on, off);
    }
}

void NumLED::paintCell(QPainter &p, const QRectF &box, const Cell &cell, const QColor &on,
                       const QColor &off) const
{
    const double digitWidth = box.width() * DigitShare;
    // Thickness is the smaller of 20% of the digit width and 11% of the cell height, at least 1
    // px; the outline is inset by t/2 so outer edges stay inside the box.
    const double t = qMax(1.0, qMin(digitWidth * 0.2, box.height() * 0.11));
    const double left = box.left() + t / 2.0 + box.width() * 0.06;
    const double right = box.left() + digitWidth - t / 2.0;
    const double top = box.top() + t / 2.0;
    const double bottom = box.bottom() - t / 2.0;
    const double middle = (top + bottom) / 2.0;

    const QPolygonF shapes[7] = {
        horizontalSegment(left, right, top, t),      // a
        verticalSegment(right, top, middle, t),      // b
        verticalSegment(right, middle, bottom, t),   // c
        horizontalSegment(left, right, bottom, t),   // d
        verticalSegment(left, middle, bottom, t),    // e
        verticalSegment(left, top, middle, t),       // f
        horizontalSegment(left, right, middle, t),   // g
    };
    for (int s = 0; s < 7; ++s) {
        p.setBrush((cell.segments >> s) & 1 ? on : off);
        p.drawPolygon(shapes[s]);
    }
    // The dot sits centred in the part of the cell the digit leaves free, on the bottom line.
    const double dotX = box.left() + digitWidth + (box.width() - digitWidth) / 2.0;
    const double dot = qMin(t, box.width() - digitWidth) * 0.9;
    p.setBrush(cell.point ? on : off);
    p.drawEllipse(QPointF(dotX, bottom), dot / 2.0, dot / 2.0);
}

void NumLED::mousePressEvent(QMouseEvent *event)
{
    click_.press(event);
    event->accept();
}

void NumLED::mouseReleaseEvent(QMouseEvent *event)
{
    // click_ judges the press and release against rect(); clicked is emitted only after the event
    // has been accepted.
    const bool click = click_.release(event, rect());
    event->accept();
    if (click)
        emit clicked();
}
