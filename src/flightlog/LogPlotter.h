#pragma once
// Draws columns of the held flight log on the log chart's strip: the three
// tracks of "Show Graphics" and the pairs that the Track menus put on one
// axis. Every plot reads the held log as it is when the plot starts; its
// pauses let the chart paint before the ranges are read back from it.

#include "link/EcuLink.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <array>
#include <functional>

class Strip;

class LogPlotter
{
public:
    using Wait = std::function<QCoro::Task<>(int ms)>;
    LogPlotter(Strip &strip, const EcuLink &log, Wait wait);

    // Clears all four tracks and draws rpm, set rpm and EGT; nothing at all
    // (false) when the held log has fewer than seven lines.
    QCoro::Task<bool> ShowGraphics();

    // sel 0 draws on the tracks of axis 0 ("Track 1"), any other on axis 1.
    QCoro::Task<> GraphShowRpms(int sel);
    QCoro::Task<> GraphShowAirSpeed(int sel);
    QCoro::Task<> GraphShowRC(int sel);
    QCoro::Task<> GraphShowVoltage(int sel);
    QCoro::Task<> GraphShowEGT(int sel);

    // The values each plot decoded, at the index of their log line.
    struct LogSample
    {
        double rpm = 0, setRpm = 0, egt = 0, pumpVoltage = 0, throttle = 0, aux = 0,
               battery = 0, trueAirSpeed = 0, setAirSpeed = 0;
    };
    std::array<LogSample, EcuLink::LogLineCapacity> LogSamples{};

private:
    using Field = double LogSample::*;
    QCoro::Task<> pair(int sel, int columnA, int columnB, QString captionA, QString captionB,
                       Field fieldA, Field fieldB, bool resetFirstPair);
    // Adds line i's column as a point of the track; a line without that
    // column adds nothing to it.
    void addPoint(int track, int lineIndex, const QString &line, int column, Field field);
    void setAxis(double top, double bottom);

    Strip &strip_;
    const EcuLink &log_;
    Wait wait_;
};
