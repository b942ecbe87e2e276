// The keeper of owed engine lines at work on the port: it writes what is
// due whenever the port is free, hands it every line read that is an owed
// line's echo or answer, and listens by itself while nobody else reads, so
// a stop goes out and is confirmed while a box is open or a step waits.

#include "EcuLink.h"

#include "platform/AwaitSignal.h"

#include <optional>

using LineMeaning::Meaning;

void EcuLink::OweEngineLines(const QString &name, const QStringList &lines, const QString &subject)
{
    const bool changed = keeper_.owe(name, lines, keeperClock_.elapsed(), subject);
    const QList<OwedLines::Ended> ended = keeper_.takeEnded();
    if (changed)
        emit owedLinesChanged();
    reportEnded(ended);
    // From the main loop, not inside the click: a close in the same breath
    // makes it the holder's closing send.
    if (changed)
        scheduleOwed();
}

void EcuLink::RequestEngineLines(const QString &name, const QStringList &lines, const QString &subject)
{
    requestEnds_.remove(name);
    const bool changed = keeper_.request(name, lines, keeperClock_.elapsed(), subject);
    const QList<OwedLines::Ended> ended = keeper_.takeEnded();
    if (changed)
        emit owedLinesChanged();
    reportEnded(ended);
    // From the main loop: a close in the same breath means nobody watches
    // the engine any more, and a start then never goes.
    if (changed)
        scheduleOwed();
}

QCoro::Task<OwedLines::Outcome> EcuLink::SendEngineLine(QString name, QString line, QString subject)
{
    RequestEngineLines(name, {line}, subject);
    const OwedLines::Outcome outcome = co_await EngineRequestEnd(name);
    co_return outcome;
}

QCoro::Task<OwedLines::Outcome> EcuLink::EngineRequestEnd(QString name)
{
    // Woken by every end; a holder that goes ends the wait within a
    // fraction of a second.
    while (!requestEnds_.contains(name) && held_ && !stopping_) {
        AwaitSignal ended(this, &EcuLink::engineRequestEnded, 250);
        co_await ended;
    }
    co_return requestEnds_.value(name, OwedLines::Outcome::NotSent);
}

QString EcuLink::RequestEndText(const QString &name, OwedLines::Outcome outcome) const
{
    switch (outcome) {
    case OwedLines::Outcome::Confirmed:
        return QString();
    case OwedLines::Outcome::Refused:
        return QStringLiteral("%1: the ECU refused it.").arg(name);
    case OwedLines::Outcome::Unanswered:
        return QStringLiteral("%1 sent, but the ECU did not answer it.").arg(name);
    case OwedLines::Outcome::Replaced:
        return QStringLiteral("%1 not sent: a later request replaced it.").arg(name);
    case OwedLines::Outcome::NotSent:
        break;
    }
    if (portLost_ || !port_.PortOpen())
        return QStringLiteral("%1 not sent: %2").arg(name, PortFailureText());
    return QStringLiteral("%1 not sent: the ECU did not answer").arg(name);
}

void EcuLink::reportEnded(const QList<OwedLines::Ended> &ended)
{
    for (const OwedLines::Ended &e : ended) {
        if (e.life == OwedLines::Life::Owed)
            emit owedLinesConfirmed(e.name);
        else
            requestEnds_.insert(e.name, e.outcome);
        emit engineRequestEnded(e.name, e.outcome);
    }
}

void EcuLink::DropOwedLines(const QString &name)
{
    if (!keeper_.drop(name))
        return;
    emit owedLinesChanged();
    scheduleOwed();
}

void EcuLink::GiveUpOwedLines()
{
    if (keeper_.empty())
        return;
    // The holder has gone without the ECU's answer to what it owed: nobody
    // sends it any more, and the user must know, once.
    const QStringList names = keeper_.names();
    const QStringList subjects = keeper_.subjects();
    keeper_.drop();
    keeperTimer_.stop();
    emit owedLinesChanged();
    if (!names.isEmpty())
        emit owedLinesUnconfirmed(names, subjects);
}

QCoro::Task<> EcuLink::SendOwedLines()
{
    checkLease("sending owed engine lines");
    if (!closing_)
        co_return;
    // The closing lines: each owed line once more when it is due, and a
    // short wait for the answers (a silent ECU gets the closing lines' short
    // echo time).
    const QDeadlineTimer until = deadlineIn((ecuSilent_ ? SilentEchoMs : 2000) + 1000);
    ++exchanges_;
    owedListening_ = true;
    for (;;) {
        serviceOwed();
        const bool toWrite = keeper_.due(keeperClock_.elapsed(), true) >= 0;
        const bool toHear = keeper_.sent() || keeper_.closingDueMs() >= 0;
        if ((!toWrite && !toHear) || until.hasExpired() || !owedWritable())
            break;
        // Woken by a line, when the keeper's last line has had its time and
        // the next may go, or when a line written lately may go once more;
        // nothing else can change meanwhile.
        QDeadlineTimer wake = until;
        if (toWrite && !keeperHold_.hasExpired() && keeperHold_ < wake)
            wake = keeperHold_;
        const qint64 again = keeper_.closingDueMs();
        if (!toWrite && again >= 0) {
            const QDeadlineTimer at(std::max<qint64>(1, again - keeperClock_.elapsed()), Qt::PreciseTimer);
            if (at < wake)
                wake = at;
        }
        co_await readLineUntil(wake, false);
        if (lastReadFailed_)
            break;
    }
    owedListening_ = false;
    --exchanges_;
    RS232TimeoutFlag = 0;
}

bool EcuLink::owedWritable() const
{
    // A probe reads the port character by character and a dump streams: a
    // line between would spoil both, and they end within about a second.
    return held_ && rawUse_ == 0 && !dumpRunning_ && !draining_;
}

void EcuLink::scheduleOwed()
{
    if (keeper_.empty()) {
        keeperTimer_.stop();
        return;
    }
    qint64 wait = std::max<qint64>(0, keeper_.nextDueMs() - keeperClock_.elapsed());
    if (!keeperHold_.hasExpired())
        wait = std::max<qint64>(wait, keeperHold_.remainingTime());
    // A line due that cannot go yet (a probe reads, a transaction's line
    // goes first) is looked at again shortly, never in a spin.
    const bool blocked = !owedWritable()
        || keeper_.due(keeperClock_.elapsed(), closing_, owedWriteGate_) < 0;
    if (blocked)
        wait = std::max<qint64>(wait, BlockedRetryMs);
    keeperTimer_.start(int(std::min<qint64>(wait, 60000)));
}

void EcuLink::serviceOwed()
{
    const QList<OwedLines::Ended> expired = keeper_.expire(keeperClock_.elapsed());
    if (!expired.isEmpty()) {
        emit owedLinesChanged();
        reportEnded(expired);
    }
    if (keeper_.empty() || !owedWritable()) {
        scheduleOwed();
        return;
    }
    const qint64 now = keeperClock_.elapsed();
    const int i = keeper_.due(now, closing_, owedWriteGate_);
    if (i < 0 || (!keeperHold_.hasExpired() && !closing_)) {
        scheduleOwed();
        return;
    }
    QString wire = keeper_.at(i).line;
    if (MultiMode == 1)
        wire = addressed(wire);
    bool ok = port_.PortOpen();
    if (!ok) {
        // No coroutine here: the port opens as it is, its input is read
        // through the classification below anyway.
        port_.setCommPort(ComPort);
        port_.setSettings(QString::number(Baudrate) + QLatin1String(",N,8,1"));
        port_.setInputLen(1);
        ok = port_.Open();
        if (ok)
            portLost_ = false;
    }
    if (ok) {
        ensureTrafficInfo();
        info_.BytesSent += wire.size() + 1;
        info_.Sent = wire;
        emit trafficInfoChanged();
        ok = port_.Output(wire + QChar(13));
        setSTxt(trafficText(ok ? QStringLiteral("S:") : QStringLiteral("ComPortError:"), wire));
    }
    // Pacing is about the ECU and the engine, not a time-out: never scaled.
    keeper_.written(i, wire, ok, keeperClock_.elapsed(), closing_);
    if (ok) {
        ++keeperWrites_;
        keeperLastWire_ = wire;
        keeperHold_ = deadlineIn(250);
    }
    emit owedLinesChanged();
    scheduleOwed();
    // Nobody may be reading now (a box is open): the keeper listens itself.
    listenIdle();
}

void EcuLink::takeOwed(Meaning meaning, const QString &wire)
{
    // Exactly the line the reading picked: never looked up again by tag.
    if (wire.isEmpty())
        return;
    if (wire == keeperLastWire_)
        keeperHold_ = QDeadlineTimer(0);
    QList<OwedLines::Ended> ended;
    if (meaning == Meaning::OwedEcho)
        keeper_.echoed(wire);
    else
        ended = keeper_.answered(wire, meaning == Meaning::OwedConfirmation);
    emit owedLinesChanged();
    reportEnded(ended);
    scheduleOwed();
}

Meaning EcuLink::classify(const QString &line, bool afterCr, const LineMeaning::Awaiting *awaiting,
                          QString *owedWire) const
{
    LineMeaning::Awaiting a = awaiting ? *awaiting : LineMeaning::Awaiting();
    a.owed = keeper_.awaitingAnswer();
    a.lastEcho = lastEchoRead_;
    a.lastEchoOfTag = lastEchoOfTag_.value(LineMeaning::Field(line, 1));
    a.owedEchoed = keeper_.echoedAwaitingAnswer();
    a.afterCr = afterCr;
    if (!staleLine_.isEmpty() && !staleUntil_.hasExpired())
        a.cut = staleLine_;
    return LineMeaning::Classify(line, a, owedWire);
}

void EcuLink::noteEcho(const QString &line)
{
    lastEchoRead_ = line;
    lastEchoOfTag_.insert(LineMeaning::Field(line, 1), line);
}

void EcuLink::listenIdle()
{
    // Only while an owed line waits for its answer and nobody else reads:
    // everything else that comes meanwhile belongs to no exchange, and the
    // next one would clear it anyway.
    if (exchanges_ > 0 || !owedWritable())
        return;
    readLinesToKeeper();
}

void EcuLink::readLinesToKeeper()
{
    while (!keeper_.awaitingAnswer().isEmpty()) {
        bool ok = true;
        const QString c = port_.Input(&ok);
        if (!ok || c.isEmpty())
            return;
        ecuSilent_ = false;
        const QChar ch = c.at(0);
        if (ch != QChar(13) && ch != QChar(10)) {
            partial_ += c;
            continue;
        }
        const QString line = std::exchange(partial_, QString());
        const bool afterCr = lastEndedCr_ && ch == QChar(10) && line.isEmpty();
        lastEndedCr_ = ch == QChar(13);
        QString wire;
        const Meaning m = classify(line, afterCr, nullptr, &wire);
        if (LineMeaning::IsEcho(line))
            noteEcho(line);
        if (m == Meaning::OwedEcho || m == Meaning::OwedConfirmation || m == Meaning::OwedRefusal)
            takeOwed(m, wire);
    }
}

void EcuLink::clearInput()
{
    // What is waiting belongs to exchanges that have ended, except an owed
    // line's echo or answer: complete lines go to the keeper first, and
    // while it still waits for an answer nothing is thrown away, neither a
    // line begun nor what the port has not handed over yet (the answer may
    // be in it). What is left is passed over as it is read.
    readLinesToKeeper();
    // A probe's prompt answers must go, whatever the keeper awaits.
    if (rawUse_ == 0 && !keeper_.awaitingAnswer().isEmpty())
        return;
    partial_.clear();
    port_.ClearInput();
}
