/*
 * Implements SimEcu's public calls. Each setter or getter locks the Impl's mutex d->m and reads or
 * writes one field of the Impl, its model, its engine or its modem, so callers can change the
 * simulated ECU while the worker started in the constructor serves the pseudo-terminal. Getters
 * return copies taken under the lock. hangUp, unplug and plugIn hold the lock while they close or
 * reopen the terminal, then hand it to wakeAndWait. LogDumpLines and LogDumpLine build log text
 * from their arguments alone and use no member state.
 */
#include "SimEcuImpl.h"

#include <algorithm>

namespace sim {

SimEcu::SimEcu() : SimEcu(Options()) {}

SimEcu::SimEcu(const Options &options) : d(new Impl(options))
{
    // The guards are set before start(), so the first line the worker serves already sees them.
    d->model.serviceGuard = options.serviceGuard;
    d->model.resetGuard = options.resetGuard;
    // Menus given in the options replace the model's menus only when non-empty;
    // refreshEngineLimits then takes the engine's limits from them.
    if (!options.menus.isEmpty()) {
        d->model.menus = options.menus;
        d->model.refreshEngineLimits();
    }
    // The worker is started last, once the model is fully set up.
    d->start();
}

SimEcu::~SimEcu()
{
    d->stop();
}

QString SimEcu::devicePath() const
{
    std::lock_guard<std::mutex> lock(d->m);
    // The symbolic link is reported when one was asked for, otherwise the terminal's own slave
    // path.
    return d->opt.linkPath.isEmpty() ? d->pty.slavePath() : d->opt.linkPath;
}

QString SimEcu::slavePath() const
{
    std::lock_guard<std::mutex> lock(d->m);
    return d->pty.slavePath();
}

QList<SimEcu::Line> SimEcu::received() const
{
    std::lock_guard<std::mutex> lock(d->m);
    return d->received;
}

// lines() and commandLines() do not lock themselves; received() takes the lock and returns a copy,
// so there is no double lock.
QStringList SimEcu::lines() const
{
    QStringList result;
    for (const Line &l : received())
        result << l.text();
    return result;
}

QStringList SimEcu::commandLines() const
{
    QStringList result;
    for (const Line &l : received()) {
        // Received entries with no bytes are left out.
        if (!l.bytes.isEmpty())
            result << l.text();
    }
    return result;
}

QList<SimEcu::Line> SimEcu::sent() const
{
    std::lock_guard<std::mutex> lock(d->m);
    return d->sentLines;
}

qint64 SimEcu::elapsedMs() const
{
    // Integer division truncates: 1999999 ns counts as 1 ms.
    return (Impl::nowNs() - d->startNs) / 1000000;
}

void SimEcu::setLineRule(LineRule rule)
{
    std::lock_guard<std::mutex> lock(d->m);
    d->lineRule = std::move(rule);
}

void SimEcu::clearReceived()
{
    std::lock_guard<std::mutex> lock(d->m);
    d->received.clear();
}

qint32 SimEcu::programBaud() const
{
    std::lock_guard<std::mutex> lock(d->m);
    return d->pty.baud();
}

void SimEcu::setIdentity(const SimIdentity &identity)
{
    std::lock_guard<std::mutex> lock(d->m);
    d->model.identity = identity;
}

SimIdentity SimEcu::identity() const
{
    std::lock_guard<std::mutex> lock(d->m);
    return d->model.identity;
}

void SimEcu::setMenus(const QList<SimMenu> &menus)
{
    std::lock_guard<std::mutex> lock(d->m);
    d->model.menus = menus;
    d->model.refreshEngineLimits();
}

QList<SimMenu> SimEcu::menus() const
{
    std::lock_guard<std::mutex> lock(d->m);
    return d->model.menus;
}

void SimEcu::setAddress(int address)
{
    std::lock_guard<std::mutex> lock(d->m);
    d->opt.address = address;
}

void SimEcu::setReply(const QString &lineOrMnemonic, const SimReply &reply)
{
    std::lock_guard<std::mutex> lock(d->m);
    d->replies.insert(lineOrMnemonic, reply);
}

void SimEcu::clearReply(const QString &lineOrMnemonic)
{
    std::lock_guard<std::mutex> lock(d->m);
    d->replies.remove(lineOrMnemonic);
}

void SimEcu::setLogDump(const QString &commandLine, const QStringList &lines)
{
    std::lock_guard<std::mutex> lock(d->m);
    d->dumps.insert(commandLine, lines);
}

void SimEcu::setLogDumpDataLines(int dataLines)
{
    std::lock_guard<std::mutex> lock(d->m);
    // A negative count is clamped to 0.
    d->dumpDataLines = std::max(0, dataLines);
}

// Three header lines (title, record count, column names) come before the data, so dataLines 2
// gives 5 lines.
QStringList SimEcu::LogDumpLines(int dataLines, bool shutDown)
{
    QStringList lines;
    for (int i = 0; i < dataLines + 3; ++i)
        lines << LogDumpLine(i, dataLines, shutDown);
    return lines;
}

QString SimEcu::LogDumpLine(int index, int dataLines, bool shutDown)
{
    if (index == 0)
        return shutDown ? QStringLiteral("ECU ShutDown Record") : QStringLiteral("ECU Run Log");
    if (index == 1)
        return QStringLiteral("Records %1").arg(dataLines);
    if (index == 2)
        return shutDown ? QStringLiteral("S\tRpm\tSetRpm\tEGT\tPump\t-\tThr\tAux\tUbat\tTAS\tSAS")
                        : QStringLiteral("T\tRpm\tSetRpm\tEGT\tPump\t-\tThr\tAux\tUbat\tTAS\tSAS");
    const int i = index - 3;
    // A shut-down record runs k down from dataLines, so every column but the index runs in
    // reverse.
    const int k = shutDown ? dataLines - i : i;
    // For a normal log at i = 0 (k = 0) the line is 0, 30000, 32000, 480, 0.80, 0, 20, 50, 11.60,
    // 120, 130, separated by tabs.
    const QStringList columns{
        QString::number(i),
        QString::number(30000 + 1000 * (k % 90)),
        QString::number(32000 + 1000 * (k % 85)),
        QString::number(480 + 3 * (k % 100)),
        QString::number(0.8 + 0.01 * (k % 200), 'f', 2),
        QStringLiteral("0"),
        QString::number(20 + k % 80),
        QString::number(50 + k % 3),
        QString::number(11.6 + 0.01 * (k % 50), 'f', 2),
        QString::number(120 + k % 60),
        QString::number(130 + k % 40),
    };
    return columns.join(QLatin1Char('\t'));
}

void SimEcu::setDumpStopMidLine(int chars)
{
    std::lock_guard<std::mutex> lock(d->m);
    d->dumpStopChars = chars;
}

void SimEcu::setDumpNoEcho(bool on)
{
    std::lock_guard<std::mutex> lock(d->m);
    d->dumpNoEcho = on;
}

void SimEcu::setHandler(const QString &mnemonic, Handler handler)
{
    std::lock_guard<std::mutex> lock(d->m);
    // An empty handler removes the mnemonic's handler instead of storing it.
    if (handler)
        d->handlers.insert(mnemonic, std::move(handler));
    else
        d->handlers.remove(mnemonic);
}

void SimEcu::setSilent(bool silent)
{
    std::lock_guard<std::mutex> lock(d->m);
    d->silent = silent;
}

void SimEcu::setNoEcho(bool on)
{
    std::lock_guard<std::mutex> lock(d->m);
    d->noEcho = on;
}

void SimEcu::corruptEchoes(int count)
{
    std::lock_guard<std::mutex> lock(d->m);
    d->corruptCount = count;
}

void SimEcu::dropLines(int count)
{
    std::lock_guard<std::mutex> lock(d->m);
    d->dropCount = std::max(0, count);
}

void SimEcu::silenceFrom(const QString &mnemonic)
{
    std::lock_guard<std::mutex> lock(d->m);
    d->silenceFrom = mnemonic;
}

void SimEcu::setEchoWithoutReply(bool on)
{
    std::lock_guard<std::mutex> lock(d->m);
    d->echoWithoutReply = on;
}

void SimEcu::setReplyDelayMs(int ms)
{
    std::lock_guard<std::mutex> lock(d->m);
    d->replyDelayMs = std::max(0, ms);
}

void SimEcu::setProbeAnswerDelayMs(int ms)
{
    std::lock_guard<std::mutex> lock(d->m);
    d->probeAnswerDelayMs = std::max(0, ms);
}

void SimEcu::setEchoDelayMs(int ms)
{
    std::lock_guard<std::mutex> lock(d->m);
    d->echoDelayMs = std::max(0, ms);
}

void SimEcu::setForeignBeforeReply(const QByteArray &line)
{
    std::lock_guard<std::mutex> lock(d->m);
    d->foreignBeforeReply = line;
}

void SimEcu::cutNextReply(int chars)
{
    std::lock_guard<std::mutex> lock(d->m);
    d->cutChars = chars;
}

void SimEcu::setStatusForAll(const QString &status)
{
    std::lock_guard<std::mutex> lock(d->m);
    d->statusForAll = status;
}

void SimEcu::setCrLf(bool on)
{
    std::lock_guard<std::mutex> lock(d->m);
    d->crlf = on;
}

void SimEcu::setDumpLineGapMs(int ms)
{
    std::lock_guard<std::mutex> lock(d->m);
    d->dumpLineGapMs = ms;
}

void SimEcu::setDumpWithoutEnd(bool on)
{
    std::lock_guard<std::mutex> lock(d->m);
    d->dumpWithoutEnd = on;
}

void SimEcu::hangUp()
{
    // A unique_lock is used because wakeAndWait is handed the lock; hangUp, unplug and plugIn
    // differ only in what they do to the link or terminal before that call.
    std::unique_lock<std::mutex> lock(d->m);
    d->closePty();
    strandLink(d->opt.linkPath);
    d->wakeAndWait(lock);
}

void SimEcu::unplug()
{
    std::unique_lock<std::mutex> lock(d->m);
    d->closePty();
    removeLink(d->opt.linkPath);
    d->wakeAndWait(lock);
}

void SimEcu::plugIn()
{
    std::unique_lock<std::mutex> lock(d->m);
    d->closePty();
    // plugIn closes first, so calling it on an open terminal reopens it.
    d->openPty();
    d->wakeAndWait(lock);
}

void SimEcu::sendRaw(const QByteArray &bytes)
{
    std::lock_guard<std::mutex> lock(d->m);
    // sendRaw only queues the bytes and wakes the worker; it does not wait for them to be written.
    d->enqueue(bytes);
    d->wake();
}

// ---- live data and the engine model ----

SimLive SimEcu::liveValues() const
{
    std::lock_guard<std::mutex> lock(d->m);
    return d->model.engine.live;
}

void SimEcu::setLiveValues(const SimLive &live)
{
    std::lock_guard<std::mutex> lock(d->m);
    d->model.engine.live = live;
}

void SimEcu::setEngineFrozen(bool frozen)
{
    std::lock_guard<std::mutex> lock(d->m);
    d->model.engine.frozen = frozen;
}

void SimEcu::stepEngine(int steps)
{
    std::lock_guard<std::mutex> lock(d->m);
    // Limits are refreshed from the menus before stepping, so a menu change takes effect; steps of
    // 0 or less run no step.
    d->model.refreshEngineLimits();
    for (int i = 0; i < steps; ++i)
        d->model.engine.step();
}

void SimEcu::setDemoCycle(bool on)
{
    std::lock_guard<std::mutex> lock(d->m);
    d->model.engine.demoCycle = on;
}

QList<int> SimEcu::rcCalibration() const
{
    std::lock_guard<std::mutex> lock(d->m);
    return d->model.engine.calibration();
}

void SimEcu::setRcCalibration(const QList<int> &pulses)
{
    std::lock_guard<std::mutex> lock(d->m);
    d->model.engine.setCalibration(pulses);
}

SimControl SimEcu::control() const
{
    std::lock_guard<std::mutex> lock(d->m);
    return d->model.engine.control;
}

// ---- the radio modem ----

void SimEcu::setModemAttached(bool attached)
{
    std::lock_guard<std::mutex> lock(d->m);
    d->modem.attached = attached;
    // Detaching the modem also ends its command mode.
    if (!attached)
        d->modem.commandMode = false;
}

void SimEcu::setModemNetworkAddress(const QString &address)
{
    std::lock_guard<std::mutex> lock(d->m);
    // Setting an address here sets both the current and the committed value.
    d->modem.network = address;
    d->modem.committedNetwork = address;
}

void SimEcu::setModemModuleAddress(const QString &address)
{
    std::lock_guard<std::mutex> lock(d->m);
    d->modem.module = address;
    d->modem.committedModule = address;
}

QString SimEcu::modemNetworkAddress() const
{
    std::lock_guard<std::mutex> lock(d->m);
    return d->modem.network;
}

QString SimEcu::modemModuleAddress() const
{
    std::lock_guard<std::mutex> lock(d->m);
    return d->modem.module;
}

QString SimEcu::committedModemNetworkAddress() const
{
    std::lock_guard<std::mutex> lock(d->m);
    return d->modem.committedNetwork;
}

QString SimEcu::committedModemModuleAddress() const
{
    std::lock_guard<std::mutex> lock(d->m);
    return d->modem.committedModule;
}

bool SimEcu::modemInCommandMode() const
{
    std::lock_guard<std::mutex> lock(d->m);
    return d->modem.commandMode;
}

void SimEcu::silenceModemCommand(const QString &command)
{
    std::lock_guard<std::mutex> lock(d->m);
    // An empty command clears every silenced command instead of adding one.
    if (command.isEmpty())
        d->modem.silenced.clear();
    else
        d->modem.silenced << command;
}

void SimEcu::setModemCommandTimeoutMs(int ms)
{
    std::lock_guard<std::mutex> lock(d->m);
    // A negative timeout is clamped to 0.
    d->modem.commandTimeoutMs = std::max(0, ms);
}

} // namespace sim
