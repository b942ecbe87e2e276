#pragma once
// What a line read from the ECU means for the command sent last: its echo,
// its answer, or a line of some other exchange (a late reply to an earlier
// line, a probe's answer, a dump's end line). The transaction passes over
// lines of other exchanges; it never takes them for a garbled echo, which
// would send its own line a second time.

#include <QString>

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

// Whether a reply is the "OK" of the command it answers (an engine command
// is delivered only with it).
bool ConfirmsCommand(const QString &command, const QString &reply);

} // namespace LineMeaning
