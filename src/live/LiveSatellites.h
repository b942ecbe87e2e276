#pragma once
// The fuel, chart and GPS windows that the live loop feeds at fixed points of
// its pass. This version has none: every step does nothing.

#include <QCoro/QCoroTask>
#include <QString>

class LiveSatellites
{
public:
    virtual ~LiveSatellites() = default;
    virtual void LoadCharts() {}
    virtual void SetTankVolume(double /*tankSize*/) {}
    virtual void AddRpmValue2Strip(double /*rpm*/) {}
    virtual void AddEGTValue2Strip(double /*egt*/) {}
    virtual void AddAirSpeedValue2Strip(double /*airSpeed*/) {}
    virtual void SetAirSpeedInfo(const QString & /*text*/) {}
    virtual QCoro::Task<> GpsPolls() { co_return; }
    virtual void SlowTickCharts(double /*runTimeSeconds*/) {}
    virtual void UnloadAll() {}
};
