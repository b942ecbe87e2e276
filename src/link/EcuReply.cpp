/*
 * Splits an ECU reply into comma-separated fields with their leading numbers, and turns a non-OK
 * status text into a status number.
 */
#include "EcuReply.h"

#include "platform/NumberText.h"

int StatusCodeOf(const QString &statusText)
{
    static const struct { const char *text; int code; } table[] = {
        {"UC", 6}, {"PA", 7}, {"NA", 8}, {"PR", 9}, {"PL", 10}, {"DF", 11},
    };
    for (const auto &row : table)
        if (statusText == QLatin1String(row.text))
            return row.code;
    return 0;
}

void ParseEcuReply(EcuReply &reply, QString &s)
{
    reply.ReplyStatus = 0;
    // The added carriage return ends the last field, so it is stored like the others.
    s += QLatin1Char('\r');
    int field = 0;
    QString current;
    for (const QChar c : std::as_const(s)) {
        if (c == QLatin1Char(',') || c == QLatin1Char('\r')) {
            if (field < EcuReply::FieldCount) {
                reply.ReplyFields[field] = current;
                reply.ReplyValues[field] = LeadValue(current);
            }
            ++field;
            current.clear();
        } else {
            current += c;
        }
    }
    // The first three fields are not values: "A,B,OK,1,2" ends five fields, giving 2.
    reply.ReplyValueCount = field - 3;
    // WSA replies keep status 0 whatever their third field says.
    if (reply.ReplyFields[2] != QLatin1String("OK") && reply.ReplyFields[1] != QLatin1String("WSA"))
        reply.ReplyStatus = StatusCodeOf(reply.ReplyFields[2]);
}
