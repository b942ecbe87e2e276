/*
 * Implements the LiveSatellites steps with real windows. LoadCharts creates the fuel window and
 * the rpm, EGT and air-speed charts for each run; the GPS window is made only on the first ShowGPS
 * click. The loop feeds the windows through the Add, SlowTickCharts and GpsPolls steps.
 * dataCurrent_ decides whether chart points are drawn, and GpsReadout keeps the GPS state between
 * polls. attach wires the live window's gauges and buttons to the open handlers, which place each
 * window beside the live window through SatelliteFrame.
 */
#include "SatelliteWindows.h"

#include "link/MainModule.h"
#include "live/ChartWindow.h"
#include "live/FuelWindow.h"
#include "live/GpsWindow.h"
#include "live/IstWerte.h"
#include "live/LivePoll.h"
#include "live/LiveState.h"
#include "platform/instruments/AGauge.h"
#include "platform/instruments/NumLED.h"
#include "platform/instruments/Toggle.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <cmath>

namespace {
// Where each satellite opens first, one title bar lower than the one before,
// so that one opened over another still shows its title.
enum Slot { FuelSlot, GpsSlot, RpmSlot, EgtSlot, AirSpeedSlot };

QRect globalRect(const QWidget *w)
{
    // Gives the widget's client area in screen coordinates, so SatelliteFrame can compare it with
    // the live window's frame.
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

void unload(QWidget *w)
{
    if (!w)
        return;
    w->hide();
    w->deleteLater();
}
} // namespace

SatelliteWindows::SatelliteWindows(MainModule &m, LiveState &state, QObject *parent)
    : QObject(parent), m_(m), st_(state)
{
}

SatelliteWindows::~SatelliteWindows()
{
    // Deletes the windows still held; after UnloadAll none are left.
    qDeleteAll(windows());
}

void SatelliteWindows::attach(IstWerte *live)
{
    live_ = live;
    // Each gauge click opens its chart, Command2 opens the fuel window, and ShowGPS opens the GPS
    // window.
    connect(live->Rpm_Ana, &AGauge::clicked, this, &SatelliteWindows::IstWerte_Rpm_Ana_OpenChart);
    connect(live->EGT_Ana, &AGauge::clicked, this, &SatelliteWindows::IstWerte_EGT_Ana_OpenChart);
    connect(live->AirSpeedGauge, &AGauge::clicked, this,
            &SatelliteWindows::IstWerte_AirSpeedGauge_OpenChart);
    connect(live->Command2, &QPushButton::clicked, this, &SatelliteWindows::IstWerte_Command2_Click);
    connect(live->ShowGPS, &QPushButton::clicked, this, &SatelliteWindows::IstWerte_ShowGPS_Click);
    // They go with the live window at once; the loop's exit removes them
    // once its last pass has ended.
    connect(live, &PatternWindow::closeAsked, this, [this] {
        // The windows are hidden only, so the pointers stay valid for the loop's remaining steps
        // until UnloadAll.
        for (QWidget *w : windows())
            w->hide();
    });
}

QList<QWidget *> SatelliteWindows::windows() const
{
    QList<QWidget *> all;
    // The order is fixed, and null pointers (windows not made yet or already unloaded) are
    // skipped.
    for (QWidget *w : {static_cast<QWidget *>(airSpeed_), static_cast<QWidget *>(fuel_),
                       static_cast<QWidget *>(rpm_), static_cast<QWidget *>(egt_),
                       static_cast<QWidget *>(gps_)})
        if (w)
            all << w;
    return all;
}

void SatelliteWindows::setClock(std::function<double()> secondsSinceStart)
{
    testClock_ = std::move(secondsSinceStart);
}

double SatelliteWindows::seconds() const
{
    // A clock set through setClock replaces the elapsed timer.
    if (testClock_)
        return testClock_();
    // The time stays 0 until LiveStarted has started the timer.
    return clock_.isValid() ? clock_.elapsed() / 1000.0 : 0.0;
}

double SatelliteWindows::wholeSeconds() const
{
    // Rounds to the nearest whole second for the air-speed and fuel strips, so 12.6 s gives 13.
    return std::nearbyint(seconds());
}

// ---------------------------------------------------------------- the loop's steps

void SatelliteWindows::LoadCharts()
{
    // Windows of an earlier run are unloaded first, so every run starts with new, empty charts.
    UnloadAll();
    // A new live window starts with its values current.
    dataCurrent_ = true;
    // Windows of their own, removed with the live window whatever happens.
    QWidget *owner = live_.data();
    fuel_ = new FuelWindow(owner);
    airSpeed_ = new ChartWindow(QStringLiteral("AirSpeed Graphics"),
                                QStringLiteral("AirSpeedStrip"), true, owner);
    rpm_ = new ChartWindow(QStringLiteral("Rpm Graphic"), QStringLiteral("RpmGraphic_Strip"),
                           false, owner);
    egt_ = new ChartWindow(QStringLiteral("EGT Graphics"), QStringLiteral("EGTStrip"), false,
                           owner);
    // Closing the fuel window re-enables the live window's fuel button.
    connect(fuel_, &SatelliteWindow::closedByUser, this, &SatelliteWindows::Fuel_Command1_Click);
    // The GPS state of the last run is dropped, but the altitude range, held outside the readout,
    // is kept.
    gpsReadout_.StartRun();
}

void SatelliteWindows::SetTankVolume(double tankSize)
{
    if (fuel_)
        fuel_->SetTankVolume(tankSize);
}

void SatelliteWindows::LiveStarted()
{
    // Each call starts the count at 0 again.
    clock_.start();
}

// While the values are old a chart draws nothing: a flat line at the last
// answer's value would pass for a steady engine.
void SatelliteWindows::AddRpmValue2Strip(double rpm)
{
    // Skipped before LoadCharts and after UnloadAll, when rpm_ is null.
    if (rpm_ && dataCurrent_)
        rpm_->AddPoint(seconds(), rpm);
}

void SatelliteWindows::AddEGTValue2Strip(double egt)
{
    if (egt_ && dataCurrent_)
        egt_->AddPoint(seconds(), egt);
}

void SatelliteWindows::AddAirSpeedValue2Strip(double airSpeed)
{
    // Air speed takes whole seconds, while rpm and EGT take the exact ones.
    if (airSpeed_ && dataCurrent_)
        airSpeed_->AddPoint(wholeSeconds(), airSpeed);
}

void SatelliteWindows::SetAirSpeedInfo(const QString &text)
{
    if (airSpeed_)
        airSpeed_->Label1->setText(text);
}

QCoro::Task<bool> SatelliteWindows::GpsPolls()
{
    // Polled for the GPS window only; it may be closed (hidden) meanwhile,
    // and keeps what the polls read.
    if (!gps_)
        co_return true;
    EcuLink &link = m_.link;
    // Only real answers with "OK" count: a dead poll leaves everything as it
    // was, letters, fix, figures and the altitude range alike.
    link.NextIsPoll();
    const bool rg2 = co_await link.QueryOk(QStringLiteral("1,RG2,1"), 6);
    // Silence here ends the step at once and skips the remaining GPS reads, and false tells the
    // loop to mark the values old. An answer without OK only skips this one reply.
    if (PollUnheard(link))
        co_return false;
    if (rg2)
        gpsReadout_.TakeRG2(link.Reply);
    link.NextIsPoll();
    const bool rg1 = co_await link.QueryOk(QStringLiteral("1,RG1,1"), 9);
    if (PollUnheard(link))
        co_return false;
    if (rg1)
        gpsReadout_.TakeRG1(link.Reply);
    link.NextIsPoll();
    const bool rg3 = co_await link.QueryOk(QStringLiteral("1,RG3,1"), 7);
    if (PollUnheard(link))
        co_return false;
    if (rg3)
        gpsReadout_.TakeRG3(link.Reply);
    // A redraw happens only if at least one reply was taken. gps_ is tested again because other
    // code can run while the queries are awaited.
    if (gps_ && (rg1 || rg2 || rg3))
        gps_->Show(gpsReadout_.shown());
    co_return true;
}

QCoro::Task<bool> SatelliteWindows::SlowTickCharts(double runTimeSeconds, ParamLoc restFuel,
                                                   ParamLoc fuelFlow)
{
    // With the extended telemetry, the values already in LiveState are shown and nothing is read.
    if (m_.identity.OvxSupported) {
        showFuel(runTimeSeconds, st_.RestFuel, st_.FuelFlow);
        co_return true;
    }
    EcuLink &link = m_.link;
    link.NextIsPoll();
    const bool answered = co_await link.QueryOk(QStringLiteral("1,RI1,"), 7);
    if (PollUnheard(link))
        co_return false;
    // The ECU answered but without OK: there is nothing to show, yet the ECU is not silent, so the
    // step counts as done.
    if (!answered)
        co_return true;
    // Field 6 of the RI1 reply is the run time in seconds, which RunTimeText formats.
    const double runTime = link.Reply.ReplyValues[6];
    const std::optional<QString> text = RunTimeText(runTime);
    if (text && fuel_)
        fuel_->LastRunTime->setText(*text);
    // A parameter that is missing or did not come is no fresh point.
    MenuStore &menus = m_.menus;
    if (restFuel.found) {
        link.NextIsPoll();
        const bool read = co_await menus.ReadParamValue(restFuel.menu, restFuel.param);
        if (PollUnheard(link))
            co_return false;
        // A point is added only if the read gave OK, the window exists and the values are current.
        if (read && fuel_ && dataCurrent_)
            fuel_->AddFuelValue2Strip(wholeSeconds(), menus.menu(restFuel.menu).number(restFuel.param));
    }
    if (fuelFlow.found) {
        link.NextIsPoll();
        const bool read = co_await menus.ReadParamValue(fuelFlow.menu, fuelFlow.param);
        if (PollUnheard(link))
            co_return false;
        if (read && fuel_ && dataCurrent_)
            fuel_->AddFuelFlowValue2Strip(wholeSeconds(),
                                          menus.menu(fuelFlow.menu).number(fuelFlow.param));
    }
    co_return true;
}

void SatelliteWindows::showFuel(double runTimeSeconds, double restFuel, double flow)
{
    // The extended telemetry's last answer: old while the values are.
    if (!fuel_ || !dataCurrent_)
        return;
    const std::optional<QString> text = RunTimeText(runTimeSeconds);
    if (text)
        fuel_->LastRunTime->setText(*text);
    // Both fuel points share one whole-second time.
    const double x = wholeSeconds();
    fuel_->AddFuelValue2Strip(x, restFuel);
    fuel_->AddFuelFlowValue2Strip(x, flow);
}

void SatelliteWindows::ShowDataCurrent(bool current)
{
    // Stored first, so the Add steps stop or resume drawing points from their next call.
    dataCurrent_ = current;
    for (SatelliteWindow *w : {static_cast<SatelliteWindow *>(fuel_), static_cast<SatelliteWindow *>(gps_),
                               static_cast<SatelliteWindow *>(rpm_), static_cast<SatelliteWindow *>(egt_),
                               static_cast<SatelliteWindow *>(airSpeed_)})
        if (w)
            w->ShowDataCurrent(current);
}

void SatelliteWindows::UnloadAll()
{
    for (QWidget *w : windows())
        unload(w);
    // The pointers are nulled at once because the windows themselves are deleted only later.
    airSpeed_ = nullptr;
    fuel_ = nullptr;
    rpm_ = nullptr;
    egt_ = nullptr;
    gps_ = nullptr;
}

// ---------------------------------------------------------------- handlers

SatelliteRoom SatelliteWindows::room() const
{
    SatelliteRoom room;
    // The frame includes the title bar and borders, while geometry is the client area.
    const QRect frame = live_->frameGeometry();
    const QRect client = live_->geometry();
    room.live = frame;
    // A satellite's frame is not known before its first show; the window
    // manager gives it the live window's.
    room.frame = QMargins(client.left() - frame.left(), client.top() - frame.top(),
                          frame.right() - client.right(), frame.bottom() - client.bottom());
    // Without a screen, the live window's frame itself is the space to place in.
    if (const QScreen *screen = live_->screen())
        room.available = screen->availableGeometry();
    else
        room.available = frame;
    // The "Turbine Control" column is the box that holds the remote-control
    // switch.
    room.controls = {globalRect(live_->RemoteControl_Toggle->parentWidget()),
                     globalRect(live_->Command1)};
    return room;
}

void SatelliteWindows::open(SatelliteWindow *w, int slot)
{
    if (!w)
        return;
    // A window whose placed() reports true keeps its position; any other window is framed here,
    // once a live window exists.
    if (!w->placed() && live_) {
        const SatelliteRoom here = room();
        // The least size is the larger of the minimum size hint and any minimum size that was set.
        w->place(SatelliteFrame(here, w->sizeHint(), w->minimumSizeHint().expandedTo(w->minimumSize()),
                                slot),
                 here.frame);
    }
    w->show();
    w->raise();
}

void SatelliteWindows::IstWerte_Rpm_Ana_OpenChart()
{
    open(rpm_, RpmSlot);
}

void SatelliteWindows::IstWerte_EGT_Ana_OpenChart()
{
    open(egt_, EgtSlot);
}

void SatelliteWindows::IstWerte_AirSpeedGauge_OpenChart()
{
    // The air-speed chart opens only while the live window's ShowAirSpeed box is checked.
    if (live_ && live_->ShowAirSpeed->isChecked())
        open(airSpeed_, AirSpeedSlot);
}

void SatelliteWindows::IstWerte_Command2_Click()
{
    if (!fuel_ || !live_)
        return;
    open(fuel_, FuelSlot);
    // The fuel button stays off until the user closes the fuel window and Fuel_Command1_Click
    // turns it back on.
    live_->Command2->setEnabled(false);
}

void SatelliteWindows::Fuel_Command1_Click()
{
    if (live_)
        live_->Command2->setEnabled(true);
}

void SatelliteWindows::IstWerte_ShowGPS_Click()
{
    // No GPS window is opened once the live window is closing.
    if (!live_ || live_->closeRequested())
        return;
    // The window is made on the first click and kept after the user closes it, so it reopens with
    // the last readings and the current data mark.
    if (!gps_) {
        gps_ = new GpsWindow(live_);
        gps_->Show(gpsReadout_.shown());
        gps_->ShowDataCurrent(dataCurrent_);
        connect(gps_, &SatelliteWindow::closedByUser, this,
                &SatelliteWindows::GPSData_Command1_Click);
        connect(gps_->AltitudeNumLED, &NumLED::clicked, this,
                &SatelliteWindows::GPSData_AltitudeNumLED_ResetMinMax);
    }
    open(gps_, GpsSlot);
    live_->ShowGPS->setEnabled(false);
    // GPSTimer runs only while the GPS window is open; GPSData_Command1_Click stops it.
    live_->GPSTimer.start();
}

void SatelliteWindows::GPSData_Command1_Click()
{
    if (!live_)
        return;
    live_->ShowGPS->setEnabled(true);
    live_->GPSTimer.stop();
}

void SatelliteWindows::GPSData_AltitudeNumLED_ResetMinMax()
{
    if (!gps_)
        return;
    // The range restarts at the altitude the LED shows, not at the last reply's value.
    gpsReadout_.ResetMinMax(gps_->AltitudeNumLED->Value().toDouble());
    gps_->Show(gpsReadout_.shown());
}
