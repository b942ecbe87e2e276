#pragma once
// The flight log the program holds between windows: the link's LogLines and
// LogLineCount. LogLines(2) is the header, LogLines(3) to
// LogLines(LogLineCount - 2) the data lines; a log of n data lines has the
// count n + 4, after a dump and after a file load alike.

#include "flightlog/LogFile.h"
#include "link/EcuLink.h"

#include <QString>
#include <QStringList>

namespace HeldLog {

// Indices 3 to 1200 of LogLines: a loaded file has no end line, so its data
// may fill the store. (A dump keeps the last slot for its end line.)
constexpr int MaxDataLines = EcuLink::LogLineCapacity - 3;

QString Header(const EcuLink &link);
QStringList DataLines(const EcuLink &link);
// The data box's text: every data line followed by CR LF.
QString DataText(const EcuLink &link);
// The lines a chart draws: every data line but the last, LogLines(3) to
// LogLines(LogLineCount - 3); line i is drawn at x = i - 3.
QStringList PlottedLines(const EcuLink &link);

// What a finished dump made of the held log.
struct DumpOutcome
{
    bool committed = false; // false: no answer, the held log is as it was
    QStringList messages;   // for the user, in order
};
// Sets LogLineCount after ReadEcuLogLines returned result. The link hands
// over each received byte as one character; the ECU's bytes are
// windows-1252, so the held lines are read that way (its five unassigned
// bytes kept as themselves), and a file saved from them has the ECU's bytes.
DumpOutcome CommitDump(EcuLink &link, int result);

// Replaces the held log with a file's content (a content with a header).
void CommitLoad(EcuLink &link, const LogFile::Content &content);

QString NoAnswerText();
QString IncompleteText(int dataLines);
QString CutText(int dataLines);

} // namespace HeldLog
