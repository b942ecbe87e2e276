#pragma once
// Whole numbers read from the settings store. The program writes them with a
// leading blank (" 9600"); a value edited by hand may be anything, and a
// value outside its range must never address the wrong ECU or overrun a
// store.

#include <QString>

enum class OutOfRange { UseDefault, Clamp };

int ReadWholeSetting(const QString &section, const QString &key, int defaultValue, int lo, int hi,
                     OutOfRange rule);
