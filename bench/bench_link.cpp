// How close the ECU link comes to the wire: N transactions against the
// simulated ECU with the wire time of 9600 baud emulated, compared with the
// time their bytes need on the wire; the CPU the interface thread uses
// while a dead link waits out its time-outs; and the same while engine lines
// are owed to an ECU that never answers them (silent, or echoing only): with
// the port idle, in a probe, and in the holder's closing wait.
//
//   QT_QPA_PLATFORM=offscreen build/bench_link [transactions]

#include "BenchClock.h"
#include "LinkFixture.h"
#include "link/EcuLink.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <cstdio>

namespace {

// Runs the event loop until the task ends, with nothing else waking it: the
// thread's CPU is then the link's own.
template <typename T>
void runQuiet(QCoro::Task<T> &&task)
{
    QEventLoop loop;
    bool done = false;
    auto body = [](QCoro::Task<T> t, bool *flag, QEventLoop *l) -> QCoro::Task<> {
        co_await std::move(t);
        *flag = true;
        l->quit();
    };
    QCoro::Task<> waiter = body(std::move(task), &done, &loop);
    if (!done)
        loop.exec();
}

void idleMs(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct CpuSpan
{
    double cpu0 = threadCpuSeconds();
    QElapsedTimer wall;
    CpuSpan() { wall.start(); }
    void print(const char *what) const
    {
        const double w = std::max<qint64>(1, wall.elapsed()) / 1000.0;
        const double c = threadCpuSeconds() - cpu0;
        std::printf("  %-26s %.2f s, interface-thread CPU %.4f s (%.2f %% of one core)\n", what, w, c,
                    100.0 * c / w);
    }
};

// A stop and an off line owed to an ECU that does not answer them.
void measureOwed(EcuLink &link, sim::SimEcu &ecu, bool silent, qint32 baud)
{
    std::printf("lines owed, %s\n", silent ? "silent ECU" : "ECU that echoes only");
    ecu.setSilent(silent);
    ecu.setEchoWithoutReply(!silent);
    link.OweEngineLines(QStringLiteral("Stop Engine"), {QStringLiteral("1,TCO,0")});
    link.OweEngineLines(QStringLiteral("Pump"), {QStringLiteral("1,SER,12,0,2853")});
    {
        const CpuSpan span;
        idleMs(3000);
        span.print("port idle");
    }
    {
        const CpuSpan span;
        runQuiet(link.ProbeEcuAtPort(1, baud));
        span.print("probe");
    }
    {
        const CpuSpan span;
        link.StopExchanges();
        link.BeginClosingLines();
        runQuiet(link.SendOwedLines());
        link.EndClosingLines();
        span.print("closing wait");
    }
    link.ResumeExchanges();
    link.DropOwedLines();
    ecu.setSilent(false);
    ecu.setEchoWithoutReply(false);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? std::max(1, atoi(argv[1])) : 200;
    const int baud = 9600;

    sim::SimEcu::Options options;
    options.wireTime = true;
    LinkFixture fx(options);
    EcuLink link;
    link.Baudrate = baud;
    auto lease = link.tryLease();
    if (!run(link.OpenEcuPort(1, baud))) {
        std::fprintf(stderr, "cannot open the simulated ECU's port\n");
        return 1;
    }

    const QStringList commands{QStringLiteral("1,RAC,1"), QStringLiteral("1,RFI,0"),
                               QStringLiteral("1,RAI,0"), QStringLiteral("1,RPA, 0, 1")};
    qint64 wireBytes = 0;
    int failures = 0;
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < n; ++i) {
        QString cmd = commands[i % commands.size()];
        const QString reply = run(link.SendEcuCommand(cmd));
        if (!link.LastAnswered())
            ++failures;
        // The line and its echo, each with its carriage return, and the reply.
        wireBytes += 2 * (cmd.size() + 1) + reply.size() + 1;
    }
    const double measured = t.elapsed() / 1000.0;
    const double bound = wireBytes * 10.0 / baud;

    std::printf("transactions            %d (%d failed)\n", n, failures);
    std::printf("measured                %.3f s\n", measured);
    std::printf("wire-time bound         %.3f s (%lld bytes at %d baud)\n", bound,
                static_cast<long long>(wireBytes), baud);
    std::printf("ratio                   %.3f\n", measured / bound);

    fx.ecu->setSilent(true);
    const double cpu0 = threadCpuSeconds();
    QElapsedTimer dead;
    dead.start();
    QString probe = QStringLiteral("1,RTY,1");
    run(link.SendEcuCommand(probe));
    const double wall = dead.elapsed() / 1000.0;
    const double cpu = threadCpuSeconds() - cpu0;
    std::printf("dead-link transaction   %.2f s, interface-thread CPU %.4f s (%.2f %% of one core)\n",
                wall, cpu, 100.0 * cpu / wall);
    fx.ecu->setSilent(false);
    measureOwed(link, *fx.ecu, true, baud);
    measureOwed(link, *fx.ecu, false, baud);
    return failures == 0 ? 0 : 2;
}
