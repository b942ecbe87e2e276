// The command transaction and the delivery rules: what a line on the wire
// means once it has been written. A line written is not a line delivered:
// its echo says the ECU has it, its own answer says what the ECU did with
// it, and a line that answers an earlier exchange answers nothing here.
// Engine commands the holder owes the ECU go out before anything else.

#include "EcuLink.h"

#include "link/LineMeaning.h"
#include "link/Secrets.h"
#include "platform/AppTitle.h"
#include "platform/NumberText.h"
#include "platform/UiServices.h"

#include <QElapsedTimer>

QString EcuLink::addressed(const QString &cmd) const
{
    const int comma = cmd.indexOf(QLatin1Char(','));
    const QString prefix = NumText(MultiModeAdr);
    return comma < 0 ? prefix + cmd : prefix + cmd.mid(comma);
}

// ---------------------------------------------------------------- transaction

QCoro::Task<QString> EcuLink::SendEcuCommand(QString cmd)
{
    checkLease("a transaction");
    const bool poll = std::exchange(pollNext_, false);
    // Owed lines asked for from here on go after this line.
    owedWriteGate_ = keeper_.lastOrder();
    co_await finishDump();
    QString result = co_await transact(std::move(cmd), poll);
    owedWriteGate_ = ~quint64(0);
    co_return result;
}

namespace {
// Counts a procedure that reads the port, for as long as it lives: the
// keeper of owed lines does not listen meanwhile.
class Reading
{
public:
    explicit Reading(int &count) : count_(count) { ++count_; }
    ~Reading() { --count_; }
    Reading(const Reading &) = delete;
    Reading &operator=(const Reading &) = delete;

private:
    int &count_;
};
} // namespace

QCoro::Task<QString> EcuLink::transact(QString cmd, bool poll)
{
    using LineMeaning::Meaning;
    lastAnswered_ = false;
    lastCancelled_ = false;
    lastSent_ = false;
    for (int i = 0; i <= 9; ++i)
        Reply.ReplyFields[i].clear();
    if (stopping_) {
        cancelled();
        co_return QString();
    }
    const Reading reading(exchanges_);
    // Closing lines go out once each: the ECU has had its chance, and a
    // line sent again is not harmless (a second start, a second reset).
    const bool once = closing_;
    // A line that changes something is not sent again once an owed engine
    // line has gone after it: the user's order would be turned round.
    const bool read = LineMeaning::IsReadCommand(cmd);
    int errors = 0;
    QString result;
    bool answered = false;
    bool sent = false;
    quint64 keeperWritesAtSend = 0;

    for (;;) {
        if (sent && !read && keeperWrites_ != keeperWritesAtSend) {
            lastSent_ = sent;
            cancelled();
            co_return QString();
        }
        co_await openPort(ComPort, Baudrate);
        // A start or an on line asked for before this line goes before it.
        co_await freshFirst();
        // What is owed goes first; whatever else is still waiting (an empty
        // line after a CR LF reply, the echo of a broadcast) belongs to an
        // exchange that has ended.
        serviceOwed();
        clearInput();
        if (MultiMode == 1)
            cmd = addressed(cmd);
        lastCommand_ = cmd;
        LineMeaning::Awaiting awaiting;
        awaiting.command = cmd;
        awaiting.previous = lastWritten_ == cmd ? previousWritten_ : lastWritten_;
        const bool dueNow = closing_ && ending_ && endDeadline_.hasExpired();
        if (writeLine(cmd))
            sent = true;
        if (owedWriteGate_ != ~quint64(0)) {
            owedWriteGate_ = ~quint64(0);
            // What was asked for meanwhile goes now, after the line.
            scheduleOwed();
        }
        keeperWritesAtSend = keeperWrites_;
        lastSent_ = sent;
        QElapsedTimer sentAt;
        sentAt.start();
        if (dueNow) {
            // The program's end is due: the line is out, nobody waits for it.
            TransactionTimedOut = 1;
            break;
        }

        const int echoMs = closing_ && ecuSilent_ ? SilentEchoMs : 2000;
        const QDeadlineTimer echoDeadline = deadlineIn(echoMs);
        QString echo;
        for (;;) {
            echo = co_await readLineUntil(echoDeadline, true, &awaiting);
            if (lastReadInterrupted_ || lastReadFailed_ || RS232TimeoutFlag == 1)
                break;
            // The late echo or answer of an earlier line, the empty end of
            // a CR LF line: passed over, the wait goes on in the same time.
            if (lastMeaning_ == Meaning::EarlierLine) {
                if (!isCutLine(echo))
                    ++badReplies_;
                continue;
            }
            if (lastMeaning_ == Meaning::EmptyEnd)
                continue;
            break;
        }
        result = echo;
        if (lastReadInterrupted_) {
            // Cut short before the echo (the holder is going): the ECU may
            // still answer this line, and that must not pass for the next
            // line's answer.
            staleLine_ = cmd;
            staleUntil_ = QDeadlineTimer(std::max<qint64>(0, scaled(2000 + 1000) - sentAt.elapsed()),
                                         Qt::PreciseTimer);
            cancelled();
            co_return QString();
        }
        if (lastReadFailed_) {
            // The port is gone (or never opened): a try more, in case it
            // opens again, and then a failure, never an answer.
            ++errors;
            if (errors < 2 && !once && !stopping_)
                continue;
            portFailed();
            break;
        }
        const bool silent = RS232TimeoutFlag == 1 && echo.isEmpty();
        if (silent)
            ecuSilent_ = true;
        const bool silentToPoll = poll && silent;
        if (lastMeaning_ != Meaning::OwnEcho || RS232TimeoutFlag == 1) {
            co_await openPort(ComPort, Baudrate);
            co_await flushInput();
            ++errors;
            setInfoL(QStringLiteral("RS232 Error: Echo from ECU corrupt"));
            setRTxt(ShowSerialTraffic ? QLatin1String("Err:") + MaskSecrets(echo)
                            + QLatin1String("    CMD:") + MaskSecrets(cmd)
                                      : QString());
            if (errors < 2 && !once && !stopping_ && !silentToPoll && !(read && keeper_.freshWaiting()))
                continue;
        }

        bool wrongReply = false; // only lines that answer other exchanges came
        if (RS232TimeoutFlag == 0) {
            const bool broadcast = cmd.startsWith(QLatin1Char('0'));
            awaiting.echoed = true;
            // The echo has come: the ECU has the line, so its answer is read
            // even when the holder is going meanwhile.
            const QDeadlineTimer replyDeadline = deadlineIn(1000);
            QString reply;
            for (;;) {
                reply = co_await readLineUntil(replyDeadline, false, &awaiting);
                answered = RS232TimeoutFlag == 0 && !lastReadFailed_;
                setRTxt(trafficText(QStringLiteral("R:"), reply));
                if (!answered || broadcast || lastMeaning_ == Meaning::OwnAnswer)
                    break;
                // A line that answers another exchange (a late reply to an
                // earlier line, a foreign ECU's chatter) is passed over; the
                // wait for this line's own answer goes on in the same time.
                if (lastMeaning_ == Meaning::EarlierLine && !reply.isEmpty() && !isCutLine(reply)) {
                    wrongReply = true;
                    ++badReplies_;
                }
            }
            if (broadcast) {
                // The echo and replies of every ECU on the line; the last,
                // empty line ends them. A closed port never gives one.
                while (!lastReadFailed_) {
                    reply = co_await readLineUntil(deadlineIn(250), false);
                    setRTxt(trafficText(QStringLiteral("M:"), reply));
                    if (reply.isEmpty())
                        break;
                }
                RS232TimeoutFlag = 0;
            }
            if (lastReadFailed_) {
                result = reply;
                portFailed();
                break;
            }
            setInfoL(QString());
            result = reply;
        }

        if (RS232TimeoutFlag == 1) {
            co_await flushInput();
            answered = false;
            if (wrongReply) {
                // The ECU did answer, but not this line: sending it again
                // could make it act twice on a line it has taken.
                setInfoL(QStringLiteral("RS232 Error: Wrong reply"));
                TransactionTimedOut = 1;
                break;
            }
            ++errors;
            if (errors < 3 && !once && !stopping_ && !silentToPoll && !(read && keeper_.freshWaiting()))
                continue;
            setInfoL(QStringLiteral("RS232 Error: Timeout"));
            TransactionTimedOut = 1;
            break;
        }

        if (answered && result.endsWith(QLatin1String("PR"))) {
            // The exchange is not over until the message is closed: the
            // caller keeps the lease while it is up. Not for a closing line:
            // its window has gone, and a box would hold up the close or EXIT.
            if (!RangeBoxSuppressed && !stopping_ && !closing_ && !ending_) {
                // The keeper listens while the box is up.
                --exchanges_;
                co_await Ui().MsgBox(nullptr, QStringLiteral("Parameter Range Error"), AppTitle());
                ++exchanges_;
            }
            setInfoL(QStringLiteral("RS232 Error: Parameter range"));
        }
        TransactionTimedOut = 0;
        break;
    }
    lastAnswered_ = answered;
    co_return result;
}

QCoro::Task<> EcuLink::freshFirst()
{
    // Bounded by the fresh line's own life: it goes or is given up within
    // 2.5 s of its click. The keeper listens meanwhile.
    for (;;) {
        serviceOwed();
        if (stopping_ || !owedWritable() || !keeper_.freshWaiting(QString(), owedWriteGate_))
            break;
        QDeadlineTimer until(BlockedRetryMs, Qt::PreciseTimer);
        if (!keeperHold_.hasExpired() && keeperHold_ < until)
            until = keeperHold_;
        co_await readLineUntil(until, false);
        RS232TimeoutFlag = 0;
        if (lastReadFailed_)
            break;
    }
}

void EcuLink::cancelled()
{
    // Nothing came of it, and it is no fault of the ECU's: no status text.
    lastCancelled_ = true;
    lastAnswered_ = false;
    TransactionTimedOut = 1;
    RS232TimeoutFlag = 1;
}

bool EcuLink::isCutLine(const QString &line) const
{
    LineMeaning::Awaiting a;
    if (!staleUntil_.hasExpired())
        a.cut = staleLine_;
    return LineMeaning::AnswersCutLine(line, a);
}

void EcuLink::portFailed()
{
    setInfoL(PortFailureText());
    TransactionTimedOut = 1;
}

QString EcuLink::PortFailureText() const
{
    const QString reason = port_.errorString();
    if (portLost_ || reason.isEmpty())
        return QStringLiteral("RS232 Error: port lost");
    return QStringLiteral("RS232 Error: ") + reason;
}

QCoro::Task<bool> EcuLink::Query(QString cmd, int fields)
{
    QString reply = co_await SendEcuCommand(cmd);
    if (!lastAnswered_) {
        // Nothing of an unanswered exchange is taken: only the texts are
        // emptied, as the transaction's start does.
        co_return false;
    }
    EcuReply parsed = Reply;
    ::ParseEcuReply(parsed, reply);
    if (parsed.ReplyValueCount + 3 < fields && parsed.ReplyStatus == 0) {
        // A good status that lacks fields the caller reads would hand it an
        // earlier reply's numbers.
        ++badReplies_;
        lastAnswered_ = false;
        setInfoL(QStringLiteral("RS232 Error: Reply too short"));
        co_return false;
    }
    Reply = parsed;
    co_return Reply.ReplyStatus == 0;
}

QCoro::Task<bool> EcuLink::QueryOk(QString cmd, int fields)
{
    const bool ok = co_await Query(cmd, fields);
    co_return ok && Reply.ReplyFields[2] == QLatin1String("OK");
}
