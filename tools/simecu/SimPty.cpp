/*
 * Opens a raw pty pair and holds both ends, reads back the speed the program set on its side, and
 * keeps the symbolic link that stands for the port. The path to the slave is kept after close.
 */
#include "SimPty.h"

#include <QFile>
#include <QtDebug>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace sim {

bool SimPty::open(QString *error)
{
    // Reopening releases the previous pair first.
    close();
    int master = -1;
    int slave = -1;
    char name[256] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    termios t{};
    // Raw at 9600 as a starting point; the program may set another rate, which baud() reads back.
    if (::tcgetattr(slave, &t) == 0) {
        ::cfmakeraw(&t);
        ::cfsetspeed(&t, B9600);
        ::tcsetattr(slave, TCSANOW, &t);
    }
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);
    master_ = master;
    slave_ = slave;
    slavePath_ = QString::fromLocal8Bit(name);
    return true;
}

void SimPty::close()
{
    if (master_ >= 0)
        ::close(master_);
    if (slave_ >= 0)
        ::close(slave_);
    // Reset to -1, so a second close does nothing and isOpen() turns false.
    master_ = -1;
    slave_ = -1;
}

qint32 SimPty::baud() const
{
    termios t{};
    if (slave_ < 0 || ::tcgetattr(slave_, &t) != 0)
        return 0;
    // The output speed is taken as the rate; a speed not in the table reads as 0.
    return baudFromSpeed(::cfgetospeed(&t));
}

qint32 baudFromSpeed(unsigned int speed)
{
    switch (speed) {
    case B50: return 50;
    case B75: return 75;
    case B110: return 110;
    case B134: return 134;
    case B150: return 150;
    case B200: return 200;
    case B300: return 300;
    case B600: return 600;
    case B1200: return 1200;
    case B1800: return 1800;
    case B2400: return 2400;
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    case B230400: return 230400;
    case B460800: return 460800;
    case B500000: return 500000;
    case B576000: return 576000;
    case B921600: return 921600;
    case B1000000: return 1000000;
    case B1152000: return 1152000;
    case B1500000: return 1500000;
    case B2000000: return 2000000;
    case B2500000: return 2500000;
    case B3000000: return 3000000;
    case B3500000: return 3500000;
    case B4000000: return 4000000;
    default: return 0;
    }
}

bool pointLink(const QString &link, const QString &target)
{
    const QByteArray l = QFile::encodeName(link);
    struct stat st {};
    // lstat, so a dangling link is still seen as a link and replaced.
    if (::lstat(l.constData(), &st) == 0) {
        // An ordinary file or device at that path is never deleted.
        if (!S_ISLNK(st.st_mode)) {
            qWarning("simecu: %s exists and is no symbolic link; left alone", l.constData());
            return false;
        }
        ::unlink(l.constData());
    }
    if (::symlink(QFile::encodeName(target).constData(), l.constData()) != 0) {
        qWarning("simecu: cannot link %s: %s", l.constData(), std::strerror(errno));
        return false;
    }
    return true;
}

void removeLink(const QString &link)
{
    if (link.isEmpty())
        return;
    const QByteArray l = QFile::encodeName(link);
    struct stat st {};
    if (::lstat(l.constData(), &st) == 0 && S_ISLNK(st.st_mode))
        ::unlink(l.constData());
}

void strandLink(const QString &link)
{
    // Example: "/tmp/ttyECU" is repointed at "/tmp/ttyECU.hung-up", so it no longer leads to the
    // closed pty.
    if (!link.isEmpty())
        pointLink(link, link + QStringLiteral(".hung-up"));
}

} // namespace sim
