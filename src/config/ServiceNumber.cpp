#include "ServiceNumber.h"

#include "link/SettingsValues.h"
#include "platform/NumberText.h"

int ServiceNumber(const QString &serNo)
{
    const QString trimmed = serNo.trimmed();
    if (trimmed.isEmpty() || !trimmed.at(0).isDigit())
        return 0;
    // The program's serials are 0 to 9999; anything longer counts by its
    // last four digits, so a hand-set serial still has a number.
    const auto serial = RoundInt(LeadValue(trimmed), 0, 2000000000);
    if (!serial)
        return 0;
    const qint64 factor = ReadWholeSetting(QStringLiteral("Codes"), QStringLiteral("ServiceFactor"),
                                           7919, 1, 9999, OutOfRange::UseDefault);
    const qint64 offset = ReadWholeSetting(QStringLiteral("Codes"), QStringLiteral("ServiceOffset"),
                                           3517, 0, 9999, OutOfRange::UseDefault);
    const int number = int(((*serial % 10000) * factor + offset) % 9999) + 1;
    return number;
}
