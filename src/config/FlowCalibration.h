#pragma once
// The fuel-flow sensor's calibration at two flow rates: the sampling of the
// sensor's frequency and impulse count while a row's pump runs, and the
// arithmetic that turns a weighed amount of fuel into impulses per litre.
// No window and no ECU here: the hardware-test window feeds it the ECU's
// answers and shows what it returns.

#include <QString>
#include <array>
#include <optional>

class FlowSampler
{
public:
    enum Row { Low = 0, High = 1 };

    // Samples 1 to 7 of a run are not averaged: the flow is still settling.
    static constexpr int SettleSamples = 7;
    // Ticks sampled after the pump button is let go.
    static constexpr int StopTicks = 8;

    // A row's pump button pressed: that row measures, the other stops, so
    // each row's average holds only its own flow.
    void press(Row row);
    // Its button let go: a few more samples count impulses, none is averaged.
    void release();
    // "Calculate" stops any sampling.
    void stop() { measuring_.reset(); }
    // A row cleared (after the ECU cleared its impulse counter).
    void clear(Row row);

    bool measuring() const { return measuring_.has_value(); }
    std::optional<Row> measuringRow() const { return measuring_; }

    // One sampling tick: the ECU's frequency and impulse count, or nothing
    // when the sample got no real answer (it then counts nothing). Returns
    // whether the row's displays are to be rewritten.
    bool sample(std::optional<double> frequency, std::optional<double> impulses);

    // The row's average frequency as shown: "Wait" until a sample is in.
    QString averageText(Row row) const;
    QString impulseText() const;
    int averagedSamples(Row row) const { return rows_[row].samples; }
    int sampleCount() const { return sampleCount_; }
    int stopCountdown() const { return stopCountdown_; }

private:
    struct Sum
    {
        double frequencies = 0;
        int samples = 0;
    };
    std::array<Sum, 2> rows_{};
    std::optional<Row> measuring_;
    int sampleCount_ = 0;
    int stopCountdown_ = 0;
    qint64 impulseCount_ = 0;
};

// One row of "Calculate CalVals": the new volume text (nothing: leave the
// box as it is) and the calibration text.
struct FlowRowResult
{
    std::optional<QString> volume;
    QString calImp;
};

// Fuel of density 0.8 g/ml: the weight in grams gives the volume in ml, and
// impulses per ml times 1000 the impulses per litre. A weight of 0 keeps the
// volume the box holds; a volume of 0 (or any text that is no number)
// gives "Error!".
FlowRowResult CalculateFlowRow(const QString &weight, const QString &volume,
                               const QString &impulses);
