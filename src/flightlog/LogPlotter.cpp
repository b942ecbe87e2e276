/*
 * Turns the held log's TAB-separated lines into strip chart points and fits the axes to them. Each
 * plot takes PlottedLines and adds one point per line and column through addPoint, which also
 * stores the value in LogSamples. It then awaits the window's wait before reading each track's
 * maximum and minimum back from the strip. From those, LogChartAxes sets the axis range. pair
 * serves the four two-track plots, while ShowGraphics and GraphShowEGT lay out their tracks
 * themselves.
 */
#include "LogPlotter.h"

#include "flightlog/HeldLog.h"
#include "flightlog/LogChartAxes.h"
#include "platform/instruments/Strip.h"

LogPlotter::LogPlotter(Strip &strip, const EcuLink &log, Wait wait)
    : strip_(strip), log_(log), wait_(std::move(wait))
{
}

void LogPlotter::addPoint(int track, int lineIndex, const QString &line, int column, Field field)
{
    const std::optional<double> value = LogChartAxes::Column(line, column);
    if (!value)
        return;
    // LogSamples is indexed by log line, data starting at 3; the check keeps an out-of-range index
    // out of the array, while the point is still drawn.
    if (lineIndex >= 0 && lineIndex < EcuLink::LogLineCapacity)
        LogSamples[lineIndex].*field = *value;
    // x is the line index less 3, so the first data line sits at x 0.
    strip_.StripAddPoint(track, lineIndex - 3, *value);
}

void LogPlotter::setAxis(double top, double bottom)
{
    strip_.setStripAxisTop(top);
    strip_.setStripAxisBottom(bottom);
}

QCoro::Task<bool> LogPlotter::ShowGraphics()
{
    const int count = log_.LogLineCount;
    // Below seven the log has at most two data lines, so at most one would be plotted; the strip
    // then keeps what it shows.
    if (count < 7)
        co_return false;
    const QStringList lines = HeldLog::PlottedLines(log_);
    strip_.StripClearAll();
    for (int k = 0; k < lines.size(); ++k) {
        addPoint(0, k + 3, lines[k], 1, &LogSample::rpm);
        addPoint(1, k + 3, lines[k], 2, &LogSample::setRpm);
        addPoint(2, k + 3, lines[k], 3, &LogSample::egt);
    }
    strip_.setStripCurrentAxis(0);
    co_await wait_(100);

    const LogChartAxes::Range axis0 = LogChartAxes::ShowGraphicsAxis0(
        strip_.StripTrackMax(0), strip_.StripTrackMin(0), strip_.StripTrackMax(1));
    setAxis(axis0.top, axis0.bottom);
    strip_.StripSetXRange(count - 6, 0);

    // EGT has axis 1 to itself, so its range ignores the rpm tracks.
    strip_.setStripCurrentAxis(1);
    const LogChartAxes::Range axis1 =
        LogChartAxes::Single(strip_.StripTrackMax(2), strip_.StripTrackMin(2));
    setAxis(axis1.top, axis1.bottom);
    co_return true;
}

QCoro::Task<> LogPlotter::pair(int sel, int columnA, int columnB, QString captionA,
                               QString captionB, Field fieldA, Field fieldB, bool resetFirstPair)
{
    // sel 0 uses tracks 0 and 1 and any other sel uses tracks 2 and 3, each pair sharing one axis.
    const int axis = sel == 0 ? 0 : 1;
    const int a = axis == 0 ? 0 : 2;
    const int b = a + 1;
    const int count = log_.LogLineCount;
    const QStringList lines = HeldLog::PlottedLines(log_);

    strip_.StripClearAxis(axis);
    strip_.setStripCurrentTrack(a);
    strip_.setCaption(captionA);
    strip_.setStripCurrentTrack(b);
    strip_.setCaption(captionB);
    // Only the voltage plot asks for this, and only on axis 0, where Show Graphics draws its rpm
    // pair.
    if (resetFirstPair && axis == 0) {
        strip_.StripResetTrack(0);
        strip_.StripResetTrack(1);
    }
    for (int k = 0; k < lines.size(); ++k) {
        addPoint(a, k + 3, lines[k], columnA, fieldA);
        addPoint(b, k + 3, lines[k], columnB, fieldB);
    }
    strip_.setStripCurrentAxis(axis);
    co_await wait_(100);

    // Example: A from 20 to 100 and B from 10 to 110 give a top of max(105, 115.5) = 115.5 and a
    // bottom of min(18, 9.5) = 9.5.
    const LogChartAxes::Range r = LogChartAxes::Pair(strip_.StripTrackMax(a), strip_.StripTrackMin(a),
                                                     strip_.StripTrackMax(b), strip_.StripTrackMin(b));
    // Twice, as a top below the old bottom (or the reverse) may only take
    // once the other end has moved.
    setAxis(r.top, r.bottom);
    setAxis(r.top, r.bottom);
    strip_.StripSetXRange(count - 6, 0);
}

QCoro::Task<> LogPlotter::GraphShowRpms(int sel)
{
    co_await pair(sel, 1, 2, QStringLiteral("Rpm"), QStringLiteral("SetRpm"), &LogSample::rpm,
                  &LogSample::setRpm, false);
}

QCoro::Task<> LogPlotter::GraphShowAirSpeed(int sel)
{
    co_await pair(sel, 9, 10, QStringLiteral("TrueAirSpeed"), QStringLiteral("SetAirSpeed"),
                  &LogSample::trueAirSpeed, &LogSample::setAirSpeed, false);
}

QCoro::Task<> LogPlotter::GraphShowRC(int sel)
{
    co_await pair(sel, 6, 7, QStringLiteral("Throttle Pos"), QStringLiteral("Aux Position"),
                  &LogSample::throttle, &LogSample::aux, false);
}

QCoro::Task<> LogPlotter::GraphShowVoltage(int sel)
{
    co_await pair(sel, 4, 8, QStringLiteral("Pump Voltage"), QStringLiteral("Battery Voltage"),
                  &LogSample::pumpVoltage, &LogSample::battery, true);
}

// Only track a gets points; its partner track is just captioned --- after the axis is cleared.
QCoro::Task<> LogPlotter::GraphShowEGT(int sel)
{
    const int axis = sel == 0 ? 0 : 1;
    const int a = axis == 0 ? 0 : 2;
    const int count = log_.LogLineCount;
    const QStringList lines = HeldLog::PlottedLines(log_);

    strip_.StripClearAxis(axis);
    strip_.setStripCurrentAxis(axis);
    strip_.setStripCurrentTrack(a);
    strip_.setCaption(QStringLiteral("EGT"));
    strip_.setStripCurrentTrack(a + 1);
    strip_.setCaption(QStringLiteral("---"));
    for (int k = 0; k < lines.size(); ++k)
        addPoint(a, k + 3, lines[k], 3, &LogSample::egt);
    // Unlike in pair, the x range is set before the pauses, and the axis is chosen between them.
    strip_.StripSetXRange(count - 6, 0);
    co_await wait_(100);
    strip_.setStripCurrentAxis(axis);
    co_await wait_(100);

    // A run from 20 to 700 °C gives a top of 735 and a bottom of 18; the range is set twice for
    // the same reason as in pair.
    const LogChartAxes::Range r =
        LogChartAxes::Single(strip_.StripTrackMax(a), strip_.StripTrackMin(a));
    setAxis(r.top, r.bottom);
    setAxis(r.top, r.bottom);
}
