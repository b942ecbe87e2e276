#pragma once
// What the write-back of a snapshot makes of each of its lines: which
// parameter a line means, whether its value may go to the ECU and in which
// form, and the texts of the results window. Decided here without a window
// or an ECU; the window sends the writes and reports the ECU's answers.

#include <QHash>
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

// A parameter line taken apart. The read-out writes an apostrophe, the name,
// an apostrophe, blanks up to 20 characters of name and ": ", so names and
// values may hold apostrophes and ": " of their own.
struct Parts
{
    enum class Fault { None, NoClosingApostrophe, NoSeparator };
    Fault fault = Fault::None;
    QString name;
    QString value; // the rest of the line, blanks included
};
Parts Split(const QString &line);

// Where a parameter line stands: the menu of its block (the last "Menu :"
// line before it, -1: none) and how many lines of the same name came before
// it in that block.
struct Place
{
    int menu = -1;
    int occurrence = 0;
};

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

// The decision for a parameter line at its place.
Decision Decide(const QString &line, const Place &place, const MenuStore &store);

// Follows a snapshot from its first line: the place of every parameter line.
class Walk
{
public:
    // Any line, in order. Returns the parameter line's place; a "Menu :"
    // line starts a new block.
    Place next(const QString &line);

private:
    int menu_ = -1;
    QHash<QString, int> seen_; // lines of each name in the current block
};

// Outcome texts.
inline const QString OkText = QStringLiteral(" --> OK");
inline const QString NotAcceptedText = QStringLiteral(" --> ERROR: not accepted by ECU");
inline const QString DoneLine = QStringLiteral("----- DONE ------");

// The error label after a line: "No errors found" or the warning with the
// count.
QString ErrorLabel(int errors);

} // namespace WriteBack
