#include "BenchFormats.h"

#include "platform/NumberText.h"

#include <QRegularExpression>
#include <QtEndian>
#include <cmath>
#include <cstring>

namespace {

constexpr QChar Stx(2);

// A whole frame: STX, the three characters not read, the unit, polarity
// and decimals characters, and the reading as the last 8 characters: digits,
// blanks before them allowed. A lone STX or a frame cut short is no reading,
// not a measured 0.
constexpr int FrameLength = 15;

bool isWholeFrame(const QString &line)
{
    static const QRegularExpression reading(QStringLiteral("^ *\\d+$"));
    return line.size() >= FrameLength && line.at(0) == Stx
        && reading.match(line.right(8)).hasMatch();
}

// The new meter's reading, characters 3 to 10: a number with "." as the
// decimal point, blanks before it and after it allowed.
bool isNewForceReading(const QString &field)
{
    static const QRegularExpression number(QStringLiteral("^ *(\\d+(\\.\\d*)?|\\.\\d+) *$"));
    return number.match(field).hasMatch();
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
    // Without its decimals digit the reading's size is unknown.
    if (!isWholeFrame(line) || !line.at(6).isDigit())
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
    const QString reading = line.mid(2, 8);
    if (!isNewForceReading(reading))
        return BenchReading::failed();
    double v = LeadValue(reading);
    if (line.at(0) == QLatin1Char('-'))
        v = -v;
    return BenchReading::of(RoundReading(v));
}

BenchReading ParsePressureLine(const QString &line)
{
    if (!isWholeFrame(line))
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
