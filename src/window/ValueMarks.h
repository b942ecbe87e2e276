#pragma once
// How a window marks the ECU values on it as old or current.

#include <QList>

class QWidget;

// Greys the values, or clears the grey once they are current: an old value
// is never shown as current.
void ShowValuesCurrent(const QList<QWidget *> &values, bool current);
