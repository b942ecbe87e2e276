/*
 * Reads the unlock secret from the settings, and builds the text shown while it is unset.
 */
#include "KeyPairRule.h"

#include "platform/SettingsStore.h"

#include <QString>

std::optional<quint32> UnlockSecret()
{
    const QString text = AppSettings()
                             .GetSetting(QStringLiteral("Codes"), QStringLiteral("UnlockSecret"),
                                         QString())
                             .trimmed();
    bool ok = false;
    // Parsed as 64 bits so that a number just past the range, such as 2147483648, is refused by
    // the check below rather than wrapped; text that is no whole number fails ok.
    const qint64 value = text.toLongLong(&ok);
    if (!ok || value < 1 || value > 2147483647)
        return std::nullopt;
    return quint32(value);
}

QString UnlockSecretMissingText()
{
    return QStringLiteral("The unlock by key pair needs the dealer's secret number, which is not "
                          "set. Enter it in the settings file %1, section \"Codes\", key "
                          "\"UnlockSecret\". Nothing was sent.")
        .arg(AppSettings().fileName());
}
