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

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QList>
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

// Who holds the serial layer's lock file on a device, if anyone, as a text
// to add to a failed open's reason: the file's first two lines are the
// holder's process number and name. Empty when there is no such file.
inline QByteArray LockHolder(const QString &device)
{
    QString name = device;
    if (name.startsWith(QLatin1String("/dev/")))
        name = name.mid(5);
    name = QStringLiteral("LCK..") + name.replace(QLatin1Char('/'), QLatin1Char('_'));
    // The folders the serial layer tries, in its order.
    const QStringList dirs{QStringLiteral("/var/lock"), QStringLiteral("/etc/locks"),
                           QStringLiteral("/var/spool/locks"), QStringLiteral("/var/spool/uucp"),
                           QDir::tempPath()};
    for (const QString &dir : dirs) {
        QFile f(QDir(dir).filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> lines = f.readAll().split('\n');
        const QByteArray pid = lines.value(0).trimmed();
        return "; lock file " + f.fileName().toUtf8() + " held by " + pid + " ("
            + lines.value(1).trimmed()
            + (pid.toLongLong() == QCoreApplication::applicationPid() ? ", this process)" : ")");
    }
    return QByteArray();
}
