#include "ProtocolFile.h"

#include "platform/AnsiFile.h"

namespace ProtocolFile {

QByteArray Compose(const QString &windowText)
{
    // The text area keeps its lines with LF alone; the file has CR LF.
    QString text = windowText;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    text += QStringLiteral("\r\n");
    return AnsiFile::EncodeAnsi(text);
}

bool Save(const QString &path, const QString &windowText, QString *error)
{
    return AnsiFile::SaveAtomically(path, Compose(windowText), error);
}

} // namespace ProtocolFile
