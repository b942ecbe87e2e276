#pragma once
// The ECU's own answers: identity, parameter menus, live data and the remote
// control. Knows nothing of the line, the echo or the faults.

#include "SimEcu.h"
#include "SimEngine.h"
#include "SimHardware.h"
#include "SimService.h"

namespace sim {

class SimEcuModel
{
public:
    SimEcuModel();

    SimIdentity identity;
    QList<SimMenu> menus;
    SimEngine engine;
    SimHardware hardware;
    QString serviceGuard;
    QString resetGuard;
    SimService service;

    // The built-in reply to a command; unknown commands get "NA".
    SimReply handle(const QString &mnemonic, const QStringList &args);

    // Numbers as the ECU prints them: "0.5", "1200".
    static QString number(double value);

    // Takes the engine limits from the parameters of those names.
    void refreshEngineLimits();

private:
    SimReply readMenuInfo(const QStringList &args) const;
    SimReply readParam(const QStringList &args) const;
    SimReply readItem(const QStringList &args) const;
    SimReply readValue(const QStringList &args) const;
    SimReply writeValue(const QStringList &args);
    SimReply readEngine();
    const SimParam *param(const QStringList &args) const;
    SimParam *param(const QStringList &args);
    double paramValue(const QString &name, double fallback) const;
};

} // namespace sim
