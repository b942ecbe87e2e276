#include "EcuLink.h"

#include "link/Secrets.h"
#include "platform/NumberText.h"
#include "platform/UiServices.h"
#include "platform/AppTitle.h"

#include "platform/AwaitSignal.h"

#include <QCoro/QCoroTimer>
#include <QDeadlineTimer>
#include <QTimer>
#include <QtDebug>
#include <cmath>

namespace {
const QChar CR(13);
const QChar LF(10);

// Every mnemonic this program sends: a reply tagged with one of them answers
// that command and no other.
const QStringList &OwnMnemonics()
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
    return list;
}

QString fieldOf(const QString &line, int index)
{
    return line.section(QLatin1Char(','), index, index);
}
} // namespace

bool EcuLink::ReplyAnswers(const QString &command, const QString &reply)
{
    const QString tag = fieldOf(reply, 1);
    if (reply.isEmpty() || tag.isEmpty() || tag == QLatin1String("HS"))
        return false;
    if (tag == fieldOf(command, 1) || tag == QLatin1String("WSA"))
        return true;
    // The tag is documented only for a few commands: an ECU that tags its
    // replies otherwise must not be locked out.
    return !OwnMnemonics().contains(tag);
}

// ---------------------------------------------------------------- lease

LinkLease::LinkLease(LinkLease &&other) noexcept : link_(std::move(other.link_))
{
    other.link_.clear();
}

LinkLease &LinkLease::operator=(LinkLease &&other) noexcept
{
    if (this != &other) {
        release();
        link_ = std::move(other.link_);
        other.link_.clear();
    }
    return *this;
}

void LinkLease::release()
{
    if (EcuLink *link = link_.data()) {
        link_.clear();
        link->releaseLease();
    }
}

EcuLink::EcuLink(QObject *parent) : QObject(parent)
{
    connect(&port_, &SerialPort::portLost, this, [this](const QString &reason) {
        // Said once, in the status line; the reads that fail after it end
        // their transactions as failures without a word more.
        portLost_ = true;
        setInfoL(QStringLiteral("RS232 Error: port lost"));
        emit portLost(reason);
    });
    connect(&port_, &SerialPort::dataArrived, this, &EcuLink::wake);
    connect(&port_, &SerialPort::portLost, this, &EcuLink::wake);
}

EcuLink::~EcuLink() = default;

int EcuLink::scaled(int ms) const
{
    return std::max(1, int(ms * timeScale_ + 0.5));
}

QCoro::Task<LinkLease> EcuLink::lease()
{
    const quint64 ticket = nextTicket_++;
    while (held_ || ticket != serving_) {
        AwaitSignal returned(this, &EcuLink::leaseReturned);
        co_await returned;
    }
    held_ = true;
    ++serving_;
    emit leaseChanged(true);
    co_return LinkLease(this);
}

std::optional<LinkLease> EcuLink::tryLease()
{
    if (held_ || serving_ != nextTicket_)
        return std::nullopt;
    ++nextTicket_;
    ++serving_;
    held_ = true;
    emit leaseChanged(true);
    return LinkLease(this);
}

void EcuLink::releaseLease()
{
    held_ = false;
    // A stop and closing lines belong to the holder that has gone; once the
    // program ends, every later holder is stopped too.
    stopping_ = ending_;
    closing_ = false;
    emit leaseChanged(false);
    // The next holder starts from the main loop, not inside the scope exit
    // of the procedure that gave the link back.
    QMetaObject::invokeMethod(this, &EcuLink::leaseReturned, Qt::QueuedConnection);
}

void EcuLink::checkLease(const char *what)
{
    if (held_)
        return;
    ++unleased_;
    qWarning("ECU link: %s without a lease of the link", what);
}

// ---------------------------------------------------------------- displays

void EcuLink::clearTrafficLabels()
{
    sTxt_.clear();
    rTxt_.clear();
    emit displaysChanged();
}

void EcuLink::setInfoL(const QString &text)
{
    infoL_ = text;
    emit displaysChanged();
}

void EcuLink::setSTxt(const QString &text)
{
    sTxt_ = text;
    emit displaysChanged();
}

void EcuLink::setRTxt(const QString &text)
{
    rTxt_ = text;
    emit displaysChanged();
}

QString EcuLink::trafficText(const QString &prefix, const QString &line) const
{
    return ShowSerialTraffic ? prefix + MaskSecrets(line) : QString();
}

void EcuLink::ensureTrafficInfo()
{
    if (!info_.loaded) {
        info_ = TrafficInfo();
        info_.loaded = true;
    }
}

void EcuLink::UnloadRS232Info()
{
    info_ = TrafficInfo();
    emit trafficInfoUnloaded();
}

// ---------------------------------------------------------------- port

QCoro::Task<bool> EcuLink::OpenEcuPort(int port, qint32 rate)
{
    checkLease("opening the port");
    const bool ok = co_await openPort(port, rate);
    co_return ok;
}

QCoro::Task<bool> EcuLink::openPort(int port, qint32 rate)
{
    if (port_.PortOpen())
        co_return true;
    port_.setCommPort(port);
    port_.setSettings(QString::number(rate) + QLatin1String(",N,8,1"));
    port_.setInputLen(1);
    if (!port_.Open())
        co_return false;
    portLost_ = false;
    co_await flushInput();
    co_return true;
}

void EcuLink::CloseEcuPort()
{
    checkLease("closing the port");
    port_.Close();
}

// ---------------------------------------------------------------- waits and reads

QCoro::Task<> EcuLink::WaitMs(int ms)
{
    checkLease("a wait");
    co_await waitMs(ms);
}

QCoro::Task<> EcuLink::waitMs(int ms)
{
    // A stop ends the wait: the holder is going.
    const QDeadlineTimer deadline = deadlineIn(ms);
    while (!stopping_ && !deadline.hasExpired()) {
        AwaitSignal woken(this, &EcuLink::wake, int(std::max<qint64>(1, deadline.remainingTime())));
        co_await woken;
    }
}

QDeadlineTimer EcuLink::deadlineIn(int ms) const
{
    QDeadlineTimer deadline(scaled(ms), Qt::PreciseTimer);
    // Closing lines at the program's end wait no longer than the end allows.
    if (closing_ && ending_ && endDeadline_ < deadline)
        deadline = endDeadline_;
    return deadline;
}

QCoro::Task<> EcuLink::FlushEcuInput()
{
    checkLease("flushing the input");
    co_await flushInput();
}

QCoro::Task<> EcuLink::flushInput()
{
    co_await waitMs(80);
    port_.ClearInput();
}

QCoro::Task<QString> EcuLink::ReadEcuLine(int timeoutMs)
{
    checkLease("reading a line");
    co_await finishDump();
    QString line = co_await readLine(timeoutMs);
    co_return line;
}

QCoro::Task<QString> EcuLink::readLine(int timeoutMs)
{
    QString line = co_await readLineUntil(deadlineIn(timeoutMs), false);
    co_return line;
}

QCoro::Task<QString> EcuLink::readLineUntil(QDeadlineTimer deadline, bool stoppable)
{
    ensureTrafficInfo();
    RS232TimeoutFlag = 0;
    lastReadFailed_ = false;
    lastReadInterrupted_ = false;

    // Wakes the wait below when the time is up; data, a lost port and a stop
    // wake it through the link's own signal.
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    connect(&timer, &QTimer::timeout, this, &EcuLink::wake);
    timer.start(int(std::max<qint64>(0, deadline.remainingTime())));

    QString buffer;
    bool terminated = false;
    qint64 taken = 0;
    for (;;) {
        bool ok = true;
        const QString c = port_.Input(&ok);
        if (!ok) {
            // A port that is not open fails every read at once.
            lastReadFailed_ = true;
            info_.BytesRec += taken;
            info_.Received = QStringLiteral("0");
            emit trafficInfoChanged();
            co_return QStringLiteral("0");
        }
        if (!c.isEmpty()) {
            buffer += c;
            ++taken;
            ecuSilent_ = false;
            if (c.at(0) == CR || c.at(0) == LF) {
                terminated = true;
                break;
            }
            continue;
        }
        if (readInterrupted(stoppable)) {
            lastReadInterrupted_ = true;
            break;
        }
        if (deadline.hasExpired()) {
            RS232TimeoutFlag = 1;
            break;
        }
        AwaitSignal woken(this, &EcuLink::wake);
        woken.resumeInSignal();
        co_await woken;
    }
    if (terminated)
        buffer.chop(1);
    info_.BytesRec += taken;
    info_.Received = MaskSecrets(buffer);
    emit trafficInfoChanged();
    co_return buffer;
}

// ---------------------------------------------------------------- writes

bool EcuLink::writeLine(const QString &line)
{
    ensureTrafficInfo();
    info_.BytesSent += line.size() + 1;
    info_.Sent = MaskSecrets(line);
    emit trafficInfoChanged();
    const bool ok = port_.Output(line + CR);
    setSTxt(trafficText(ok ? QStringLiteral("S:") : QStringLiteral("ComPortError:"), line));
    return ok;
}

void EcuLink::SendEcuLine(const QString &line)
{
    checkLease("sending a line");
    if (stopping_)
        return; // the holder is going; its closing lines come later
    writeLine(line);
}

void EcuLink::SendEcuText(const QString &text)
{
    checkLease("sending a text");
    ensureTrafficInfo();
    info_.BytesSent += text.size();
    info_.Sent = MaskSecrets(text);
    emit trafficInfoChanged();
    port_.Output(text);
}

void EcuLink::SendEcuChar(const QString &character)
{
    checkLease("sending a character");
    ensureTrafficInfo();
    info_.BytesSent += 1;
    info_.Sent = character;
    emit trafficInfoChanged();
    port_.Output(character.left(1));
}

QString EcuLink::ReadEcuChar()
{
    checkLease("reading a character");
    return port_.Input();
}

// ---------------------------------------------------------------- transaction

QString EcuLink::addressed(const QString &cmd) const
{
    const int comma = cmd.indexOf(QLatin1Char(','));
    const QString prefix = NumText(MultiModeAdr);
    return comma < 0 ? prefix + cmd : prefix + cmd.mid(comma);
}

QCoro::Task<QString> EcuLink::SendEcuCommand(QString cmd)
{
    checkLease("a transaction");
    const bool poll = std::exchange(pollNext_, false);
    co_await finishDump();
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

    for (;;) {
        co_await openPort(ComPort, Baudrate);
        // Whatever is still waiting (an empty line after a CR LF reply, the
        // echo of a broadcast) belongs to an exchange that has ended.
        port_.ClearInput();
        if (MultiMode == 1)
            cmd = addressed(cmd);
        lastCommand_ = cmd;
        const bool dueNow = closing_ && ending_ && endDeadline_.hasExpired();
        if (writeLine(cmd))
            lastSent_ = true;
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
            // The late echo or reply of a line a stop cut short is no echo
            // of this one.
            if (lastReadInterrupted_ || lastReadFailed_ || RS232TimeoutFlag == 1 || echo == cmd
                || !isStale(echo))
                break;
        }
        result = echo;
        if (lastReadInterrupted_) {
            // Stopped before the echo: the ECU may still answer this line,
            // and that must not pass for the next line's answer.
            staleLine_ = cmd;
            staleDrained_ = false;
            staleEchoUntil_ = QDeadlineTimer(std::max<qint64>(0, scaled(2000) - sentAt.elapsed()),
                                             Qt::PreciseTimer);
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
                if (!answered || broadcast || ReplyAnswers(cmd, reply))
                    break;
                // A line that answers another exchange (a late reply to an
                // earlier line, a foreign ECU's chatter) is passed over; the
                // wait for this line's own answer goes on in the same time.
                if (!reply.isEmpty()) {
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
    staleDrained_ = true;
    // What the ECU still sends for the line cut short, its echo and then its
    // reply, is read away first, within the time the line would have had.
    // Nothing by then: the ECU is not there.
    if (!ecuSilent_) {
        int lines = 0;
        QDeadlineTimer until = staleEchoUntil_;
        for (;;) {
            if (closing_ && ending_ && endDeadline_ < until)
                until = endDeadline_;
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
        || (fieldOf(line, 1) == fieldOf(staleLine_, 1) && ReplyAnswers(staleLine_, line));
}

void EcuLink::StopExchanges()
{
    if (stopping_)
        return;
    stopping_ = true;
    CancelLogDump();
    postWake();
}

void EcuLink::BeginClosingLines()
{
    stopping_ = false;
    closing_ = true;
}

void EcuLink::EndClosingLines()
{
    closing_ = false;
    stopping_ = ending_;
}

void EcuLink::BeginProgramEnd(int budgetMs)
{
    if (ending_)
        return;
    ending_ = true;
    endDeadline_ = QDeadlineTimer(scaled(budgetMs), Qt::PreciseTimer);
    // Whoever holds the link now is going; a window's closing lines then
    // begin within the budget.
    StopExchanges();
    StopFinishing();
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

// ---------------------------------------------------------------- probe

QCoro::Task<bool> EcuLink::ProbeEcuAtPort(int port, qint32 rate)
{
    checkLease("a probe");
    co_await finishDump();
    if (stopping_)
        co_return false;
    const bool open = co_await openPort(port, rate);
    if (!open)
        co_return false;
    co_await waitMs(500);
    co_await flushInput();
    // Both waits after a carriage return are the answer's own time on the
    // wire and in the ECU: a shortened time scale (tests) does not shorten
    // them. The answers to the first two must be in before the flush, or
    // they are read with the third's and the ECU goes unrecognised.
    const int answerMs = int(std::ceil(200 / std::min(timeScale_, 1.0)));
    const QString cr(CR);
    SendEcuChar(cr);
    SendEcuChar(cr);
    co_await waitMs(answerMs);
    co_await flushInput();
    SendEcuChar(cr);
    co_await waitMs(answerMs);

    QString answer;
    for (;;) {
        const QString c = port_.Input();
        if (c.isEmpty())
            break;
        answer += c;
    }
    if (answer.size() < 3)
        co_return false;
    co_return answer.mid(2, answer.size() - 3) == QLatin1String("HS,DF");
}

// ---------------------------------------------------------------- log dump

QCoro::Task<int> EcuLink::ReadEcuLogLines(QString dumpCommand)
{
    checkLease("a log dump");
    co_await finishDump();
    ensureTrafficInfo();
    emit trafficInfoShowRequested();
    LastLogDump = LogDumpResult();
    dumpRunning_ = true;
    dumpCancel_ = false;
    const int result = co_await readDump(dumpCommand);
    dumpRunning_ = false;
    dumpCancel_ = false;
    co_return result;
}

QCoro::Task<int> EcuLink::readDump(QString dumpCommand)
{
    // Once the command is out the ECU sends its whole dump, whatever we do:
    // a cancel from here on leaves the rest to be read before the next line.
    const auto cancelled = [this] {
        if (!dumpCancel_)
            return false;
        LastLogDump.cancelled = true;
        drainPending_ = true;
        return true;
    };
    QElapsedTimer clock;
    clock.start();
    dumpClock_ = clock;

    bool echoed = false;
    for (int attempt = 0; attempt < 2; ++attempt) {
        co_await openPort(ComPort, Baudrate);
        writeLine(dumpCommand);
        const QString echo = co_await readLine(700);
        if (cancelled())
            co_return -1;
        if (echo == dumpCommand) {
            echoed = true;
            break;
        }
        co_await openPort(ComPort, Baudrate);
        co_await flushInput();
        if (cancelled())
            co_return -1;
    }
    // A garbled echo still goes on to the lines; silence or a dead port
    // leaves the held log as it was.
    if (!echoed && (RS232TimeoutFlag == 1 || lastReadFailed_)) {
        LastLogDump.echoMissing = true;
        co_return -1;
    }

    // Gathered apart and put in place at the end, so no line of an older
    // log survives between the new ones.
    QStringList lines;
    // A stream that never ends must not hold the link for ever.
    constexpr int MaxDumpLines = 100 * LogLineCapacity;
    const int boundMs = LogDumpBoundMs();
    for (;;) {
        const QString line = co_await readLine(5000);
        if (cancelled())
            co_return -1;
        if (lastReadFailed_ || RS232TimeoutFlag == 1) {
            // What came of an unterminated line is not a line of the log.
            LastLogDump.timedOut = true;
            break;
        }
        if (line == QLatin1String("1,HS,OK")) {
            LastLogDump.ended = true;
            break;
        }
        ++LastLogDump.lines;
        // The last slot stays for the end line, so a cut log keeps its layout.
        if (lines.size() < LogLineCapacity - 1)
            lines.append(line);
        else
            LastLogDump.cut = true; // read on to the end line, so the link stays in step
        if (LastLogDump.lines >= MaxDumpLines || clock.elapsed() > boundMs) {
            LastLogDump.timedOut = true;
            LastLogDump.bounded = true;
            co_await flushInput();
            break;
        }
    }
    const int kept = int(lines.size());
    for (int i = 0; i < LogLineCapacity; ++i)
        LogLines[i] = i < kept ? lines.at(i) : QString();
    if (LastLogDump.ended)
        LogLines[kept] = QStringLiteral("1,HS,OK");
    co_return kept + 1; // at most LogLineCapacity
}

int EcuLink::LogDumpBoundMs() const
{
    // The longest real dump: 1201 lines of at most 80 characters and their
    // terminator, 10 bits a character on the wire.
    const qint64 rate = std::max<qint32>(Baudrate, 1);
    const qint64 wireMs = qint64(LogLineCapacity) * 81 * 10 * 1000 / rate;
    return scaled(int(std::min<qint64>(wireMs + 5000, 24 * 3600 * 1000)));
}

bool EcuLink::readInterrupted(bool stoppable) const
{
    return (dumpRunning_ && dumpCancel_) || (draining_ && drainAbandon_) || (stoppable && stopping_);
}

void EcuLink::postWake()
{
    // From the main loop: the waiting read must not resume inside the
    // caller (a close event, a menu action).
    QMetaObject::invokeMethod(this, &EcuLink::wake, Qt::QueuedConnection);
}

void EcuLink::CancelLogDump()
{
    if (!dumpRunning_ || dumpCancel_)
        return;
    dumpCancel_ = true;
    postWake();
}

void EcuLink::StopFinishing()
{
    drainAbandon_ = true;
    postWake();
}

QCoro::Task<> EcuLink::FinishLogTransfer()
{
    checkLease("finishing a log transfer");
    co_await finishDump();
}

QCoro::Task<> EcuLink::finishDump()
{
    if (!drainPending_ || draining_)
        co_return;
    drainPending_ = false;
    draining_ = true;
    setInfoL(QStringLiteral("finishing the log transfer"));
    const int boundMs = LogDumpBoundMs();
    for (;;) {
        if (drainAbandon_)
            break;
        const QString line = co_await readLine(5000);
        if (lastReadInterrupted_ || lastReadFailed_ || RS232TimeoutFlag == 1)
            break;
        if (line == QLatin1String("1,HS,OK"))
            break;
        if (dumpClock_.elapsed() > boundMs) {
            co_await flushInput();
            break;
        }
    }
    RS232TimeoutFlag = 0;
    draining_ = false;
    drainAbandon_ = false;
    setInfoL(QString());
    emit logTransferFinished();
}
