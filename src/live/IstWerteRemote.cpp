// Remote control of the engine from the PC: the steps A to H that the live
// loop runs in every data pass, and the stick calibration they rest on.

#include "IstWerte.h"

#include "link/MainModule.h"
#include "platform/NumberText.h"
#include "platform/instruments/LGauge.h"
#include "platform/instruments/NumLED.h"
#include "platform/instruments/Selector.h"
#include "platform/instruments/Toggle.h"

#include <QCheckBox>
#include <QLabel>
#include <cmath>

namespace {
const QString kPulse = QStringLiteral("####");
const QString kRpm = QStringLiteral("######");
} // namespace

QCoro::Task<> IstWerte::ReadRcPulseCalibration()
{
    PulseCalibration &cal = st_.cal;
    const bool read = co_await m_.link.Query(QStringLiteral("1,RSP,0"), 9);
    if (read) {
        for (int i = 1; i <= 6; ++i)
            cal.RcPulseCal[i] = m_.link.Reply.ReplyValues[i + 2];
    }
    cal.applyDefaultsAndSteps();
}

QCoro::Task<> IstWerte::sendLine(QString line)
{
    co_await m_.link.Query(line);
}

QCoro::Task<> IstWerte::sendSetPoint(QString prefix, double value, QString pattern)
{
    const auto argument = SetPointArgument(value, pattern);
    if (!argument) {
        qWarning("live window: %s not sent, its value %g has no valid argument",
                 qPrintable(prefix), value);
        co_return;
    }
    co_await sendLine(prefix + *argument);
}

// ---------------------------------------------------------------- after a good "1,RAC,1"

void IstWerte::stepA_AuxReset()
{
    if (engineStopped() && TurbineState != PreviousState) {
        AuxSwitch->setValue(0);
        st_.AuxChanged = true;
    }
}

void IstWerte::stepB_FollowOrRead(double reportedThrottle)
{
    const PulseCalibration &cal = st_.cal;
    if (!RemoteControl_Toggle->Value()) {
        st_.ThrottlePercent = reportedThrottle;
        st_.ThrottlePulseValue = cal.RcPulseStepHigh * st_.ThrottlePercent + cal.RcPulseCal[2];
        if (st_.ThrottlePercent > 100) {
            st_.ThrottlePercent = 100;
            st_.TrimPercent = 100;
        }
        if (st_.ThrottlePercent < 0) {
            st_.ThrottlePercent = 0;
            // A calibration with equal pulses has no trim range: the lever
            // keeps its place.
            if (cal.RcPulseStepLow != 0) {
                double trim = (st_.ThrottlePulseValue - cal.RcPulseCal[1]) / cal.RcPulseStepLow;
                st_.TrimPercent = ClampValue(trim, 0, 100);
            }
        }
        ThrottleGauge->setPointerValue(st_.ThrottlePercent);
        ThrottlePulse->setText(PatternText(st_.ThrottlePulseValue, kPulse));
        TrimmGauge->setPointerValue(st_.TrimPercent);
        ThrottleGauge->setPointerMouseControl(0);
        TrimmGauge->setPointerMouseControl(0);
        AuxSwitch->setMouseControl(0);
        return;
    }
    ThrottleGauge->setPointerMouseControl(2);
    st_.ThrottlePercent = ThrottleGauge->PointerValue();
    AuxSwitch->setMouseControl(2);
    TrimmGauge->setPointerMouseControl(2);
    st_.TrimPercent = TrimmGauge->PointerValue();
    st_.TrimPulse = cal.RcPulseStepLow * st_.TrimPercent + cal.RcPulseCal[1];
    st_.ThrottlePulseValue = cal.RcPulseStepHigh * st_.ThrottlePercent + st_.TrimPulse;
    if (!AlternateCheck1->isChecked())
        ThrottlePulse->setText(PatternText(st_.ThrottlePulseValue, kPulse));
    else
        ThrottlePulse->setText(LastRpmSetpoint ? PatternText(*LastRpmSetpoint, kRpm) : QString());
}

// ---------------------------------------------------------------- every data pass

QCoro::Task<> IstWerte::stepC_RemoteSwitch()
{
    if (!st_.RemoteToggleChanged)
        co_return;
    st_.RemoteToggleChanged = false;
    const PulseCalibration &cal = st_.cal;
    if (!RemoteControl_Toggle->Value()) {
        co_await sendLine(QStringLiteral("1,WSM,0"));
        if (m_.identity.OvxSupported)
            co_await sendLine(QStringLiteral("1,TCO,2"));
        co_return;
    }
    ThrottleGauge->setPointerValue(0);
    co_await sendSetPoint(QStringLiteral("1,WTH,"), cal.RcPulseCal[2], kPulse);
    AuxSwitch->setValue(1);
    co_await sendSetPoint(QStringLiteral("1,WAU,"), cal.RcPulseCal[5], kPulse);
    co_await sendLine(QStringLiteral("1,WSM,1"));
}

QCoro::Task<> IstWerte::stepD_AuxSwitch()
{
    if (!st_.AuxChanged)
        co_return;
    st_.AuxChanged = false;
    const int position = std::clamp(AuxSwitch->Value(), 0, 2);
    const double pulse = RoundInt(st_.cal.RcPulseCal[4 + position]).value_or(0);
    co_await sendSetPoint(QStringLiteral("1,WAU,"), pulse, kPulse);
}

QCoro::Task<> IstWerte::stepE_StickMoved()
{
    if (!st_.StickMoved)
        co_return;
    st_.StickMoved = false;
    const PulseCalibration &cal = st_.cal;
    st_.ThrottlePercent = ThrottleGauge->PointerValue();
    if (!AlternateCheck1->isChecked()) {
        st_.ThrottlePulseValue = cal.RcPulseStepHigh * st_.ThrottlePercent + st_.TrimPulse;
        ThrottlePulse->setText(PatternText(st_.ThrottlePulseValue, kPulse));
        co_await sendSetPoint(QStringLiteral("1,WTH,"), st_.ThrottlePulseValue, kPulse);
        co_return;
    }
    const qint64 span = qint64(EcuRpmMaximum) - qint64(EcuRpmMinimum);
    if (span > std::numeric_limits<qint32>::max() || span < std::numeric_limits<qint32>::min())
        co_return; // no sane set point from these limits
    LastRpmSetpoint = double(span) * st_.ThrottlePercent / 100.0 + EcuRpmMinimum;
    co_await sendSetPoint(QStringLiteral("1,WRP,"), *LastRpmSetpoint, kRpm);
}

void IstWerte::stepF_StartSwitchRules()
{
    const double rpm = shownRpm();
    const double egt = shownEgt();
    const bool remote = RemoteControl_Toggle->Value();
    const bool stoppedButTurning = engineStopped() && (rpm > 1000 || egt > 100);
    TurbStart->setVisible(remote && !stoppedButTurning);
    if (!engineStopped() && (rpm > 5000 || egt > 200) && remote && TurbStart->Value())
        TurbStart->setValue(false);
    if (engineStopped() && PreviousState != 0 && PreviousState != 8)
        TurbStart->setValue(true);
}

void IstWerte::requestStart()
{
    // Welcome only while the click is fresh: its first line goes from the
    // link's keeper at once or never, whatever the pass is reading; once on
    // the wire it replaces a stop the ECU has not confirmed.
    if (!RemoteControl_Toggle->Value())
        return;
    ++startClicks_;
    const PulseCalibration &cal = st_.cal;
    if (TurbineState == 0 && !AlternateCheck1->isChecked()) {
        const auto throttle = SetPointArgument(cal.RcPulseCal[1], kPulse);
        if (!throttle) {
            qWarning("live window: the start's pulse has no valid argument");
            return;
        }
        // The rest of the steps follow in the pass.
        st_.StartRequested = true;
        st_.StartSequenceRunning = true;
        startStops_ = st_.StopRequests;
        TurbStart->setValue(false);
        ThrottleGauge->setPointerValue(0);
        TrimmGauge->setPointerValue(0);
        AuxSwitch->setValue(0);
        m_.link.RequestEngineLines(QLatin1String(StartName), {QLatin1String("1,WTH,") + *throttle},
                                   QLatin1String(EngineSubject));
        return;
    }
    ThrottleGauge->setPointerValue(0);
    TrimmGauge->setPointerValue(100);
    m_.link.RequestEngineLines(QLatin1String(StartName), {QStringLiteral("1,TCO,1")},
                               QLatin1String(EngineSubject));
}

void IstWerte::showStartEnded(const QString &name, OwedLines::Outcome outcome)
{
    if (name != QLatin1String(StartName) || closeRequested())
        return;
    // A stop that replaced the start says so itself.
    if (outcome == OwedLines::Outcome::Confirmed || outcome == OwedLines::Outcome::Replaced) {
        if (StopStatus_Label->text() == startEndText_)
            StopStatus_Label->clear();
        startEndText_.clear();
        return;
    }
    startEndText_ = m_.link.RequestEndText(name, outcome);
    StopStatus_Label->setText(startEndText_);
}

QCoro::Task<bool> IstWerte::startStep(QString prefix, double pulse)
{
    const auto argument = SetPointArgument(pulse, kPulse);
    if (!argument) {
        qWarning("live window: %s not sent, its value %g has no valid argument",
                 qPrintable(prefix), pulse);
        co_return false;
    }
    const OwedLines::Outcome outcome = co_await m_.link.SendEngineLine(
        QLatin1String(StartName), prefix + *argument, QLatin1String(EngineSubject));
    co_return outcome == OwedLines::Outcome::Confirmed;
}

QCoro::Task<> IstWerte::stepG_Start()
{
    if (!st_.StartRequested)
        co_return;
    st_.StartRequested = false;
    if (!st_.StartSequenceRunning)
        co_return;
    // The pulse start's timed steps, each through the keeper within 2.5 s
    // of its step or never. A stop asked for meanwhile ends them, also one
    // the ECU has confirmed already; so does a step that did not go.
    const PulseCalibration &cal = st_.cal;
    const quint64 stopsBefore = startStops_;
    const auto stopAsked = [this, stopsBefore] {
        return st_.StopRequests != stopsBefore || closeRequested();
    };
    bool going = false;
    {
        const OwedLines::Outcome first = co_await m_.link.EngineRequestEnd(QLatin1String(StartName));
        going = first == OwedLines::Outcome::Confirmed;
    }
    if (going && !stopAsked())
        going = co_await startStep(QStringLiteral("1,WAU,"), cal.RcPulseCal[4]);
    if (going && !stopAsked())
        co_await m_.link.WaitMs(800);
    if (going && !stopAsked()) {
        AuxSwitch->setValue(1);
        going = co_await startStep(QStringLiteral("1,WAU,"), cal.RcPulseCal[5]);
    }
    if (going && !stopAsked()) {
        ThrottleGauge->setPointerValue(0);
        TrimmGauge->setPointerValue(100);
        going = co_await startStep(QStringLiteral("1,WTH,"), cal.RcPulseCal[2]);
    }
    if (going && !stopAsked())
        co_await m_.link.WaitMs(600);
    if (going && !stopAsked()) {
        ThrottleGauge->setPointerValue(100);
        going = co_await startStep(QStringLiteral("1,WTH,"), cal.RcPulseCal[3]);
    }
    if (going && !stopAsked())
        co_await m_.link.WaitMs(1000);
    if (going && !stopAsked()) {
        ThrottleGauge->setPointerValue(0);
        co_await startStep(QStringLiteral("1,WTH,"), cal.RcPulseCal[2]);
    }
    st_.StartSequenceRunning = false;
}

bool IstWerte::engineKnownOff() const
{
    // The state the ECU last reported, while the values are current and no
    // start has gone since that read: with the data old, or a start clicked
    // since, the engine may run, and a stop skipped then would be a stop lost.
    return TurbineState == 0 && dataCurrent_ && startsReported_ == startClicks_;
}

void IstWerte::oweStop()
{
    // With the engine off a stop has nothing to do, unless the start's steps
    // are under way: the engine is then about to start.
    if ((engineKnownOff() && !st_.StartSequenceRunning) || !RemoteControl_Toggle->Value()) {
        StopStatus_Label->clear();
        return;
    }
    const PulseCalibration &cal = st_.cal;
    QStringList lines;
    if (!AlternateCheck1->isChecked()) {
        TurbStart->setValue(true);
        ThrottleGauge->setPointerValue(0);
        TrimmGauge->setPointerValue(0);
        AuxSwitch->setValue(0);
        const auto throttle = SetPointArgument(cal.RcPulseCal[1], kPulse);
        const auto aux = SetPointArgument(cal.RcPulseCal[5], kPulse);
        if (!throttle || !aux) {
            qWarning("live window: the stop's pulses have no valid argument");
            StopStatus_Label->setText(QLatin1String(StopNotSentText));
            return;
        }
        lines << QLatin1String("1,WTH,") + *throttle << QLatin1String("1,WAU,") + *aux;
    } else {
        ThrottleGauge->setPointerValue(0);
        TrimmGauge->setPointerValue(100);
        AuxSwitch->setValue(0);
        lines << QStringLiteral("1,TCO,0");
    }
    ++st_.StopRequests;
    startEndText_.clear();
    // Lines the user asked for before the stop go before it or not at all.
    st_.StickMoved = false;
    st_.AuxChanged = false;
    // Owed from the click until the ECU says "OK" to each line: it goes at
    // once, and again about once a second until it is taken.
    m_.link.OweEngineLines(QLatin1String(StopName), lines, QLatin1String(EngineSubject));
}

void IstWerte::showOwedStop()
{
    // A stop the ECU did not take is said plainly for as long as it is owed.
    const QString name = QLatin1String(StopName);
    if (!m_.link.EngineLinesOwed(name)) {
        // What a start that did not go said stays until the next request.
        if (startEndText_.isEmpty() || StopStatus_Label->text() != startEndText_)
            StopStatus_Label->clear();
    } else if (m_.link.OwedLinesSent(name))
        StopStatus_Label->setText(QLatin1String(StopNotConfirmedText));
    else if (m_.link.OwedLinesNotWritten(name))
        StopStatus_Label->setText(QLatin1String(StopNotSentText) + QLatin1String(": ")
                                  + m_.link.PortFailureText());
    else
        StopStatus_Label->clear();
}
