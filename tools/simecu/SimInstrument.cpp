/*
 * Runs one simulated instrument on a pty of its own, driven by a background thread that the
 * constructor starts last. On each pass the thread takes the mutex, grabs any bytes queued by
 * sendRaw and, for streaming kinds whose period has run out, the next line. It writes them with
 * the lock released, then polls the master and a wake pipe. For the torque kind nothing is
 * streamed; each '2' read from the master is answered instead. Setters and readers on other
 * threads share the same mutex. sendRaw and the destructor write to the pipe so the thread wakes
 * before its poll timeout.
 */
#include "SimInstrument.h"

#include "SimPty.h"

#include <QtEndian>
#include <chrono>
#include <cmath>
#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace sim {

struct SimInstrument::Impl
{
    Kind kind;
    QString linkPath;
    mutable std::mutex m;
    std::thread thread;
    // Checked at the top of every pass under m; once set, the thread returns before writing
    // anything more.
    bool stopping = false;
    SimPty pty;
    // Both stay -1 when the pipe cannot be made; poll ignores a negative descriptor and the 20 ms
    // cap still lets the thread notice stopping.
    int wakeRead = -1;
    int wakeWrite = -1;

    double value = 0;
    char unit = '5';
    int decimals = 0;
    char polarity = '0';
    bool crLf = false;
    // When non-empty it is sent verbatim in place of the generated line, for every kind but
    // torque.
    QByteArray line;
    QByteArray torqueAnswer;
    int periodMs = 100;
    bool silent = false;
    // One-shot: cleared by the thread as soon as one line has been cut.
    bool midFrame = false;
    int lfDelayMs = 0;
    // Counts every '2' received, including those left unanswered while silent.
    int requests = 0;
    QByteArray received;
    QByteArray raw; // queued by sendRaw

    // Caller must hold m. Example, old force, value -12.34, decimals 2, unit '5': scaled 1234,
    // digits "00001234", sign '1' because negative, giving STX "4A0" '5' '1' '2' "00001234" then
    // CR. Pressure skips the scaling but still writes the decimals digit. The polarity digit is
    // used only for values of zero or more.
    QByteArray lineLocked() const
    {
        if (!line.isEmpty())
            return line;
        QByteArray s;
        const double a = std::fabs(value);
        switch (kind) {
        case Kind::OldForce:
        case Kind::Pressure: {
            const double scaled = kind == Kind::OldForce ? a * std::pow(10.0, decimals) : a;
            const qint64 digits = qint64(std::llround(scaled));
            s = QByteArray("\x02") + "4A0" + unit
                + (value < 0 ? '1' : polarity) + char('0' + decimals)
                + QByteArray::number(digits).rightJustified(8, '0');
            break;
        }
        // Example: value 3.5 gives "+ " and "3.50" padded to seven characters as "0003.50", then
        // CR LF.
        case Kind::NewForce:
            s = QByteArray(value < 0 ? "-" : "+") + ' '
                + QByteArray::number(a, 'f', 2).rightJustified(7, '0');
            break;
        case Kind::Torque:
            return {};
        }
        // The new force meter always ends in CR LF, whatever setCrLf says.
        return s + (crLf || kind == Kind::NewForce ? "\r\n" : "\r");
    }

    // The value is narrowed to float and its bit pattern sent little-endian; an override is sent
    // verbatim, of any length.
    QByteArray torqueLocked() const
    {
        if (!torqueAnswer.isEmpty())
            return torqueAnswer;
        const float f = float(value);
        quint32 rawBits = 0;
        std::memcpy(&rawBits, &f, sizeof rawBits);
        QByteArray b(4, '\0');
        qToLittleEndian(rawBits, b.data());
        return b;
    }

    // The master is non-blocking: after a short or failed write it waits up to 50 ms for room and
    // otherwise drops the rest silently. With no master nothing is written.
    void writeAll(const QByteArray &bytes)
    {
        const int fd = pty.master();
        int pos = 0;
        while (fd >= 0 && pos < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.constData() + pos, size_t(bytes.size() - pos));
            if (n > 0) {
                pos += int(n);
                continue;
            }
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, 50) <= 0)
                return;
        }
    }

    void loop()
    {
        using clock = std::chrono::steady_clock;
        // Starting at now makes the first line go out on the first pass.
        auto nextLine = clock::now();
        for (;;) {
            QByteArray out;
            QByteArray lf;
            int lfDelay = 0;
            int timeout = 20;
            {
                std::lock_guard<std::mutex> g(m);
                if (stopping)
                    return;
                // Takes and empties the queue in one step, so bytes queued meanwhile wait for the
                // next pass.
                out.swap(raw);
                if (kind != Kind::Torque && !silent && clock::now() >= nextLine) {
                    QByteArray l = lineLocked();
                    if (midFrame) {
                        // The second half only: a 15-byte line sends its last 8 bytes.
                        l = l.mid(l.size() / 2);
                        midFrame = false;
                    }
                    // Only the CR goes with the line; the LF follows after the delay, written
                    // outside the lock, while the thread reads nothing.
                    if (kind == Kind::NewForce && lfDelayMs > 0 && l.endsWith("\r\n")) {
                        l.chop(1);
                        lf = "\n";
                        lfDelay = lfDelayMs;
                    }
                    out += l;
                    // The period counts from when this line was built.
                    nextLine = clock::now() + std::chrono::milliseconds(periodMs);
                }
                if (kind != Kind::Torque) {
                    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        nextLine - clock::now()).count();
                    // Example: 35 ms left gives a 20 ms wait, an overdue line gives 1 ms; torque
                    // keeps the fixed 20 ms.
                    timeout = int(std::clamp<long long>(left, 1, 20));
                }
            }
            if (!out.isEmpty())
                writeAll(out);
            if (!lf.isEmpty()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(lfDelay));
                writeAll(lf);
            }
            pollfd fds[2] = {{pty.master(), POLLIN, 0}, {wakeRead, POLLIN, 0}};
            if (::poll(fds, 2, timeout) <= 0)
                continue;
            if (fds[1].revents & POLLIN) {
                char b[64];
                // The read end is non-blocking, so this drains every pending wake byte and stops
                // when empty.
                while (::read(wakeRead, b, sizeof b) > 0) {
                }
            }
            if (fds[0].revents & POLLIN) {
                char b[256];
                const ssize_t n = ::read(pty.master(), b, sizeof b);
                if (n <= 0)
                    continue;
                QByteArray answer;
                {
                    std::lock_guard<std::mutex> g(m);
                    received.append(b, int(n));
                    if (kind == Kind::Torque) {
                        // Every '2' in the chunk counts, so "22" read at once gets two answers
                        // back to back.
                        for (ssize_t i = 0; i < n; ++i) {
                            if (b[i] != '2')
                                continue;
                            ++requests;
                            if (!silent)
                                answer += torqueLocked();
                        }
                    }
                }
                // Written after the lock is released, like the streamed lines.
                if (!answer.isEmpty())
                    writeAll(answer);
            }
        }
    }

    // One byte is enough to end the poll; a failed write is ignored.
    void poke()
    {
        if (wakeWrite >= 0) {
            const char c = 1;
            [[maybe_unused]] const ssize_t n = ::write(wakeWrite, &c, 1);
        }
    }
};

SimInstrument::SimInstrument(Kind kind, const QString &linkPath) : d(std::make_unique<Impl>())
{
    d->kind = kind;
    d->linkPath = linkPath;
    // The new force meter starts with CR LF.
    if (kind == Kind::NewForce)
        d->crLf = true;
    QString error;
    // On failure the instrument still runs, with no master to read or write.
    if (!d->pty.open(&error))
        qWarning("siminstrument: no pty: %s", qPrintable(error));
    if (!linkPath.isEmpty())
        pointLink(linkPath, d->pty.slavePath());
    int p[2];
    // The read end is made non-blocking so the drain loop in the thread ends.
    if (::pipe(p) == 0) {
        d->wakeRead = p[0];
        d->wakeWrite = p[1];
        ::fcntl(d->wakeRead, F_SETFL, ::fcntl(d->wakeRead, F_GETFL) | O_NONBLOCK);
    }
    // Started only after every field is set, since the thread reads them at once.
    d->thread = std::thread([this] { d->loop(); });
}

SimInstrument::~SimInstrument()
{
    {
        std::lock_guard<std::mutex> g(d->m);
        d->stopping = true;
    }
    // Wakes the thread from poll so the join does not wait out the timeout.
    d->poke();
    if (d->thread.joinable())
        d->thread.join();
    // Only a symbolic link at that path is removed.
    if (!d->linkPath.isEmpty())
        removeLink(d->linkPath);
    d->pty.close();
    if (d->wakeRead >= 0)
        ::close(d->wakeRead);
    if (d->wakeWrite >= 0)
        ::close(d->wakeWrite);
}

SimInstrument::Kind SimInstrument::kind() const
{
    return d->kind;
}

QString SimInstrument::devicePath() const
{
    return d->linkPath.isEmpty() ? d->pty.slavePath() : d->linkPath;
}

#define SIM_SET(member, v)                     \
    do {                                       \
        std::lock_guard<std::mutex> g(d->m);   \
        d->member = v;                         \
    } while (0)

void SimInstrument::setValue(double value) { SIM_SET(value, value); }
void SimInstrument::setUnitDigit(char digit) { SIM_SET(unit, digit); }
// The range 0..9 keeps '0' + decimals a single digit in the frame.
void SimInstrument::setDecimals(int decimals) { SIM_SET(decimals, std::clamp(decimals, 0, 9)); }
void SimInstrument::setPolarityDigit(char digit) { SIM_SET(polarity, digit); }
void SimInstrument::setCrLf(bool on) { SIM_SET(crLf, on); }
void SimInstrument::setLine(const QByteArray &line) { SIM_SET(line, line); }
void SimInstrument::setTorqueAnswer(const QByteArray &bytes) { SIM_SET(torqueAnswer, bytes); }
// At least 1 ms.
void SimInstrument::setPeriodMs(int ms) { SIM_SET(periodMs, std::max(ms, 1)); }
void SimInstrument::setSilent(bool silent) { SIM_SET(silent, silent); }
void SimInstrument::startMidFrame() { SIM_SET(midFrame, true); }
void SimInstrument::setLfDelayMs(int ms) { SIM_SET(lfDelayMs, std::max(ms, 0)); }

#undef SIM_SET

QByteArray SimInstrument::currentLine() const
{
    std::lock_guard<std::mutex> g(d->m);
    return d->lineLocked();
}

int SimInstrument::requests() const
{
    std::lock_guard<std::mutex> g(d->m);
    return d->requests;
}

QByteArray SimInstrument::received() const
{
    std::lock_guard<std::mutex> g(d->m);
    return d->received;
}

void SimInstrument::sendRaw(const QByteArray &bytes)
{
    {
        std::lock_guard<std::mutex> g(d->m);
        d->raw += bytes;
    }
    d->poke();
}

void SimInstrument::hangUp()
{
    std::lock_guard<std::mutex> g(d->m);
    d->pty.close();
    // Done under m, so the thread sees a closed master on its next pass; the link then leads to a
    // path named after itself with ".hung-up" appended.
    strandLink(d->linkPath);
}

} // namespace sim
