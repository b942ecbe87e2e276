#pragma once
// Read access to the machine-wide registry of Windows, which the About box
// asks for the system information program. Other systems have no such
// registry: every read fails there.

#include <QByteArray>
#include <QString>
#include <optional>

namespace MachineRegistry {

constexpr quint32 LocalMachine = 0x80000002u; // HKEY_LOCAL_MACHINE
constexpr quint32 TypeText = 1;               // REG_SZ
constexpr quint32 TypeNumber32 = 4;           // REG_DWORD
// Keys are opened for reading only (KEY_READ): a user without
// administrator rights may read the machine's keys but not change them, so
// asking for more fails for that user.
constexpr quint32 ReadAccess = 0x20019u;

struct RawValue
{
    quint32 type = 0;
    QByteArray bytes; // as stored, at most 1024 bytes
};

// One value below a key; nothing when the key cannot be opened or the
// value cannot be read (always off Windows).
std::optional<RawValue> Read(quint32 root, const QString &keyName, const QString &valueName);

// The text a value gives: a text value as it is, without a closing NUL; a
// 32-bit number as "&h" and the hexadecimal digits of its bytes from the
// last to the first (each byte without leading zero, as the classic Hex
// function writes it); any other type leaves previous as it was.
QString ValueText(const RawValue &value, const QString &previous);

} // namespace MachineRegistry
