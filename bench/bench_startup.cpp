// How soon the main window is on screen after the start, whatever the ECU
// does: an answering ECU, one that echoes but never answers, and none at
// all. The start-up check runs from the main loop, so the window must not
// wait for it.
//
//   QT_QPA_PLATFORM=offscreen build/bench_startup

#include "AppFixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>

namespace {

// Milliseconds from the program's objects being made to the window's first
// paint, and until the start-up check has ended.
struct Times
{
    double firstPaint = -1;
    double checkDone = -1;
};

class PaintWatch : public QObject
{
public:
    explicit PaintWatch(QElapsedTimer &clock) : clock_(clock) {}
    double at = -1;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && at < 0)
            at = clock_.nsecsElapsed() / 1e6;
        return QObject::eventFilter(watched, event);
    }

private:
    QElapsedTimer &clock_;
};

Times measure(void (*setUp)(sim::SimEcu &))
{
    AppFixture fx(sim::SimEcu::Options{}, 1.0);
    setUp(*fx.ecu);
    fx.restart(); // a fresh program, its clock starts here
    QElapsedTimer clock;
    clock.start();
    PaintWatch watch(clock);
    fx.window->installEventFilter(&watch);
    Times t;
    QObject::connect(fx.window.get(), &Startup::formLoaded, fx.window.get(),
                     [&] { t.checkDone = clock.nsecsElapsed() / 1e6; });
    // As main() does: show, then start the check from the loop.
    fx.window->show();
    QTimer::singleShot(0, fx.window.get(), [&fx] { fx.window->Startup_Form_Load(); });
    waitUntil([&] { return t.checkDone >= 0; }, 60000);
    t.firstPaint = watch.at;
    fx.window->Timer1.stop();
    return t;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    struct Case
    {
        const char *name;
        void (*setUp)(sim::SimEcu &);
    };
    const Case cases[] = {
        {"answering ECU", [](sim::SimEcu &) {}},
        {"echo, never an answer", [](sim::SimEcu &e) { e.setEchoWithoutReply(true); }},
        {"no ECU", [](sim::SimEcu &e) { e.setSilent(true); }},
    };
    for (const Case &c : cases) {
        const Times t = measure(c.setUp);
        std::printf("%-24s first paint %7.1f ms, start-up check done %8.1f ms\n", c.name,
                    t.firstPaint, t.checkDone);
    }
    return 0;
}
