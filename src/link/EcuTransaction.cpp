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

bool EcuLink::ReplyAnswers(const QString &command, const QString &reply)
{
    return LineMeaning::ReplyAnswers(command, reply);
}

QString EcuLink::addressed(const QString &cmd) const
{
    const int comma = cmd.indexOf(QLatin1Char(','));
    const QString prefix = NumText(MultiModeAdr);
    return comma < 0 ? prefix + cmd : prefix + cmd.mid(comma);
}

// ---------------------------------------------------------------- owed engine commands

void EcuLink::OweEngineLines(const QStringList &lines)
{
    owed_.clear();
    for (const QString &line : lines)
        owed_.append(OwedLine{line, false, false, QDeadlineTimer(0)});
    // The exchange waiting for its echo gives way at once: a stop must not
    // wait behind a poll of an ECU that has stopped answering.
    owedFresh_ = !owed_.isEmpty();
    emit owedLinesChanged();
    if (owedFresh_)
        postWake();
}

void EcuLink::DropOwedLines()
{
    if (owed_.isEmpty())
        return;
    owed_.clear();
    owedFresh_ = false;
    emit owedLinesChanged();
}

QStringList EcuLink::OwedEngineLines() const
{
    QStringList lines;
    for (const OwedLine &o : owed_)
        lines.append(o.line);
    return lines;
}

bool EcuLink::OwedLinesSent() const
{
    for (const OwedLine &o : owed_) {
        if (o.sent)
            return true;
    }
    return false;
}

QCoro::Task<> EcuLink::SendOwedLines()
{
    checkLease("sending owed engine commands");
    co_await sendOwed();
}

QCoro::Task<> EcuLink::sendOwed()
{
    if (sendingOwed_ || owed_.isEmpty() || stopping_)
        co_return;
    sendingOwed_ = true;
    owedFresh_ = false;
    // Each line is kept as it stands now: a newer request may replace the
    // list while one of them is on the wire.
    const QStringList lines = OwedEngineLines();
    for (const QString &line : lines) {
        const auto at = [this, &line] {
            for (qsizetype i = 0; i < owed_.size(); ++i) {
                if (owed_.at(i).line == line)
                    return i;
            }
            return qsizetype(-1);
        };
        qsizetype i = at();
        if (i < 0)
            continue;
        // Closing lines send each owed line once more, whenever it went last;
        // otherwise a line the ECU did not confirm goes again about once a
        // second, not at every exchange.
        const bool due = closing_ ? !owed_.at(i).closingTried : owed_.at(i).nextDue.hasExpired();
        if (!due)
            continue;
        if (closing_)
            owed_[i].closingTried = true;
        const QString reply = co_await transact(line, false);
        const bool confirmed = lastAnswered_ && LineMeaning::ReplyAnswers(lastCommand_, reply)
            && LineMeaning::Field(reply, 2) == QLatin1String("OK");
        const bool sent = lastSent_;
        i = at();
        if (i < 0)
            continue;
        if (confirmed) {
            owed_.removeAt(i);
        } else {
            owed_[i].sent = owed_[i].sent || sent;
            owed_[i].nextDue = deadlineIn(1000);
        }
        emit owedLinesChanged();
        if (stopping_)
            break;
    }
    sendingOwed_ = false;
}

// ---------------------------------------------------------------- transaction

QCoro::Task<QString> EcuLink::SendEcuCommand(QString cmd)
{
    checkLease("a transaction");
    const bool poll = std::exchange(pollNext_, false);
    co_await finishDump();
    co_await sendOwed();
    QString result = co_await transact(std::move(cmd), poll);
    co_return result;
}

QCoro::Task<QString> EcuLink::transact(QString cmd, bool poll)
{
    lastAnswered_ = false;
    lastCancelled_ = false;
    lastSent_ = false;
    for (int i = 0; i <= 9; ++i)
        Reply.ReplyFields[i].clear();
    if (stopping_) {
        cancelled();
        co_return QString();
    }
    co_await drainStale();
    if (stopping_) {
        cancelled();
        co_return QString();
    }
    // Closing lines go out once each: the ECU has had its chance, and a
    // line sent again is not harmless (a second start, a second reset).
    const bool once = closing_;
    int errors = 0;
    QString result;
    bool answered = false;
    bool sent = false;

    for (;;) {
        if (owedFresh_ && !sendingOwed_ && !stopping_) {
            // Between two tries: an engine command the user just asked for
            // goes first. A read is tried again after it; anything else the
            // ECU may have taken already, and is not sent a second time.
            co_await sendOwed();
            lastSent_ = sent;
            if (!LineMeaning::IsReadCommand(cmd)) {
                cancelled();
                co_return QString();
            }
        }
        co_await openPort(ComPort, Baudrate);
        // Whatever is still waiting (an empty line after a CR LF reply, the
        // echo of a broadcast) belongs to an exchange that has ended.
        port_.ClearInput();
        if (MultiMode == 1)
            cmd = addressed(cmd);
        lastCommand_ = cmd;
        const QString previous = lastWritten_ == cmd ? previousWritten_ : lastWritten_;
        const bool dueNow = closing_ && ending_ && endDeadline_.hasExpired();
        if (writeLine(cmd))
            sent = true;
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
            echo = co_await readLineUntil(echoDeadline, true);
            if (lastReadInterrupted_ || lastReadFailed_ || RS232TimeoutFlag == 1 || echo == cmd)
                break;
            // The late echo or reply of an earlier line (one a stop or an
            // owed command cut short, or one answered late) is no echo of
            // this one: passed over, the wait goes on in the same time.
            if (isStale(echo))
                continue;
            if (LineMeaning::AnswersEarlierLine(cmd, previous, echo)) {
                ++badReplies_;
                continue;
            }
            break;
        }
        result = echo;
        if (lastReadInterrupted_) {
            // Cut short before the echo: the ECU may still answer this line,
            // and that must not pass for the next line's answer.
            staleLine_ = cmd;
            staleDrained_ = false;
            staleEchoUntil_ = QDeadlineTimer(std::max<qint64>(0, scaled(2000) - sentAt.elapsed()),
                                             Qt::PreciseTimer);
            staleUntil_ = QDeadlineTimer(std::max<qint64>(0, scaled(2000 + 1000) - sentAt.elapsed()),
                                         Qt::PreciseTimer);
            // An engine command the user just asked for goes first (at the
            // top of the loop), unless the holder is going.
            if (!stopping_ && owedFresh_)
                continue;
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
        if (echo != cmd) {
            co_await openPort(ComPort, Baudrate);
            co_await flushInput();
            ++errors;
            setInfoL(QStringLiteral("RS232 Error: Echo from ECU corrupt"));
            setRTxt(ShowSerialTraffic ? QLatin1String("Err:") + MaskSecrets(echo)
                            + QLatin1String("    CMD:") + MaskSecrets(cmd)
                                      : QString());
            if (errors < 2 && !once && !stopping_ && !silentToPoll)
                continue;
        }

        bool wrongReply = false; // only lines that answer other exchanges came
        if (RS232TimeoutFlag == 0) {
            const bool broadcast = cmd.startsWith(QLatin1Char('0'));
            // The echo has come: the ECU has the line, so its answer is read
            // even when a stop comes meanwhile.
            const QDeadlineTimer replyDeadline = deadlineIn(1000);
            QString reply;
            for (;;) {
                reply = co_await readLineUntil(replyDeadline, false);
                answered = RS232TimeoutFlag == 0 && !lastReadFailed_;
                setRTxt(trafficText(QStringLiteral("R:"), reply));
                if (!answered || broadcast || LineMeaning::ReplyAnswers(cmd, reply))
                    break;
                // A line that answers another exchange (a late reply to an
                // earlier line, a foreign ECU's chatter) is passed over; the
                // wait for this line's own answer goes on in the same time.
                if (!reply.isEmpty() && !isStale(reply)) {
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
            if (errors < 3 && !once && !stopping_ && !silentToPoll)
                continue;
            setInfoL(QStringLiteral("RS232 Error: Timeout"));
            TransactionTimedOut = 1;
            break;
        }

        if (answered && result.endsWith(QLatin1String("PR"))) {
            // The exchange is not over until the message is closed: the
            // caller keeps the lease while it is up. Not for a closing line:
            // its window has gone, and a box would hold up the close or EXIT.
            if (!RangeBoxSuppressed && !stopping_ && !closing_ && !ending_)
                co_await Ui().MsgBox(nullptr, QStringLiteral("Parameter Range Error"), AppTitle());
            setInfoL(QStringLiteral("RS232 Error: Parameter range"));
        }
        TransactionTimedOut = 0;
        break;
    }
    lastAnswered_ = answered;
    co_return result;
}

void EcuLink::cancelled()
{
    // Nothing came of it, and it is no fault of the ECU's: no status text.
    lastCancelled_ = true;
    lastAnswered_ = false;
    TransactionTimedOut = 1;
    RS232TimeoutFlag = 1;
}

QCoro::Task<> EcuLink::drainStale()
{
    if (staleLine_.isEmpty() || staleDrained_ || staleUntil_.hasExpired())
        co_return;
    // Closing lines and owed engine commands do not wait for the line cut
    // short: what the ECU still sends for it is passed over as it comes.
    if (closing_ || sendingOwed_)
        co_return;
    staleDrained_ = true;
    // What the ECU still sends for the line cut short, its echo and then its
    // reply, is read away first, within the time the line would have had.
    // Nothing by then: the ECU is not there.
    if (!ecuSilent_) {
        int lines = 0;
        QDeadlineTimer until = staleEchoUntil_;
        for (;;) {
            const QString line = co_await readLineUntil(until, true);
            if (lastReadInterrupted_ || lastReadFailed_)
                break;
            if (RS232TimeoutFlag == 1) {
                if (lines == 0 && line.isEmpty() && staleEchoUntil_.hasExpired())
                    ecuSilent_ = true;
                break;
            }
            if (line.isEmpty())
                continue;
            if (++lines >= 2)
                break;
            until = deadlineIn(1000);
        }
    }
    RS232TimeoutFlag = 0;
    port_.ClearInput();
}

bool EcuLink::isStale(const QString &line) const
{
    if (staleLine_.isEmpty() || staleUntil_.hasExpired() || line.isEmpty())
        return false;
    // Its echo, or a reply that answers it.
    return line == staleLine_
        || (LineMeaning::Field(line, 1) == LineMeaning::Field(staleLine_, 1)
            && LineMeaning::ReplyAnswers(staleLine_, line));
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
