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
} // namespace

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
    qRegisterMetaType<OwedLines::Outcome>();
    connect(&port_, &SerialPort::portLost, this, [this](const QString &reason) {
        // Said once, in the status line; the reads that fail after it end
        // their transactions as failures without a word more.
        portLost_ = true;
        setInfoL(QStringLiteral("RS232 Error: port lost"));
        emit portLost(reason);
    });
    connect(&port_, &SerialPort::dataArrived, this, &EcuLink::wake);
    connect(&port_, &SerialPort::portLost, this, &EcuLink::wake);
    // The keeper of owed lines listens while nobody else reads.
    connect(&port_, &SerialPort::dataArrived, this, &EcuLink::listenIdle);
    keeperTimer_.setSingleShot(true);
    keeperTimer_.setTimerType(Qt::PreciseTimer);
    connect(&keeperTimer_, &QTimer::timeout, this, &EcuLink::serviceOwed);
    keeperClock_.start();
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
    GiveUpOwedLines();
    keeper_.holderGoing(false);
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
    clearInput();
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

QCoro::Task<QString> EcuLink::readLineUntil(QDeadlineTimer deadline, bool stoppable,
                                            const LineMeaning::Awaiting *awaiting)
{
    ensureTrafficInfo();
    RS232TimeoutFlag = 0;
    lastReadFailed_ = false;
    lastReadInterrupted_ = false;
    lastMeaning_ = LineMeaning::Meaning::EarlierLine;
    ++exchanges_;

    // Wakes the wait below when the time is up; data, a lost port and a stop
    // wake it through the link's own signal.
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    connect(&timer, &QTimer::timeout, this, &EcuLink::wake);
    timer.start(int(std::max<qint64>(0, deadline.remainingTime())));

    QString line;
    qint64 taken = 0;
    for (;;) {
        bool ok = true;
        const QString c = port_.Input(&ok);
        if (!ok) {
            // A port that is not open fails every read at once.
            --exchanges_;
            partial_.clear();
            lastReadFailed_ = true;
            info_.BytesRec += taken;
            info_.Received = QStringLiteral("0");
            emit trafficInfoChanged();
            co_return QStringLiteral("0");
        }
        if (!c.isEmpty()) {
            ++taken;
            ecuSilent_ = false;
            const QChar ch = c.at(0);
            if (ch != CR && ch != LF) {
                partial_ += c;
                continue;
            }
            line = std::exchange(partial_, QString());
            const bool afterCr = lastEndedCr_ && ch == LF && line.isEmpty();
            lastEndedCr_ = ch == CR;
            QString owedWire;
            lastMeaning_ = classify(line, afterCr, awaiting, &owedWire);
            if (LineMeaning::IsEcho(line))
                noteEcho(line);
            using LineMeaning::Meaning;
            if (lastMeaning_ == Meaning::OwedEcho || lastMeaning_ == Meaning::OwedConfirmation
                || lastMeaning_ == Meaning::OwedRefusal) {
                // The keeper's, whatever this read waits for.
                takeOwed(lastMeaning_, owedWire);
                lastMeaning_ = Meaning::EarlierLine;
                line.clear();
                if (owedListening_)
                    break;
                continue;
            }
            break;
        }
        if (readInterrupted(stoppable)) {
            // What came of a line stays for whoever reads next.
            lastReadInterrupted_ = true;
            break;
        }
        if (deadline.hasExpired()) {
            RS232TimeoutFlag = 1;
            // A line begun and never ended is what came; it stays only
            // while it may be an owed line's answer.
            line = partial_;
            if (keeper_.awaitingAnswer().isEmpty())
                partial_.clear();
            break;
        }
        AwaitSignal woken(this, &EcuLink::wake);
        woken.resumeInSignal();
        co_await woken;
    }
    --exchanges_;
    info_.BytesRec += taken;
    info_.Received = MaskSecrets(line);
    emit trafficInfoChanged();
    co_return line;
}

// ---------------------------------------------------------------- writes

bool EcuLink::writeLine(const QString &line)
{
    ensureTrafficInfo();
    info_.BytesSent += line.size() + 1;
    info_.Sent = MaskSecrets(line);
    emit trafficInfoChanged();
    if (line != lastWritten_) {
        previousWritten_ = lastWritten_;
        lastWritten_ = line;
    }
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

// ---------------------------------------------------------------- a holder that is going

void EcuLink::StopExchanges()
{
    if (stopping_)
        return;
    stopping_ = true;
    keeper_.holderGoing(true);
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

// ---------------------------------------------------------------- probe

QCoro::Task<bool> EcuLink::ProbeEcuAtPort(int port, qint32 rate)
{
    checkLease("a probe");
    co_await finishDump();
    co_await owedBeforeProbe();
    if (stopping_)
        co_return false;
    ++rawUse_;
    const bool found = co_await probe(port, rate);
    --rawUse_;
    serviceOwed();
    co_return found;
}

QCoro::Task<> EcuLink::owedBeforeProbe()
{
    // Nothing of the keeper's may go while the probe reads, and an owed line
    // goes again 0.7 to 1.5 s after its last write: what would fall due
    // within the probe goes just before it, once 0.7 s have passed since its
    // last write. Meanwhile the keeper listens for its answers.
    const QDeadlineTimer bound(2 * ProbeWindowMs, Qt::PreciseTimer);
    while (!stopping_ && !bound.hasExpired() && owedWritable()) {
        const qint64 now = keeperClock_.elapsed();
        keeper_.bringForward(now, ProbeWindowMs, MinAgainMs, MaxAgainMs);
        serviceOwed();
        const qint64 from = keeper_.earlyFrom(keeperClock_.elapsed(), ProbeWindowMs, MinAgainMs, MaxAgainMs);
        if (from < 0)
            break;
        qint64 wait = std::max<qint64>(from - keeperClock_.elapsed(), 0);
        if (!keeperHold_.hasExpired())
            wait = std::max<qint64>(wait, keeperHold_.remainingTime());
        QDeadlineTimer until(std::max<qint64>(wait, 1), Qt::PreciseTimer);
        co_await readLineUntil(until, false);
        if (lastReadFailed_)
            break;
    }
    RS232TimeoutFlag = 0;
}

QCoro::Task<bool> EcuLink::probe(int port, qint32 rate)
{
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
    co_return probeAnswerFound(answer);
}

bool EcuLink::probeAnswerFound(const QString &answer)
{
    // An owed line's late echo or answer may come in the probe's window:
    // the keeper takes it, and the probe looks at the rest.
    QString rest;
    qsizetype start = 0;
    bool afterOwed = false;
    for (qsizetype i = 0; i < answer.size(); ++i) {
        if (answer.at(i) != CR && answer.at(i) != LF)
            continue;
        const QString line = answer.mid(start, i - start);
        QString wire;
        const LineMeaning::Meaning m = line.isEmpty()
            ? LineMeaning::Meaning::EarlierLine
            : classify(line, false, nullptr, &wire);
        if (LineMeaning::IsEcho(line))
            noteEcho(line);
        const bool owed = m == LineMeaning::Meaning::OwedEcho || m == LineMeaning::Meaning::OwedConfirmation
            || m == LineMeaning::Meaning::OwedRefusal;
        if (owed)
            takeOwed(m, wire);
        else if (!(line.isEmpty() && afterOwed)) // the LF of an owed line's CR LF
            rest += answer.mid(start, i + 1 - start);
        afterOwed = owed;
        start = i + 1;
    }
    rest += answer.mid(start);
    // An ECU busy with an owed line answers the earlier carriage returns
    // late, with the last one's: each answer is the probe's own.
    const QStringList answers = rest.split(CR, Qt::SkipEmptyParts);
    if (answers.isEmpty())
        return false;
    for (const QString &a : answers) {
        if (a.size() != 7 || a.mid(2) != QLatin1String("HS,DF"))
            return false;
    }
    return true;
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
    return (dumpRunning_ && dumpCancel_) || (draining_ && drainAbandon_)
        || (stoppable && stopping_);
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
