/*
 * Reads bench meters over a SerialPort with coroutines. ReadLine and Exchange check that the port
 * is ready, clear the input and pull single characters through nextChar, which awaits wake until
 * one deadline shared by the whole call. wake comes on arriving data, a port loss and Cancel, so a
 * waiting read resumes at once and rechecks. lost_ lets ready() reopen a failed port.
 */
#include "MeterPort.h"

#include "platform/AwaitSignal.h"
#include "platform/UiServices.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QPointer>
#include <QScopeGuard>

namespace {

// Milliseconds from a monotonic clock started at the first call, so deadlines ignore changes of
// the wall clock.
qint64 nowMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

bool isLineEnd(QChar c)
{
    return c == QChar(13) || c == QChar(10);
}

} // namespace

MeterPort::MeterPort(QObject *parent) : QObject(parent)
{
    connect(&port_, &SerialPort::dataArrived, this, &MeterPort::wake);
    connect(&port_, &SerialPort::portLost, this, [this] {
        lost_ = true;
        emit wake();
    });
}

bool MeterPort::OpenPort(int number, qint32 baud)
{
    if (port_.PortOpen())
        return true;
    port_.setCommPort(number);
    port_.setSettings(QString::number(baud) + QLatin1String(",N,8,1"));
    port_.setInputLen(1);
    lost_ = false;
    // A failed open leaves lost_ false, so later reads do not retry this port on their own.
    if (!port_.Open()) {
        Ui().Beep();
        return false;
    }
    ClearBuffer();
    return true;
}

bool MeterPort::ready()
{
    if (port_.PortOpen())
        return true;
    // Only a port closed by a loss is reopened; one closed by Close() or never opened stays
    // closed.
    if (!lost_ || !port_.Open())
        return false;
    lost_ = false;
    ClearBuffer();
    return true;
}

void MeterPort::ClearBuffer()
{
    port_.ClearInput();
}

void MeterPort::Cancel()
{
    cancelled_ = true;
    emit wake();
}

QCoro::Task<std::optional<QChar>> MeterPort::nextChar(qint64 deadlineMs)
{
    QPointer<MeterPort> self(this);
    ++busy_;
    // busy_ is decremented only when the object still exists as the coroutine ends.
    auto done = qScopeGuard([&] {
        if (self)
            --busy_;
    });
    for (;;) {
        if (cancelled_)
            co_return std::nullopt;
        bool ok = false;
        const QString c = port_.Input(&ok);
        if (!ok)
            co_return std::nullopt;
        if (!c.isEmpty()) {
            const std::optional<QChar> got = c.at(0);
            co_return got;
        }
        const qint64 left = deadlineMs - nowMs();
        if (left <= 0)
            co_return std::nullopt;
        // Resumes on wake or after the time left; the loop then checks the cancel, the port and
        // the deadline again.
        AwaitSignal woken(this, &MeterPort::wake, int(left));
        co_await woken;
    }
}

QCoro::Task<std::optional<QString>> MeterPort::ReadLine(bool skipLf)
{
    if (cancelled_ || !ready())
        co_return std::nullopt;
    // One deadline covers both dropping the partial line and collecting the next.
    const qint64 deadline = nowMs() + lineTimeoutMs;
    ClearBuffer();
    // The line in progress may have started before the clear: drop it.
    for (;;) {
        const std::optional<QChar> c = co_await nextChar(deadline);
        if (!c)
            co_return std::nullopt;
        if (isLineEnd(*c))
            break;
    }
    QString line;
    if (skipLf) {
        // The LF after the new meter's CR, only when it is already there
        // (never waits). Anything else is already the next line: a drop
        // that ended on the LF itself must not cost that line its sign.
        bool ok = false;
        const QString c = port_.Input(&ok);
        if (!ok)
            co_return std::nullopt;
        if (!c.isEmpty() && c.at(0) != QChar(10)) {
            // A CR first means the next line is empty: the empty text is returned.
            if (c.at(0) == QChar(13))
                co_return line;
            line.append(c.at(0));
        }
    }
    for (;;) {
        const std::optional<QChar> c = co_await nextChar(deadline);
        if (!c)
            co_return std::nullopt;
        if (isLineEnd(*c))
            break;
        line.append(*c);
    }
    co_return line;
}

QCoro::Task<std::optional<QByteArray>> MeterPort::Exchange(QByteArray request, int answerBytes)
{
    if (cancelled_ || !ready())
        co_return std::nullopt;
    const qint64 deadline = nowMs() + answerTimeoutMs;
    // A late answer to an earlier request must not be read as this one's.
    ClearBuffer();
    if (!port_.Output(request))
        co_return std::nullopt;
    QByteArray answer;
    while (answer.size() < answerBytes) {
        const std::optional<QChar> c = co_await nextChar(deadline);
        if (!c)
            co_return std::nullopt;
        // Each byte is the received character's code cut to eight bits; bytes beyond answerBytes
        // stay until the next ClearBuffer.
        answer.append(char(c->unicode()));
    }
    co_return answer;
}
