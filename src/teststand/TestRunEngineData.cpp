// The tick's display refresh (the engine values from the ECU) and the
// limit reads from the ECU's parameters.

#include "TestRun.h"

#include "link/MainModule.h"
#include "platform/NumberText.h"
#include "platform/instruments/LED.h"
#include "platform/instruments/NumLED.h"
#include "teststand/TestRunLogic.h"
#include "window/ValueMarks.h"

#include <QLabel>
#include <QLineEdit>
#include <cmath>

namespace {

constexpr int kDigitsGreen = 65280;
constexpr int kDigitsOrange = 33023;

} // namespace

void TestRun::showEngineValuesCurrent(bool current)
{
    const int colour = current ? kDigitsGreen : kDigitsOrange;
    for (NumLED *n : {RPMNumLED, EGTNumLED, PumpNumLED, FlowNumLED, PropNumLED})
        n->setNumLEDDigitColour(colour);
    ShowValuesCurrent({RPMNumLED, EGTNumLED, PumpNumLED, FlowNumLED, PropNumLED, TurbineStateLabel},
                      current);
}

void TestRun::engineValuesOld()
{
    st_.EngineValuesCurrent = false;
    showEngineValuesCurrent(false);
}

void TestRun::watchEcuSilence()
{
    // The link tells at the first echo that does not come at all, whatever
    // the line: the values are old from then, not from the end of its
    // retries or the next link check.
    connect(&m_.link, &EcuLink::displaysChanged, this, [this] {
        if (m_.link.EcuSilent() && !leaving() && st_.EngineValuesCurrent)
            engineValuesOld();
    });
}

QCoro::Task<> TestRun::ReadEngineData()
{
    const auto &r = m_.link.Reply;
    // The next value is asked only while the window stays and the ECU has
    // answered so far: after a time-out each further line would wait out
    // its own, and the link check of the next tick tells what happened.
    auto goOn = [this] { return !leaving() && !st_.TransactionTimedOut; };
    bool current = false;
    // Polls: asked again on the next refresh, so an ECU that says nothing
    // to one is not asked again now.
    m_.link.NextIsPoll();
    const bool engine = co_await QueryLine(QStringLiteral("1,RAC,1"), 7);
    if (engine) {
        st_.ActualRpm = float(FloorTo(r.ReplyValues[3], 100));
        st_.ActualEgt = float(r.ReplyValues[4]);
        st_.ActualPump = float(r.ReplyValues[5]);
        const std::optional<int> state = EngineStateOf(r.ReplyValues[6]);
        if (state) {
            st_.TurbineState = *state;
            st_.TurbineStateText = *state >= 0 && *state < MainModule::EngineStateCount
                ? m_.EngineStateNames[size_t(*state)]
                : QString();
        }
    }
    bool fuel = false;
    if (goOn()) {
        m_.link.NextIsPoll();
        fuel = co_await QueryLine(QStringLiteral("1,RFI,1"), 6);
        if (fuel) {
            st_.EcuSetRpm = float(FloorTo(r.ReplyValues[5], 100));
            st_.ActualFlow = float(std::floor(r.ReplyValues[3]));
        }
    }
    bool shaft = false;
    if (goOn()) {
        m_.link.NextIsPoll();
        shaft = co_await QueryLine(QStringLiteral("1,RS1,1"), 6);
        if (shaft)
            st_.ActualRpm2 = float(FloorTo(r.ReplyValues[5], 10));
    }
    current = engine && fuel && shaft;
    st_.EngineValuesCurrent = current;
    showEngineValuesCurrent(current);
}

QCoro::Task<> TestRun::refreshDisplays()
{
    st_.RefreshRequest = false;
    if (m_.EcuFound) {
        co_await ReadEngineData();
    } else {
        st_.EngineValuesCurrent = false;
        showEngineValuesCurrent(false);
    }
    RPMNumLED->setValue(double(st_.ActualRpm));
    EGTNumLED->setValue(double(st_.ActualEgt));
    FlowNumLED->setValue(double(st_.ActualFlow));
    PumpNumLED->setValue(PatternText(st_.ActualPump, QStringLiteral("#0.00")));
    PropNumLED->setValue(double(st_.ActualRpm2));
    TurbineStateLabel->setText(QLatin1Char('(') + NumText(st_.TurbineState) + QLatin1String(")= ")
                               + st_.TurbineStateText);
    if (st_.ActualEgt > st_.PeakEgt)
        st_.PeakEgt = st_.ActualEgt;
    if (st_.ActualRpm > st_.PeakRpm)
        st_.PeakRpm = st_.ActualRpm;
    if (st_.ActualPump > st_.PeakPump)
        st_.PeakPump = st_.ActualPump;
    if (st_.ActualFlow > st_.PeakFlow)
        st_.PeakFlow = st_.ActualFlow;
    MaxEGTNumLED->setValue(double(st_.PeakEgt));
    MaxRpmNumLED->setValue(double(st_.PeakRpm));
    MaxPumpNumLED->setValue(PatternText(st_.PeakPump, QStringLiteral("#0.00")));
    MaxFlowNumLED->setValue(double(st_.PeakFlow));
    ForceLED[1]->setValue(!ForceLED[1]->Value());
    st_.MeasureRequest = true;
}

QCoro::Task<std::optional<double>> TestRun::readLimit(QString key1, QString key2)
{
    int menu = 0;
    int param = 0;
    if (!m_.menus.FindParamByName(menu, param, key1, key2))
        co_return std::nullopt;
    // The parameter line of the menu read, so that the store learns the
    // value from a real answer only.
    const bool ok = co_await QueryLine(QLatin1String("1,RPL,") + NumText(menu) + QLatin1Char(',')
                                           + NumText(param),
                                       9);
    if (!ok)
        co_return std::nullopt;
    MenuRecord &rec = m_.menus.menu(menu);
    rec.ParamValue[size_t(param)] = m_.link.Reply.ReplyValues[3];
    rec.ParamValueText[size_t(param)] = m_.link.Reply.ReplyFields[3];
    const std::optional<double> value = m_.link.Reply.ReplyValues[3];
    co_return value;
}

QCoro::Task<> TestRun::limitReads()
{
    // Like the refresh: nothing more after a time-out or once the window is
    // going. A group not begun keeps its request for a later tick; a group
    // cut short by the close says nothing.
    auto goOn = [this] { return !leaving() && !st_.TransactionTimedOut; };
    if (st_.RpmRangeRequest && goOn()) {
        const std::optional<double> lo = co_await readLimit(QStringLiteral("RPM"),
                                                            QStringLiteral("Minimum"));
        std::optional<double> hi;
        if (goOn())
            hi = co_await readLimit(QStringLiteral("RPM"), QStringLiteral("Maximum"));
        if (leaving())
            co_return;
        if (lo && hi) {
            st_.EcuRpmMinimum = float(*lo);
            st_.EcuRpmMaximum = float(*hi);
            st_.EcuRpmRangeKnown = true;
            IdleRpmText->setText(NumText(st_.EcuRpmMinimum));
            MaxRpmText->setText(NumText(st_.EcuRpmMaximum));
        } else {
            say(QStringLiteral("The ECU's rpm range could not be read; idle and maximum rpm "
                               "are left as they are."));
        }
        st_.RpmRangeRequest = false;
    }
    if (st_.RatedThrustRequest && goOn()) {
        const std::optional<double> thrust = co_await readLimit(QStringLiteral("Max-Thrust"),
                                                                QStringLiteral("(N)"));
        if (leaving())
            co_return;
        if (thrust) {
            st_.RatedThrust = float(*thrust);
            st_.RatedThrustKnown = true;
            RatedThrust_Text->setText(NumText(st_.RatedThrust));
        } else {
            say(QStringLiteral("The ECU's rated thrust could not be read; it is left as it is."));
        }
        st_.RatedThrustRequest = false;
        if (thrust && steps.calcCorrectionFactors)
            steps.calcCorrectionFactors(*this);
    }
    if (st_.EcuLimitsRequest && goOn()) {
        const std::optional<double> temp = co_await readLimit(QStringLiteral("MaxTemp"), QString());
        std::optional<double> rpm;
        std::optional<double> pump;
        if (goOn())
            rpm = co_await readLimit(QStringLiteral("MaxRpm"), QString());
        if (goOn())
            pump = co_await readLimit(QStringLiteral("MaxPump"), QString());
        if (leaving())
            co_return;
        if (temp)
            st_.EcuMaxTemp = float(*temp);
        if (rpm)
            st_.EcuMaxRpm = float(*rpm);
        if (pump)
            st_.EcuMaxPump = float(*pump);
        st_.EcuLimitsKnown = temp && rpm && pump;
        if (!st_.EcuLimitsKnown)
            say(QStringLiteral("Not every ECU limit could be read."));
        st_.EcuLimitsRequest = false;
    }
}
