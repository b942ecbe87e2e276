#pragma once
// The fuel, chart and GPS windows that the live loop feeds at fixed points of
// its pass. This base has none: every step does nothing.

#include <QCoro/QCoroTask>
#include <QString>

class LiveSatellites
{
public:
    // A parameter of the ECU's menus, as the loop found it by name.
    struct ParamLoc
    {
        int menu = 0;
        int param = 0;
        bool found = false;
    };

    virtual ~LiveSatellites() = default;
    virtual void LoadCharts() {}
    virtual void SetTankVolume(double /*tankSize*/) {}
    // The loop's time base starts: the charts measure from here.
    virtual void LiveStarted() {}
    virtual void AddRpmValue2Strip(double /*rpm*/) {}
    virtual void AddEGTValue2Strip(double /*egt*/) {}
    virtual void AddAirSpeedValue2Strip(double /*airSpeed*/) {}
    virtual void SetAirSpeedInfo(const QString & /*text*/) {}
    // The reads below are false when one of them got nothing back at all:
    // they stop there, and the loop marks every value old at once.
    virtual QCoro::Task<bool> GpsPolls() { co_return true; }
    // The slow tick's run time and fuel points; ECUs without the extended
    // telemetry are asked for their run time and the two fuel parameters.
    virtual QCoro::Task<bool> SlowTickCharts(double /*runTimeSeconds*/, ParamLoc /*restFuel*/,
                                             ParamLoc /*fuelFlow*/)
    {
        co_return true;
    }
    // The ECU answers again (true) or has fallen silent (false): the values
    // the windows hold are marked old, and the charts draw nothing, until
    // it answers.
    virtual void ShowDataCurrent(bool /*current*/) {}
    virtual void UnloadAll() {}
};
