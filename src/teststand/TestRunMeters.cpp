// The bench instruments of the test-stand window: their readers, the
// window's own measurement, the "Use" boxes and the force meter's port
// dialog.

#include "TestRun.h"

#include "link/MainModule.h"
#include "platform/NumberText.h"
#include "platform/SettingsStore.h"
#include "platform/instruments/LED.h"
#include "platform/instruments/NumLED.h"
#include "teststand/RS232ForceSetup.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QLocale>

void TestRun::TakePressure(const BenchReading &p)
{
    // The reading is stored even when invalid. Only a valid reading can raise the peak, and the
    // peak is redrawn either way.
    st_.Pressure = p;
    if (p.valid && p.value > st_.PeakPressure)
        st_.PeakPressure = p.value;
    MaxPressureNumLED->setValue(PatternText(st_.PeakPressure, QStringLiteral("##0.0")));
}

QCoro::Task<> TestRun::basicMeasurement()
{
    // Every meter whose reading failed shows this text instead of a number.
    const QString failed = QStringLiteral("----");
    if (UsePressureMeter_Check->isChecked()) {
        const BenchReading p = co_await GetPressure();
        TakePressure(p);
        PressureNumLED->setValue(p.valid ? PatternText(p.value, QStringLiteral("##0.0")) : failed);
    }
    if (UseForceMeter_Check->isChecked()) {
        BenchReading f;
        // Both force parsers read the same port; the "new" box only chooses which line format is
        // expected.
        if (UseNewForceMeter_Check->isChecked())
            f = co_await GetNewForce();
        else
            f = co_await GetForce();
        st_.Force = f;
        if (f.valid) {
            const QString shown = PatternText(f.value, QStringLiteral("##0.0"));
            ForceNumLED->setValue(shown);
            // The peak is taken from the shown text read back, with the locale's decimal point
            // turned into ".". The peak therefore matches the one-decimal display: a reading of
            // 12.34 shows "12.3" and can raise the peak only to 12.3.
            const float back = float(LeadValue(QString(shown).replace(QLocale().decimalPoint(),
                                                                      QStringLiteral("."))));
            if (back > st_.PeakThrust)
                st_.PeakThrust = back;
            // The LED flips on each valid force reading, so it blinks while readings arrive and
            // stays still when they fail.
            ForceLED[0]->setValue(!ForceLED[0]->Value());
        } else {
            ForceNumLED->setValue(failed);
        }
        MaxThrustNumLED->setValue(PatternText(st_.PeakThrust, QStringLiteral("##0.0")));
    }
    if (UseTorqueSens_Check->isChecked()) {
        const BenchReading t = co_await GetTorque();
        st_.Torque = t;
        TorqueNumLED->setValue(t.valid ? PatternText(t.value, QStringLiteral("##0.0")) : failed);
    }
}

// ---------------------------------------------------------------- instruments

QCoro::Task<std::optional<QString>> TestRun::ReadLineFromForceCOM()
{
    // The new-meter box is passed to ReadLine on each read. The pressure port always passes false.
    const std::optional<QString> line = co_await ForceCOM.ReadLine(UseNewForceMeter_Check->isChecked());
    co_return line;
}

QCoro::Task<std::optional<QString>> TestRun::ReadLineFromPressureCOM()
{
    const std::optional<QString> line = co_await PressureCOM.ReadLine(false);
    co_return line;
}

QCoro::Task<BenchReading> TestRun::GetForce()
{
    const std::optional<QString> line = co_await ReadLineFromForceCOM();
    const BenchReading r = line ? ParseOldForceLine(*line) : BenchReading::failed();
    noteReading(forceAt_, r);
    co_return r;
}

QCoro::Task<BenchReading> TestRun::GetNewForce()
{
    const std::optional<QString> line = co_await ReadLineFromForceCOM();
    const BenchReading r = line ? ParseNewForceLine(*line) : BenchReading::failed();
    noteReading(forceAt_, r);
    co_return r;
}

QCoro::Task<BenchReading> TestRun::GetPressure()
{
    const std::optional<QString> line = co_await ReadLineFromPressureCOM();
    const BenchReading r = line ? ParsePressureLine(*line) : BenchReading::failed();
    noteReading(pressureAt_, r);
    co_return r;
}

QCoro::Task<BenchReading> TestRun::GetTorque()
{
    // The torque sensor is asked with "2", and 4 is passed to Exchange. A missing answer, or bytes
    // TorqueFromBytes refuses, gives a failed reading.
    const std::optional<QByteArray> answer = co_await TorqueCOM.Exchange(QByteArray("2"), 4);
    const std::optional<float> torque = answer ? TorqueFromBytes(*answer) : std::nullopt;
    const BenchReading r = torque ? BenchReading::of(*torque) : BenchReading::failed();
    noteReading(torqueAt_, r);
    co_return r;
}

// The timer holds the time of the last valid reading. A failed reading invalidates it, so
// ShowOldReadingsFailed does not mark that meter a second time.
void TestRun::noteReading(QElapsedTimer &at, const BenchReading &r)
{
    if (r.valid)
        at.start();
    else
        at.invalidate();
}

void TestRun::ShowOldReadingsFailed()
{
    // The members are references, so the loop writes straight into the window's timers, state and
    // displays.
    struct Meter
    {
        QElapsedTimer &at;
        BenchReading &reading;
        NumLED *display;
    };
    for (const Meter &m : {Meter{pressureAt_, st_.Pressure, PressureNumLED},
                           Meter{forceAt_, st_.Force, ForceNumLED},
                           Meter{torqueAt_, st_.Torque, TorqueNumLED}}) {
        // Only a meter whose last valid reading is older than ReadingMaxAgeMs is marked failed.
        // Invalidating its timer makes this happen once per stale reading.
        if (!m.at.isValid() || m.at.elapsed() <= ReadingMaxAgeMs)
            continue;
        m.at.invalidate();
        m.reading = BenchReading::failed();
        m.display->setValue(QStringLiteral("----"));
    }
}

void TestRun::TestRun_UseForceMeter_Check_Click()
{
    if (UseForceMeter_Check->isChecked()) {
        // The port number comes from the box, and text RoundInt16 refuses gives port 0. The port
        // is saved to the settings only after it opened; a failed open unticks the box again.
        m_.ForceComPortNo = RoundInt16(LeadValue(ForceCom_Text->text())).value_or(0);
        if (!OpenForceComPort(m_.ForceComPortNo, MeterBaud))
            UseForceMeter_Check->setChecked(false);
        else
            AppSettings().SaveSetting(Rs232Section(), QStringLiteral("ForceComPort"), NumText(m_.ForceComPortNo));
    } else {
        ForceCOM.Close();
    }
}

void TestRun::TestRun_UseTorqueSens_Check_Click()
{
    if (UseTorqueSens_Check->isChecked()) {
        m_.TorqueComPortNo = RoundInt16(LeadValue(TorqueCom_Text->text())).value_or(0);
        if (!OpenTorqueComPort(m_.TorqueComPortNo, MeterBaud))
            UseTorqueSens_Check->setChecked(false);
        else
            AppSettings().SaveSetting(Rs232Section(), QStringLiteral("TorqueComPort"),
                                      NumText(m_.TorqueComPortNo));
    } else {
        TorqueCOM.Close();
    }
}

void TestRun::TestRun_UsePressureMeter_Check_Click()
{
    if (UsePressureMeter_Check->isChecked()) {
        m_.PressureComPortNo = RoundInt16(LeadValue(PressureCom_Text->text())).value_or(0);
        if (!OpenPressureComPort(m_.PressureComPortNo, MeterBaud))
            UsePressureMeter_Check->setChecked(false);
        else
            AppSettings().SaveSetting(Rs232Section(), QStringLiteral("PressureComPort"),
                                      NumText(m_.PressureComPortNo));
    } else {
        PressureCOM.Close();
    }
}

void TestRun::TestRun_ComPortSetupForce_Click()
{
    // Only one setup dialog exists at a time; another click only brings it to the front.
    if (forceSetup_) {
        forceSetup_->raise();
        return;
    }
    forceSetup_ = new RS232ForceSetup(*this, this);
    forceSetup_->show();
    // The dialog is shown before its probe starts.
    forceSetup_->probe();
}

void TestRun::ApplyForcePortChoice(int port)
{
    // The box is set first because the "Use" handler reads the port number from ForceCom_Text when
    // it opens a port.
    ForceCom_Text->setText(NumText(port));
    // The chosen port is already the open one, so nothing is closed or reopened.
    if (ForceCOM.PortOpen() && ForceCOM.PortNumber() == port)
        return;
    ForceCOM.Close();
    if (UseForceMeter_Check->isChecked()) {
        // Unchecked and checked again: the meter moves to the chosen port.
        UseForceMeter_Check->setChecked(false);
        UseForceMeter_Check->setChecked(true);
    }
}

