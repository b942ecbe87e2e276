#pragma once
// The ".log" file of the flight log: the header line, the data lines and one
// empty line, every line ended by CR LF, one byte per character in
// windows-1252. Reading takes a line up to its CR, drops every LF wherever it
// stands and skips empty lines, so a file written with LF alone reads as one
// long line.

#include "platform/AnsiFile.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace LogFile {

using AnsiFile::DecodeAnsi;
using AnsiFile::EncodeAnsi;

// The file's bytes from the two text boxes: the header box, CR LF, the data
// box as it stands (its lines ended by CR LF), one more CR LF. Lone LFs in a
// box (a text edit's own line ends) are written as CR LF.
QByteArray Compose(const QString &headerBox, const QString &dataBox);

// Hands out the file's lines one at a time.
class Reader
{
public:
    explicit Reader(QByteArray bytes) : bytes_(std::move(bytes)) {}
    bool atEnd() const { return pos_ >= bytes_.size(); }
    // The next line up to its CR (or the end of the file), without CR and
    // without any LF; empty for an empty line.
    QString ReadOneLineFromFile();

private:
    QByteArray bytes_;
    qsizetype pos_ = 0;
};

struct Content
{
    bool hasHeader = false; // false: the file holds no non-empty line
    QString header;
    QStringList data;       // at most the limit asked for
    int droppedLines = 0;   // data lines past the limit
};

// Every non-empty line: the first is the header, the others data lines.
Content Parse(const QByteArray &bytes, int maxDataLines);

// Larger files are refused before reading: no flight log comes near it.
constexpr qint64 MaxFileBytes = 16 * 1024 * 1024;

// The whole file, or an error text.
bool ReadWhole(const QString &path, QByteArray *bytes, QString *error);
using AnsiFile::SaveAtomically;

} // namespace LogFile
