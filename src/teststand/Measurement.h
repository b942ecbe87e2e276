#pragma once
// One measurement cycle of the test stand, without the window: the factors,
// the corrected readings, the powers, the two filters, the stability test and
// the sample series. The window reads the instruments between the steps (the
// readers wait on their ports) and shows what each step returns.

#include <QString>
#include <array>
#include <functional>
#include <optional>

#include "teststand/Corrections.h"

// The engine values the ECU gave (set by the display refresh) and that a
// series may replace by their averages.
struct EngineValues
{
    float EcuSetRpm = 0;
    float ActualRpm = 0;
    float ActualEgt = 0;
    float ActualPump = 0;
    float ActualFlow = 0;
    float ActualRpm2 = 0;
    // The second-shaft rpm came from a good reply at the last refresh.
    bool Rpm2Fresh = false;
};

// The window's texts and check boxes that the cycle reads.
struct MeasureSettings
{
    QString AmbientPressureText = QStringLiteral("997");
    QString AmbientTempText = QStringLiteral("21");
    bool UseIsa = true;
    bool UseTestStand = false;
    double TestStandFactor = 1.072; // the last valid test-stand factor
    QString l_Text = QStringLiteral("0.27");
    QString i_Text = QStringLiteral("2.99");
    QString Filter_Text = QStringLiteral("0.92");
    QString Tolerance_Text = QStringLiteral("3");
    bool AutoLog = false;
    bool Averaging = true;
    bool UsePressure = false;
    bool UseForce = false;
    bool UseNewForce = false;
    bool UseTorque = false;
};

// A reading from an instrument: nothing when the read failed.
using Reading = std::optional<float>;

// What a cycle gives the displays; a text left empty leaves its display.
struct MeasureDisplay
{
    QString ISA_CorrFakt_Text;
    QString IsaStatusText;
    std::optional<QString> PressureNumLED;
    std::optional<QString> ForceNumLED;
    std::optional<float> MaxThrustNumLED;
    bool ToggleForceLed = false;
    std::optional<QString> FPow2NumLED;
    std::optional<QString> TorqueNumLED;
    std::optional<QString> TPow2NumLED;
    bool Stable = false;
    std::optional<QString> Samples_Text;
    // The series has ended: "Take Samples" is enabled and unchecked.
    bool SeriesEnded = false;
};

class Measurement
{
public:
    // Values of the window that the protocol and the printout read.
    float IsaFactor = 1;
    float WorkFactor = 1;
    float ActualPressure = 0;
    float ActualForce = 0;
    double ForcePower = 0;
    float ActualTorque = 0;
    double TorquePower = 0;
    float TorquePowerFiltered = 0;
    float Rpm2Filtered = 0;
    float PeakThrust = 0;
    // Whether each value comes from a reading that worked; a value from an
    // unused or failed instrument enters the protocol marked.
    bool PressureRead = false;
    bool ForceRead = false;
    bool ForcePowerValid = false;
    bool TorqueRead = false;
    bool TorquePowerValid = false;

    qint16 SampleCount = 0;
    qint16 SampleTarget = 0;
    std::array<double, 8> SampleSums{};
    bool TakeSamples = false; // the "Take Samples" box
    // Whether the instrument values of the running series were all read.
    bool SeriesForceRead = true;
    bool SeriesTorqueRead = true;
    bool SeriesPressureRead = true;

    Corrections::IsaTracker Isa;

    // Step 2-3: the factors. Returns the display's share.
    void BeginCycle(const MeasureSettings &s, MeasureDisplay &d);
    // Steps 4-6, each only when its instrument is in use.
    void TakePressure(Reading p, MeasureDisplay &d);
    void TakeForce(Reading f, const EngineValues &e, const MeasureSettings &s, MeasureDisplay &d);
    void TakeTorque(Reading t, const EngineValues &e, MeasureDisplay &d);
    // Steps 7-10: filters, stability, protocol lines and series.
    // writeLine writes one protocol line from the current values;
    // logSeqNo is the window's sequence number.
    void FinishCycle(const MeasureSettings &s, EngineValues &e, qint16 &logSeqNo,
                     const std::function<void()> &writeLine, MeasureDisplay &d);

    // "Take Samples" checked (by the user or a collection) or unchecked.
    void StartSeries(const QString &noOfSamplesText);
    void EndSeries() { TakeSamples = false; }

    // Filter steps and the stability test on their own.
    static float Filter(float filtered, double raw, double weight);
    static bool IsSteady(float filtered, double raw, double tolerancePercent);
};

// The sequence number moves on, and stops at the top of its range.
void AdvanceSeqNo(qint16 &logSeqNo);
