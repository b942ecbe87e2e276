// How close a log dump comes to the wire: one dump of N lines in all (two
// lines, the header, the data lines and the end line; 1200 by default)
// from the simulated ECU with the wire time of 9600 baud emulated, compared
// with the time its bytes need on the wire.
//
//   QT_QPA_PLATFORM=offscreen build/bench_logdump [lines]

#include "BenchClock.h"
#include "LinkFixture.h"
#include "link/EcuLink.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <cstdio>

namespace {

struct Run
{
    int result = 0;
    double seconds = 0;
    double cpu = 0;
};

QCoro::Task<Run> dump(EcuLink &link, QString command)
{
    auto lease = co_await link.lease();
    const bool open = co_await link.OpenEcuPort(1, link.Baudrate);
    Run run;
    if (!open) {
        run.result = -2;
        co_return run;
    }
    const double cpu0 = threadCpuSeconds();
    QElapsedTimer t;
    t.start();
    run.result = co_await link.ReadEcuLogLines(command);
    run.seconds = t.nsecsElapsed() / 1e9;
    run.cpu = threadCpuSeconds() - cpu0;
    co_return run;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int total = argc > 1 ? std::max(4, atoi(argv[1])) : 1200;
    const int baud = 9600;
    const QString command = QStringLiteral("1,XLO,1");

    sim::SimEcu::Options options;
    options.wireTime = true;
    LinkFixture fx(options);
    const QStringList lines = sim::SimEcu::LogDumpLines(total - 4);
    fx.ecu->setLogDump(command, lines);

    EcuLink link;
    link.Baudrate = baud;
    const Run run = QCoro::waitFor(dump(link, command));
    if (run.result == -2) {
        std::fprintf(stderr, "cannot open the simulated ECU's port\n");
        return 1;
    }

    // The command and its echo, each with its carriage return, every dump
    // line with its own, and the end line.
    qint64 wireBytes = 2 * (command.size() + 1) + QByteArrayLiteral("1,HS,OK").size() + 1;
    for (const QString &l : lines)
        wireBytes += l.size() + 1;
    const double bound = wireBytes * 10.0 / baud;
    const bool complete = run.result == total && link.LastLogDump.ended && !link.LastLogDump.timedOut;

    std::printf("dump lines              %d in all, result %d (%s)\n", total, run.result,
                complete ? "complete" : "INCOMPLETE");
    std::printf("measured                %.3f s\n", run.seconds);
    std::printf("wire-time bound         %.3f s (%lld bytes at %d baud)\n", bound,
                static_cast<long long>(wireBytes), baud);
    std::printf("ratio                   %.4f (limit 1.05)\n", run.seconds / bound);
    std::printf("interface-thread CPU    %.3f s (%.2f %% of one core)\n", run.cpu,
                100.0 * run.cpu / run.seconds);
    return complete ? 0 : 2;
}
