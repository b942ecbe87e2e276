/*
 * layoutFaults gathers the window's own visible buttons, labels, combo boxes and free-standing
 * line edits, then checks each against the window's rectangle, its minimum size hint and every
 * later control, giving one readable text per fault. VERIFY_LAYOUT fails the current test with
 * those texts joined by semicolons, and unevenWidths compares each button's width with the first
 * one's.
 */
#pragma once
// Whether a window's controls fit: none overlaps another, none is drawn
// smaller than it needs, none lies outside the window.

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QTest>

inline QStringList layoutFaults(QWidget *window)
{
    QList<QWidget *> controls;
    // A combo box's own line edit is its child and lies inside it, so it is skipped; otherwise
    // each editable combo would be reported over its editor. Controls of another top-level window,
    // such as an open dialog, are left out.
    for (QWidget *w : window->findChildren<QWidget *>())
        if (w->isVisible() && w->window() == window
            && (qobject_cast<QAbstractButton *>(w) || qobject_cast<QLabel *>(w)
                || qobject_cast<QComboBox *>(w)
                || (qobject_cast<QLineEdit *>(w) && !qobject_cast<QComboBox *>(w->parentWidget()))))
            controls << w;
    auto name = [](QWidget *w) {
        if (auto *b = qobject_cast<QAbstractButton *>(w))
            return b->text();
        if (auto *l = qobject_cast<QLabel *>(w))
            return l->text().isEmpty() ? QStringLiteral("<picture>") : l->text().left(20);
        return QString::fromLatin1(w->metaObject()->className());
    };
    // Mapped into window coordinates, so controls under different parents compare in one space.
    auto rect = [window](QWidget *w) { return QRect(w->mapTo(window, QPoint(0, 0)), w->size()); };
    QStringList faults;
    for (int i = 0; i < controls.size(); ++i) {
        QWidget *a = controls[i];
        if (!window->rect().contains(rect(a)))
            faults << name(a) + QStringLiteral(" outside the window");
        if (a->height() < a->minimumSizeHint().height() || a->width() < a->minimumSizeHint().width())
            faults << name(a) + QStringLiteral(" squeezed");
        // Each pair is checked once, and the earlier control is named first.
        for (int j = i + 1; j < controls.size(); ++j)
            if (rect(a).intersects(rect(controls[j])))
                faults << name(a) + QStringLiteral(" over ") + name(controls[j]);
    }
    return faults;
}

#define VERIFY_LAYOUT(window)                                                                      \
    do {                                                                                           \
        const QStringList faults = layoutFaults(window);                                           \
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));                \
    } while (false)

// Buttons that belong to one set (the rows of a window's service commands)
// read as a set only at one width: a stretched "unlock" beside a narrow
// "lock" does not.
inline QStringList unevenWidths(const QList<QAbstractButton *> &buttons)
{
    QStringList faults;
    // An empty list gives no faults because the loop never runs. Widths may differ by 2 px: beside
    // a first button of 80 px, one of 82 px passes and one of 83 px is a fault.
    for (QAbstractButton *b : buttons)
        if (qAbs(b->width() - buttons.constFirst()->width()) > 2)
            faults << QStringLiteral("%1 %2 px beside %3 %4 px")
                          .arg(b->text())
                          .arg(b->width())
                          .arg(buttons.constFirst()->text())
                          .arg(buttons.constFirst()->width());
    return faults;
}
