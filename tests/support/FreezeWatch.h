#pragma once
// Notices a window that stops answering: a timer of the main thread beats
// while its event loop runs, and a watching thread ends the test program,
// saying so, when the beat stops for longer than the limit. A frozen loop
// never returns to a test's bounded wait, so only another thread can bound
// it.

#include <QByteArray>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

class FreezeWatch
{
public:
    // what() is asked on the watching thread when the loop froze; it may
    // only read what is safe to read from there (the simulator's record).
    explicit FreezeWatch(int limitMs, std::function<QByteArray()> what = {})
        : limitMs_(limitMs), what_(std::move(what))
    {
        beat_.start(20);
        QObject::connect(&beat_, &QTimer::timeout, [this] { lastBeat_ = now(); });
        lastBeat_ = now();
        watcher_ = std::thread([this] { watch(); });
    }

    ~FreezeWatch()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        watcher_.join();
    }

    FreezeWatch(const FreezeWatch &) = delete;
    FreezeWatch &operator=(const FreezeWatch &) = delete;

private:
    static qint64 now()
    {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }

    void watch()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!done_) {
            wake_.wait_for(lock, std::chrono::milliseconds(50));
            if (done_)
                return;
            const qint64 still = now() - lastBeat_;
            if (still > limitMs_) {
                const QByteArray extra = what_ ? what_() : QByteArray();
                std::fprintf(stderr,
                             "FAIL: the window stopped answering: its event loop did not run for %lld ms%s%s\n",
                             static_cast<long long>(still), extra.isEmpty() ? "" : "; ",
                             extra.constData());
                std::fflush(stderr);
                std::_Exit(1);
            }
        }
    }

    const int limitMs_;
    std::function<QByteArray()> what_;
    QTimer beat_;
    std::atomic<qint64> lastBeat_{0};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::thread watcher_;
};
