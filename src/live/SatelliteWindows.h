#pragma once
// The live window's satellites: the rpm, EGT and air-speed charts, "Fuel
// Info" and "GPS-Data Display". The loop feeds them at fixed points of its
// pass and polls the GPS for them; they send nothing themselves. The loop
// makes the four chart windows hidden at its start, so a chart shows the
// history since then when the pilot opens it; the GPS window comes at its
// first use; the loop's exit removes them all.

#include "live/ChartWindow.h"
#include "live/FuelWindow.h"
#include "live/GpsWindow.h"
#include "live/LiveSatellites.h"
#include "live/SatelliteFigures.h"
#include "live/SatellitePlacement.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <functional>

class IstWerte;
class MainModule;
struct LiveState;

class SatelliteWindows : public QObject, public LiveSatellites
{
    Q_OBJECT
public:
    SatelliteWindows(MainModule &m, LiveState &state, QObject *parent = nullptr);
    ~SatelliteWindows() override;

    // Wires a new live window's gauges and buttons to the satellites.
    void attach(IstWerte *live);

    // ---- the loop's steps ----
    void LoadCharts() override;
    void SetTankVolume(double tankSize) override;
    void LiveStarted() override;
    void AddRpmValue2Strip(double rpm) override;
    void AddEGTValue2Strip(double egt) override;
    void AddAirSpeedValue2Strip(double airSpeed) override;
    void SetAirSpeedInfo(const QString &text) override;
    QCoro::Task<bool> GpsPolls() override;
    QCoro::Task<bool> SlowTickCharts(double runTimeSeconds, ParamLoc restFuel,
                                     ParamLoc fuelFlow) override;
    void ShowDataCurrent(bool current) override;
    void UnloadAll() override;

    // ---- the live window's handlers ----
    void IstWerte_Rpm_Ana_OpenChart();
    void IstWerte_EGT_Ana_OpenChart();
    void IstWerte_AirSpeedGauge_OpenChart();
    void IstWerte_Command2_Click();
    void IstWerte_ShowGPS_Click();

    // The windows while they exist.
    ChartWindow *RpmGraphic() const { return rpm_; }
    ChartWindow *EGTGr() const { return egt_; }
    ChartWindow *AirSpeedGr() const { return airSpeed_; }
    FuelWindow *Fuel() const { return fuel_; }
    GpsWindow *GPSData() const { return gps_; }

    // Altitude range since the last reset; it outlives the windows.
    const GpsAltRange &altitudeRange() const { return altRange_; }

    // Where the satellites may open around the live window: its screen, its
    // frame and what no satellite may cover.
    SatelliteRoom room() const;

    // Seconds since the loop's start (monotonic). Tests put a clock of their
    // own in its place to run hours in moments.
    void setClock(std::function<double()> secondsSinceStart);

private:
    // Shows a satellite; at its first showing it opens clear of the live
    // window's engine controls (SatelliteFrame).
    void open(SatelliteWindow *w, int slot);
    void Fuel_Command1_Click();
    void GPSData_Command1_Click();
    void GPSData_AltitudeNumLED_ResetMinMax();
    QList<QWidget *> windows() const;
    double seconds() const;
    double wholeSeconds() const;
    void showFuel(double runTimeSeconds, double restFuel, double flow);

    MainModule &m_;
    LiveState &st_;
    QPointer<IstWerte> live_;
    QPointer<ChartWindow> rpm_;
    QPointer<ChartWindow> egt_;
    QPointer<ChartWindow> airSpeed_;
    QPointer<FuelWindow> fuel_;
    QPointer<GpsWindow> gps_;
    GpsAltRange altRange_;
    GpsReadout gpsReadout_{altRange_};
    QElapsedTimer clock_;
    std::function<double()> testClock_;
    // Whether the ECU answered the live window's last poll; a window made
    // while it is silent starts marked.
    bool dataCurrent_ = true;
};
