#pragma once
// The pseudo-terminal under the simulator, and the symbolic link that stands
// for a COM port.

#include <QString>
#include <QtGlobal>

namespace sim {

class SimPty
{
public:
    SimPty() = default;
    ~SimPty() { close(); }
    SimPty(const SimPty &) = delete;
    SimPty &operator=(const SimPty &) = delete;

    // A new pty in raw mode. The simulator keeps a descriptor on the slave so
    // the program may close and reopen its side without the pty going away.
    bool open(QString *error);
    // Closing the master hangs the line up for whoever has the slave open.
    void close();
    bool isOpen() const { return master_ >= 0; }

    int master() const { return master_; }
    QString slavePath() const { return slavePath_; }
    // The rate the program has set on its side (0: closed or unknown).
    qint32 baud() const;

private:
    int master_ = -1;
    int slave_ = -1;
    QString slavePath_;
};

qint32 baudFromSpeed(unsigned int speed);

// Makes link a symbolic link to target, replacing an older link (never
// anything else).
bool pointLink(const QString &link, const QString &target);
void removeLink(const QString &link);
// Leaves the link in place but leading nowhere: the pty it pointed at is
// closed, and its number goes to the next pty opened anywhere on the machine.
void strandLink(const QString &link);

} // namespace sim
