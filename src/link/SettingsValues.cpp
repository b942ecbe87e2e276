/*
 * Turns one settings text into a whole number within lo..hi. Empty or unparsable text gives the
 * default. A value out of range gives the default or is clamped, as the rule says.
 */
#include "SettingsValues.h"

#include "platform/NumberText.h"
#include "platform/SettingsStore.h"

#include <algorithm>

int ReadWholeSetting(const QString &section, const QString &key, int defaultValue, int lo, int hi,
                     OutOfRange rule)
{
    const QString text = AppSettings().GetSetting(section, key, QString()).trimmed();
    if (text.isEmpty())
        return defaultValue;
    bool ok = false;
    const double value = text.toDouble(&ok); // written with "." by the program
    if (!ok)
        return defaultValue;
    const auto whole = RoundInt(value);
    // When RoundInt gives no whole number, Clamp picks lo for values below lo and hi for all
    // others.
    if (!whole)
        return rule == OutOfRange::Clamp ? (value < lo ? lo : hi) : defaultValue;
    if (*whole < lo || *whole > hi)
        return rule == OutOfRange::Clamp ? std::clamp(*whole, lo, hi) : defaultValue;
    return *whole;
}
