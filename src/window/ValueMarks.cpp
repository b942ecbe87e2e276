/*
 * Greys value widgets with a full-strength grey effect, or removes their effect; a widget that
 * already has any effect keeps it when it is greyed.
 */
#include "ValueMarks.h"

#include <QGraphicsColorizeEffect>
#include <QWidget>

void ShowValuesCurrent(const QList<QWidget *> &values, bool current)
{
    for (QWidget *w : values) {
        if (current) {
            if (w->graphicsEffect())
                w->setGraphicsEffect(nullptr);
            continue;
        }
        if (w->graphicsEffect())
            continue;
        auto *grey = new QGraphicsColorizeEffect(w);
        grey->setColor(Qt::gray);
        grey->setStrength(1.0);
        w->setGraphicsEffect(grey);
    }
}
