/*
 * Draws a side view of an engine for a row of the engine model table, with the model's title
 * centred in a 20-pixel band at the bottom. For a jet model the core fills the whole picture area.
 * For a shaft-output model a smaller core is shifted right, with a gearbox and its output drawn in
 * front of it. drawJetCore places every point at a fraction of its rectangle, so each picture size
 * keeps the same proportions.
 */
#include "EnginePictures.h"

#include "link/EngineModelTable.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

void drawJetCore(QPainter &p, const QRectF &r, double scale)
{
    // The core's height runs from 45% of the rectangle at scale 0 to 70% at scale 1; at the
    // default size the area is 90 px high, so a scale of 1 gives 63 px.
    const double h = r.height() * (0.45 + 0.25 * scale);
    const double cy = r.center().y();
    const double x0 = r.left() + 8;
    const double x1 = r.right() - 8;
    const double len = x1 - x0;

    QLinearGradient metal(0, cy - h / 2, 0, cy + h / 2);
    metal.setColorAt(0.0, QColor(235, 238, 242));
    metal.setColorAt(0.45, QColor(160, 168, 178));
    metal.setColorAt(1.0, QColor(90, 96, 104));

    // Intake lip, casing and the converging nozzle.
    QPainterPath body;
    body.moveTo(x0, cy - h * 0.42);
    body.quadTo(x0 + len * 0.05, cy - h * 0.52, x0 + len * 0.12, cy - h * 0.5);
    // The casing keeps its full height up to 72% of the length, then narrows to 60% of that height
    // at the exit; the hot-section overlay and the last seam start at the same 72% mark.
    body.lineTo(x0 + len * 0.72, cy - h * 0.5);
    body.lineTo(x1, cy - h * 0.3);
    body.lineTo(x1, cy + h * 0.3);
    body.lineTo(x0 + len * 0.72, cy + h * 0.5);
    body.lineTo(x0 + len * 0.12, cy + h * 0.5);
    body.quadTo(x0 + len * 0.05, cy + h * 0.52, x0, cy + h * 0.42);
    body.closeSubpath();
    p.setPen(QPen(QColor(50, 55, 60), 1.2));
    p.setBrush(metal);
    p.drawPath(body);

    // Compressor face and the hot section's colour.
    p.setBrush(QColor(70, 75, 82));
    p.drawEllipse(QPointF(x0 + 3, cy), 4, h * 0.4);
    QLinearGradient heat(x0 + len * 0.72, 0, x1, 0);
    heat.setColorAt(0, QColor(150, 110, 80, 0));
    heat.setColorAt(1, QColor(120, 70, 40, 160));
    p.setBrush(heat);
    p.setPen(Qt::NoPen);
    QPainterPath hot;
    hot.moveTo(x0 + len * 0.72, cy - h * 0.5);
    hot.lineTo(x1, cy - h * 0.3);
    hot.lineTo(x1, cy + h * 0.3);
    hot.lineTo(x0 + len * 0.72, cy + h * 0.5);
    hot.closeSubpath();
    p.drawPath(hot);

    // Casing seams.
    p.setPen(QPen(QColor(60, 65, 70, 150), 1));
    for (double f : {0.3, 0.5, 0.72})
        p.drawLine(QPointF(x0 + len * f, cy - h * 0.5), QPointF(x0 + len * f, cy + h * 0.5));
}

void drawShaftOutput(QPainter &p, const QRectF &r, bool propeller)
{
    const double cy = r.center().y();
    const double x = r.left() + 6;
    // Gearbox in front of the core, with the output shaft.
    p.setPen(QPen(QColor(40, 40, 40), 1.2));
    p.setBrush(QColor(110, 115, 60));
    p.drawRoundedRect(QRectF(x + 10, cy - r.height() * 0.22, 22, r.height() * 0.44), 4, 4);
    p.setBrush(QColor(60, 60, 60));
    p.drawRect(QRectF(x, cy - 2.5, 12, 5));
    if (propeller) {
        p.setBrush(QColor(30, 30, 30));
        p.drawEllipse(QPointF(x, cy), 5, r.height() * 0.42);
    } else {
        p.drawLine(QPointF(x, cy - r.height() * 0.4), QPointF(x, cy + r.height() * 0.4));
    }
}

} // namespace

QPixmap EnginePicture(int row, const QSize &size)
{
    QPixmap pm(size);
    pm.fill(Qt::white);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const auto &table = EngineModelTable();
    // Out-of-range rows fall back to the first or last model, but only for the table lookup.
    const EngineModelRow &model = table[std::clamp(row, 0, EngineModelCount - 1)];

    const QRectF area(0, 0, size.width(), size.height() - 20);
    // The jet core's size repeats every 12 rows: row 5 gives 5/11 ≈ 0.45, and row 12 gives 0
    // again.
    const double scale = double(row % 12) / 11.0;
    if (model.shaftOutput) {
        // The left 22% of the width is kept free for the gearbox and output drawn next, and this
        // core always uses a fixed scale of 0.3.
        const QRectF core = area.adjusted(size.width() * 0.22, 0, 0, 0);
        drawJetCore(p, core, 0.3);
        drawShaftOutput(p, area, model.engineClass == 2);
    } else {
        drawJetCore(p, area, scale);
    }
    p.setPen(QColor(30, 30, 30));
    QFont f = p.font();
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRectF(0, size.height() - 20, size.width(), 20), Qt::AlignCenter, model.title);
    return pm;
}
