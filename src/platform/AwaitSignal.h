#pragma once
// Waiting for a signal inside a coroutine:
//
//     AwaitSignal woken(obj, &Obj::sig);      // or (obj, &Obj::sig, timeoutMs)
//     const bool fired = co_await woken;
//
// resumes the coroutine from the main loop the first time the signal fires,
// the time is up or the object goes (fired is true only for the signal).
// Keep it a named local: Debian 12's compiler mishandles some temporaries in
// co_await expressions.
//
// The resumption is posted to a small object owned by the waiter, which the
// waiting coroutine's frame owns: a signal that fires again, or a waiter that
// has gone before the posted resumption runs, can never resume a coroutine
// twice or touch a frame that is gone (as a queued connection to the sender
// would).

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <coroutine>
#include <functional>
#include <memory>
#include <utility>

class AwaitSignal
{
public:
    // timeoutMs < 0: no limit.
    template <typename Obj, typename Ret, typename... Args>
    AwaitSignal(Obj *object, Ret (Obj::*signal)(Args...), int timeoutMs = -1)
        : s_(std::make_shared<State>())
    {
        s_->object = object;
        s_->timeoutMs = timeoutMs;
        s_->direct = false;
        State *state = s_.get();
        s_->connectSignal = [state, object, signal] {
            return QObject::connect(object, signal, &state->context,
                                    [state](auto &&...) { state->fire(true); });
        };
    }

    // Resumes inside the signal's emission instead of from the main loop:
    // only for a signal whose emitter survives anything the coroutine may do
    // next (the link's own wake-up on every byte, where a trip through the
    // loop per byte would cost wire time).
    AwaitSignal &resumeInSignal()
    {
        s_->direct = true;
        return *this;
    }

    bool await_ready() const noexcept { return s_->object.isNull(); }
    void await_suspend(std::coroutine_handle<> handle) { s_->suspend(handle); }
    bool await_resume() const noexcept { return s_->fired; }

private:
    struct State
    {
        ~State() { QObject::disconnect(connection); }

        void suspend(std::coroutine_handle<> h)
        {
            handle = h;
            connection = connectSignal();
            QObject::connect(object.data(), &QObject::destroyed, &context,
                             [this] { fire(false); });
            if (timeoutMs >= 0) {
                timer.setSingleShot(true);
                timer.setTimerType(Qt::PreciseTimer);
                QObject::connect(&timer, &QTimer::timeout, &context, [this] { fire(false); });
                timer.start(timeoutMs);
            }
        }

        void fire(bool bySignal)
        {
            if (posted || !handle)
                return;
            posted = true;
            fired = bySignal;
            timer.stop();
            QObject::disconnect(connection);
            if (direct) {
                std::exchange(handle, {}).resume();
                return; // this state may be gone now
            }
            QMetaObject::invokeMethod(
                &context, [this] { std::exchange(handle, {}).resume(); }, Qt::QueuedConnection);
        }

        QPointer<QObject> object;
        int timeoutMs = -1;
        std::function<QMetaObject::Connection()> connectSignal;
        QMetaObject::Connection connection;
        QObject context;
        QTimer timer;
        std::coroutine_handle<> handle;
        bool posted = false;
        bool fired = false;
        bool direct = false;
    };
    std::shared_ptr<State> s_;
};
