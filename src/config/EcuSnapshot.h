#pragma once
// The configuration snapshot: the text that the system-control window holds,
// prints, writes back and keeps in ".ecu" files. Lines end in CR LF; the
// file holds the same text in windows-1252 followed by one more CR LF.
//
// The pieces are here so that the format can be checked without a window or
// an ECU; the window reads the values and strings them together.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

struct MenuRecord;
class EcuIdentity;

namespace EcuSnapshot {

// What a value whose live read failed shows: the write-back refuses it, so a
// lost read never turns into a 0 in the ECU.
inline const QString NotRead = QStringLiteral("?");
// What a list value that is no item index shows.
inline const QString NoItem = QStringLiteral("!!!");
inline const QString DataEnd = QStringLiteral("--- DATA END ---");

// Which menus a read-out holds, by index alone.
bool MenuIncluded(int menu, bool readOnlyValues, bool systemSettings);

// Header lines 1 to 9, each with its CR LF (the ninth is the empty line).
QString Header(const QDateTime &now, const EcuIdentity &identity);
// The title and index lines of a menu block, each with its CR LF.
QString MenuHead(int menu, const QString &title);
// The part of a parameter line before its value: the quoted name, blanks up
// to 20 characters of name and ": ". A longer name is kept whole.
QString ParamHead(const QString &name);
// The value text of a parameter just read: the item text of a list value,
// NoItem when the value is no item index, else the value as the ECU spelt it
// (or as clamped).
QString ValueText(const MenuRecord &menu, int param);

// The proposed name of the save dialog: pilot name, "_" and engine type when
// there is one, "_" and serial number. Characters that a file name cannot
// hold and that ECU data might carry become "_" (FileNameText).
QString ProposedFileName(const QString &pilot, const QString &engineType, const QString &serNo);

// The bytes of the file: the text and one more CR LF, in windows-1252.
QByteArray FileBytes(const QString &text);
// The snapshot held after loading these bytes: every line (ended by CR LF,
// CR or LF; a last line without an end too) followed by CR LF.
QString TextOfFile(const QByteArray &bytes);

// Files larger than this are refused before reading: no snapshot comes
// near it.
constexpr qint64 MaxFileBytes = 4 * 1024 * 1024;

} // namespace EcuSnapshot
