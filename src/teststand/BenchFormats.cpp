#include "BenchFormats.h"

#include "platform/NumberText.h"

#include <QtEndian>
#include <cmath>
#include <cstring>

namespace {

constexpr QChar Stx(2);

bool isStxFrame(const QString &line)
{
    return !line.isEmpty() && line.at(0) == Stx;
}

// The reading as the last 8 characters of a frame.
double lastEight(const QString &line)
{
    return LeadValue(line.right(8));
}

// A digit at a 1-based position, read as the leading number of that one
// character; 0 when the frame is too short or the character is no digit.
int digitAt(const QString &line, int position)
{
    const auto d = RoundInt(LeadValue(line.mid(position - 1, 1)), -9, 9);
    return d.value_or(0);
}

} // namespace

float RoundReading(double value)
{
    if (!std::isfinite(value))
        return 0;
    QString t = PatternText(value, QStringLiteral("####0.0"));
    if (t.size() >= 2)
        t = t.left(t.size() - 2) + QLatin1Char('.') + t.right(1);
    return float(LeadValue(t));
}

BenchReading ParseOldForceLine(const QString &line)
{
    if (!isStxFrame(line))
        return BenchReading::failed();
    const int decimals = digitAt(line, 7);
    double v = double(float(lastEight(line))) / std::pow(10.0, decimals);
    // The unit digit is read as the user would type it; a character that is
    // no number gets no conversion, like any unit other than kg and lb.
    const std::optional<double> unit = ReadLocaleNumber(line.mid(4, 1));
    if (unit && *unit == 5)
        v *= 9.81;
    else if (unit && *unit == 6)
        v *= 4.44602609;
    return BenchReading::of(RoundReading(v));
}

BenchReading ParseNewForceLine(const QString &line)
{
    if (line.isEmpty())
        return BenchReading::failed();
    double v = LeadValue(line.mid(2, 8));
    if (line.at(0) == QLatin1Char('-'))
        v = -v;
    return BenchReading::of(RoundReading(v));
}

BenchReading ParsePressureLine(const QString &line)
{
    if (!isStxFrame(line))
        return BenchReading::failed();
    double v = lastEight(line);
    if (digitAt(line, 6) == 1)
        v = -v;
    return BenchReading::of(RoundReading(v));
}

std::optional<float> TorqueFromBytes(const QByteArray &bytes)
{
    if (bytes.size() != 4)
        return std::nullopt;
    const quint32 raw = qFromLittleEndian<quint32>(bytes.constData());
    float f = 0;
    std::memcpy(&f, &raw, sizeof f);
    if (!std::isfinite(f))
        return std::nullopt;
    return f;
}
