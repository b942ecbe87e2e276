#include "link/AccessCodes.h"

#include "link/SettingsValues.h"
#include "platform/SettingsStore.h"

#include <limits>

namespace {
const QString kCodes = QStringLiteral("Codes");

// An empty word would match every text (the Multiadress word is compared
// with the start of the box), so it counts as not configured.
QString word(const char *key, const char *fallback)
{
    const QString configured = AppSettings().GetSetting(kCodes, QLatin1String(key), QString());
    return configured.isEmpty() ? QLatin1String(fallback) : configured;
}

// The codes land in signed 16-bit variables; a configured number outside
// that range could never be typed, and 0 is what empty boxes give, so both
// leave the default in force.
int number(const char *key, int fallback)
{
    const int value = ReadWholeSetting(kCodes, QLatin1String(key), fallback,
                                       std::numeric_limits<qint16>::min(),
                                       std::numeric_limits<qint16>::max(), OutOfRange::UseDefault);
    return value == 0 ? fallback : value;
}
} // namespace

namespace AccessCodes {

QString multiMode()
{
    return word("MultiMode", "prand");
}

QString standardMode()
{
    return word("StandardMode", "tembra");
}

QString master()
{
    return word("Master", "Hoxel");
}

QString masterOff()
{
    return word("MasterOff", "Dask");
}

QString test()
{
    return word("Test", "Lurm");
}

QString testOff()
{
    return word("TestOff", "KifPax");
}

int reloadPrivileged()
{
    return number("ReloadPrivileged", 5130);
}

int reloadPlain()
{
    return number("ReloadPlain", 2420);
}

int editorUnlock()
{
    return number("EditorUnlock", 6947);
}

QString editorWord()
{
    return word("EditorWord", "Vexnol");
}

} // namespace AccessCodes
