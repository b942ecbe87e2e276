// The live window's polling loop: initialisation, one pass, the slow tick
// and the exit.

#include "IstWerte.h"

#include "link/EngineModelTable.h"
#include "link/MainModule.h"
#include "link/Secrets.h"
#include "live/LivePoll.h"
#include "live/LiveSatellites.h"
#include "platform/NumberText.h"
#include "platform/instruments/AGauge.h"
#include "platform/instruments/LED.h"
#include "platform/instruments/NumLED.h"

#include <QCheckBox>
#include <QDateTime>
#include <QLabel>
#include <QPushButton>
#include <cmath>

namespace {
// Skips a value that is not finite, such as one divided by a zero ratio, so that the needle keeps
// its last place. The gauge acts on the needle selected just before, so the select must come
// first.
void setNeedle(AGauge *g, int needle, double value)
{
    if (!std::isfinite(value))
        return;
    g->setAGaugeNeedleSelect(needle);
    g->setNeedleValue(value);
}

// Uses the same select-then-set pattern as the needles: each start and end applies to the band
// chosen by the first call.
void setBand(AGauge *g, int band, double start, double end)
{
    g->setAGaugeBandSelect(band);
    g->setAGaugeBandStart(start);
    g->setAGaugeBandEnd(end);
}
} // namespace

// The form's load must be finished before the loop, because the loop reads the controls that the
// load builds.
QCoro::Task<> IstWerte::Procedure()
{
    co_await IstWerte_Form_Load();
    co_await Do_IstWerte();
}

// The exit runs however the loop ends, even when a close came before initialisation. In that case
// there is no pass and only the closing lines go.
QCoro::Task<> IstWerte::Do_IstWerte()
{
    // The loop waits for a tick only while no close is pending, so a close ends the loop right
    // after the current pass.
    if (!closeRequested())
        co_await initialise();
    while (!closeRequested()) {
        co_await pass();
        if (!closeRequested())
            co_await waitForTick();
    }
    co_await exitLoop();
}

double IstWerte::shownRpm() const
{
    // Reads back the digital display, so callers get the rpm already floored to hundreds by
    // engineValues, not the raw reply.
    return Rpm_Dig->Value().toDouble();
}

double IstWerte::shownEgt() const
{
    return EGT_Dig->Value().toDouble();
}

// ---------------------------------------------------------------- initialisation

QCoro::Task<> IstWerte::initialise()
{
    // Each lookup stores its result in Loc.found. A name that is not found leaves that Loc unread:
    // its tank, limit, fail-safe or chart reads are all skipped later.
    MenuStore &menus = m_.menus;
    auto find = [&menus](Loc &loc, const char *k1, const char *k2) {
        loc.found = menus.FindParamByName(loc.menu, loc.param, QLatin1String(k1), QLatin1String(k2));
    };
    find(RestFuelLoc, "rest", "fuel");
    find(FuelFlowLoc, "fuelflow", "ml/min");
    find(TankSizeLoc, "tank", "size");
    find(RpmMinimumLoc, "Minimum", "RPM");
    find(RpmMaximumLoc, "Maximum", "RPM");
    find(FailSafeCountLoc, "FailSafe", "Count");
    find(FailSafeTimeLoc, "FailSafeTime", "(s)");

    // Engine class 0 has no rotor, so the rotor gauge keeps its hidden state and rotorValues
    // returns early.
    if (m_.identity.EngineClass != 0)
        co_await initialiseRotor();

    sat_.LoadCharts();
    if (TankSizeLoc.found) {
        co_await menus.ReadParamValue(TankSizeLoc.menu, TankSizeLoc.param);
        sat_.SetTankVolume(menus.menu(TankSizeLoc.menu).number(TankSizeLoc.param));
    }
    // Without the ECU's limits the dial keeps its design scale.
    if (RpmMinimumLoc.found && RpmMaximumLoc.found) {
        co_await menus.ReadParamValue(RpmMinimumLoc.menu, RpmMinimumLoc.param);
        co_await menus.ReadParamValue(RpmMaximumLoc.menu, RpmMaximumLoc.param);
        // A value that does not round to an integer leaves the limit at 0.
        EcuRpmMinimum = RoundInt(menus.menu(RpmMinimumLoc.menu).number(RpmMinimumLoc.param)).value_or(0);
        EcuRpmMaximum = RoundInt(menus.menu(RpmMaximumLoc.menu).number(RpmMaximumLoc.param)).value_or(0);
    }

    if (m_.identity.OvxSupported) {
        ShowAirSpeed->setChecked(true);
        ShowBatteryCheck->setChecked(true);
        ShowBatteryCheck->hide();
        AlternateCheck1->show();
        AlternateCheck1->setChecked(true);
    } else {
        AlternateCheck1->hide();
        AlternateCheck1->setChecked(false);
    }

    // Both calls write the same dial, so the high-rpm call that follows overrides the ECU limits.
    // If the limits were not found, it scales from limits of 0.
    if (RpmMinimumLoc.found && RpmMaximumLoc.found)
        setRpmDial(0);
    if (IsHighRpmEngine(m_.identity.EngineType))
        setRpmDial(180);
    ShowGPS->setVisible(m_.identity.GpsSupported);
    // The elapsed seconds of every pass count from here, after the initial reads.
    liveClock_.start();
    sat_.LiveStarted();
    emit initialised();
}

void IstWerte::setRpmDial(double forcedMax)
{
    const RpmDialScale s = RpmScaleFor(EcuRpmMinimum, EcuRpmMaximum, forcedMax);
    Rpm_Ana->setAGaugeScaleMax(s.scaleMax);
    // The bands use the maximum read back from the gauge. For example, a maximum of 120 puts band
    // 0's end and band 1 at 115, with band 1 running to 120.
    const double m = Rpm_Ana->AGaugeScaleMax();
    setBand(Rpm_Ana, 0, s.bands[0].first, m - 5);
    setBand(Rpm_Ana, 1, m - 5, m);
    setBand(Rpm_Ana, 2, 0, s.bands[2].second);
}

QCoro::Task<double> IstWerte::readNamedParam(QString key1, QString key2)
{
    MenuStore &menus = m_.menus;
    int m = 0, p = 0;
    // The lookup's result is not checked: whatever m and p hold afterwards are read.
    menus.FindParamByName(m, p, key1, key2);
    co_await menus.ReadParamValue(m, p);
    co_return menus.menu(m).number(p);
}

QCoro::Task<> IstWerte::initialiseRotor()
{
    AirSpeedGauge->hide();
    ShowAirSpeed->hide();
    st_.TurbRatio = co_await readNamedParam(QStringLiteral("Ratio"), QStringLiteral("Turb-"));
    st_.GearRatio = co_await readNamedParam(QStringLiteral("GearRatio"), QStringLiteral("TShaft"));
    st_.RotorLowLimit = co_await readNamedParam(QStringLiteral("MaxRPM"), QStringLiteral("LowLimit"));
    st_.RotorLimitRpm = co_await readNamedParam(QStringLiteral("Max."), QStringLiteral("Limit-RPM"));
    st_.WheelRpmMax = co_await readNamedParam(QStringLiteral("MaxLim"), QStringLiteral("WheelRpm"));
    const int engineClass = m_.identity.EngineClass;
    // Class 1 overrides the gear ratio it has just read, before the scale is derived from it.
    if (engineClass == 1)
        st_.GearRatio = 1;
    const auto scale = RotorScaleFor(engineClass, st_.TurbRatio, st_.GearRatio, st_.RotorLowLimit,
                                     st_.RotorLimitRpm, st_.WheelRpmMax);
    // A ratio of 0 leaves nothing sane to show: the gauge stays hidden.
    rotorUsable_ = scale.has_value();
    // Without a scale the rotor gauge stays hidden, and rotorValues shows nothing for the rest of
    // the run.
    if (!rotorUsable_)
        co_return;
    Rpm_Rotor->setAGaugeScaleMax(scale->scaleMax);
    // Band 0 runs from the low limit to the top of the scale, and band 1 from 0 to the low limit.
    setBand(Rpm_Rotor, 0, scale->lowLimit, Rpm_Rotor->AGaugeScaleMax());
    setBand(Rpm_Rotor, 1, 0, scale->lowLimit);
    Rpm_Rotor->show();
}

// ---------------------------------------------------------------- one pass

QCoro::Task<> IstWerte::pass()
{
    const auto elapsed = [this] {
        // Rounds milliseconds to the nearest second and caps the result at 32767. For example,
        // 1499 ms gives 1 and 1500 ms gives 2.
        return int(std::min<qint64>((liveClock_.elapsed() + 500) / 1000, 32767));
    };
    st_.LiveElapsedSeconds = elapsed();
    if (st_.DataTick) {
        st_.DataTick = false;
        emit dataPassStarted();
        TurbAdress_Label->setText(QString::number(m_.link.MultiModeAdr));
        // Marks the next exchange as a poll, so that pollHeard can tell whether it got anything
        // back.
        m_.link.NextIsPoll();
        // A start still waiting for the wire or its answer is not in this
        // read's engine state.
        const quint64 startsBefore =
            m_.link.EngineRequestOpen(QLatin1String(StartName)) ? startsReported_ : startClicks_;
        const bool answered = co_await m_.link.Query(QStringLiteral("1,RAC,1"), 8);
        // A read that gets no answer greys the values at once. An answer clears the mark.
        ShowDataCurrent(answered);
        bool heard = pollHeard();
        if (answered) {
            const double reportedThrottle = m_.link.Reply.ReplyValues[7];
            // Uses max so that the reported count never goes down.
            startsReported_ = std::max(startsReported_, startsBefore);
            engineValues();
            stepA_AuxReset();
            stepB_FollowOrRead(reportedThrottle);
            // The rotor read can turn heard to false, which also skips the reads below.
            heard = co_await rotorValues();
        }
        // A start the user asked for goes before the rest of the reads: they
        // come again with the next pass. After a read that got nothing back
        // the rest would wait out one echo time each: the next pass's
        // "1,RAC,1" tells sooner whether the ECU is back.
        if (!st_.StartRequested && heard) {
            if (st_.GpsTick) {
                st_.GpsTick = false;
                heard = co_await sat_.GpsPolls();
                if (!heard)
                    ShowDataCurrent(false);
            }
            if (heard)
                heard = co_await airSpeed();
            if (heard)
                heard = co_await fuelAndBattery();
        }
        // The remote steps run in every data pass, even after a failed read, always in the order
        // C, D, E, F, G, so that the user's lines are not held back by a silent ECU.
        co_await stepC_RemoteSwitch();
        co_await stepD_AuxSwitch();
        co_await stepE_StickMoved();
        stepF_StartSwitchRules();
        co_await stepG_Start();
        // Saved only after the steps, so that stepA and stepF in the next pass compare against
        // this pass's state.
        PreviousState = RoundInt(TurbineState).value_or(0);
        emit dataPassFinished();
    }
    // The slow tick is independent of the data tick and may run in a pass that read no engine
    // values.
    if (st_.SlowTick) {
        st_.SlowTick = false;
        const bool heard = co_await slowTick();
        // Refreshed because the slow reads take time.
        st_.LiveElapsedSeconds = elapsed();
        if (heard) {
            // The charts are read only after both fail-safe reads were heard.
            const bool chartsHeard = co_await sat_.SlowTickCharts(
                RunTimeSeconds, {RestFuelLoc.menu, RestFuelLoc.param, RestFuelLoc.found},
                {FuelFlowLoc.menu, FuelFlowLoc.param, FuelFlowLoc.found});
            if (!chartsHeard)
                ShowDataCurrent(false);
        }
    }
}

bool IstWerte::pollHeard()
{
    // Returns true when the last poll was heard, without touching the mark.
    if (!PollUnheard(m_.link))
        return true;
    ShowDataCurrent(false);
    return false;
}

void IstWerte::engineValues()
{
    const auto &rv = m_.link.Reply.ReplyValues;
    // The needle shows thousands of rpm. The digital display floors to hundreds, so 12345 becomes
    // 12300.
    setNeedle(Rpm_Ana, 0, rv[3] / 1000.0);
    Rpm_Dig->setValue(std::floor(rv[3] / 100.0) * 100.0);
    sat_.AddRpmValue2Strip(shownRpm());
    setNeedle(EGT_Ana, 0, rv[4]);
    // Takes the needle's value, so a reading skipped by setNeedle repeats the last one.
    EGT_Dig->setValue(EGT_Ana->needleValue(0));
    setNeedle(Pump_Ana, 0, rv[5]);
    sat_.AddEGTValue2Strip(rv[4]);
    // Toggles on every answered pass, so the lamp blinks while data comes.
    Act_LED->setValue(!Act_LED->Value());
    // The pump counts as running from 0.025 on the gauge.
    PumpRunning_LED->setValue(Pump_Ana->needleValue(0) >= 0.025);
    double state = rv[6];
    // The clamp keeps the state within 0 to 13 before it indexes the state names.
    TurbineState = ClampValue(state, 0, 13);
    TurbineState_Label->setText(m_.EngineStateNames[RoundInt(TurbineState).value_or(0)]);
}

// Returns false only when class 2's own poll went unheard. Every other case counts as heard.
QCoro::Task<bool> IstWerte::rotorValues()
{
    const int engineClass = m_.identity.EngineClass;
    if (!rotorUsable_ || engineClass == 0)
        co_return true;
    if (engineClass == 2) {
        m_.link.NextIsPoll();
        const bool answered = co_await m_.link.Query(QStringLiteral("1,RS1,1"), 6);
        if (!pollHeard())
            co_return false;
        if (answered) {
            const auto &rv = m_.link.Reply.ReplyValues;
            // Reply value 5 is divided by the turbine ratio, and reply value 3 by the gear and
            // turbine ratios.
            setNeedle(Rpm_Rotor, 0, rv[5] / st_.TurbRatio);
            setNeedle(Rpm_Rotor, 1, rv[3] / st_.GearRatio / st_.TurbRatio);
        }
    } else if (engineClass == 1) {
        // Class 1 has no rotor read. Its needles are derived from the shown rpm and the last set
        // rpm from fuelAndBattery.
        setNeedle(Rpm_Rotor, 0, shownRpm() / st_.TurbRatio);
        setNeedle(Rpm_Rotor, 1, st_.SetRpmValue / st_.TurbRatio);
    }
    co_return true;
}

// The two ECU kinds use different lines with different reply lengths. Only the first kind also
// reports the set airspeed and flight figures.
QCoro::Task<bool> IstWerte::airSpeed()
{
    if (ShowAirSpeed->isChecked()) {
        if (m_.identity.OvxSupported) {
            m_.link.NextIsPoll();
            const bool answered = co_await m_.link.Query(QStringLiteral("1,RAI,0"), 8);
            if (!pollHeard())
                co_return false;
            if (answered) {
                const auto &rv = m_.link.Reply.ReplyValues;
                AirSpeedValue = rv[3];
                st_.SetAirSpeedValue = rv[4];
                st_.FlightDistance = rv[5];
                st_.MaxAirSpeed = rv[6];
                st_.AvgAirSpeed = rv[7];
                sat_.SetAirSpeedInfo(QLatin1String("Distance: ") + NumText(st_.FlightDistance)
                                     + QLatin1String(", MaxSpeed=") + NumText(st_.MaxAirSpeed)
                                     + QLatin1String(", AvgSpeed=") + NumText(st_.AvgAirSpeed));
            }
        } else {
            m_.link.NextIsPoll();
            const bool answered = co_await m_.link.Query(QStringLiteral("1,RSS,0"), 6);
            if (!pollHeard())
                co_return false;
            if (answered) {
                // This kind leaves SetAirSpeedValue as it stands, so needle 1 keeps its last
                // value.
                AirSpeedValue = m_.link.Reply.ReplyValues[5];
                sat_.SetAirSpeedInfo(QString());
            }
        }
        setNeedle(AirSpeedGauge, 0, AirSpeedValue);
        setNeedle(AirSpeedGauge, 1, st_.SetAirSpeedValue);
    } else {
        // With the box unchecked both needles read 0. The strip below still gets the last stored
        // airspeed.
        setNeedle(AirSpeedGauge, 0, 0);
        setNeedle(AirSpeedGauge, 1, 0);
    }
    sat_.AddAirSpeedValue2Strip(AirSpeedValue);
    co_return true;
}

QCoro::Task<bool> IstWerte::fuelAndBattery()
{
    // Reset on every pass, so a gauge set with nothing to poll shows 0, not an old voltage.
    st_.BatteryVoltage = 0;
    bool polled = false;
    bool read = false;
    // On this kind of ECU the battery comes with the fuel read, so the second read below never
    // runs for it.
    if (m_.identity.OvxSupported) {
        polled = true;
        m_.link.NextIsPoll();
        const bool answered = co_await m_.link.Query(QStringLiteral("1,RFI,0"), 8);
        if (!pollHeard())
            co_return false;
        if (answered) {
            const auto &rv = m_.link.Reply.ReplyValues;
            st_.FuelFlow = rv[3];
            st_.RestFuel = rv[4];
            st_.SetRpmValue = rv[5];
            st_.BatteryVoltage = rv[6];
            RunTimeSeconds = rv[7];
            // The set rpm goes to the rpm dial's second needle, scaled like the first one.
            setNeedle(Rpm_Ana, 1, st_.SetRpmValue / 1000.0);
            read = true;
        }
    }
    // For example, with this ECU kind not supported and the box checked, a missing answer leaves
    // polled true and read false, so the gauge keeps its value.
    if (ShowBatteryCheck->isChecked() && !m_.identity.OvxSupported) {
        polled = true;
        m_.link.NextIsPoll();
        const bool answered = co_await m_.link.Query(QStringLiteral("1,RSY,0"), 6);
        if (!pollHeard())
            co_return false;
        if (answered) {
            // The reply carries a count that is converted to volts.
            st_.BatteryVoltage = BatteryVoltageOfCount(m_.link.Reply.ReplyValues[5]);
            read = true;
        }
    }
    // A poll that got no answer leaves the gauge as it was; with nothing to
    // poll it reads 0.
    if (read || !polled)
        setNeedle(BattGauge, 0, st_.BatteryVoltage);
    co_return true;
}

// ---------------------------------------------------------------- slow tick

QCoro::Task<bool> IstWerte::slowTick()
{
    MenuStore &menus = m_.menus;
    // The time is read before the count. Each read is marked as a poll, and the first one unheard
    // ends the tick without updating the labels.
    if (FailSafeTimeLoc.found) {
        m_.link.NextIsPoll();
        co_await menus.ReadParamValue(FailSafeTimeLoc.menu, FailSafeTimeLoc.param);
        if (!pollHeard())
            co_return false;
    }
    if (FailSafeCountLoc.found) {
        m_.link.NextIsPoll();
        co_await menus.ReadParamValue(FailSafeCountLoc.menu, FailSafeCountLoc.param);
        if (!pollHeard())
            co_return false;
    }
    // A count that is not found is taken as 0, so the label shows nothing and stays black.
    const double count = FailSafeCountLoc.found
        ? menus.menu(FailSafeCountLoc.menu).number(FailSafeCountLoc.param) : 0;
    FailSafeCount_Label->setText(FailSafeCountLoc.found ? LocaleText(count) : QString());
    FailSafeTime_Label->setText(FailSafeTimeLoc.found
        ? LocaleText(menus.menu(FailSafeTimeLoc.menu).number(FailSafeTimeLoc.param)) : QString());
    QPalette pal = FailSafeCount_Label->palette();
    // Any nonzero count turns the label red.
    pal.setColor(QPalette::WindowText, count != 0 ? QColor(255, 0, 0) : QColor(0, 0, 0));
    FailSafeCount_Label->setPalette(pal);
    co_return true;
}

// ---------------------------------------------------------------- exit

QCoro::Task<> IstWerte::exitLoop()
{
    // Opened before the owed lines, so that everything up to the flush counts as closing lines.
    BeginClosingLines();
    // A stop the ECU has not confirmed goes once more, before anything else.
    co_await m_.link.SendOwedLines();
    // The hardware test's simulation mode must never stay on after the
    // live window: the line goes out at every end of the loop.
    const QString guard = ServiceGuard();
    // With no guard set, only a warning goes out and no line is sent.
    if (guard.isEmpty())
        qWarning("live window: the closing simulation-mode line \"1,SER,18,0,\" is not sent: "
                 "the service guard (settings section \"Codes\", key \"ServiceGuard\") is not set");
    else
        co_await m_.link.SendEcuCommand(QLatin1String("1,SER,18,0,") + guard);
    // Stopped only after the stop and guard lines, so no tick flag is raised while the closing
    // lines run.
    IstWerte_Timer.stop();
    Timer1.stop();
    GPSTimer.stop();
    co_await closingLines();
    // The satellite windows are unloaded last, after the link is clean.
    sat_.UnloadAll();
}

QCoro::Task<> IstWerte::closingLines()
{
    EcuLink &link = m_.link;
    int lines = 1;
    // These lines are written without waiting for their answers; lines counts them for the reads
    // below.
    link.SendEcuLine(QStringLiteral("0,WSM,0"));
    if (m_.identity.OvxSupported) {
        link.SendEcuLine(QStringLiteral("0,TCO,2"));
        ++lines;
    }
    // Their echoes and replies are read here, so the next exchange of
    // whatever window comes next starts on a clean line.
    for (int i = 0; i < 2 * lines; ++i) {
        co_await link.ReadEcuLine(250);
        if (link.RS232TimeoutFlag)
            break;
    }
    // Discards whatever arrived late, so the next window starts on an empty input.
    co_await link.FlushEcuInput();
}
