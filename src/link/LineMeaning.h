#pragma once
// What a line read from the ECU means for the command sent last and for the
// engine lines owed: its echo, its answer, an owed line's echo or answer, or
// a line of some other exchange (a late reply to an earlier line, a probe's
// answer, a dump's end line). The transaction passes over lines of other
// exchanges; it never takes them for a garbled echo, which would send its
// own line a second time.

#include <QString>
#include <QStringList>

namespace LineMeaning {

// Field `index` of a comma-separated line (empty where there is none).
QString Field(const QString &line, int index);

// A mnemonic this program sends: a reply tagged with it answers that command
// and no other.
bool IsOwnMnemonic(const QString &tag);

// A status text of the reply table ("OK" and the error codes).
bool IsStatusText(const QString &text);

// Whether a reply line may answer the command line: its tag (field 1) is the
// command's own mnemonic, "WSA", or a tag this program never sends. Another
// command's mnemonic, "HS" (a probe answer or a dump's end line) and an
// empty line belong to some other exchange.
bool ReplyAnswers(const QString &command, const QString &reply);

// Whether a whole line read while the echo of `command` is awaited belongs
// to an earlier exchange: the echo or reply of another command, the echo of
// `previous` (the line sent before this one), or a reply (a status in field
// 2) to an earlier line of the same command. Anything else that is not the
// echo is a garbled echo.
bool AnswersEarlierLine(const QString &command, const QString &previous, const QString &line);

// A command that only reads: sending it again changes nothing in the ECU.
bool IsReadCommand(const QString &command);

// What the link waits for when a line comes in.
struct Awaiting
{
    QString command;     // the exchange's line (empty: none under way)
    bool echoed = false; // its echo has come: its answer is awaited
    QString previous;    // the line written before it
    QString cut;         // a line whose exchange was cut short: its echo and answer may still come
    // The keeper's lines that went out and whose echo or answer may still
    // come, as written (also lines replaced since they went).
    QStringList owed;
    // The last echo read before this line (a whole line with no status in
    // its third field): an answer follows its own echo.
    QString lastEcho;
    // The last echo read of this line's tag, and the keeper's lines whose
    // echo came and whose answer has not: an answer that comes late, after
    // another line's echo, is still that line's.
    QString lastEchoOfTag;
    QStringList owedEchoed;
    // This line is the LF of a CR LF that ended the line before it.
    bool afterCr = false;
};

enum class Meaning {
    OwnEcho,          // the echo of the exchange's line
    OwnAnswer,        // the answer to the exchange's line
    OwedEcho,         // the echo of an owed engine line
    OwedConfirmation, // the "OK" of an owed engine line: it is delivered
    OwedRefusal,      // an owed engine line's own answer with another status
    EarlierLine,      // belongs to an earlier exchange or another ECU: passed over
    EmptyEnd,         // the empty end of a line terminated with CR LF
    GarbledEcho,      // where the echo was awaited, something that is none
};

// What a line read means. The transaction and the keeper of owed lines act
// on this alone, so a line is never taken for one thing by one and for
// another by the other. owedLine: for an owed line's echo or answer, the
// keeper's line (of awaiting.owed) it belongs to; the keeper takes exactly
// that one.
Meaning Classify(const QString &line, const Awaiting &awaiting, QString *owedLine = nullptr);

// Whether a line is the echo or answer of the line cut short (awaiting.cut):
// expected, and no fault of the ECU's.
bool AnswersCutLine(const QString &line, const Awaiting &awaiting);

// Whether a whole line read is an echo (no status where an answer has it).
bool IsEcho(const QString &line);

} // namespace LineMeaning
