/*
 * Parses the simulator's command line with QCommandLineParser into SimProgramOptions. It checks
 * the baud and address as numbers and copies the other values as given. Help short-circuits: when
 * -h/--help is set, only helpText is filled and true is returned, so the caller must look at
 * helpText before it uses the options.
 */
#include "SimCommandLine.h"

#include <QCommandLineParser>

namespace sim {

bool ParseSimArguments(const QStringList &arguments, SimProgramOptions &options,
                       QString &error, QString &helpText)
{
    // parse() is used rather than process(), so a bad argument comes back as an error text instead
    // of ending the program.
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("A simulated engine control unit on a pseudo-terminal."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Shows this help."));
    const QCommandLineOption link(QStringLiteral("link"),
                                  QStringLiteral("Symbolic link to create for the device."),
                                  QStringLiteral("path"));
    // A real ECU hears garbage at any rate but its own, so the program's
    // search over the rates must find this one, not the first it tries.
    const QCommandLineOption baud(QStringLiteral("baud"),
                                  QStringLiteral("Answer only at this rate (default 9600; 0: at any rate)."),
                                  QStringLiteral("rate"), QStringLiteral("9600"));
    const QCommandLineOption wireTime(QStringLiteral("wire-time"),
                                      QStringLiteral("Pace the line at the program's rate."));
    const QCommandLineOption address(QStringLiteral("address"),
                                     QStringLiteral("ECU address (default 1)."),
                                     QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption cycle(
        QStringLiteral("cycle"),
        QStringLiteral("Let the engine run a cycle of its own whenever the PC does not steer it: "
                       "3 s standing, then a 60-s throttle sweep, again and again. Without it "
                       "the engine starts and stops only when the program tells it to."));
    const QCommandLineOption state(QStringLiteral("state"),
                                   QStringLiteral("File that keeps serial number, pilot name and parameters between runs."),
                                   QStringLiteral("path"));
    // The guards are plain strings with defaults; nothing checks that they are digits.
    const QCommandLineOption serviceGuard(QStringLiteral("service-guard"),
                                          QStringLiteral("Guard number of service lines."),
                                          QStringLiteral("digits"), QStringLiteral("2853"));
    const QCommandLineOption resetGuard(QStringLiteral("reset-guard"),
                                        QStringLiteral("Guard number of the reset line."),
                                        QStringLiteral("digits"), QStringLiteral("6170"));
    const QCommandLineOption bench(QStringLiteral("bench"),
                                   QStringLiteral("Folder for the links of simulated bench instruments."),
                                   QStringLiteral("folder"));
    parser.addOptions({help, link, baud, wireTime, address, cycle, state, serviceGuard, resetGuard,
                       bench});
    // Fails on an unknown option or an option with no value, and hands back the parser's own
    // message.
    if (!parser.parse(arguments)) {
        error = parser.errorText();
        return false;
    }
    // Help is checked before the positional arguments, so "--help extra" still gives the help.
    if (parser.isSet(help)) {
        helpText = parser.helpText();
        return true;
    }
    // The first element is the program name, which parse() takes out; anything left over is an
    // error.
    if (!parser.positionalArguments().isEmpty()) {
        error = QStringLiteral("unexpected argument: ") + parser.positionalArguments().constFirst();
        return false;
    }

    // One ok flag serves both toInt calls; each call sets it again.
    bool ok = true;
    SimEcu::Options &ecu = options.ecu;
    ecu.linkPath = parser.value(link);
    ecu.baud = parser.value(baud).toInt(&ok);
    // 0 is allowed and means any rate; a negative or non-numeric value such as "--baud fast" is
    // refused.
    if (!ok || ecu.baud < 0) {
        error = QStringLiteral("bad --baud value");
        return false;
    }
    ecu.address = parser.value(address).toInt(&ok);
    // Addresses start at 1, so "--address 0" is refused.
    if (!ok || ecu.address < 1) {
        error = QStringLiteral("bad --address value");
        return false;
    }
    ecu.wireTime = parser.isSet(wireTime);
    ecu.serviceGuard = parser.value(serviceGuard);
    ecu.resetGuard = parser.value(resetGuard);
    options.demoCycle = parser.isSet(cycle);
    // Without a default, an unset --state or --bench leaves an empty path, which the options treat
    // as "none".
    options.statePath = parser.value(state);
    options.benchFolder = parser.value(bench);
    return true;
}

} // namespace sim
