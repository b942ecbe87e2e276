/*
 * Runs the simulator's line thread: it polls the pty master and a wake pipe, splits incoming bytes
 * into lines at CR, answers them and writes queued output. Received bytes are stamped with the
 * time they would finish on the wire; lines wait in pending until then, pass through processDue to
 * the modem or to processEcuLine, and their echoes, replies and dump lines go into the out queue,
 * which pumpOutput drains with gaps and optional baud pacing. Each pass recomputes the earliest
 * deadline and sleeps or polls until it. The mutex is held except around poll, sleeps and test
 * callbacks; the generation counter makes a pass whose pty was replaced meanwhile ignore its
 * events.
 */
#include "SimEcuImpl.h"

#include <QtDebug>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <limits>
#include <poll.h>
#include <time.h>
#include <unistd.h>

namespace sim {

namespace {

// Nanoseconds per millisecond; all times here are CLOCK_MONOTONIC nanoseconds.
constexpr qint64 kMs = 1000000;
// No deadline: run then polls without a timeout.
constexpr qint64 kNever = std::numeric_limits<qint64>::max();
// The modem takes "+++" as its escape only when the line stays quiet after it.
constexpr qint64 kModemGuardNs = 200 * kMs;
// Deadlines closer than this are met by sleeping instead of polling, which
// only counts whole milliseconds.
constexpr qint64 kSleepWindowNs = 2 * kMs;

// Sleeps to an absolute time, so restarting after a signal adds no delay; clock_nanosleep returns
// the error code itself rather than setting errno.
void sleepUntil(qint64 ns)
{
    timespec ts{};
    ts.tv_sec = time_t(ns / 1000000000);
    ts.tv_nsec = long(ns % 1000000000);
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

// Ten bits per byte: start, eight data bits, stop.
qint64 byteTimeNs(qint32 baud)
{
    // At 9600 baud a byte takes 1041666 ns; a rate of 0 gives 0, which turns pacing off.
    return baud > 0 ? qint64(10) * 1000000000 / baud : 0;
}

void garble(QByteArray &line)
{
    if (line.isEmpty())
        return;
    // Changes the middle byte: "1,RAC,1" has 7 bytes, so index 3, 'A', becomes '#'; a '#' there
    // becomes '*', so the line always differs.
    const int i = int(line.size() / 2);
    line[i] = line[i] == '#' ? '*' : '#';
}

} // namespace

// The same clock as sleepUntil, so deadlines computed from it can be slept to directly.
qint64 SimEcu::Impl::nowNs()
{
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void SimEcu::Impl::start()
{
    int fds[2];
    // Non-blocking, so wake() never blocks on a full pipe and run can read the pipe empty.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        wakeRead = fds[0];
        wakeWrite = fds[1];
    }
    // The thread first locks m, so it runs only once openPty is done and start has returned.
    std::unique_lock<std::mutex> lock(m);
    openPty();
    thread = std::thread([this] {
        std::unique_lock<std::mutex> l(m);
        threadId = std::this_thread::get_id();
        run(l);
    });
}

void SimEcu::Impl::stop()
{
    {
        std::lock_guard<std::mutex> lock(m);
        stopping = true;
        // The wake byte makes a poll in progress return at once, so the thread sees stopping.
        wake();
    }
    // Joined without the lock, which the thread needs to leave its loop.
    if (thread.joinable())
        thread.join();
    // The pty and pipe close only after the thread has ended, so it cannot poll a closed
    // descriptor.
    pty.close();
    if (wakeRead >= 0)
        ::close(wakeRead);
    if (wakeWrite >= 0)
        ::close(wakeWrite);
    wakeRead = wakeWrite = -1;
    removeLink(opt.linkPath);
}

void SimEcu::Impl::wake()
{
    // One byte suffices however many wakes pile up, since run reads the pipe empty; a failed write
    // on a full pipe changes nothing.
    if (wakeWrite >= 0) {
        const char c = 1;
        [[maybe_unused]] const ssize_t n = ::write(wakeWrite, &c, 1);
    }
}

// Returns once the thread has left any poll() that began before: a closed
// master is then really released and the program sees the hang-up.
void SimEcu::Impl::wakeAndWait(std::unique_lock<std::mutex> &lock)
{
    // Waiting on the simulator's own thread would deadlock, and without a thread no poll is in
    // progress.
    if (!thread.joinable() || std::this_thread::get_id() == threadId)
        return;
    const quint64 seen = polls;
    wake();
    // wait_for releases m while waiting; polls rises after each poll or sleep of the thread, and
    // the wait gives up after five seconds.
    polled.wait_for(lock, std::chrono::seconds(5), [&] { return polls > seen || stopping; });
}

void SimEcu::Impl::openPty()
{
    QString error;
    if (!pty.open(&error))
        qWarning("simecu: no pseudo-terminal: %s", qPrintable(error));
    // A new generation makes run ignore events from a poll that watched the previous master.
    ++generation;
    resetLine();
    // The link is pointed only at an open pty; a failed open leaves it as it was.
    if (pty.isOpen() && !opt.linkPath.isEmpty())
        pointLink(opt.linkPath, pty.slavePath());
}

void SimEcu::Impl::closePty()
{
    pty.close();
    ++generation;
    resetLine();
}

void SimEcu::Impl::resetLine()
{
    // Everything tied to the old line goes: a half-read line, lines not yet due, queued output, a
    // running dump and the modem's command mode.
    lineBuf.clear();
    pending.clear();
    out.clear();
    dump = DumpStream();
    wantPollOut = false;
    modem.commandMode = false;
}

void SimEcu::Impl::enqueue(const QByteArray &bytes, int gapMs)
{
    Out o;
    o.bytes = bytes;
    o.gapNs = qint64(gapMs) * kMs;
    out.push_back(o);
}

qint64 SimEcu::Impl::msSinceStart(qint64 ns) const
{
    // Truncates: 1.9 ms after start is recorded as 1.
    return (ns - startNs) / kMs;
}

QByteArray SimEcu::Impl::terminator() const
{
    return crlf ? QByteArray("\r\n") : QByteArray("\r");
}

QByteArray SimEcu::Impl::addressText() const
{
    return QByteArray::number(opt.address);
}

void SimEcu::Impl::run(std::unique_lock<std::mutex> &lock)
{
    while (!stopping) {
        qint64 next = kNever;
        processDue(lock, nowNs(), &next);
        if (stopping)
            break;
        checkModem(nowNs(), &next);
        feedDump(false);
        pumpOutput(nowNs(), &next);
        // Without wire time the queue empties at once: keep the dump flowing
        // until the terminal's buffer is full or the dump is out.
        while (dump.active && out.size() < 4 && !wantPollOut && pty.isOpen()) {
            feedDump(false);
            pumpOutput(nowNs(), &next);
        }

        // Taken while locked, because a test may replace the pty while the thread waits unlocked.
        const int fd = pty.master();
        const int gen = generation;
        const bool pollOut = wantPollOut;
        lock.unlock();

        const qint64 now = nowNs();
        // poll's millisecond timeout would round a 1.5 ms wait down to 1 ms, or a 0.5 ms one to 0
        // and spin, so short waits sleep instead.
        if (next != kNever && next - now < kSleepWindowNs) {
            if (next > now)
                sleepUntil(next);
            lock.lock();
            // Counted for wakeAndWait exactly as a poll is.
            ++polls;
            polled.notify_all();
            continue;
        }
        // With no open pty only the pipe entry is passed; POLLOUT is asked for only after a write
        // would have blocked.
        pollfd fds[2] = {{wakeRead, POLLIN, 0}, {fd, short(POLLIN | (pollOut ? POLLOUT : 0)), 0}};
        // Milliseconds round down and are capped at a minute; an early return just recomputes the
        // deadlines.
        const int timeoutMs = next == kNever ? -1 : int(std::min<qint64>((next - now) / kMs, 60000));
        const int rc = ::poll(fds, fd >= 0 ? 2 : 1, timeoutMs);

        lock.lock();
        ++polls;
        polled.notify_all();
        // Timeout or error: the deadlines are recomputed at the top.
        if (rc <= 0)
            continue;
        if (fds[0].revents & POLLIN) {
            char buf[64];
            while (::read(wakeRead, buf, sizeof buf) > 0) {
            }
        }
        // Events for a master that has since been closed or replaced are ignored.
        if (fd < 0 || gen != generation)
            continue;
        // The terminal takes bytes again, so pumpOutput may resume writing.
        if (fds[1].revents & POLLOUT)
            wantPollOut = false;
        if (fds[1].revents & POLLIN)
            readInput(nowNs());
    }
}

void SimEcu::Impl::readInput(qint64 now)
{
    QByteArray bytes;
    char buf[4096];
    for (;;) {
        // Reads until the master has nothing more or fails, so one wake takes every byte present.
        const ssize_t n = ::read(pty.master(), buf, sizeof buf);
        if (n > 0) {
            bytes.append(buf, int(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
    const qint32 baud = pty.baud();
    // At another rate a real ECU receives garbage; the program hears nothing.
    const qint32 listening = model.hardware.listeningBaud(opt.baud);
    // The whole batch is dropped on a rate mismatch; a listening rate of 0 accepts any rate.
    if (listening != 0 && baud != listening)
        return;
    const qint64 perByte = opt.wireTime ? byteTimeNs(baud) : 0;
    for (const char b : std::as_const(bytes)) {
        qint64 at = now;
        if (perByte > 0) {
            // Each byte ends one byte time after the later of now and the previous byte: at 9600
            // baud, 8 bytes arriving together end about 8.3 ms on, and the line is due only then.
            inWireNs = std::max(inWireNs, now) + perByte;
            at = inWireNs;
        }
        lastByteNs = at;
        if (modem.commandMode)
            modemInputNs = at;
        // LF is dropped, so a program sending CR LF gives one line and a lone LF ends none.
        if (b == '\n')
            continue;
        // Every CR ends a line, an empty one too, which is how the probe arrives.
        if (b == '\r') {
            received.append(Line{msSinceStart(at), lineBuf});
            pending.push_back(Pending{lineBuf, at});
            lineBuf.clear();
            continue;
        }
        lineBuf.append(b);
    }
}

void SimEcu::Impl::processDue(std::unique_lock<std::mutex> &lock, qint64 now, qint64 *next)
{
    // Lines go strictly in arrival order; the first not yet due sets the deadline and holds back
    // those behind it.
    while (!pending.empty() && !stopping) {
        if (pending.front().readyNs > now) {
            *next = std::min(*next, pending.front().readyNs);
            return;
        }
        const QByteArray bytes = pending.front().bytes;
        pending.pop_front();
        // A silent ECU drops the line after readInput has already recorded it.
        if (silent)
            continue;
        // In command mode the modem takes the line; no answer is sent when handle returns false.
        if (modem.attached && modem.commandMode) {
            modemInputNs = now;
            QByteArray answer;
            if (modem.handle(bytes, &answer))
                enqueue(answer + '\r');
            continue;
        }
        processEcuLine(lock, bytes);
    }
}

void SimEcu::Impl::processEcuLine(std::unique_lock<std::mutex> &lock, const QByteArray &bytes)
{
    const QByteArray term = terminator();
    // The empty probe is answered before the address check and before the drop, silence-from and
    // rule faults, with its own delay.
    if (bytes.isEmpty()) {
        enqueue(addressText() + ",HS,DF" + term, probeAnswerDelayMs);
        return;
    }
    const QString text = QString::fromLatin1(bytes);
    const QStringList fields = text.split(QLatin1Char(','));
    bool isNumber = false;
    const int address = fields[0].trimmed().toInt(&isNumber);
    // Lines for another address, or whose first field is not a number, get neither echo nor reply;
    // address 0 reaches every ECU.
    if (!isNumber || (address != 0 && address != opt.address))
        return;
    // silenceFrom fires once and is cleared, while silent stays set.
    if (!silenceFrom.isEmpty() && fields.value(1).trimmed() == silenceFrom) {
        silenceFrom.clear();
        silent = true;
        return;
    }
    // Lines lost to dropLines never reach the line rule.
    if (dropCount > 0) {
        --dropCount;
        return;
    }
    SimLineRule rule;
    if (lineRule) {
        // The rule is the test's code: it may call back into the simulator.
        const LineRule decide = lineRule;
        lock.unlock();
        rule = decide(bytes);
        lock.lock();
        // The simulator may have been told to stop while the rule ran.
        if (stopping)
            return;
    }
    if (rule.lost)
        return;
    // A rule's CR LF applies to this line's echo and reply only; foreign lines and dump lines keep
    // the general terminator.
    const QByteArray ruleTerm = rule.crlf ? QByteArray("\r\n") : term;

    // A dump still going out is sent whole before the next line's answer.
    feedDump(true);

    // The log dumps: one set by the test, else the built-in ones.
    DumpStream stream;
    // Test dumps match by exact line text; the built-in dumps answer only address 1 written
    // without blanks.
    if (const auto it = dumps.constFind(text); it != dumps.constEnd()) {
        stream.fixed = *it;
        stream.active = true;
    } else if (text == QLatin1String("1,XLO,1") || text == QLatin1String("1,SLO,1")) {
        stream.builtIn = true;
        stream.dataLines = dumpDataLines;
        stream.shutDown = text.contains(QLatin1String("SLO"));
        stream.active = true;
    }
    const bool isDump = stream.active;
    // dumpNoEcho outranks echo and rule: the dump command gets no answer at all.
    if (isDump && dumpNoEcho)
        return;

    if (!noEcho && rule.echo) {
        QByteArray echo = bytes;
        // corruptEchoes counts only echoes actually sent, so lines without echo leave the count as
        // it is.
        if (corruptCount > 0) {
            --corruptCount;
            garble(echo);
        }
        enqueue(echo + ruleTerm, rule.echoDelayMs >= 0 ? rule.echoDelayMs : echoDelayMs);
    }
    // A dump command stopped here gets its echo but no dump.
    if (echoWithoutReply || !rule.reply)
        return;

    // The dump's lines come later from feedDump, as the output queue drains.
    if (isDump) {
        stream.withEnd = !dumpWithoutEnd;
        stream.stopChars = dumpStopChars;
        dump = stream;
        return;
    }

    // Another exchange's answer first (a late reply, another ECU's line).
    if (!foreignBeforeReply.isEmpty())
        enqueue(foreignBeforeReply + term, replyDelayMs);
    // The foreign line takes the general reply delay and the normal terminator; the reply's own
    // delay then counts from its end.
    const SimReply reply = replyFor(lock, text, fields);
    if (reply.silent || stopping)
        return;
    QString status = reply.status;
    QStringList data = reply.fields;
    // Overrides apply in order, the rule last; any status other than OK drops the data, so
    // statusForAll "PR" turns an RAC reply into "1,RAC,PR".
    if (!statusForAll.isEmpty()) {
        status = statusForAll;
        if (status != QLatin1String("OK"))
            data.clear();
    }
    if (!rule.status.isEmpty()) {
        status = rule.status;
        if (status != QLatin1String("OK"))
            data.clear();
    }
    QString tag = reply.tag.isEmpty() ? fields.value(1).trimmed() : reply.tag;
    if (!rule.tag.isEmpty())
        tag = rule.tag;
    // The reply carries this ECU's own address, even for a line sent to 0.
    QByteArray line = addressText() + ',' + tag.toLatin1() + ','
        + status.toLatin1();
    for (const QString &f : std::as_const(data))
        line += ',' + f.toLatin1();
    // Delay precedence: the rule, then the reply's own, then setReplyDelayMs.
    int delayMs = reply.delayMs >= 0 ? reply.delayMs : replyDelayMs;
    if (rule.replyDelayMs >= 0)
        delayMs = rule.replyDelayMs;
    // cutNextReply fires once: with 4, "1,RAC,OK,..." goes out as "1,RA" with no terminator.
    if (cutChars >= 0) {
        enqueue(line.left(cutChars), delayMs);
        cutChars = -1;
        return;
    }
    enqueue(line + ruleTerm, delayMs);
}

SimReply SimEcu::Impl::replyFor(std::unique_lock<std::mutex> &lock, const QString &text,
                                const QStringList &fields)
{
    const QString mnemonic = fields.value(1).trimmed();
    // A fixed reply set for "3,RAC,1" also answers " 3,RAC,1".
    QStringList trimmed = fields;
    // split always gives at least one field, so index 0 exists; only the address field is trimmed.
    trimmed[0] = trimmed[0].trimmed();
    // The first hit wins: the exact line, then the line with a trimmed address, then the mnemonic
    // alone.
    for (const QString &key : {text, trimmed.join(QLatin1Char(',')), mnemonic}) {
        const auto it = replies.constFind(key);
        if (it != replies.constEnd())
            return *it;
    }
    const QStringList args = fields.mid(2);
    const auto h = handlers.constFind(mnemonic);
    if (h != handlers.constEnd()) {
        // The handler may call back into the simulator.
        const Handler handler = *h;
        // The handler was copied first, so a test replacing it mid-call does not destroy the
        // function being run.
        lock.unlock();
        const SimReply reply = handler(args);
        lock.lock();
        return reply;
    }
    // Without a fixed reply or handler the model answers, with m held.
    return model.handle(mnemonic, args);
}

void SimEcu::Impl::checkModem(qint64 now, qint64 *next)
{
    if (!modem.attached || silent)
        return;
    // The escape is "+++" with no CR, still in lineBuf; any further byte makes the buffer differ
    // and cancels it.
    if (lineBuf == "+++") {
        const qint64 due = lastByteNs + kModemGuardNs;
        // Command mode starts only after 200 ms without a byte since the last plus.
        if (now < due) {
            *next = std::min(*next, due);
            return;
        }
        // Recorded as a received line at the moment command mode begins.
        received.append(Line{msSinceStart(now), lineBuf});
        lineBuf.clear();
        modem.commandMode = true;
        modemInputNs = now;
        enqueue("OK\r");
        return;
    }
    // The timeout counts from the last modem input, whether a raw byte in command mode or a
    // handled line.
    if (modem.commandMode && modem.commandTimeoutMs > 0) {
        const qint64 due = modemInputNs + qint64(modem.commandTimeoutMs) * kMs;
        if (now >= due)
            modem.commandMode = false;
        else
            *next = std::min(*next, due);
    }
}

void SimEcu::Impl::feedDump(bool drain)
{
    if (!dump.active)
        return;
    const QByteArray term = terminator();
    // A built-in dump has two opening lines and a header before its data lines: 3 data lines make
    // 6.
    const int total = dump.builtIn ? dump.dataLines + 3 : int(dump.fixed.size());
    // Without drain the queue is kept at up to 4 entries, so dump lines are made only as the wire
    // takes them.
    while (dump.next < total && (drain || out.size() < 4)) {
        const QString line = dump.builtIn
            ? SimEcu::LogDumpLine(dump.next, dump.dataLines, dump.shutDown)
            : dump.fixed.at(dump.next);
        enqueue(line.toLatin1() + term, dumpLineGapMs);
        ++dump.next;
    }
    if (dump.next < total)
        return;
    // Unless draining, the end also waits until the queue drops below 4.
    if (!drain && out.size() >= 4)
        return;
    dump.active = false;
    // The cut line is the first data line of a one-line built-in dump, whichever dump ran; neither
    // a terminator nor the end line follows.
    if (dump.stopChars >= 0)
        enqueue(SimEcu::LogDumpLine(3, 1, false).toLatin1().left(dump.stopChars));
    else if (dump.withEnd)
        enqueue(addressText() + ",HS,OK" + term);
}

void SimEcu::Impl::pumpOutput(qint64 now, qint64 *next)
{
    // Output for a closed pty is dropped rather than kept for a new one.
    if (!pty.isOpen()) {
        out.clear();
        return;
    }
    while (!out.empty() && !wantPollOut) {
        Out &o = out.front();
        if (!o.started) {
            o.started = true;
            // Fixed on first visit: the gap counts from when the previous output left the wire,
            // not from when this was queued.
            o.startNs = std::max(now, wireFreeNs) + o.gapNs;
        }
        if (now < o.startNs) {
            *next = std::min(*next, o.startNs);
            return;
        }
        const int remaining = int(o.bytes.size()) - o.pos;
        int chunk = remaining;
        const qint64 perByte = opt.wireTime ? byteTimeNs(pty.baud()) : 0;
        qint64 base = now;
        if (perByte > 0) {
            // Small chunks on absolute deadlines: each chunk leaves when its
            // bytes would have finished on the wire, so pacing never drifts.
            chunk = std::min(remaining, int(std::max<qint64>(1, kMs * 10 / perByte)));
            // Each chunk is written only once its bytes would have finished: at 9600 baud a chunk
            // is 9 bytes, written about 9.4 ms after the wire was free; without pacing the whole
            // rest goes in one write.
            base = std::max(wireFreeNs, o.startNs);
            const qint64 due = base + chunk * perByte;
            if (now < due) {
                *next = std::min(*next, due);
                return;
            }
        }
        const ssize_t n = ::write(pty.master(), o.bytes.constData() + o.pos, size_t(chunk));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // EAGAIN waits for POLLOUT through run; any other error, such as a hang-up, discards
            // everything queued.
            if (errno == EAGAIN)
                wantPollOut = true;
            else
                out.clear();
            return;
        }
        for (ssize_t k = 0; k < n; ++k) {
            const char c = o.bytes.at(o.pos + int(k));
            // CR ends a sent line; LF ends one only after text, so CR LF is recorded once.
            if (c == '\r' || c == '\n') {
                if (c == '\r' || !sentPartial.isEmpty())
                    sentLines.append(Line{msSinceStart(now), std::exchange(sentPartial, QByteArray())});
            } else {
                sentPartial.append(c);
            }
        }
        o.pos += int(n);
        // Without pacing the wire counts as free at once.
        wireFreeNs = perByte > 0 ? base + n * perByte : now;
        // A partial write leaves the entry at the head; its rest is written next.
        if (o.pos >= o.bytes.size())
            out.pop_front();
    }
}

} // namespace sim
