/*
 * Builds and reads the log file's bytes. Compose joins the two text boxes into CR LF lines,
 * encoded one byte per character. Parse walks the bytes through a Reader line by line and splits
 * them into a header and a capped list of data lines. ReadWhole loads a file, checking its size
 * first.
 */
#include "LogFile.h"

#include <QFile>

namespace LogFile {

namespace {

const char CR = 13;
const char LF = 10;

} // namespace

QByteArray Compose(const QString &headerBox, const QString &dataBox)
{
    QString data = dataBox;
    // A text edit keeps its lines apart with LF alone; the file wants CR LF.
    data.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // Done in two steps so that existing CR LF pairs are not doubled: a CR LF b LF c becomes a LF
    // b LF c, then a CR LF b CR LF c.
    data.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return EncodeAnsi(headerBox + QLatin1String("\r\n") + data + QLatin1String("\r\n"));
}

QString Reader::ReadOneLineFromFile()
{
    QByteArray line;
    while (pos_ < bytes_.size()) {
        const char c = bytes_.at(pos_++);
        // The CR is consumed here, so a LF right after it begins the next line and is dropped
        // there.
        if (c == CR)
            break;
        if (c != LF)
            line.append(c);
    }
    return DecodeAnsi(line);
}

Content Parse(const QByteArray &bytes, int maxDataLines)
{
    Content content;
    Reader reader(bytes);
    while (!reader.atEnd()) {
        const QString line = reader.ReadOneLineFromFile();
        // Empty lines, the file's closing one included, are skipped before the header is chosen.
        if (line.isEmpty())
            continue;
        if (!content.hasHeader) {
            content.hasHeader = true;
            content.header = line;
        } else if (content.data.size() < maxDataLines) {
            content.data.append(line);
        } else {
            ++content.droppedLines;
        }
    }
    return content;
}

bool ReadWhole(const QString &path, QByteArray *bytes, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return false;
    }
    // The size is checked before readAll, so an oversized file is never read in; on any failure
    // bytes keeps what it held.
    if (file.size() > MaxFileBytes) {
        *error = QStringLiteral("the file is too large for a flight log");
        return false;
    }
    QByteArray all = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        *error = file.errorString();
        return false;
    }
    *bytes = std::move(all);
    return true;
}


} // namespace LogFile
