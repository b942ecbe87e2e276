#pragma once
// The radio data-link modem that may sit in front of the ECU: transparent
// until "+++", then a few AT commands about its two addresses.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace sim {

class SimModem
{
public:
    bool attached = true;
    bool commandMode = false;
    QString network = QStringLiteral("3");
    QString module = QStringLiteral("4711");
    QString committedNetwork = network;
    QString committedModule = module;
    QStringList silenced;
    int commandTimeoutMs = 10000;

    // The answer to one command line (without its CR); false when the modem
    // says nothing.
    bool handle(const QByteArray &line, QByteArray *answer);

private:
    bool isSilenced(const QString &command) const;
};

} // namespace sim
