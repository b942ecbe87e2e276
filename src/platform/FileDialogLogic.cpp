#include "FileDialogLogic.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryFile>

namespace FileDialogLogic {

namespace {
// The longest file name (one path component) that Linux and Windows take.
constexpr int MaxNameBytes = 255;
}

QString QtNameFilter(const QString &filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts.at(i + 1).trimmed();
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        filters.append(QStringLiteral("%1 (%2)").arg(parts.at(i).trimmed(), patterns));
    }
    return filters.join(QStringLiteral(";;"));
}

bool CanWriteIn(const QString &folder)
{
    if (!QFileInfo(folder).isDir())
        return false;
    // Permission bits do not tell (Windows keeps its rights elsewhere, and
    // a read-only mount ignores them): try it.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".write-probe-XXXXXX")));
    return probe.open();
}

QString StartFolder(const QString &initDir)
{
    const QString folder = initDir.isEmpty() ? QCoreApplication::applicationDirPath() : initDir;
    if (CanWriteIn(folder))
        return folder;
    // An installed program's folder is not the user's to write in.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return documents.isEmpty() ? folder : documents;
}

bool IsUsableName(const QString &path)
{
    if (path.isEmpty() || path.contains(QChar(0)) || path.endsWith(QLatin1Char('/'))
        || path.endsWith(QDir::separator()))
        return false;
    const QFileInfo info(path);
    if (info.isDir() || info.fileName().toUtf8().size() > MaxNameBytes)
        return false;
    return info.absoluteDir().exists();
}

bool IsAcceptableChoice(const QString &path, Kind kind)
{
    if (!IsUsableName(path))
        return false;
    return kind == Kind::Save || QFileInfo(path).isFile();
}

QCoro::Task<bool> Run(FileDialogState &state, Kind kind, ShowFn show)
{
    // A proposal without a folder is meant inside the start folder.
    const QDir folder(StartFolder(state.initDir));
    QString proposal = state.fileName;
    if (!proposal.isEmpty() && !IsUsableName(folder.absoluteFilePath(proposal)))
        proposal.clear();
    for (;;) {
        const std::optional<QString> chosen = co_await show(proposal);
        if (!chosen)
            co_return false;
        if (IsAcceptableChoice(*chosen, kind)) {
            state.fileName = *chosen;
            co_return true;
        }
        proposal.clear();
    }
}

} // namespace FileDialogLogic
