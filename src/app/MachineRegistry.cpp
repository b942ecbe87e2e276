/*
 * Reads one value from the machine registry, where there is one, and renders it as text for
 * callers such as the About box.
 */
#include "MachineRegistry.h"

#ifdef Q_OS_WIN
#include <windows.h>
static_assert(MachineRegistry::ReadAccess == KEY_READ);
#endif

namespace MachineRegistry {

std::optional<RawValue> Read(quint32 root, const QString &keyName, const QString &valueName)
{
#ifdef Q_OS_WIN
    // The predefined root keys are sign-extended 32-bit values.
    const HKEY rootKey =
        reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG>(root)));
    HKEY key = nullptr;
    const QByteArray keyText = keyName.toLocal8Bit();
    if (RegOpenKeyExA(rootKey, keyText.constData(), 0, ReadAccess, &key) != ERROR_SUCCESS)
        return std::nullopt;
    // A value larger than 1024 bytes makes the query fail, so Read gives nullopt.
    char buffer[1024];
    DWORD size = sizeof buffer;
    DWORD type = 0;
    const QByteArray valueText = valueName.toLocal8Bit();
    const LONG rc = RegQueryValueExA(key, valueText.constData(), nullptr, &type,
                                     reinterpret_cast<LPBYTE>(buffer), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS)
        return std::nullopt;
    return RawValue{quint32(type), QByteArray(buffer, int(size))};
#else
    Q_UNUSED(root);
    Q_UNUSED(keyName);
    Q_UNUSED(valueName);
    // Without a registry every read reports the value as absent.
    return std::nullopt;
#endif
}

QString ValueText(const RawValue &value, const QString &previous)
{
    QByteArray bytes = value.bytes;
    if (!bytes.isEmpty() && bytes.back() == '\0')
        bytes.chop(1);
    if (value.type == TypeText)
        return QString::fromLocal8Bit(bytes);
    if (value.type == TypeNumber32) {
        QString text = QStringLiteral("&h");
        // Bytes are read from last to first, each in uppercase hex. For example, bytes 0x34, 0x12
        // give "&h1234".
        for (qsizetype i = bytes.size() - 1; i >= 0; --i)
            text += QString::number(quint8(bytes.at(i)), 16).toUpper();
        return text;
    }
    // Other types leave the caller's text unchanged.
    return previous;
}

} // namespace MachineRegistry
