#pragma once
// The test stand's corrections: the ISA factor from the ambient pressure and
// temperature, the working factor of the displays, the total factor with the
// rated-thrust texts, the powers derived from force and torque, and the digit
// colour that tells which corrections are on. Nothing here divides by zero or
// lets a value that is not a number through.

#include <QString>
#include <optional>

namespace Corrections {

// A number typed by hand or written by a weather station, with "." or "," as
// the decimal point ("1,072" and "1.072" are both 1.072), leading and
// trailing blanks allowed. Nothing for any other text, group separators
// included.
std::optional<double> ReadDecimal(const QString &text);

// A single-precision value as NumText writes it, with the seven significant
// digits a 32-bit float carries: 1.0374720096588 -> " 1.037472".
QString NumTextSingle(float value);

// (1013.25 / p) x ((t + 273) / 288) as a 32-bit float; nothing for a
// pressure that is not above 0 or a result that is not finite.
std::optional<float> IsaFactorOf(double pressureMbar, double temperatureC);

// Whole watts: floor(rpm2 x force x l / 9550 / i x 1000), left to right;
// nothing for a gear ratio of 0 or a result that is not finite.
std::optional<double> ForcePowerOf(double rpm2, double force, double leverArm, double gearRatio);
// Whole watts: floor(rpm2 / 60 x torque x 2 x 3.1415), left to right.
std::optional<double> TorquePowerOf(double rpm2, double torque);

// The digit colour of the corrected displays, 0x00BBGGRR: yellow with only
// the ISA factor, magenta with only the test-stand factor, orange with both,
// green with none.
int DigitColour(bool useIsa, bool useTestStand);

// The ISA factor of the ambient texts, guarded: until a first valid reading
// it is 1, after that the last valid one is kept; either way it is marked.
class IsaTracker
{
public:
    enum class Status { Valid, NoWeatherData, KeptLast };

    // Reads the two ambient texts and returns the factor to use.
    float Update(const QString &pressureText, const QString &temperatureText);

    float Factor() const { return factor_; }
    Status CurrentStatus() const { return status_; }
    bool HasValidReading() const { return hasValid_; }
    // What the window shows beside the factor: empty while valid.
    QString StatusText() const;

private:
    float factor_ = 1;
    bool hasValid_ = false;
    Status status_ = Status::NoWeatherData;
};

// What CalcCorrectionFactors writes.
struct TotalFactors
{
    float TotalFactor = 1;
    QString TotalFaktor_Text;
    QString RatedThrustISA_Text;
    QString RatedThrustCor_Text;
};

// Shown for a rated thrust that cannot be divided (a factor of 0), and for
// a value made from a failed reading.
QString NoValueText();
// Beside the ISA factor while no weather data were fetched.
QString NoWeatherDataText();

// isaText: the ISA factor text as shown; testStandFactor: the last valid
// test-stand factor; ratedThrustText: the rated thrust as shown.
TotalFactors CalcCorrectionFactors(bool useIsa, const QString &isaText, bool useTestStand,
                                   double testStandFactor, const QString &ratedThrustText);

// The factor of the displays: the ISA factor when used, times the test-stand
// factor when used.
float WorkFactorOf(bool useIsa, float isaFactor, bool useTestStand, double testStandFactor);

// The test-stand factor text as the user left it: a positive number, or
// nothing (the caller keeps the last valid factor and says so).
std::optional<double> ReadTestStandFactor(const QString &text);
QString TestStandFactorRefusedText(const QString &text);

} // namespace Corrections
