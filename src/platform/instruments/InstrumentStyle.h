#pragma once
// Small pieces shared by the instrument controls: colour conversion, the
// guards that keep painting safe with any number a caller hands in, and the
// choice of "round" scale steps.

#include <QColor>
#include <QFont>
#include <QString>

class QPainter;
class QRectF;

class QMouseEvent;

namespace Instruments {

// Colours arrive as 0x00BBGGRR numbers (65280 is green, 255 red).
QColor colourFromBgr(int bgr);
int bgrFromColour(const QColor &colour);

inline bool isFinite(double v) { return v - v == 0.0; }
inline double finiteOr(double v, double fallback) { return isFinite(v) ? v : fallback; }
double clampTo(double v, double lo, double hi);

// A step of 1, 2 or 5 times a power of ten giving about `wanted` divisions
// of `span`; 0 when no sensible step exists (span not positive or not finite).
double niceStep(double span, int wanted);

// Number of ticks from lo to hi at `step`, with the first tick value; capped
// so that a step lost in floating-point noise can never spin a paint loop.
struct TickRun
{
    double first = 0.0;
    int count = 0;
};
TickRun ticksFor(double lo, double hi, double step, int maxTicks = 200);

// A scale number with as many decimals as the step needs and no "-0".
QString tickText(double value, double step);

// The drawing font scaled to a pixel size, never below a legible minimum.
QFont pixelFont(const QFont &base, double pixelSize, bool bold = false);

// The dark panel every instrument sits on.
void paintPanel(QPainter &p, const QRectF &rect, double radius);
// The panel with the control's legend across its top.
void paintLegendPanel(QPainter &p, const QRect &rect, const QFont &base, const QString &legend);

// A left-button press and release both on the control make one click.
class ClickGesture
{
public:
    void press(const QMouseEvent *event, bool allowed = true);
    // True when this release ends a click.
    bool release(const QMouseEvent *event, const QRect &area);

private:
    bool pressed_ = false;
};

} // namespace Instruments
