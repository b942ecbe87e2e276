#pragma once
// A device name of its own for each simulated peer of a test program.
//
// A pty's number is given again as soon as it is free, to any process. A
// test program that reopens a port after its simulator has gone (the idle
// check does, the test stand does with its meters) would open whatever pty
// got that number next, in another test program, and hold the serial layer's
// lock file on it, so that the program which owns that pty could not open
// it. A link per simulator, removed with it, leads nowhere afterwards, and
// the lock file is named after the link, so no two peers share one.

#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>

inline QString DeviceLink(const char *what)
{
    static QTemporaryDir dir;
    static int count = 0;
    if (!dir.isValid())
        qFatal("no temporary folder for the simulated devices");
    return dir.filePath(QStringLiteral("%1-%2").arg(QLatin1String(what)).arg(++count));
}
