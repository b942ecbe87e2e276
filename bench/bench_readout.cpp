// How close the menu read-out comes to the wire: every menu, parameter and
// list item of the simulated ECU's store read as at a first start
// ("1,RMI,", "1,RPL,", "1,RPS,"), with the wire time of 9600 baud emulated,
// against the time its bytes need on the wire plus the pauses a clean
// read-out must make (none: the link pauses only to flush after a fault).
//
//   QT_QPA_PLATFORM=offscreen build/bench_readout

#include "BenchClock.h"
#include "LinkFixture.h"
#include "link/MainModule.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int baud = 9600;

    sim::SimEcu::Options options;
    options.wireTime = true;
    LinkFixture fx(options);
    MainModule m;
    m.link.Baudrate = baud;
    m.link.ShowSerialTraffic = true;
    m.menus.SetDefaultStore();

    // Every reply line as the link took it.
    qint64 replyBytes = 0;
    int replies = 0;
    QString last;
    QObject::connect(&m.link, &EcuLink::displaysChanged, &m.link, [&] {
        const QString text = m.link.RS232_R_Txt();
        if (text.startsWith(QLatin1String("R:")) && text.size() > 2 && text != last) {
            replyBytes += text.size() - 2 + 1; // and its carriage return
            ++replies;
        }
        last = text;
    });

    auto lease = m.link.tryLease();
    if (!run(m.link.OpenEcuPort(1, baud))) {
        std::fprintf(stderr, "cannot open the simulated ECU's port\n");
        return 1;
    }
    fx.ecu->clearReceived();
    const double cpu0 = threadCpuSeconds();
    QElapsedTimer t;
    t.start();
    run(m.menus.ReadAllMenus());
    const double measured = t.elapsed() / 1000.0;
    const double cpu = threadCpuSeconds() - cpu0;

    const QStringList lines = fx.ecu->commandLines();
    qint64 commandBytes = 0;
    for (const QString &line : lines)
        commandBytes += line.size() + 1;
    // Each line goes out and comes back as its echo; then the reply.
    const qint64 wireBytes = 2 * commandBytes + replyBytes;
    const double wire = wireBytes * 10.0 / baud;
    const double pauses = 0.0;
    const double bound = wire + pauses;

    std::printf("transactions            %lld (%d replies)\n", static_cast<long long>(lines.size()),
                replies);
    std::printf("measured                %.3f s\n", measured);
    std::printf("wire time               %.3f s (%lld bytes at %d baud)\n", wire,
                static_cast<long long>(wireBytes), baud);
    std::printf("prescribed pauses       %.3f s\n", pauses);
    std::printf("ratio                   %.4f (goal 1.05)\n", measured / bound);
    std::printf("interface-thread CPU    %.3f s (%.2f %% of one core)\n", cpu, 100.0 * cpu / measured);
    return replies == lines.size() ? 0 : 2;
}
