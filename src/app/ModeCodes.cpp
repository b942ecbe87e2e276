/*
 * Turns the About box's two typed codes into the module's code numbers and mode switches.
 * ApplyModeCodes writes ServiceCode and PrivilegeCode first, awaits a menu reload when the
 * privilege code asks for one, then checks the first text for the address mode and master mode and
 * the second for test mode. Each switch that fires adds a step with its message, so the caller
 * sees what changed, in order.
 */
#include "ModeCodes.h"

#include "link/AccessCodes.h"
#include "link/MainModule.h"
#include "platform/NumberText.h"

QStringList ModeCodeOutcome::messages() const
{
    QStringList out;
    for (const ModeStep &s : steps)
        out << s.message;
    return out;
}

int CodeNumber(const QString &text)
{
    // The leading number of the text, rounded to 16 bits; when that gives nothing the code is 0.
    return RoundInt16(LeadValue(text)).value_or(0);
}

namespace {

// The highest address of the selector from the character after the word:
// a digit 1 to 9 is taken as it is, anything else gives two turbines.
int maxSlavesFrom(const QString &text)
{
    // The last character of the whole first text, so the mode's word and any suffix are read
    // together.
    const QChar last = text.isEmpty() ? QChar() : text.back();
    // For example, a text ending in "7" gives 7 addresses, while one ending in "0" or a letter
    // gives 2.
    if (last >= QLatin1Char('1') && last <= QLatin1Char('9'))
        return last.unicode() - '0';
    return 2;
}

} // namespace

QCoro::Task<ModeCodeOutcome> ApplyModeCodes(QString text1, QString text2, MainModule &m)
{
    ModeCodeOutcome out;
    OperatingModes &modes = m.modes;
    modes.ServiceCode = CodeNumber(text1);
    modes.PrivilegeCode = CodeNumber(text2);

    // Awaited before any mode is switched, so the menus are read again under the new codes.
    if (modes.PrivilegeCode == AccessCodes::reloadPrivileged()
        || modes.PrivilegeCode == AccessCodes::reloadPlain()) {
        co_await m.menus.ReloadMenusFromEcu();
        out.menusReloaded = true;
    }

    const QString multi = AccessCodes::multiMode();
    // A prefix match, so the mode's word may carry a digit after it; the standard code must match
    // exactly.
    if (text1.startsWith(multi)) {
        m.link.MultiMode = 1;
        m.link.MultiModeAdr = 1;
        modes.MaxSlaves = maxSlavesFrom(text1);
        out.steps.append({ModeStep::Kind::MultiOn, QStringLiteral("Multiadress mode activated")});
    } else if (text1 == AccessCodes::standardMode()) {
        m.link.MultiMode = 0;
        m.link.MultiModeAdr = 1;
        out.steps.append({ModeStep::Kind::StandardOn, QStringLiteral("Standard mode activated")});
    }

    // Checked apart from the address-mode chain, so one text can add steps from both chains.
    if (text1 == AccessCodes::master()) {
        // MasterMode holds two flags: 1 for master and 2 for test.
        modes.MasterMode |= 1;
        out.steps.append({ModeStep::Kind::MasterOn, QStringLiteral("Master mode activated")});
    } else if (text1 == AccessCodes::masterOff()) {
        // Clears only the master flag and keeps the test flag, so 3 becomes 2.
        modes.MasterMode &= 2;
        out.steps.append({ModeStep::Kind::MasterOff, QStringLiteral("Dask mode activated")});
    }

    if (text2 == AccessCodes::test()) {
        modes.MasterMode |= 2;
        out.steps.append({ModeStep::Kind::TestOn, QStringLiteral("Lurm mode activated")});
    } else if (text2 == AccessCodes::testOff()) {
        // Clears only the test flag and keeps the master flag, so 3 becomes 1.
        modes.MasterMode &= 1;
        out.steps.append({ModeStep::Kind::TestOff, QStringLiteral("Lurm mode de-activated")});
    }
    co_return out;
}
