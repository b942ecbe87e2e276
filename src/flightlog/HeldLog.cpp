#include "HeldLog.h"

#include <algorithm>

namespace HeldLog {

namespace {
// The last index that can hold a data line of the current count.
int lastDataIndex(const EcuLink &link)
{
    return std::min(link.LogLineCount - 2, EcuLink::LogLineCapacity - 1);
}
} // namespace

QString Header(const EcuLink &link)
{
    return link.LogLines[2];
}

QStringList DataLines(const EcuLink &link)
{
    QStringList lines;
    for (int i = 3; i <= lastDataIndex(link); ++i)
        lines.append(link.LogLines[i]);
    return lines;
}

QString DataText(const EcuLink &link)
{
    QString text;
    for (const QString &line : DataLines(link))
        text += line + QLatin1String("\r\n");
    return text;
}

QStringList PlottedLines(const EcuLink &link)
{
    QStringList lines;
    const int last = std::min(link.LogLineCount - 3, EcuLink::LogLineCapacity - 1);
    for (int i = 3; i <= last; ++i)
        lines.append(link.LogLines[i]);
    return lines;
}

DumpOutcome CommitDump(EcuLink &link, int result)
{
    DumpOutcome outcome;
    const EcuLink::LogDumpResult &dump = link.LastLogDump;
    if (result < 0 || dump.echoMissing) {
        outcome.messages.append(NoAnswerText());
        return outcome;
    }
    // Fewer than three lines before the end still make an (empty) log of
    // the usual layout.
    for (QString &line : link.LogLines)
        line = LogFile::DecodeAnsi(line.toLatin1());
    // With fewer than three lines before the end line, index 2 holds the
    // end line or nothing: no header came.
    if (result < 4)
        link.LogLines[2].clear();
    link.LogLineCount = std::max(result, 4);
    outcome.committed = true;
    const int dataLines = link.LogLineCount - 4;
    if (dump.cut)
        outcome.messages.append(CutText(dataLines));
    if (dump.timedOut)
        outcome.messages.append(IncompleteText(dataLines));
    return outcome;
}

void CommitLoad(EcuLink &link, const LogFile::Content &content)
{
    const int n = std::min(int(content.data.size()), MaxDataLines);
    for (int i = 0; i < EcuLink::LogLineCapacity; ++i)
        link.LogLines[i].clear();
    link.LogLines[2] = content.header;
    for (int i = 0; i < n; ++i)
        link.LogLines[3 + i] = content.data.at(i);
    link.LogLineCount = n + 4;
}

QString NoAnswerText()
{
    return QStringLiteral("no answer");
}

QString IncompleteText(int dataLines)
{
    return QStringLiteral("log incomplete: %1 lines").arg(dataLines);
}

QString CutText(int dataLines)
{
    return QStringLiteral("log too long: cut to %1 data lines").arg(dataLines);
}

} // namespace HeldLog
