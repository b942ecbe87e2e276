#include "ServiceNumber.h"

#include "platform/NumberText.h"
#include "platform/SettingsStore.h"

#include <optional>

namespace {
// A whole number of the settings within lo..hi; nothing when unset or not
// such a number: a rule half configured is no rule.
std::optional<qint64> constant(const char *key, qint64 lo, qint64 hi)
{
    const QString text =
        AppSettings().GetSetting(QStringLiteral("Codes"), QLatin1String(key), QString()).trimmed();
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok || value < lo || value > hi)
        return std::nullopt;
    return value;
}
} // namespace

bool ServiceRuleConfigured()
{
    return constant("ServiceFactor", 1, 9999) && constant("ServiceOffset", 0, 9999);
}

int ServiceNumber(const QString &serNo)
{
    const auto factor = constant("ServiceFactor", 1, 9999);
    const auto offset = constant("ServiceOffset", 0, 9999);
    if (!factor || !offset)
        return 0;
    const QString trimmed = serNo.trimmed();
    if (trimmed.isEmpty() || !trimmed.at(0).isDigit())
        return 0;
    // The program's serials are 0 to 9999; anything longer counts by its
    // last four digits, so a hand-set serial still has a number.
    const auto serial = RoundInt(LeadValue(trimmed), 0, 2000000000);
    if (!serial)
        return 0;
    return int(((*serial % 10000) * *factor + *offset) % 9999) + 1;
}
