/*
 * Handles the SER and WDF service lines. Each is answered "PA" unless its last argument equals the
 * model's guard for that command. SER then runs the numbered service from the first argument. WDF
 * resets the menus.
 */
#include "SimService.h"

#include "SimDefaults.h"
#include "SimEcuModel.h"

#include "../../src/config/KeyPairRule.h"

#include <QRegularExpression>

namespace sim {

namespace {

SimReply reply(const char *status)
{
    SimReply r;
    r.status = QString::fromLatin1(status);
    return r;
}

} // namespace

SimReply SimService::ser(SimEcuModel &model, const QStringList &args)
{
    if (args.isEmpty() || args.last() != model.serviceGuard)
        return reply("PA");
    // Recorded before any further check, so even a refused or unknown service is kept.
    model.engine.control.service = args;
    bool isNumber = false;
    const int service = args.value(0).trimmed().toInt(&isNumber);
    // The value is the second argument only with service, value and guard; with two arguments it
    // is empty and service 0 answers "PR".
    const QString value = args.size() >= 3 ? args.value(1) : QString();
    if (!isNumber)
        return reply("NA");
    switch (service) {
    case 0: {
        // The temperature as the program typed it: a plain number only.
        static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)$"));
        // Example: "25" and "-5.5" pass to the range check, "1e2" and " 25" do not.
        if (!number.match(value).hasMatch())
            return reply("PR");
        const double t = value.toDouble();
        return t < -30 || t > 60 ? reply("PR") : reply("OK");
    }
    case 7: {
        // Keys come with the leading blank of the program's numbers.
        const uint k = value.trimmed().toUInt(&isNumber);
        key1Received = isNumber && k >= 1 && k <= 65535;
        key1 = key1Received ? k : 0;
        // A new key 1 always withdraws an earlier unlock.
        unlocked = false;
        return key1Received ? reply("OK") : reply("PR");
    }
    case 8: {
        const uint k = value.trimmed().toUInt(&isNumber);
        // Key 2 must equal the program's own rule applied to key 1, the total operating time and
        // the secret.
        const bool expected = key1Received && isNumber
            && k == UnlockKey2(key1, model.identity.totalOpTime.toDouble(), SimUnlockSecret);
        // Key 1 is used up whether key 2 was right or not, so a second try needs a new key 1.
        key1Received = false;
        unlocked = expected;
        return expected ? reply("OK") : reply("PA");
    }
    default:
        // Other service numbers are accepted without checks.
        return reply("OK");
    }
}

SimReply SimService::wdf(SimEcuModel &model, const QStringList &args)
{
    if (args.isEmpty() || args.last() != model.resetGuard)
        return reply("PA");
    if (args.value(0).trimmed() != QLatin1String("1"))
        return reply("NA");
    // Engine limits are recomputed after the menus are replaced.
    model.menus = defaultMenus();
    model.refreshEngineLimits();
    return reply("OK");
}

} // namespace sim
