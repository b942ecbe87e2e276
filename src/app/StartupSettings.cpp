/*
 * Loads the "Modes" and "RS232" sections into the MainModule and then writes them back through the
 * three save functions. Every read goes through ReadWholeSetting with a default and an inclusive
 * range, and any stored value outside that range comes back as the default. The two sections are
 * saved in three separate batches: the modes, the ECU port with its baud rate, and the three meter
 * ports.
 */
#include "StartupSettings.h"

#include "link/MainModule.h"
#include "link/SettingsValues.h"
#include "platform/NumberText.h"
#include "platform/SettingsStore.h"

namespace {
const QString kModes = QStringLiteral("Modes");
const QString kRs232 = QStringLiteral("RS232");

// Every value is stored as NumText of a double, so the int fields are converted to double on their
// way out.
void save(const QString &section, const char *key, double value)
{
    AppSettings().SaveSetting(section, QLatin1String(key), NumText(value));
}

int readModes(const char *key, int def, int lo, int hi)
{
    return ReadWholeSetting(kModes, QLatin1String(key), def, lo, hi, OutOfRange::UseDefault);
}

int readPort(const char *key, int def)
{
    // All four ports share the range 1 to 10, so a stored ComPort 11 reads back as its default 1.
    return ReadWholeSetting(kRs232, QLatin1String(key), def, 1, 10, OutOfRange::UseDefault);
}
} // namespace

void LoadModesAndPorts(MainModule &m)
{
    m.link.MultiMode = readModes("MultiMode", 0, 0, 1);
    m.link.MultiModeAdr = readModes("MultiModeAdr", 1, 1, 99);
    m.modes.MasterMode = readModes("MasterMode", 0, 0, 3);
    m.modes.MaxSlaves = readModes("MaxSlaves", 1, 1, 99);
    // The values are written back right after they are read, so an out-of-range entry is replaced
    // in the store by its default. For example, a stored MasterMode 5 is saved again as 0.
    SaveModes(m);

    // The baud rate is read here rather than through readPort because its range is 50 to 4000000,
    // not 1 to 10.
    m.link.Baudrate = ReadWholeSetting(kRs232, QStringLiteral("Baudrate"), 9600, 50, 4000000,
                                       OutOfRange::UseDefault);
    m.link.ComPort = readPort("ComPort", 1);
    m.ForceComPortNo = readPort("ForceComPort", 2);
    m.TorqueComPortNo = readPort("TorqueComPort", 4);
    m.PressureComPortNo = readPort("PressureComPort", 3);
    SaveEcuPort(m);
    SaveMeterPorts(m);
}

void SaveModes(const MainModule &m)
{
    // The Batch lives until the function returns, so all four writes fall inside it.
    SettingsStore::Batch batch(AppSettings());
    save(kModes, "MultiMode", m.link.MultiMode);
    save(kModes, "MultiModeAdr", m.link.MultiModeAdr);
    save(kModes, "MasterMode", m.modes.MasterMode);
    save(kModes, "MaxSlaves", m.modes.MaxSlaves);
}

void SaveEcuPort(const MainModule &m)
{
    SettingsStore::Batch batch(AppSettings());
    save(kRs232, "Baudrate", m.link.Baudrate);
    save(kRs232, "ComPort", m.link.ComPort);
}

void SaveMeterPorts(const MainModule &m)
{
    SettingsStore::Batch batch(AppSettings());
    save(kRs232, "ForceComPort", m.ForceComPortNo);
    save(kRs232, "TorqueComPort", m.TorqueComPortNo);
    save(kRs232, "PressureComPort", m.PressureComPortNo);
}
