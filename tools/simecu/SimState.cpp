/*
 * Loads and saves the ECU's state in an INI file: identity, each menu's parameters as NameN/ValueN
 * under group MenuM, and the modem addresses. Loading walks the ECU's current menus and takes a
 * value back only when the saved name at that index matches. Saving writes the committed modem
 * addresses, not the working ones.
 */
#include "SimState.h"

#include "SimEcu.h"

#include <QFileInfo>
#include <QSettings>

namespace sim {

namespace {

QString menuGroup(int m)
{
    return QStringLiteral("Menu%1").arg(m);
}

} // namespace

bool loadSimState(SimEcu &ecu, const QString &path)
{
    // A missing file leaves the ECU untouched.
    if (!QFileInfo::exists(path))
        return false;
    QSettings s(path, QSettings::IniFormat);
    SimIdentity id = ecu.identity();
    // Absent keys keep the current values.
    id.serNo = s.value(QStringLiteral("Identity/SerNo"), id.serNo).toString();
    id.pilotName = s.value(QStringLiteral("Identity/PilotName"), id.pilotName).toString();
    ecu.setIdentity(id);

    QList<SimMenu> menus = ecu.menus();
    // The ECU's menus decide what is read; extra entries in the file are ignored.
    for (int m = 0; m < menus.size(); ++m) {
        s.beginGroup(menuGroup(m));
        for (int p = 0; p < menus[m].params.size(); ++p) {
            SimParam &par = menus[m].params[p];
            // A value is only taken back by the parameter it was saved for.
            if (s.value(QStringLiteral("Name%1").arg(p)).toString() == par.name)
                par.value = s.value(QStringLiteral("Value%1").arg(p), par.value).toString();
        }
        s.endGroup();
    }
    ecu.setMenus(menus);

    if (s.contains(QStringLiteral("Modem/Network")))
        ecu.setModemNetworkAddress(s.value(QStringLiteral("Modem/Network")).toString());
    if (s.contains(QStringLiteral("Modem/Module")))
        ecu.setModemModuleAddress(s.value(QStringLiteral("Modem/Module")).toString());
    return true;
}

bool saveSimState(const SimEcu &ecu, const QString &path)
{
    QSettings s(path, QSettings::IniFormat);
    // Cleared first, so entries of parameters that no longer exist do not linger.
    s.clear();
    const SimIdentity id = ecu.identity();
    s.setValue(QStringLiteral("Identity/SerNo"), id.serNo);
    s.setValue(QStringLiteral("Identity/PilotName"), id.pilotName);
    const QList<SimMenu> menus = ecu.menus();
    for (int m = 0; m < menus.size(); ++m) {
        s.beginGroup(menuGroup(m));
        for (int p = 0; p < menus[m].params.size(); ++p) {
            s.setValue(QStringLiteral("Name%1").arg(p), menus[m].params[p].name);
            s.setValue(QStringLiteral("Value%1").arg(p), menus[m].params[p].value);
        }
        s.endGroup();
    }
    // The addresses last stored by ATWR, not the working ones.
    s.setValue(QStringLiteral("Modem/Network"), ecu.committedModemNetworkAddress());
    s.setValue(QStringLiteral("Modem/Module"), ecu.committedModemModuleAddress());
    // Flushed before the status is read, so a failed write returns false.
    s.sync();
    return s.status() == QSettings::NoError;
}

} // namespace sim
