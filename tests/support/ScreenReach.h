#pragma once
// Whether the user can get out of a window: its frame, title bar included,
// on the screen's available area, and the controls that end it there to be
// clicked and read without moving the window or scrolling.

#include <QAbstractButton>
#include <QRegion>
#include <QScreen>
#include <QStringList>
#include <QWidget>
#include <QtTest>

inline QString rectText(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

inline QString controlName(const QWidget *w)
{
    if (const auto *b = qobject_cast<const QAbstractButton *>(w))
        return QStringLiteral("\"%1\"").arg(b->text());
    if (!w->objectName().isEmpty())
        return w->objectName();
    return QString::fromLatin1(w->metaObject()->className());
}

// What keeps the user from a window's way out: a frame beyond the available
// area, or one of `reach` (its Exit, Close and Stop buttons, its status
// line) hidden, off the screen or clipped by a scroll area.
inline QStringList outOfReach(QWidget *window, const QList<QWidget *> &reach)
{
    QStringList faults;
    const QRect available = window->screen()->availableGeometry();
    const QRect frame = window->frameGeometry();
    if (!available.contains(frame))
        faults << window->windowTitle() + QStringLiteral(": frame ") + rectText(frame)
                      + QStringLiteral(" outside ") + rectText(available);
    for (QWidget *w : reach) {
        if (!w) {
            faults << window->windowTitle() + QStringLiteral(": a control is missing");
            continue;
        }
        if (!w->isVisible()) {
            faults << controlName(w) + QStringLiteral(" hidden");
            continue;
        }
        const QRect global(w->mapToGlobal(QPoint(0, 0)), w->size());
        if (!available.contains(global))
            faults << controlName(w) + QStringLiteral(" at ") + rectText(global) + QStringLiteral(" off the screen");
        if (w->visibleRegion() != QRegion(w->rect()))
            faults << controlName(w) + QStringLiteral(" only partly shown (") + rectText(w->visibleRegion().boundingRect())
                          + QStringLiteral(" of ") + rectText(w->rect()) + QStringLiteral(")");
    }
    return faults;
}

#define VERIFY_REACH(window, ...)                                                                  \
    do {                                                                                           \
        const QStringList faults = outOfReach(window, __VA_ARGS__);                                \
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));                \
    } while (false)

// The buttons of a window that end it or stop the engine.
inline QList<QWidget *> waysOut(QWidget *window)
{
    QList<QWidget *> out;
    for (QAbstractButton *b : window->findChildren<QAbstractButton *>())
        if (b->window() == window && b->isVisible()
            && QStringList({QStringLiteral("Exit"), QStringLiteral("Close"), QStringLiteral("Stop Engine")})
                   .contains(b->text()))
            out << b;
    return out;
}

