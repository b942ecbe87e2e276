#pragma once
// The service commands of the system-control window: the lines they send,
// the check of the calibration temperature, and the sending itself with an
// outcome the window shows. Every line needs the ECU's guard number; while
// it is unset nothing is sent.

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>

class EcuLink;

namespace ServiceCommands {

// "1,SER," service "," value "," guard.
QString SerLine(int service, const QString &value, const QString &guard);
// "1,WDF,1," guard.
QString ResetLine(const QString &guard);
// The line that stores the ECU's settings after a key lock.
inline const QString StoreLine = QStringLiteral("1,WEE,103");

// Why the typed calibration temperature may not go out, or nothing when it
// may (exactly as typed): an optional sign, digits, at most one ".", from
// -30 to 60 degrees. A "," or a blank would shift the guard field.
std::optional<QString> CalibrationRefusal(const QString &typed);

// How a row of lines went.
struct Outcome
{
    bool done = false; // every line answered "OK"
    QString text;      // what the window shows
};

// Sends the lines one after another (all of them, whatever the replies) and
// tells whether the ECU accepted each. what: the command's name for the
// text. The caller holds the link's lease.
QCoro::Task<Outcome> Send(EcuLink &link, QString what, QStringList lines);

// The outcome text of a command that sent nothing.
QString NotSentText(const QString &what, const QString &why);

} // namespace ServiceCommands
