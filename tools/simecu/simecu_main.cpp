// The simulated ECU as a program of its own, for trying the program without
// an engine: prints the device to enter as a COM port and runs until stopped.

#include "simecu/SimBenchDemo.h"
#include "simecu/SimCommandLine.h"
#include "simecu/SimEcu.h"
#include "simecu/SimState.h"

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
    sim::SimProgramOptions options;
    QString error;
    QString help;
    if (!sim::ParseSimArguments(QCoreApplication::arguments(), options, error, help)) {
        std::fprintf(stderr, "simecu: %s\n", qPrintable(error));
        return 2;
    }
    if (!help.isEmpty()) {
        std::printf("%s", qPrintable(help));
        return 0;
    }

    sim::SimEcu ecu(options.ecu);
    ecu.setDemoCycle(options.demoCycle);

    const QString statePath = options.statePath;
    if (!statePath.isEmpty())
        sim::loadSimState(ecu, statePath);
    std::unique_ptr<sim::SimBenchDemo> instruments;
    if (!options.benchFolder.isEmpty())
        instruments = std::make_unique<sim::SimBenchDemo>(ecu, options.benchFolder);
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
