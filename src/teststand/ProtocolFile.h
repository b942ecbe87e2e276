#pragma once
// The protocol file: the protocol window's text as it stands, every line
// ended by CR LF, one more CR LF at the end, one byte per character in
// windows-1252 (the degree sign is the byte 0xB0).

#include <QByteArray>
#include <QString>

namespace ProtocolFile {

QByteArray Compose(const QString &windowText);

// Through a temporary file that replaces the old one only when all went well.
bool Save(const QString &path, const QString &windowText, QString *error);

} // namespace ProtocolFile
