#pragma once
// What the fuel, chart and GPS windows show, worked out apart from any
// window: the run-time and GPS-time texts, the tank and flow captions, the
// charts' value axis, and the GPS readout with its altitude range.

#include "link/EcuReply.h"

#include <QString>
#include <optional>

// "1h:2m:5s"; a part that is 0 stays empty ("h:2m:50s"). All three parts
// come from one rounded value, so 3599.6 s reads "1h:m:s". Nothing for a
// value that is no number or out of range.
std::optional<QString> RunTimeText(double seconds);

// The GPS clock hhmmss (9:30:15 comes as 93015) as " 9: 30: 15".
QString GpsTimeText(double hhmmss);

// The value cut (not rounded) to the given decimals: 359.99 -> 359.9 at one
// decimal. Binary noise of the product does not cut a digit off: 1.15 at two
// decimals stays 1.15.
double TruncatedTo(double value, int decimals);

// The tank gauge's percent line: "50%" for 1500 of 3000 ml; "--%" while the
// tank size is unknown or 0.
QString TankPercentCaption(double restFuel, double tankSize);
// The tank gauge's flow line: "Flow= 0.0 ml/min" for exactly 0, else the
// flow with one decimal in the user's locale ("Flow=.5 ml/min").
QString FlowCaption(double flow);

// A live chart's value axis around the points it holds: 5 % room above the
// largest and below the smallest value. A chart whose values are all equal
// (0 while the engine is off) gets a range around them, so its line shows.
struct ChartAxis
{
    double top = 0;
    double bottom = 0;
};
ChartAxis ChartAxisFor(double trackMax, double trackMin);

// Lowest and highest GPS altitude since the last reset, and their span;
// they outlive the live window.
struct GpsAltRange
{
    double GpsAltMin = 0;
    double GpsAltMax = 0;
    double GpsAltSpan = 0;
};

// The texts and figures of the GPS window.
struct GpsShown
{
    QString LatiLabel, LongiLabel, SatLabel, FixLabel, TimeLabel, MaxGLabel;
    QString GpsAltMinLabel, GpsAltMaxLabel, GpsAltDeltaLabel;
    double GroundSpeed = 0, Altitude = 0, Course = 0, Distance = 0, MaxRad = 0, GForce = 0;
};

// The GPS step's bookkeeping: takes the replies of "1,RG2,1", "1,RG1,1" and
// "1,RG3,1" (only real answers; the caller checks) into what the window shows.
class GpsReadout
{
public:
    explicit GpsReadout(GpsAltRange &range) : range_(range) {}

    // A new run of the live loop: fresh displays, no hemisphere letters, and
    // no previous fix, so the first good position only records its fix.
    void StartRun();
    void TakeRG2(const EcuReply &reply);
    void TakeRG1(const EcuReply &reply);
    void TakeRG3(const EcuReply &reply);
    // The pilot clicked the altitude display: the range starts again at the
    // altitude it shows.
    void ResetMinMax(double shownAltitude);

    const GpsShown &shown() const { return shown_; }
    std::optional<double> PreviousFix() const { return previousFix_; }

private:
    void showRange();

    GpsAltRange &range_;
    GpsShown shown_;
    QString latitudeLetter_;
    QString longitudeLetter_;
    std::optional<double> previousFix_;
};
