#pragma once
// The simulator program's command line: what it sets up and how the
// simulated engine behaves. Kept apart from main() so that its defaults can
// be checked without starting the program.

#include "SimEcu.h"

#include <QString>
#include <QStringList>

namespace sim {

struct SimProgramOptions
{
    SimEcu::Options ecu;
    // The engine's own start, throttle-sweep and stop cycle. Off by default:
    // the engine runs when the program starts it and stops when it stops it.
    bool demoCycle = false;
    QString statePath;   // empty: nothing kept between runs
    QString benchFolder; // empty: no bench instruments
};

// Reads the arguments (the program's name first). Returns false and sets
// error on a bad argument; helpText is set when help was asked for.
bool ParseSimArguments(const QStringList &arguments, SimProgramOptions &options,
                       QString &error, QString &helpText);

} // namespace sim
