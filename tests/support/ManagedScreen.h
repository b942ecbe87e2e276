#pragma once
// An X server of the test's own (Xvfb) with a window manager on it
// (openbox), so that a test measures real frames: a title bar of 20 px or
// more, placed by the window manager, where the offscreen platform draws a
// frame of about 2 px. The screen keeps a strip at its bottom free, as a
// taskbar does, through the window manager's margins.
//
// start() runs before the QApplication is made: it points the program at
// the new display through the xcb platform. Its title bars show the title
// in DejaVu Sans, bold, 8 points, between the window's icon and its
// iconify, maximize and close buttons. Both servers end with the
// object (and with the test, should it die first).

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QSize>
#include <QString>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

class ManagedScreen
{
public:
    ManagedScreen(QSize size, int keptFreeBelow) : size_(size), below_(keptFreeBelow) {}
    ~ManagedScreen()
    {
        stop(windowManager_);
        stop(server_);
    }
    ManagedScreen(const ManagedScreen &) = delete;
    ManagedScreen &operator=(const ManagedScreen &) = delete;

    // The area the window manager leaves to windows.
    QSize available() const { return QSize(size_.width(), size_.height() - below_); }

    // False, with why(), when the server or the window manager could not
    // start.
    bool start()
    {
        if (!dir_.isValid())
            return fail("no temporary folder for the window manager's settings");
        const QString rc = dir_.filePath(QStringLiteral("rc.xml"));
        QFile file(rc);
        if (!file.open(QIODevice::WriteOnly))
            return fail("cannot write the window manager's settings");
        file.write(QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <margins><top>0</top><bottom>%1</bottom><left>0</left><right>0</right></margins>
  <theme>
    <name>Clearlooks</name>
    <titleLayout>NLIMC</titleLayout>
    <font place="ActiveWindow"><name>DejaVu Sans</name><size>8</size><weight>Bold</weight></font>
    <font place="InactiveWindow"><name>DejaVu Sans</name><size>8</size><weight>Bold</weight></font>
  </theme>
</openbox_config>
)")
                       .arg(below_)
                       .toUtf8());
        file.close();

        // The server tells the display it took through a pipe once it
        // accepts clients: no guessing at free numbers, no waiting for a time.
        int ready[2];
        if (pipe(ready) != 0)
            return fail("no pipe for the X server");
        const QByteArray screen = QByteArray::number(size_.width()) + 'x'
            + QByteArray::number(size_.height()) + "x24";
        server_ = spawn({"Xvfb", "-displayfd", QByteArray::number(ready[1]), "-screen", "0", screen,
                         "-nolisten", "tcp", "-noreset"},
                        dir_.filePath(QStringLiteral("xvfb.log")), ready[1]);
        close(ready[1]);
        QByteArray number;
        for (;;) {
            pollfd p{ready[0], POLLIN, 0};
            // Bounded: a server that never answers fails the test.
            if (poll(&p, 1, 30000) <= 0)
                break;
            char c;
            if (read(ready[0], &c, 1) != 1 || c == '\n')
                break;
            number += c;
        }
        close(ready[0]);
        if (number.isEmpty() || !alive(server_))
            return fail("Xvfb did not start (is Debian's xvfb installed?): " + tail("xvfb.log"));
        display_ = ':' + number;
        qputenv("DISPLAY", display_);

        windowManager_ = spawn({"openbox", "--sm-disable", "--config-file", QFile::encodeName(rc)},
                               dir_.filePath(QStringLiteral("openbox.log")), -1);
        if (!alive(windowManager_))
            return fail("openbox did not start (is Debian's openbox installed?): " + tail("openbox.log"));
        qputenv("QT_QPA_PLATFORM", "xcb");
        return true;
    }

    // Whether the window manager still runs; false, with why(), when not.
    bool windowManagerRuns()
    {
        if (alive(windowManager_))
            return true;
        return fail("openbox ended: " + tail("openbox.log"));
    }

    const char *why() const { return why_.constData(); }
    QByteArray display() const { return display_; }

private:
    bool fail(const QByteArray &reason)
    {
        why_ = reason;
        return false;
    }

    QByteArray tail(const QString &log) const
    {
        QFile file(dir_.filePath(log));
        if (!file.open(QIODevice::ReadOnly))
            return QByteArrayLiteral("(no output)");
        return file.readAll().right(400).trimmed();
    }

    static pid_t spawn(const QList<QByteArray> &args, const QString &log, int keep)
    {
        const QByteArray logName = QFile::encodeName(log);
        const pid_t pid = fork();
        if (pid != 0)
            return pid;
        // The child: it ends with the test, also one that crashed.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int out = open(logName.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out >= 0) {
            dup2(out, STDOUT_FILENO);
            dup2(out, STDERR_FILENO);
        }
        for (int fd = 3; fd < 1024; ++fd)
            if (fd != keep)
                close(fd);
        QList<char *> argv;
        for (const QByteArray &a : args)
            argv << const_cast<char *>(a.constData());
        argv << nullptr;
        execvp(argv[0], argv.data());
        _exit(127);
    }

    static bool alive(pid_t pid)
    {
        if (pid <= 0)
            return false;
        int status = 0;
        return waitpid(pid, &status, WNOHANG) == 0;
    }

    static void stop(pid_t &pid)
    {
        if (pid <= 0)
            return;
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
    }

    QSize size_;
    int below_;
    QTemporaryDir dir_;
    QByteArray display_;
    QByteArray why_;
    pid_t server_ = -1;
    pid_t windowManager_ = -1;
};
