/*
 * FlowSampler keeps one frequency sum per row, plus one impulse count and one sample counter
 * shared by both rows. press picks the measuring row and restarts the counter. sample runs once
 * per tick with the ECU's answers. release starts a countdown of StopTicks ticks, after which
 * measuring ends. CalculateFlowRow turns a row's weight, volume and impulse texts into impulses
 * per litre.
 */
#include "FlowCalibration.h"

#include "config/TypedNumber.h"
#include "platform/NumberText.h"

#include <cmath>
#include <limits>

namespace {
// qint16's top value, 32767, caps both the run's sample counter and each row's averaged samples.
constexpr int kCounterMax = std::numeric_limits<qint16>::max();
const QString kError = QStringLiteral("Error!");
}

void FlowSampler::press(Row row)
{
    measuring_ = row;
    // Restarting the counter keeps the first SettleSamples samples of every press out of the
    // average. Zeroing the countdown cancels a stop still running from an earlier release.
    sampleCount_ = 0;
    stopCountdown_ = 0;
}

void FlowSampler::release()
{
    // A release with no row measuring starts no countdown.
    if (measuring_)
        stopCountdown_ = StopTicks;
}

void FlowSampler::clear(Row row)
{
    rows_[row] = Sum();
}

bool FlowSampler::sample(std::optional<double> frequency, std::optional<double> impulses)
{
    if (!measuring_)
        return false;
    const Row row = *measuring_;
    const bool answered = frequency.has_value() && impulses.has_value();
    if (answered) {
        // The counters stop at their top rather than wrap: a long run must
        // not turn the average negative.
        if (sampleCount_ < kCounterMax)
            ++sampleCount_;
        Sum &sum = rows_[row];
        // Samples 1 to 7 are skipped and the 8th is the first one added. Once a release has
        // started the countdown nothing more is averaged, though the impulse count below still
        // updates.
        if (sampleCount_ > SettleSamples && stopCountdown_ == 0 && sum.samples < kCounterMax) {
            sum.frequencies += std::trunc(*frequency);
            ++sum.samples;
        }
        // The impulse count is not per row; the last answered tick overwrites it.
        impulseCount_ = std::llround(*impulses);
    }
    // The countdown runs on unanswered ticks too, so measuring ends StopTicks ticks after the
    // release whatever the ECU replies.
    if (stopCountdown_ != 0 && --stopCountdown_ == 0)
        measuring_.reset();
    return answered;
}

QString FlowSampler::averageText(Row row) const
{
    const Sum &sum = rows_[row];
    if (sum.samples == 0)
        return QStringLiteral("Wait");
    // The mean is truncated: frequencies 1000 and 1003 over 2 samples show 1001.
    return NumText(std::trunc(sum.frequencies / sum.samples));
}

QString FlowSampler::impulseText() const
{
    return NumText(double(impulseCount_));
}

FlowRowResult CalculateFlowRow(const QString &weight, const QString &volume,
                               const QString &impulses)
{
    FlowRowResult result;
    const std::optional<double> grams = ReadTypedNumber(weight);
    // A weight that is no number or is negative stops the row at once; the volume box is left
    // unchanged.
    if (!grams || *grams < 0) {
        result.calImp = kError;
        return result;
    }
    QString volumeText = volume;
    if (*grams != 0) {
        // The volume is the weight divided by the density 0.8, so 100.5 g gives 125.625 ml. It is
        // read back from its NumText form, so the ratio uses the same digits the box will show.
        volumeText = NumText(*grams / 0.8);
        result.volume = volumeText;
    }
    const std::optional<double> ml = ReadTypedNumber(volumeText);
    const std::optional<double> count = ReadTypedNumber(impulses);
    if (!ml || *ml <= 0 || !count || *count < 0) {
        result.calImp = kError;
        return result;
    }
    // For example, 10005 impulses over 1000.5 ml give 10000 impulses per litre.
    result.calImp = NumText(std::trunc(*count / *ml * 1000));
    return result;
}
