/*
 * Reads the ECU's two four-digit guards from the "Codes" settings section and hides the guard in
 * lines meant for display. guard() returns an empty text for any stored value that is not exactly
 * four digits after trimming. The public getters pair with a missing-text call that names the
 * settings file and key. MaskSecrets only touches lines tagged SER or WDF.
 */
#include "Secrets.h"

#include "platform/SettingsStore.h"

#include <QStringList>

namespace {
QString guard(const char *key)
{
    const QString text = AppSettings()
                             .GetSetting(QStringLiteral("Codes"), QLatin1String(key), QString())
                             .trimmed();
    // Example: " 0420 " trims to "0420" and is returned, while "420" or "04a0" gives an empty
    // text.
    if (text.size() != 4)
        return QString();
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return QString();
    }
    return text;
}

QString missingText(const char *key)
{
    return QStringLiteral("This needs the ECU's four-digit guard number, which is not set. "
                          "Enter it in the settings file %1, section \"Codes\", key \"%2\".")
        .arg(AppSettings().fileName(), QLatin1String(key));
}
} // namespace

QString ServiceGuard()
{
    return guard("ServiceGuard");
}

QString ResetGuard()
{
    return guard("ResetGuard");
}

QString ServiceGuardMissingText()
{
    return missingText("ServiceGuard");
}

QString ResetGuardMissingText()
{
    return missingText("ResetGuard");
}

QString MaskSecrets(const QString &line)
{
    QStringList fields = line.split(QLatin1Char(','));
    // With fewer than four comma fields there is no guard to hide, so the line is returned as it
    // came.
    if (fields.size() < 4)
        return line;
    const QString tag = fields.at(1).trimmed();
    if (tag != QLatin1String("SER") && tag != QLatin1String("WDF"))
        return line;
    // The guard is the last field of the line; a reply line ("1,SER,OK")
    // carries none and stays readable.
    const QString third = fields.at(2).trimmed();
    bool letters = !third.isEmpty();
    for (const QChar c : third)
        letters = letters && c.isLetter();
    // Example: "1,SER,5,1234" has third field "5", which is not all letters, so the result is
    // "1,SER,5,****". An empty third field counts as not letters, so that line is masked too.
    if (letters)
        return line;
    fields.last() = QStringLiteral("****");
    return fields.join(QLatin1Char(','));
}
