// The live window against the simulated ECU with the wire time of 9600 baud
// emulated: how many data passes it achieves, how long a pass takes compared
// with the time its bytes need on the wire, and the CPU the interface thread
// uses while the engine runs.
//
//   QT_QPA_PLATFORM=offscreen build/bench_live [seconds]

#include "AppFixture.h"
#include "BenchClock.h"
#include "live/IstWerte.h"

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(2, atoi(argv[1])) : 20;
    const int baud = 9600;

    sim::SimEcu::Options options;
    options.wireTime = true;
    AppFixture fx(options, 1.0);
    fx.start();
    fx.idleCheck();
    fx.ecu->setDemoCycle(true);

    int passes = 0;
    double passTime = 0;
    qint64 passBytes = 0;
    QElapsedTimer passClock;
    qint64 bytesAtStart = 0;
    double cpu0 = 0;
    QElapsedTimer wall;
    auto bytes = [&] {
        const auto &info = fx.module->link.RS232Info();
        return info.BytesSent + info.BytesRec;
    };
    QObject::connect(fx.live, &LiveSession::started, fx.live, [&](IstWerte *w) {
        QObject::connect(w, &IstWerte::initialised, w, [&] {
            cpu0 = threadCpuSeconds();
            wall.start();
        });
        QObject::connect(w, &IstWerte::dataPassStarted, w, [&] {
            passClock.start();
            bytesAtStart = bytes();
        });
        QObject::connect(w, &IstWerte::dataPassFinished, w, [&, w] {
            ++passes;
            passTime += passClock.elapsed() / 1000.0;
            passBytes += bytes() - bytesAtStart;
            if (wall.elapsed() >= seconds * 1000)
                w->IstWerte_Command1_Click();
        });
    });
    fx.window->Startup_Test_Click();
    waitUntil([&fx] { return !fx.window->openChild(); }, (seconds + 60) * 1000);
    const double elapsed = wall.elapsed() / 1000.0;
    const double cpu = threadCpuSeconds() - cpu0;

    const double meanPass = passTime / passes;
    const double wirePass = passBytes * 10.0 / baud / passes;
    std::printf("run                     %.1f s, %d data passes (%.2f per second; the data tick allows 4)\n",
                elapsed, passes, passes / elapsed);
    std::printf("one pass                %.1f ms, its bytes on the wire %.1f ms (%.0f bytes), ratio %.3f\n",
                meanPass * 1000, wirePass * 1000, double(passBytes) / passes, meanPass / wirePass);
    std::printf("interface-thread CPU    %.3f s (%.2f %% of one core)\n", cpu, 100.0 * cpu / elapsed);
    return 0;
}
