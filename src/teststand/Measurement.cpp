/*
 * Does the arithmetic of one measurement cycle apart from the window. BeginCycle sets the ISA and
 * work factors. The Take methods store each instrument reading with its read flag and its power,
 * and fill the display texts. FinishCycle filters, tests stability and writes protocol lines and
 * series samples. Filtered values, peak thrust and series sums carry over between cycles.
 * BeginCycle must come first, since the Take methods scale their displays by its WorkFactor.
 */
#include "Measurement.h"

#include "platform/NumberText.h"

#include <QLocale>
#include <cmath>
#include <limits>

using namespace Corrections;

// Saturates at 32767: at the top the number stays put instead of wrapping to a negative value.
void AdvanceSeqNo(qint16 &logSeqNo)
{
    if (logSeqNo < std::numeric_limits<qint16>::max())
        ++logSeqNo;
}

// Exponential smoothing where weight is the share kept of the old value: filtered 100, raw 110 and
// weight 0.92 give 0.08 × 110 + 0.92 × 100 = 100.8. A NaN or infinite result leaves the filtered
// value as it was.
float Measurement::Filter(float filtered, double raw, double weight)
{
    const float f = float((1 - weight) * raw + weight * double(filtered));
    return std::isfinite(f) ? f : filtered;
}

// Steady when the gap is at most tolerancePercent of the filtered value: filtered 1000, raw 1025
// and tolerance 3 give 25 against 30, so it is steady. With a negative filtered value it is never
// steady.
bool Measurement::IsSteady(float filtered, double raw, double tolerancePercent)
{
    const float a = float(std::fabs(double(filtered) - raw));
    const float b = float(double(filtered) * tolerancePercent / 100);
    return b >= a;
}

void Measurement::BeginCycle(const MeasureSettings &s, MeasureDisplay &d)
{
    IsaFactor = Isa.Update(s.AmbientPressureText, s.AmbientTempText);
    d.ISA_CorrFakt_Text = NumTextSingle(IsaFactor);
    d.IsaStatusText = Isa.StatusText();
    WorkFactor = WorkFactorOf(s.UseIsa, IsaFactor, s.UseTestStand, s.TestStandFactor);
    // An instrument that is not in use keeps its last value, which is no
    // reading of this moment.
    if (!s.UsePressure)
        PressureRead = false;
    if (!s.UseForce)
        ForceRead = ForcePowerValid = false;
    if (!s.UseTorque)
        TorqueRead = TorquePowerValid = false;
}

void Measurement::TakePressure(Reading p, MeasureDisplay &d)
{
    PressureRead = p.has_value();
    ActualPressure = p.value_or(0);
    d.PressureNumLED = PressureRead ? PatternText(ActualPressure, QStringLiteral("##0.0"))
                                    : NoValueText();
}

void Measurement::TakeForce(Reading f, const EngineValues &e, const MeasureSettings &s,
                            MeasureDisplay &d)
{
    ForceRead = f.has_value();
    const float force = f.value_or(0);
    // Only the shown text is scaled by WorkFactor; ActualForce keeps the unscaled reading for the
    // power and the series.
    const QString shown = PatternText(double(force) * WorkFactor, QStringLiteral("##0.0"));
    d.ForceNumLED = ForceRead ? shown : NoValueText();
    if (ForceRead) {
        // The peak is what the display shows, read back: the corrected force
        // to 0.1. The display uses the locale's separator.
        QString dotted = shown;
        dotted.replace(QLocale().decimalPoint(), QStringLiteral("."));
        const float value = float(LeadValue(dotted));
        if (value > PeakThrust)
            PeakThrust = value;
    }
    d.MaxThrustNumLED = PeakThrust;
    d.ToggleForceLed = true;
    ActualForce = force;
    const auto power = ForcePowerOf(e.ActualRpm2, ActualForce, LeadValue(s.l_Text),
                                    LeadValue(s.i_Text));
    ForcePowerValid = ForceRead && power.has_value();
    ForcePower = power.value_or(0);
    // A power made from a failed force reading (or a gear ratio of 0) is
    // no reading either.
    d.FPow2NumLED = ForcePowerValid ? QString::number(ForcePower, 'f', 0) : NoValueText();
}

void Measurement::TakeTorque(Reading t, const EngineValues &e, MeasureDisplay &d)
{
    TorqueRead = t.has_value();
    // The torque power is derived from this stored torque; the displays scale both by WorkFactor,
    // while the stored values stay unscaled.
    ActualTorque = float(double(t.value_or(0)) * 1.025);
    const auto power = TorquePowerOf(e.ActualRpm2, ActualTorque);
    TorquePowerValid = TorqueRead && power.has_value();
    TorquePower = power.value_or(0);
    d.TorqueNumLED = TorqueRead
        ? PatternText(double(WorkFactor) * ActualTorque, QStringLiteral("#0.000"))
        : NoValueText();
    d.TPow2NumLED = TorquePowerValid
        ? PatternText(double(WorkFactor) * TorquePower, QStringLiteral("######0"))
        : NoValueText();
}

void Measurement::StartSeries(const QString &noOfSamplesText)
{
    TakeSamples = true;
    SampleCount = 0;
    // A text that yields no number gives a target of 0, and the next stable cycle then ends the
    // series without a sample.
    SampleTarget = RoundInt16(LeadValue(noOfSamplesText)).value_or(0);
    SampleSums.fill(0);
    SeriesForceRead = SeriesTorqueRead = SeriesPressureRead = true;
}

void Measurement::FinishCycle(const MeasureSettings &s, EngineValues &e, qint16 &logSeqNo,
                              const std::function<void()> &writeLine, MeasureDisplay &d)
{
    const double w = LeadValue(s.Filter_Text);
    TorquePowerFiltered = Filter(TorquePowerFiltered, TorquePower, w);
    Rpm2Filtered = Filter(Rpm2Filtered, e.ActualRpm2, w);

    const double tol = LeadValue(s.Tolerance_Text);
    // A cycle counts as stable only on readings taken in it: a torque sensor
    // in use must have answered, and the shaft rpm must be the ECU's answer.
    const bool readingsTaken = (!s.UseTorque || TorqueRead) && e.Rpm2Fresh;
    const bool stable = readingsTaken && IsSteady(TorquePowerFiltered, TorquePower, tol)
        && IsSteady(Rpm2Filtered, e.ActualRpm2, tol);
    d.Stable = stable;
    if (!stable)
        return;

    // With AutoLog on, a stable cycle writes its line here and, during a series, may write a
    // second one below.
    if (s.AutoLog) {
        writeLine();
        AdvanceSeqNo(logSeqNo);
    }
    if (!TakeSamples)
        return;
    // A series ends one stable cycle after its last sample: with a target of 3, cycles one to
    // three are samples and the fourth takes the else branch.
    if (SampleCount < SampleTarget) {
        ++SampleCount;
        if (s.Averaging) {
            const std::array<double, 8> values{ActualForce,  ActualTorque, e.ActualRpm2,
                                               e.ActualEgt,  e.ActualRpm,  e.ActualPump,
                                               ActualPressure, e.ActualFlow};
            for (size_t i = 0; i < values.size(); ++i)
                SampleSums[i] += values[i];
            SeriesForceRead = SeriesForceRead && ForceRead;
            SeriesTorqueRead = SeriesTorqueRead && TorqueRead;
            SeriesPressureRead = SeriesPressureRead && PressureRead;
            // On the last sample the averages replace the current values here and in e, so the
            // line written next shows them until later readings overwrite them.
            if (SampleCount == SampleTarget) {
                const double n = SampleTarget;
                ActualForce = float(SampleSums[0] / n);
                ActualTorque = float(SampleSums[1] / n);
                e.ActualRpm2 = float(SampleSums[2] / n);
                e.ActualEgt = float(SampleSums[3] / n);
                e.ActualRpm = float(SampleSums[4] / n);
                e.ActualPump = float(SampleSums[5] / n);
                ActualPressure = float(SampleSums[6] / n);
                e.ActualFlow = float(SampleSums[7] / n);
                // An average over a failed reading is no reading either.
                ForceRead = SeriesForceRead;
                TorqueRead = SeriesTorqueRead;
                PressureRead = SeriesPressureRead;
                writeLine();
            }
        } else {
            writeLine();
        }
        d.Samples_Text = QString::number(SampleCount);
    } else {
        // The sequence number moves on, so lines after the series carry a new number.
        TakeSamples = false;
        d.SeriesEnded = true;
        AdvanceSeqNo(logSeqNo);
        d.Samples_Text = QStringLiteral("0");
    }
}
