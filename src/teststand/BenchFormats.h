#pragma once
// The bench instruments' lines and answers turned into readings. Pure
// functions, so every frame layout is checked without a port.

#include <QByteArray>
#include <QString>
#include <optional>

// One reading of an instrument. valid is false when nothing was measured:
// the meter stayed silent, its port failed or is closed, or its line was no
// reading at all (no whole STX frame, a new-meter line without a number in
// its place, an empty line, a torque answer that is no finite number). value is then 0 and must not be used as a measurement.
struct BenchReading
{
    float value = 0;
    bool valid = false;

    static BenchReading failed() { return {}; }
    static BenchReading of(float v) { return {v, true}; }
};

// The readings are rounded to one decimal through the locale's pattern text,
// then read back with "." as the decimal point: 1211.0445 -> 1211.0.
float RoundReading(double value);

// The old force meter's frame: STX, three characters, unit digit (5 kg,
// 6 lb, anything else taken as read), polarity digit (not read here),
// decimals digit, ..., the reading as the last 8 characters. Newtons.
BenchReading ParseOldForceLine(const QString &line);

// The new force meter's line: sign ("-" negative), one character, the
// reading in newtons as characters 3 to 10.
BenchReading ParseNewForceLine(const QString &line);

// The pressure meter's frame: like the old force meter's; the polarity digit
// (position 6) "1" makes it negative; unit and decimals are not read. mbar.
BenchReading ParsePressureLine(const QString &line);

// The torque sensor's answer: four bytes, an IEEE-754 single with its least
// significant byte first. Nm. Nothing for a wrong length or a value that is
// not finite.
std::optional<float> TorqueFromBytes(const QByteArray &bytes);
