// The simulated ECU as a program of its own, for trying the program without
// an engine: prints the device to enter as a COM port and runs until stopped.

#include "simecu/SimBenchDemo.h"
#include "simecu/SimEcu.h"
#include "simecu/SimState.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <ctime>
#include <memory>
#include <pthread.h>

int main(int argc, char *argv[])
{
    // Blocked before the simulator's thread starts, so only sigwait() below
    // receives them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("simecu"));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("A simulated engine control unit on a pseudo-terminal."));
    parser.addHelpOption();
    const QCommandLineOption link(QStringLiteral("link"),
                                  QStringLiteral("Symbolic link to create for the device."),
                                  QStringLiteral("path"));
    const QCommandLineOption baud(QStringLiteral("baud"),
                                  QStringLiteral("Answer only at this rate (default: any)."),
                                  QStringLiteral("rate"), QStringLiteral("0"));
    const QCommandLineOption wireTime(QStringLiteral("wire-time"),
                                      QStringLiteral("Pace the line at the program's rate."));
    const QCommandLineOption address(QStringLiteral("address"),
                                     QStringLiteral("ECU address (default 1)."),
                                     QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption still(QStringLiteral("still"),
                                   QStringLiteral("No engine run of its own; only remote control moves it."));
    const QCommandLineOption state(QStringLiteral("state"),
                                   QStringLiteral("File that keeps serial number, pilot name and parameters between runs."),
                                   QStringLiteral("path"));
    const QCommandLineOption serviceGuard(QStringLiteral("service-guard"),
                                          QStringLiteral("Guard number of service lines."),
                                          QStringLiteral("digits"), QStringLiteral("2853"));
    const QCommandLineOption resetGuard(QStringLiteral("reset-guard"),
                                        QStringLiteral("Guard number of the reset line."),
                                        QStringLiteral("digits"), QStringLiteral("6170"));
    const QCommandLineOption bench(QStringLiteral("bench"),
                                   QStringLiteral("Folder for the links of simulated bench instruments."),
                                   QStringLiteral("folder"));
    parser.addOptions({link, baud, wireTime, address, still, state, serviceGuard, resetGuard, bench});
    parser.process(app);

    bool ok = true;
    sim::SimEcu::Options options;
    options.linkPath = parser.value(link);
    options.baud = parser.value(baud).toInt(&ok);
    if (!ok || options.baud < 0) {
        std::fprintf(stderr, "simecu: bad --baud value\n");
        return 2;
    }
    options.address = parser.value(address).toInt(&ok);
    if (!ok || options.address < 1) {
        std::fprintf(stderr, "simecu: bad --address value\n");
        return 2;
    }
    options.wireTime = parser.isSet(wireTime);
    options.serviceGuard = parser.value(serviceGuard);
    options.resetGuard = parser.value(resetGuard);

    sim::SimEcu ecu(options);
    ecu.setDemoCycle(!parser.isSet(still));

    const QString statePath = parser.value(state);
    if (!statePath.isEmpty())
        sim::loadSimState(ecu, statePath);
    std::unique_ptr<sim::SimBenchDemo> instruments;
    if (parser.isSet(bench))
        instruments = std::make_unique<sim::SimBenchDemo>(ecu, parser.value(bench));
    std::printf("%s\n", qPrintable(ecu.devicePath()));
    std::fflush(stdout);

    // Saved now and then as well, so a killed simulator loses little.
    const timespec saveEvery{5, 0};
    for (;;) {
        const int sig = sigtimedwait(&stopSignals, nullptr, &saveEvery);
        if (!statePath.isEmpty())
            sim::saveSimState(ecu, statePath);
        if (sig == SIGINT || sig == SIGTERM)
            break;
    }
    return 0; // the simulator's destructor removes the link
}
