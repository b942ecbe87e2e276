#pragma once
// What the write-back of a snapshot makes of each of its lines: which
// parameter a line means, whether its value may go to the ECU and in which
// form, and the texts of the results window. Decided here without a window
// or an ECU; the window sends the writes and reports the ECU's answers.

#include <QString>
#include <QStringList>

class MenuStore;

namespace WriteBack {

// Only the first lines of a snapshot are looked at.
constexpr int MaxLines = 501;
// The width to which a line is echoed before its outcome.
constexpr int EchoWidth = 42;

// The snapshot split at CR LF, at most MaxLines lines.
QStringList Lines(const QString &text);
// A line that names a parameter: it starts with an apostrophe, but not with
// "'-'".
bool IsParamLine(const QString &line);
// The menu index of a "Menu :" line, or -1 for any other line.
int MenuIndexOf(const QString &line);
// The line and blanks up to EchoWidth characters.
QString Echo(const QString &line);

struct Decision
{
    enum class Kind {
        ReadEnvironment, // re-read the menus, nothing written
        Write,           // write value into (menu, param)
        ReadOnly,        // the ECU does not take this parameter: not written
        Error,           // text says why; counted
    };
    Kind kind = Kind::Error;
    int menu = -1;
    int param = -1;
    double value = 0; // the number, or the item index of a list
    QString text;     // the outcome text of ReadOnly and Error
};

// The decision for a parameter line. menuHint: the index of the last
// "Menu :" line before it (-1: none), the first place an exact name is
// looked for.
Decision Decide(const QString &line, int menuHint, const MenuStore &store);

// Outcome texts.
inline const QString OkText = QStringLiteral(" --> OK");
inline const QString NotAcceptedText = QStringLiteral(" --> ERROR: not accepted by ECU");
inline const QString DoneLine = QStringLiteral("----- DONE ------");

// The error label after a line: "No errors found" or the warning with the
// count.
QString ErrorLabel(int errors);

} // namespace WriteBack
