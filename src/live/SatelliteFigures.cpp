/*
 * Turns ECU replies and tracked values into the texts and figures that the fuel, chart and GPS
 * windows show. GpsReadout holds the GPS display for one run. StartRun clears it, and the three
 * Take methods fill it from separate replies. The altitude range it updates lives outside it, in
 * the GpsAltRange it was given.
 */
#include "SatelliteFigures.h"

#include "platform/NumberText.h"

#include <cmath>

std::optional<QString> RunTimeText(double seconds)
{
    const std::optional<qint32> total = RoundInt(seconds);
    if (!total)
        return std::nullopt;
    const qint32 t = *total;
    const QString hash2 = QStringLiteral("##");
    // One rounded total feeds all three parts: 3725 s gives 1, 2 and 5.
    return PatternText(t / 3600, hash2) + QLatin1String("h:") + PatternText((t % 3600) / 60, hash2)
        + QLatin1String("m:") + PatternText(t % 60, hash2) + QLatin1String("s");
}

QString GpsTimeText(double hhmmss)
{
    // 93015 splits into h = 9, r = 3015, m = 30 and s = 15.
    const double h = std::trunc(hhmmss / 10000);
    const double r = hhmmss - 10000 * h;
    const double m = std::trunc(r / 100);
    const double s = std::trunc(r - 100 * m);
    return NumText(h) + QLatin1Char(':') + NumText(m) + QLatin1Char(':') + NumText(s);
}

double TruncatedTo(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    double scaled = value * scale;
    // 1.15 x 100 is 114.99999999999999 in binary: a hair below a whole
    // number is that number, as the ECU meant it.
    const double nearest = std::round(scaled);
    // The tolerance grows with the magnitude. 359.99 at one decimal gives 3599.9, which is too far
    // from 3600 to snap, so it is cut to 359.9.
    if (std::fabs(scaled - nearest) <= 1e-9 * std::max(1.0, std::fabs(scaled)))
        scaled = nearest;
    return std::trunc(scaled) / scale;
}

QString TankPercentCaption(double restFuel, double tankSize)
{
    // The negated test also turns away a size that is no number.
    if (!(tankSize > 0) || !std::isfinite(tankSize))
        return QStringLiteral("--%");
    return PatternText(restFuel / tankSize * 100, QStringLiteral("###")) + QLatin1Char('%');
}

QString FlowCaption(double flow)
{
    if (flow == 0)
        return QStringLiteral("Flow= 0.0 ml/min");
    return QLatin1String("Flow=") + PatternText(flow, QStringLiteral("###.#"))
        + QLatin1String(" ml/min");
}

ChartAxis ChartAxisFor(double trackMax, double trackMin)
{
    ChartAxis a{trackMax * 1.05, trackMin * 0.95};
    if (trackMax == trackMin) {
        // The room is at least 1, or else 5 % of the value: equal values of 0 give -1..1, and
        // equal values of 100 give 95..105.
        const double room = std::max(1.0, std::fabs(trackMax) * 0.05);
        a.top = trackMax + room;
        a.bottom = trackMin - room;
    }
    return a;
}

void GpsReadout::StartRun()
{
    shown_ = GpsShown();
    latitudeLetter_.clear();
    longitudeLetter_.clear();
    previousFix_.reset();
}

void GpsReadout::TakeRG2(const EcuReply &reply)
{
    const QString &hemispheres = reply.ReplyFields[3];
    // The hemisphere field carries the latitude's letter first and the longitude's last. TakeRG1
    // appends them to the coordinates, so they come from the last RG2 reply taken.
    latitudeLetter_ = hemispheres.left(1);
    longitudeLetter_ = hemispheres.right(1);
    shown_.FixLabel = LocaleText(reply.ReplyValues[4]);
    shown_.SatLabel = LocaleText(reply.ReplyValues[5]);
}

void GpsReadout::TakeRG1(const EcuReply &reply)
{
    const auto &rv = reply.ReplyValues;
    shown_.LatiLabel = reply.ReplyFields[3] + latitudeLetter_;
    shown_.LongiLabel = reply.ReplyFields[4] + longitudeLetter_;
    shown_.Altitude = TruncatedTo(rv[5], 0);
    shown_.GroundSpeed = TruncatedTo(rv[6], 1);
    shown_.Course = TruncatedTo(rv[7], 1);
    shown_.TimeLabel = GpsTimeText(rv[8]);

    const double fix = LeadValue(shown_.FixLabel);
    // An altitude counts toward the range only when this reply and the previous one both show fix
    // 1, so the first good fix after StartRun only records itself.
    if (previousFix_ == 1.0 && fix == 1.0) {
        const double altitude = rv[5];
        if (altitude < range_.GpsAltMin)
            range_.GpsAltMin = altitude;
        if (altitude > range_.GpsAltMax)
            range_.GpsAltMax = altitude;
        range_.GpsAltSpan = range_.GpsAltMax - range_.GpsAltMin;
    }
    previousFix_ = fix;
    showRange();
}

void GpsReadout::TakeRG3(const EcuReply &reply)
{
    const auto &rv = reply.ReplyValues;
    shown_.Distance = TruncatedTo(rv[3], 1);
    shown_.MaxRad = TruncatedTo(rv[4], 0);
    shown_.GForce = TruncatedTo(rv[5], 1);
    shown_.MaxGLabel = LocaleText(TruncatedTo(rv[6], 2));
}

void GpsReadout::ResetMinMax(double shownAltitude)
{
    range_.GpsAltMin = shownAltitude;
    range_.GpsAltMax = shownAltitude;
    // The span is max - min: left at its old value it would contradict the
    // two limits shown beside it.
    range_.GpsAltSpan = 0;
    showRange();
}

void GpsReadout::showRange()
{
    // The values are cut, not rounded, to whole units for display.
    shown_.GpsAltMinLabel = LocaleText(std::trunc(range_.GpsAltMin));
    shown_.GpsAltMaxLabel = LocaleText(std::trunc(range_.GpsAltMax));
    shown_.GpsAltDeltaLabel = LocaleText(std::trunc(range_.GpsAltSpan));
}
