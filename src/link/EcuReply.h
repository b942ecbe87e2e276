#pragma once
// The fields of the last parsed ECU reply. Entries the last reply did not
// have keep what earlier replies put there: callers that must not take an
// earlier reply's numbers ask the link whether the transaction was answered.

#include <QString>
#include <array>

struct EcuReply
{
    static constexpr int FieldCount = 11; // indices 0 to 10

    std::array<QString, FieldCount> ReplyFields;
    std::array<double, FieldCount> ReplyValues{};
    int ReplyValueCount = 0;
    int ReplyStatus = 0;
};

// The status number of a reply's status text ("UC" 6 ... "DF" 11, "OK" and
// anything unlisted 0).
int StatusCodeOf(const QString &statusText);

// Splits s into fields (every "," and carriage return ends one). Appends a
// carriage return to the caller's text, as callers of the original expect.
// Fields beyond the eleventh are dropped: no ECU reply has more than nine.
void ParseEcuReply(EcuReply &reply, QString &s);
