/*
 * Answers the test stand's rpm and throttle commands and the guarded serial-number service against
 * the model's engine. A handled command gets an empty reply, a service line with a wrong guard
 * gets status "PA", and any other command gets nothing so the caller uses its own handling.
 */
#include "SimBench.h"

#include "SimEcuModel.h"

#include <algorithm>

namespace sim {

std::optional<SimReply> benchCommand(SimEcuModel &model, const QString &mnemonic,
                                     const QStringList &args)
{
    SimEngine &engine = model.engine;
    auto number = [&](int i) { return args.value(i).trimmed().toDouble(); };
    // With remote control on, WRP matches none of the branches below and so returns nothing.
    if (mnemonic == QLatin1String("WRP") && !engine.control.remote) {
        // "1,WRP," with nothing after the comma is a set point of 0.
        model.refreshEngineLimits();
        engine.control.rpmSetpoint = int(number(0));
        engine.onBenchSetRpm(number(0));
        return SimReply{};
    }
    if (mnemonic == QLatin1String("WPE")) {
        model.refreshEngineLimits();
        const double percent = std::clamp(number(0), 0.0, 100.0);
        engine.live.throttlePercent = percent;
        // Throttle maps linearly onto the idle-to-max span: with idleRpm 35000 and maxRpm 120000,
        // 50 % gives 35000 + 85000 × 0.5 = 77500.
        engine.onBenchSetRpm(engine.idleRpm + (engine.maxRpm - engine.idleRpm) * percent / 100);
        return SimReply{};
    }
    if (mnemonic == QLatin1String("SER") && args.value(0).trimmed() == QLatin1String("51")) {
        // The line needs at least three arguments ("51", serial, guard), and the guard must be the
        // last one.
        if (args.size() < 3 || args.last() != model.serviceGuard) {
            SimReply refused;
            refused.status = QStringLiteral("PA");
            return refused;
        }
        engine.control.service = args;
        model.identity.serNo = args.value(1);
        return SimReply{};
    }
    return std::nullopt;
}

} // namespace sim
