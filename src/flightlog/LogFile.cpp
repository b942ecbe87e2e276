#include "LogFile.h"

#include <QFile>
#include <QSaveFile>

namespace LogFile {

namespace {

// 0x80..0x9F of windows-1252; 0 where the code page assigns nothing.
constexpr char16_t kHigh[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

const char CR = 13;
const char LF = 10;

} // namespace

QByteArray EncodeAnsi(const QString &text)
{
    QByteArray out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            out.append(char(u));
            continue;
        }
        char byte = '?';
        for (int i = 0; i < 32; ++i) {
            if (kHigh[i] == u || (kHigh[i] == 0 && u == 0x80 + i)) {
                byte = char(0x80 + i);
                break;
            }
        }
        out.append(byte);
    }
    return out;
}

QString DecodeAnsi(const QByteArray &bytes)
{
    QString out;
    out.reserve(bytes.size());
    for (const char b : bytes) {
        const unsigned char u = static_cast<unsigned char>(b);
        if (u >= 0x80 && u <= 0x9F && kHigh[u - 0x80] != 0)
            out.append(QChar(kHigh[u - 0x80]));
        else
            out.append(QChar(u));
    }
    return out;
}

QByteArray Compose(const QString &headerBox, const QString &dataBox)
{
    QString data = dataBox;
    // A text edit keeps its lines apart with LF alone; the file wants CR LF.
    data.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    data.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return EncodeAnsi(headerBox + QLatin1String("\r\n") + data + QLatin1String("\r\n"));
}

QString Reader::ReadOneLineFromFile()
{
    QByteArray line;
    while (pos_ < bytes_.size()) {
        const char c = bytes_.at(pos_++);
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

bool SaveAtomically(const QString &path, const QByteArray &bytes, QString *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    if (file.write(bytes) != bytes.size()) {
        *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace LogFile
