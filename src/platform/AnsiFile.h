#pragma once
// Text files the way the program's users have always had them: one byte per
// character in windows-1252, and saves that never leave half a file behind.

#include <QByteArray>
#include <QString>

namespace AnsiFile {

// windows-1252 both ways. Characters the code page lacks are written as "?";
// its five unassigned bytes read as the control characters of their code.
QByteArray EncodeAnsi(const QString &text);
QString DecodeAnsi(const QByteArray &bytes);

// Writes through a temporary file that replaces the old one only when all
// went well: a failed save leaves the old file as it was.
bool SaveAtomically(const QString &path, const QByteArray &bytes, QString *error);

} // namespace AnsiFile
