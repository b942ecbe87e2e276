/*
 * Marks an engine window by giving it a named child object that keeps a guarded pointer to its
 * controls, finds that mark again from any widget inside the window, and picks where a box may
 * stand without covering those controls. Marking again replaces the old mark, so a window has at
 * most one. PlaceClearOf clamps each of six candidate spots into the available area and takes the
 * first that covers none of the controls, else the one covering least.
 */
#include "EngineControls.h"

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <algorithm>
#include <array>

namespace {

const char *const MarkName = "delmoraEngineControls";

// Lives as a child of the marked window, so the mark goes with it.
class Mark : public QObject
{
public:
    Mark(QWidget *window, QWidget *controls) : QObject(window), controls(controls)
    {
        setObjectName(QLatin1String(MarkName));
    }
    // Guarded: controls destroyed before their window read as null here, so EngineControlsOf then
    // returns nullptr.
    QPointer<QWidget> controls;
};

// QRect's right and bottom are inclusive, hence the +1. Example: available x 0..1919 and width 400
// turn x 1700 into min(1700, 1520) = 1520; a box wider than the area keeps the left edge.
QPoint keptInside(const QRect &available, const QSize &size, QPoint at)
{
    at.setX(std::max(available.left(), std::min(at.x(), available.right() + 1 - size.width())));
    at.setY(std::max(available.top(), std::min(at.y(), available.bottom() + 1 - size.height())));
    return at;
}

qint64 areaOf(const QRect &r)
{
    // An empty intersection is invalid and counts as no cover.
    return r.isValid() ? qint64(r.width()) * r.height() : 0;
}

} // namespace

void KeepEngineControlsFree(QWidget *window, QWidget *controls)
{
    if (!window)
        return;
    if (auto *old = window->findChild<Mark *>(QLatin1String(MarkName), Qt::FindDirectChildrenOnly))
        delete old;
    new Mark(window, controls);
}

QWidget *EngineControlsOf(const QWidget *widget)
{
    if (!widget)
        return nullptr;
    const QWidget *window = widget->window();
    const auto *mark = window->findChild<Mark *>(QLatin1String(MarkName), Qt::FindDirectChildrenOnly);
    return mark ? mark->controls.data() : nullptr;
}

QPoint PlaceClearOf(const QRect &available, const QRect &window, const QRect &controls,
                    const QSize &boxFrame)
{
    const int w = boxFrame.width();
    const int h = boxFrame.height();
    // Beside the window first (nothing of it covered), then inside it at a
    // side of the controls.
    const std::array<QPoint, 6> wanted{
        QPoint(window.right() + 1, window.top()),
        QPoint(window.left() - w, window.top()),
        QPoint(window.left() + (window.width() - w) / 2, controls.top() - h),
        QPoint(window.left() + (window.width() - w) / 2, controls.bottom() + 1),
        QPoint(controls.right() + 1, controls.top()),
        QPoint(controls.left() - w, controls.top()),
    };
    QPoint best;
    qint64 bestCover = -1;
    for (const QPoint &p : wanted) {
        const QPoint at = keptInside(available, boxFrame, p);
        const qint64 cover = areaOf(QRect(at, boxFrame).intersected(controls));
        if (cover == 0)
            return at;
        if (bestCover < 0 || cover < bestCover) {
            bestCover = cover;
            best = at;
        }
    }
    return best;
}
