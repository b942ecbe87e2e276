// How close the ECU link comes to the wire: N transactions against the
// simulated ECU with the wire time of 9600 baud emulated, compared with the
// time their bytes need on the wire; and the CPU the interface thread uses
// while a dead link waits out its time-outs.
//
//   QT_QPA_PLATFORM=offscreen build/bench_link [transactions]

#include "BenchClock.h"
#include "LinkFixture.h"
#include "link/EcuLink.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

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
    return failures == 0 ? 0 : 2;
}
