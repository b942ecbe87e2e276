#include "Secrets.h"

#include "platform/SettingsStore.h"

#include <QStringList>

QString ServiceGuard()
{
    return AppSettings().GetSetting(QStringLiteral("Codes"), QStringLiteral("ServiceGuard"),
                                    QStringLiteral("2853"));
}

QString ResetGuard()
{
    return AppSettings().GetSetting(QStringLiteral("Codes"), QStringLiteral("ResetGuard"),
                                    QStringLiteral("6170"));
}

QString MaskSecrets(const QString &line)
{
    QStringList fields = line.split(QLatin1Char(','));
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
    if (letters)
        return line;
    fields.last() = QStringLiteral("****");
    return fields.join(QLatin1Char(','));
}
