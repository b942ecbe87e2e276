/*
 * Maps each output to the service number of its lines and the caption of its button, keeps for
 * each whether it is on and whether the user let it go, and reads a hand-typed command line to
 * tell which output it switches and which way.
 */
#include "HardwareTestOutputs.h"

#include "config/TypedNumber.h"

int HardwareTestOutputs::ServiceNumber(Output output)
{
    // Indexed in the enum's order, so the pump's lines carry number 12.
    static const int numbers[Count] = {18, 12, 5, 11};
    return numbers[output];
}

QString HardwareTestOutputs::ButtonName(Output output)
{
    static const char *const names[Count] = {"Activate Sim. Mode", "Pump", "GlowPlug", "Starter"};
    return QLatin1String(names[output]);
}

void HardwareTestOutputs::switchedOn(Output output)
{
    // A fresh State also clears an earlier letGo, so a new on line ends any owed off.
    State on;
    on.on = true;
    state_[output] = on;
}

void HardwareTestOutputs::letGo(Output output)
{
    state_[output].letGo = true;
}

void HardwareTestOutputs::offAnswered(Output output, bool confirmed)
{
    // An unconfirmed off keeps on and letGo set, so offOwed stays true.
    if (confirmed)
        state_[output] = State();
}

std::optional<HardwareTestOutputs::Switch> HardwareTestOutputs::FromCommandLine(const QString &line)
{
    // Any address: a broadcast switches this ECU too.
    const QStringList fields = line.split(QLatin1Char(','));
    if (fields.size() < 4 || fields[1].trimmed().compare(QLatin1String("SER"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    bool isNumber = false;
    const int number = fields[2].trimmed().toInt(&isNumber);
    if (!isNumber)
        return std::nullopt;
    for (int o = 0; o < Count; ++o) {
        if (ServiceNumber(Output(o)) != number)
            continue;
        const std::optional<double> value = ReadTypedNumber(fields[3]);
        // "1,SER,12,0" gives the pump off; a value ReadTypedNumber cannot read gives on.
        return Switch{Output(o), !value || *value != 0};
    }
    return std::nullopt;
}
