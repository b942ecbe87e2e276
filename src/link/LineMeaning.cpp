#include "LineMeaning.h"

#include <QStringList>

namespace LineMeaning {

QString Field(const QString &line, int index)
{
    return line.section(QLatin1Char(','), index, index);
}

bool IsOwnMnemonic(const QString &tag)
{
    static const QStringList list{
        QStringLiteral("RA1"), QStringLiteral("RAC"), QStringLiteral("RAI"), QStringLiteral("RFI"),
        QStringLiteral("RG1"), QStringLiteral("RG2"), QStringLiteral("RG3"), QStringLiteral("RI1"),
        QStringLiteral("RMI"), QStringLiteral("RPA"), QStringLiteral("RPL"), QStringLiteral("RPS"),
        QStringLiteral("RS1"), QStringLiteral("RSN"), QStringLiteral("RSP"), QStringLiteral("RSS"),
        QStringLiteral("RSY"), QStringLiteral("RTY"), QStringLiteral("SER"), QStringLiteral("SLO"),
        QStringLiteral("TCO"), QStringLiteral("WAU"), QStringLiteral("WBD"), QStringLiteral("WDF"),
        QStringLiteral("WEE"), QStringLiteral("WPA"), QStringLiteral("WPE"), QStringLiteral("WRP"),
        QStringLiteral("WSM"), QStringLiteral("WSN"), QStringLiteral("WTH"), QStringLiteral("XLO"),
    };
    return list.contains(tag);
}

bool IsStatusText(const QString &text)
{
    static const QStringList list{
        QStringLiteral("OK"), QStringLiteral("UC"), QStringLiteral("PA"), QStringLiteral("NA"),
        QStringLiteral("PR"), QStringLiteral("PL"), QStringLiteral("DF"),
    };
    return list.contains(text);
}

bool ReplyAnswers(const QString &command, const QString &reply)
{
    const QString tag = Field(reply, 1);
    if (reply.isEmpty() || tag.isEmpty() || tag == QLatin1String("HS"))
        return false;
    if (tag == Field(command, 1) || tag == QLatin1String("WSA"))
        return true;
    // The tag is documented only for a few commands: an ECU that tags its
    // replies otherwise must not be locked out.
    return !IsOwnMnemonic(tag);
}

bool AnswersEarlierLine(const QString &command, const QString &previous, const QString &line)
{
    if (line.isEmpty() || line == command)
        return false;
    if (!previous.isEmpty() && line == previous)
        return true;
    const QString tag = Field(line, 1);
    const QString ownTag = Field(command, 1);
    if (tag == QLatin1String("HS"))
        return true;
    if (tag != ownTag)
        return IsOwnMnemonic(tag);
    // The same command: a status where the command has its argument is the
    // answer to an earlier send of it, not this line's echo.
    const QString status = Field(line, 2);
    return IsStatusText(status) && status != Field(command, 2);
}

bool IsReadCommand(const QString &command)
{
    const QString tag = Field(command, 1);
    return tag.size() == 3 && tag.startsWith(QLatin1Char('R')) && IsOwnMnemonic(tag);
}

} // namespace LineMeaning

namespace LineMeaning {

namespace {

// The owed line whose own answer this line may be: the same tag and a
// status where the answer has one, and an answer follows its own echo.
// Right after the echo of an owed line it is that line's; after the echo of
// another line of the same tag (a broadcast, the exchange's own) it is not
// an owed line's. After an echo of another tag it is the owed line's only
// where the last echo of its tag was that line's and its answer is still to
// come (an ECU that answers late, while the next line is echoed): looked up
// by its tag alone, an "OK" meant for another line would count as the
// stop's, where an owed line left unconfirmed only goes once more.
QString owedAnswered(const QString &line, const Awaiting &a)
{
    if (!IsStatusText(Field(line, 2)))
        return QString();
    const QString tag = Field(line, 1);
    if (Field(a.lastEcho, 1) == tag)
        return a.owed.contains(a.lastEcho) ? a.lastEcho : QString();
    if (Field(a.lastEchoOfTag, 1) == tag && a.owedEchoed.contains(a.lastEchoOfTag))
        return a.lastEchoOfTag;
    return QString();
}

} // namespace

bool AnswersCutLine(const QString &line, const Awaiting &a)
{
    if (a.cut.isEmpty() || line.isEmpty())
        return false;
    return line == a.cut || (Field(line, 1) == Field(a.cut, 1) && ReplyAnswers(a.cut, line));
}

Meaning Classify(const QString &line, const Awaiting &a, QString *owedLine)
{
    if (owedLine)
        owedLine->clear();
    const bool exchange = !a.command.isEmpty();
    if (line.isEmpty()) {
        if (a.afterCr)
            return Meaning::EmptyEnd;
        return exchange && !a.echoed ? Meaning::GarbledEcho : Meaning::EarlierLine;
    }
    if (exchange && !a.echoed && line == a.command)
        return Meaning::OwnEcho;
    if (a.owed.contains(line)) {
        if (owedLine)
            *owedLine = line;
        return Meaning::OwedEcho;
    }
    const QString answered = owedAnswered(line, a);
    if (!answered.isEmpty()) {
        if (owedLine)
            *owedLine = answered;
        return Field(line, 2) == QLatin1String("OK") ? Meaning::OwedConfirmation : Meaning::OwedRefusal;
    }
    if (!exchange || AnswersCutLine(line, a))
        return Meaning::EarlierLine;
    if (!a.echoed) {
        if (AnswersEarlierLine(a.command, a.previous, line))
            return Meaning::EarlierLine;
        return Meaning::GarbledEcho;
    }
    // A second echo of the line (an ECU that got it twice) is no answer.
    if (line != a.command && ReplyAnswers(a.command, line))
        return Meaning::OwnAnswer;
    return Meaning::EarlierLine;
}

bool IsEcho(const QString &line)
{
    return !line.isEmpty() && !IsStatusText(Field(line, 2));
}

} // namespace LineMeaning
