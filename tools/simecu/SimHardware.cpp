/*
 * Answers an ECU's hardware-test commands and SER service lines from SimHardware's fields,
 * returning nothing for commands it does not serve. The fuel-flow counter integrates pump voltage
 * over steady_clock time, so every command that reads or changes it first calls advanceFlow. A
 * baud change takes three commands: WBD sets a pending rate, WEE 2 stores it, and SER 24 switches
 * to it.
 */
#include "SimHardware.h"

#include <cmath>

namespace sim {

namespace {

// The rate codes of "WBD".
qint32 baudOfCode(int code)
{
    // Unknown codes give 0, which WBD refuses with PR.
    switch (code) {
    case 3: return 9600;
    case 4: return 19200;
    case 6: return 38400;
    default: return 0;
    }
}

} // namespace

void SimHardware::advanceFlow()
{
    const auto now = std::chrono::steady_clock::now();
    // Adds the impulses counted at the current rate since the last call: 2 V at 50 Hz per volt for
    // 0.5 s adds 50.
    const double seconds = std::chrono::duration<double>(now - flowClock).count();
    flowClock = now;
    impulses += flowHz() * seconds;
}

std::optional<SimReply> SimHardware::handle(const QString &c, const QStringList &args,
                                            const SimLive &live)
{
    if (c == QLatin1String("RSY")) {
        // In simulation mode, non-empty SER 19 and 20 values replace the converter readings,
        // trimmed as received.
        const QString te = simulation && !simTeAd.isEmpty() ? simTeAd.trimmed() : QString::number(teAd);
        const QString kty = simulation && !simKtyAd.isEmpty() ? simKtyAd.trimmed() : QString::number(ktyAd);
        return SimReply::ok({te, kty, QString::number(live.batteryRaw), QString::number(airSpeedAd),
                   QString::number(throttlePulse), QString::number(auxPulse)});
    }
    if (c == QLatin1String("RA1"))
        return SimReply::ok({QStringLiteral("0"), QString::number(ktyCelsius, 'f', 1)});
    if (c == QLatin1String("RG1") && !gpsTime.isEmpty())
        return SimReply::ok({QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"),
                   QStringLiteral("0"), gpsTime});
    if (c == QLatin1String("WBD")) {
        const qint32 rate = baudOfCode(args.value(0).trimmed().toInt());
        if (rate == 0)
            return SimReply::refused("PR");
        pendingBaud = rate;
        return SimReply::ok();
    }
    if (c == QLatin1String("WEE")) {
        // WEE with any other argument is accepted but stores nothing.
        if (args.value(0).trimmed() == QLatin1String("2") && pendingBaud != 0)
            storedBaud = pendingBaud;
        return SimReply::ok();
    }
    return std::nullopt;
}

std::optional<SimReply> SimHardware::service(const QStringList &args)
{
    bool isNumber = false;
    const int number = args.value(0).trimmed().toInt(&isNumber);
    if (!isNumber)
        return std::nullopt;
    const QString value = args.value(1);
    // Any non-zero number switches the output on; text that does not parse reads as 0, so off.
    auto on = [&value] { return value.trimmed().toDouble() != 0; };
    switch (number) {
    case 5:
        glowPlug = on();
        return SimReply::ok();
    case 6:
        lastValve = value.trimmed().toInt();
        return SimReply::ok();
    case 11:
        starter = on();
        return SimReply::ok();
    case 12:
        // Counts up to the change at the old voltage before the new rate applies.
        advanceFlow();
        pumpVolts = value.trimmed().toDouble();
        return SimReply::ok();
    case 18:
        simulation = on();
        return SimReply::ok();
    case 19: simTeAd = value; return SimReply::ok();
    case 20: simKtyAd = value; return SimReply::ok();
    case 21: simRpm1 = value; return SimReply::ok();
    case 22: simRpm2 = value; return SimReply::ok();
    case 24:
        // Switches once its reply is on the line (the caller sees to that).
        if (storedBaud != 0)
            baud = storedBaud;
        return SimReply::ok();
    case 36:
        // Time before the reset is folded in and then dropped, so counting restarts now.
        advanceFlow();
        impulses = 0;
        return SimReply::ok();
    case 37:
        advanceFlow();
        // Reports the frequency to one decimal and the impulses rounded down to a whole count.
        return SimReply::ok({QString::number(flowHz(), 'f', 1), QString::number(std::floor(impulses), 'f', 0)});
    case 38:
        return SimReply::ok({calImp1, calImp2, calF1, calF2});
    case 39: calImp1 = value; return SimReply::ok();
    case 40: calImp2 = value; return SimReply::ok();
    case 41: calF1 = value; return SimReply::ok();
    case 42: calF2 = value; return SimReply::ok();
    default:
        return std::nullopt;
    }
}

} // namespace sim
