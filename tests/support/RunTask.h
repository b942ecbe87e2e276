#pragma once
// Running the program's coroutines from a test, and waiting for a condition,
// each bounded in time.

#include <QCoro/QCoroTask>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTimer>
#include <QTest>
#include <functional>
#include <optional>

// Runs the event loop until the condition holds or the time is up. The
// bound is a fault's limit, not a pace: it is far above what the event takes
// on two busy cores, so a test that hits it has found a fault; report what
// did not happen (QVERIFY2) at the call site.
//
// Events are handled as they come (a sleeping poll would hold every reply
// back by its sleep); a short tick wakes the loop for conditions that change
// without an event of this thread, such as the simulator's record.
inline bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 30000)
{
    const QDeadlineTimer deadline(timeoutMs);
    QTimer tick;
    tick.start(5);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        // Outside any event loop a window's deleteLater() waits for this.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

// Runs a coroutine of the program to its end (tests may wait; the program
// never does). Bounded: a procedure that never ends (a lease never given
// back, a window that never closes) stops the test program at once and says
// so, instead of running into the test time-out.
constexpr int kRunBoundMs = 90000;

[[noreturn]] inline void procedureHangs(int boundMs)
{
    qFatal("a procedure of the program did not end within %d ms", boundMs);
}

template <typename T>
T run(QCoro::Task<T> &&task, int boundMs = kRunBoundMs)
{
    std::optional<T> result;
    auto body = [](QCoro::Task<T> t, std::optional<T> *out) -> QCoro::Task<> {
        T value = co_await std::move(t);
        out->emplace(std::move(value));
    };
    QCoro::Task<> waiter = body(std::move(task), &result);
    if (!waitUntil([&result] { return result.has_value(); }, boundMs))
        procedureHangs(boundMs);
    return std::move(*result);
}
inline void run(QCoro::Task<> &&task, int boundMs = kRunBoundMs)
{
    bool done = false;
    auto body = [](QCoro::Task<> t, bool *flag) -> QCoro::Task<> {
        co_await std::move(t);
        *flag = true;
    };
    QCoro::Task<> waiter = body(std::move(task), &done);
    if (!waitUntil([&done] { return done; }, boundMs))
        procedureHangs(boundMs);
}
