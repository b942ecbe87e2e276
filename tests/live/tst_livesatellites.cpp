// The live window's satellites against the simulated ECU: the rpm, EGT and
// air-speed charts opened from the gauges, "Fuel Info" and the GPS window,
// fed by the live loop's passes; dead polls, closes at any moment, a long
// run that must not grow the charts, and where the satellites open: never
// over the live window's engine controls.

#include "AppFixture.h"
#include "live/IstWerte.h"
#include "live/SatellitePlacement.h"
#include "live/SatelliteWindows.h"
#include "platform/instruments/AGauge.h"
#include "platform/instruments/GSlider.h"
#include "platform/instruments/NumLED.h"
#include "platform/instruments/Strip.h"
#include "simecu/SimGps.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QScreen>
#include <QTemporaryDir>
#include <QPushButton>
#include <QtTest>
#include <cmath>

using sim::SimReply;

namespace {

const QPointF &lastPoint(const Strip *s)
{
    return s->data().points(0).back();
}

QString captionLine(GSlider *tank, int line)
{
    return tank->captionLine(line);
}

// The live window opened by its button on the main window, driven step by
// step: the test waits for passes, clicks, and closes it by its button.
struct LiveDriver
{
    AppFixture &fx;
    QPointer<IstWerte> w;
    int passes = 0;
    bool initialised = false;

    explicit LiveDriver(AppFixture &f) : fx(f) {}

    bool open(const std::function<void(IstWerte &)> &setup = {})
    {
        passes = 0;
        initialised = false;
        auto conn = QObject::connect(fx.live, &LiveSession::started, fx.live, [this, setup](IstWerte *win) {
            w = win;
            QObject::connect(win, &IstWerte::initialised, win, [this, setup, win] {
                if (setup)
                    setup(*win);
                initialised = true;
            });
            QObject::connect(win, &IstWerte::dataPassFinished, win, [this] { ++passes; });
        });
        fx.window->Startup_Test_Click();
        QObject::disconnect(conn);
        return w && waitUntil([this] { return initialised; }, 20000);
    }
    bool waitPasses(int n)
    {
        const int target = passes + n;
        return waitUntil([&] { return !w || passes >= target; }, 30000) && w;
    }
    bool close()
    {
        if (w)
            QTest::mouseClick(w->Command1, Qt::LeftButton);
        return waitUntil([this] { return !fx.live->window() && !fx.window->openChild(); }, 60000);
    }
};

QRect globalRect(const QWidget *w)
{
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

QString text(const QRect &r)
{
    return QStringLiteral("%1x%2+%3+%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
}

enum class Satellite { Fuel, Gps, Chart };

} // namespace

Q_DECLARE_METATYPE(Satellite)

class TstLiveSatellites : public QObject
{
    Q_OBJECT

    std::unique_ptr<AppFixture> fx;

    SatelliteWindows *sat() { return fx->live->satelliteWindows(); }

    // False, with fx->why(), when the program did not connect.
    bool start(const std::function<void(QList<sim::SimMenu> &)> &menus = {})
    {
        if (menus) {
            QList<sim::SimMenu> m = fx->ecu->menus();
            menus(m);
            fx->ecu->setMenus(m);
        }
        if (!fx->startAndCheck())
            return false;
        fx->ecu->setEngineFrozen(true);
        return true;
    }

    int linesOf(const QString &line) const
    {
        return int(fx->ecu->commandLines().count(line));
    }

    LiveDriver *live_ = nullptr;

    // Runs f between two passes of the live loop, so no GPS step is halfway.
    bool betweenPasses(const std::function<void()> &f)
    {
        bool done = false;
        auto once = std::make_shared<QMetaObject::Connection>();
        *once = connect(live_->w, &IstWerte::dataPassFinished, this, [&, once] {
            disconnect(*once);
            f();
            done = true;
        });
        return waitUntil([&] { return done; }, 10000);
    }

    // Waits until n more GPS steps have ended, and the passes they ran in.
    bool gpsSteps(int n)
    {
        const int target = linesOf(QStringLiteral("1,RG3,1")) + n;
        return waitUntil([&] { return linesOf(QStringLiteral("1,RG3,1")) >= target; }, 30000)
            && live_->waitPasses(1);
    }

    // One GPS step, as the GPS window's timer asks for it, after `before`,
    // until its last poll (lastLine) has gone.
    bool gpsStep(const std::function<void()> &before = {},
                 const QString &lastLine = QStringLiteral("1,RG3,1"))
    {
        int target = 0;
        const bool ticked = betweenPasses([&] {
            if (before)
                before();
            target = linesOf(lastLine) + 1;
            live_->w->state().GpsTick = true;
        });
        return ticked
            && waitUntil([&] { return linesOf(lastLine) >= target; }, 30000)
            && live_->waitPasses(1);
    }

private slots:
    void init() { fx = std::make_unique<AppFixture>(); }
    void cleanup()
    {
        fx.reset();
        QLocale::setDefault(QLocale::c());
    }

    void figures_data()
    {
        QTest::addColumn<QString>("got");
        QTest::addColumn<QString>("expected");
        auto row = [](const char *name, const QString &got, const char *expected) {
            QTest::newRow(name) << got << QString::fromUtf8(expected);
        };
        row("run time 170", RunTimeText(170).value_or("?"), "h:2m:50s");
        row("run time 3605", RunTimeText(3605).value_or("?"), "1h:m:5s");
        row("run time 0", RunTimeText(0).value_or("?"), "h:m:s");
        row("run time 3599", RunTimeText(3599).value_or("?"), "h:59m:59s");
        row("run time 3599.6: one rounded value", RunTimeText(3599.6).value_or("?"), "1h:m:s");
        row("run time that is no number", RunTimeText(std::nan("")).value_or("none"), "none");
        row("GPS time 93015", GpsTimeText(93015), " 9: 30: 15");
        row("GPS time 5", GpsTimeText(5), " 0: 0: 5");
        row("speed 12.345 cut", QString::number(TruncatedTo(12.345, 1)), "12.3");
        row("course 359.99 cut", QString::number(TruncatedTo(359.99, 1)), "359.9");
        row("max g 1.15 whole", QString::number(TruncatedTo(1.15, 2)), "1.15");
        row("max g 0.29 whole", QString::number(TruncatedTo(0.29, 2)), "0.29");
        row("tank half", TankPercentCaption(1500, 3000), "50%");
        row("tank size 0", TankPercentCaption(1500, 0), "--%");
        row("flow 0", FlowCaption(0), "Flow= 0.0 ml/min");
        row("flow 0.5", FlowCaption(0.5), "Flow=.5 ml/min");
        row("flow 12.34", FlowCaption(12.34), "Flow=12.3 ml/min");
    }
    void figures()
    {
        QFETCH(QString, got);
        QTEST(got, "expected");
    }

    void flatChartsDraw_data()
    {
        QTest::addColumn<double>("value");
        QTest::newRow("engine off: all 0") << 0.0;
        QTest::newRow("steady 42000") << 42000.0;
        QTest::newRow("steady -3") << -3.0;
    }
    void flatChartsDraw()
    {
        QFETCH(double, value);
        ChartWindow chart(QStringLiteral("Rpm Graphic"), QStringLiteral("RpmGraphic_Strip"), false);
        for (int i = 0; i < 5; ++i)
            chart.AddPoint(i, value);
        chart.strip->setStripCurrentAxis(0);
        QVERIFY(chart.strip->StripAxisTop() > value);
        QVERIFY(chart.strip->StripAxisBottom() < value);
        // Values that differ keep the plain 5 % room.
        chart.AddPoint(5, 2 * std::fabs(value) + 100);
        QCOMPARE(chart.strip->StripAxisTop(), (2 * std::fabs(value) + 100) * 1.05);
    }

    // A click on a gauge opens its chart, which already holds the passes since
    // the loop's start and goes on following them; "Close" only hides it, the
    // loop goes on, and the live window's exit takes the charts with it.
    void chartOpensOnGaugeClickAndFollowsThePasses()
    {
        QVERIFY2(start(), fx->why());
        sim::SimLive l;
        l.rpm = 51234;
        l.egt = 612;
        l.airSpeed = 88;
        fx->ecu->setLiveValues(l);
        LiveDriver live(*fx);
        QVERIFY(live.open());
        QVERIFY(live.waitPasses(3));
        QPointer<ChartWindow> rpm = sat()->RpmGraphic();
        QPointer<ChartWindow> egt = sat()->EGTGr();
        QPointer<ChartWindow> air = sat()->AirSpeedGr();
        QVERIFY(rpm && egt && air);
        QVERIFY(!rpm->isVisible() && !egt->isVisible() && !air->isVisible());

        QTest::mouseClick(live.w->Rpm_Ana, Qt::LeftButton);
        QTest::mouseClick(live.w->EGT_Ana, Qt::LeftButton);
        QVERIFY(rpm->isVisible());
        QVERIFY(egt->isVisible());
        QCOMPARE(rpm->windowTitle(), QStringLiteral("Rpm Graphic"));
        QCOMPARE(egt->windowTitle(), QStringLiteral("EGT Graphics"));
        // The history since the start is there at once.
        QVERIFY(rpm->strip->data().pointCount(0) >= 3);

        // Air speed is polled on this ECU: its chart opens too, with the
        // summary line of the loop.
        QVERIFY(live.w->ShowAirSpeed->isChecked());
        QTest::mouseClick(live.w->AirSpeedGauge, Qt::LeftButton);
        QVERIFY(air->isVisible());
        QCOMPARE(air->windowTitle(), QStringLiteral("AirSpeed Graphics"));

        const int before = rpm->strip->data().pointCount(0);
        QVERIFY(live.waitPasses(3));
        QVERIFY(rpm->strip->data().pointCount(0) >= before + 3);
        QCOMPARE(lastPoint(rpm->strip).y(), 51200.0); // as the rpm display shows it
        QCOMPARE(lastPoint(egt->strip).y(), 612.0);
        QCOMPARE(lastPoint(air->strip).y(), 88.0);
        QVERIFY(air->Label1->text().startsWith(QLatin1String("Distance: ")));
        // Seconds since the loop's start, growing; whole seconds for air speed.
        const auto &pts = rpm->strip->data().points(0);
        for (size_t i = 1; i < pts.size(); ++i)
            QVERIFY(pts[i].x() > pts[i - 1].x());
        QVERIFY(pts.front().x() >= 0 && pts.back().x() < 30);
        const double airX = lastPoint(air->strip).x();
        QCOMPARE(airX, std::round(airX));
        rpm->strip->setStripCurrentAxis(0);
        QCOMPARE(rpm->strip->StripAxisTop(), 51200 * 1.05);

        // Close by the button and by the title bar: hidden, still collecting,
        // and the loop goes on.
        QTest::mouseClick(rpm->Command1, Qt::LeftButton);
        egt->close();
        QVERIFY(!rpm->isVisible() && !egt->isVisible());
        const int hidden = rpm->strip->data().pointCount(0);
        QVERIFY(live.waitPasses(3));
        QVERIFY(rpm->strip->data().pointCount(0) >= hidden + 3);
        QTest::mouseClick(live.w->Rpm_Ana, Qt::LeftButton);
        QVERIFY(rpm->isVisible());

        // Without the air-speed box ticked its gauge opens nothing.
        air->close();
        live.w->ShowAirSpeed->setChecked(false);
        QTest::mouseClick(live.w->AirSpeedGauge, Qt::LeftButton);
        QVERIFY(!air->isVisible());

        // Closing the live window takes them along at once.
        QTest::mouseClick(live.w->Command1, Qt::LeftButton);
        QVERIFY(!rpm->isVisible());
        QVERIFY(live.close());
        QTRY_VERIFY(!rpm && !egt && !air);
        QVERIFY(!sat()->RpmGraphic());
    }

    // "Fuel Info" on an ECU with the extended telemetry: the slow tick shows
    // the run time and adds the rest fuel and flow of the last "1,RFI,0".
    void fuelInfo_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("tankSize");
        QTest::addColumn<QStringList>("rfi"); // flow, rest fuel, set rpm, battery, run time
        QTest::addColumn<QString>("percent");
        QTest::addColumn<QString>("flow");
        QTest::addColumn<QString>("runTime");
        QTest::newRow("half tank, no flow")
            << "C" << "3000" << QStringList{"0", "1500", "0", "12.6", "170"} << "50%"
            << "Flow= 0.0 ml/min" << "h:2m:50s";
        QTest::newRow("decimal comma, flow .5, 3599.6 s")
            << "de_DE" << "3000" << QStringList{"0.5", "1500", "0", "12.6", "3599.6"} << "50%"
            << "Flow=,5 ml/min" << "1h:m:s";
        QTest::newRow("tank size 0")
            << "C" << "0" << QStringList{"12.34", "800", "0", "12.6", "3605"} << "--%"
            << "Flow=12.3 ml/min" << "1h:m:5s";
    }
    void fuelInfo()
    {
        QFETCH(QString, locale);
        QFETCH(QString, tankSize);
        QFETCH(QStringList, rfi);
        QLocale::setDefault(QLocale(locale));
        QVERIFY2(start([&](QList<sim::SimMenu> &m) { m[1].params[0].value = tankSize; }), fx->why());
        fx->ecu->setReply(QStringLiteral("1,RFI,0"), SimReply{QStringLiteral("OK"), rfi});
        LiveDriver live(*fx);
        QVERIFY(live.open([](IstWerte &w) { w.Timer1.setInterval(200); }));
        QPointer<FuelWindow> fuel = sat()->Fuel();
        QVERIFY(fuel);
        QVERIFY(!fuel->isVisible());
        QVERIFY(live.w->Command2->isEnabled());
        QTest::mouseClick(live.w->Command2, Qt::LeftButton);
        QVERIFY(fuel->isVisible());
        QCOMPARE(fuel->windowTitle(), QStringLiteral("Fuel Info"));
        QVERIFY(!live.w->Command2->isEnabled());

        QVERIFY(waitUntil([&] { return fuel->FuelFlowStrip->data().pointCount(0) >= 2; }, 20000));
        QTEST(captionLine(fuel->FuelTank, 1), "percent");
        QTEST(captionLine(fuel->FuelTank, 3), "flow");
        QTEST(fuel->LastRunTime->text(), "runTime");
        QCOMPARE(fuel->FuelTank->Value(), rfi[1].toDouble());
        QCOMPARE(lastPoint(fuel->RestVolumeStrip).y(), rfi[1].toDouble());
        QCOMPARE(lastPoint(fuel->FuelFlowStrip).y(), rfi[0].toDouble());

        fuel->close();
        QVERIFY(!fuel->isVisible());
        QVERIFY(live.w->Command2->isEnabled());
        QVERIFY(live.close());
        QTRY_VERIFY(!fuel);
    }

    // Without the extended telemetry the slow tick asks "1,RI1," for the run
    // time and reads the two fuel parameters; a dead "1,RI1," changes nothing.
    void fuelWithoutExtendedTelemetry_data()
    {
        QTest::addColumn<bool>("timeOut");
        QTest::newRow("answer not OK") << false;
        QTest::newRow("no answer") << true;
    }
    void fuelWithoutExtendedTelemetry()
    {
        QFETCH(bool, timeOut);
        QVERIFY2(start([](QList<sim::SimMenu> &m) {
                     m[1].params[1].value = QStringLiteral("1200"); // Rest Fuel
                     m[1].params[2].value = QStringLiteral("45.5"); // FuelFlow ml/min
                 }),
                 fx->why());
        sim::SimLive l = fx->ecu->liveValues();
        l.runTime = 3605;
        fx->ecu->setLiveValues(l);
        LiveDriver live(*fx);
        QVERIFY(live.open([&](IstWerte &w) {
            fx->module->identity.OvxSupported = false;
            w.Timer1.setInterval(200);
        }));
        FuelWindow *fuel = sat()->Fuel();
        QVERIFY(waitUntil([&] { return fuel->FuelFlowStrip->data().pointCount(0) >= 1; }, 20000));
        QCOMPARE(fuel->LastRunTime->text(), QStringLiteral("1h:m:5s"));
        QCOMPARE(lastPoint(fuel->RestVolumeStrip).y(), 1200.0);
        QCOMPARE(lastPoint(fuel->FuelFlowStrip).y(), 45.5);
        QVERIFY(linesOf(QStringLiteral("1,RPA, 1, 1")) >= 1);

        // Dead: the run time and both points stay, and the fuel parameters
        // are not read for that tick.
        fx->ecu->setReply(QStringLiteral("1,RI1,"),
                          SimReply{QStringLiteral("--"), {"0", "0", "0", "170"}, timeOut});
        l.runTime = 170;
        fx->ecu->setLiveValues(l);
        const int ri1 = linesOf(QStringLiteral("1,RI1,"));
        QVERIFY(waitUntil([&] { return linesOf(QStringLiteral("1,RI1,")) >= ri1 + 2; }, 30000));
        fx->ecu->clearReceived();
        const int rest = fuel->RestVolumeStrip->data().pointCount(0);
        const int flow = fuel->FuelFlowStrip->data().pointCount(0);
        QVERIFY(waitUntil([&] { return linesOf(QStringLiteral("1,RI1,")) >= 2; }, 30000));
        QCOMPARE(fuel->LastRunTime->text(), QStringLiteral("1h:m:5s"));
        QCOMPARE(fuel->RestVolumeStrip->data().pointCount(0), rest);
        QCOMPARE(fuel->FuelFlowStrip->data().pointCount(0), flow);
        QCOMPARE(linesOf(QStringLiteral("1,RPA, 1, 1")), 0);

        // The run time back, but the rest fuel unread: no stale rest-fuel
        // point, while the flow goes on.
        fx->ecu->clearReply(QStringLiteral("1,RI1,"));
        fx->ecu->setReply(QStringLiteral("1,RPA, 1, 1"), SimReply{QStringLiteral("NA"), {}});
        QVERIFY(waitUntil([&] { return fuel->FuelFlowStrip->data().pointCount(0) >= flow + 2; }, 30000));
        QCOMPARE(fuel->LastRunTime->text(), QStringLiteral("h:2m:50s"));
        QCOMPARE(fuel->RestVolumeStrip->data().pointCount(0), rest);
        QVERIFY(live.close());
    }

    // The GPS window: opened by its button, fed by the GPS step once a
    // second, its altitude range moving only between two good fixes; dead
    // polls change nothing; closing it during its poll does not disturb the
    // loop; the range outlives the window and the run.
    void gpsWindow()
    {
        sim::SimGps gps;
        gps.install(*fx->ecu);
        sim::SimGpsFix g;
        g.hemispheres = QStringLiteral("SW");
        g.groundSpeed = 12.345;
        g.course = 359.99;
        g.time = 93015;
        g.distance = 1234.56;
        g.maxRadius = 456.7;
        g.gForce = 2.37;
        g.maxGForce = 1.15;
        gps.setFix(g);
        QVERIFY2(start(), fx->why());
        LiveDriver live(*fx);
        live_ = &live;
        QVERIFY(live.open());
        QVERIFY(live.w->ShowGPS->isVisible());
        QVERIFY(!sat()->GPSData());
        QVERIFY(live.waitPasses(2));
        QCOMPARE(linesOf(QStringLiteral("1,RG1,1")), 0); // no GPS polls before the window
        QTest::mouseClick(live.w->ShowGPS, Qt::LeftButton);
        QPointer<GpsWindow> win = sat()->GPSData();
        QVERIFY(win && win->isVisible());
        QCOMPARE(win->windowTitle(), QStringLiteral("GPS-Data Display"));
        QVERIFY(!live.w->ShowGPS->isEnabled());
        QVERIFY(live.w->GPSTimer.isActive());
        QVERIFY(gpsSteps(1)); // the window's timer asks for it
        // From here on the test asks for each step itself.
        live.w->GPSTimer.setInterval(3600000);

        QCOMPARE(win->LatiLabel->text(), QStringLiteral("4807.038S"));
        QCOMPARE(win->LongiLabel->text(), QStringLiteral("01131.000W"));
        QCOMPARE(win->FixLabel->text(), QStringLiteral("1"));
        QCOMPARE(win->SatLabel->text(), QStringLiteral("8"));
        QCOMPARE(win->TimeLabel->text(), QStringLiteral(" 9: 30: 15"));
        QCOMPARE(win->AltitudeNumLED->Value().toDouble(), 420.0);
        QCOMPARE(win->GroundSpeedNumLED->Value().toDouble(), 12.3);
        QCOMPARE(win->CourseNumLED->Value().toDouble(), 359.9);
        QCOMPARE(win->DistanceNumLED->Value().toDouble(), 1234.5);
        QCOMPARE(win->MaxRadNumLED->Value().toDouble(), 456.0);
        QCOMPARE(win->GForceNumLED->Value().toDouble(), 2.3);
        QCOMPARE(win->MaxGLabel->text(), QStringLiteral("1.15"));

        auto range = [&] {
            return QStringList{win->GpsAltMinLabel->text(), win->GpsAltMaxLabel->text(),
                               win->GpsAltDeltaLabel->text()};
        };
        auto setAltitude = [&](double altitude, double fix) {
            g.altitude = altitude;
            g.fix = fix;
            return gpsStep([&] { gps.setFix(g); });
        };
        // The range starts at 0: positive altitudes leave the minimum at 0
        // until the pilot resets it on the altitude display.
        QVERIFY(setAltitude(430, 1));
        QCOMPARE(range(), (QStringList{"0", "430", "430"}));
        QVERIFY(setAltitude(420, 1));
        QTest::mouseClick(win->AltitudeNumLED, Qt::LeftButton);
        QCOMPARE(range(), (QStringList{"420", "420", "0"}));
        QVERIFY(setAltitude(380, 1));
        QVERIFY(setAltitude(455, 1));
        QCOMPARE(range(), (QStringList{"380", "455", "75"}));
        // Only two good fixes in a row move it.
        QVERIFY(setAltitude(900, 0));
        QVERIFY(setAltitude(910, 1));
        QCOMPARE(range(), (QStringList{"380", "455", "75"}));
        QVERIFY(setAltitude(470, 1));
        QCOMPARE(range(), (QStringList{"380", "470", "90"}));

        // Dead polls: replies that are not "OK", or none at all, leave every
        // display and the range as they were (a poll that got no reply ends
        // the GPS polls of its pass).
        sim::SimGpsFix good = g;
        g.altitude = 1000;
        g.hemispheres = QStringLiteral("NE");
        g.fix = 0;
        g.satellites = 3;
        g.distance = 1;
        for (bool timeOut : {false, true}) {
            QVERIFY(gpsStep([&] {
                // Not "OK", yet every field there: only the status tells.
                fx->ecu->setReply(QStringLiteral("1,RG2,1"),
                                  SimReply{QStringLiteral("--"), {"", "0", "0"}, timeOut});
                fx->ecu->setReply(QStringLiteral("1,RG1,1"),
                                  SimReply{QStringLiteral("--"), {"", "", "0", "0", "0", "0"}, timeOut});
                fx->ecu->setReply(QStringLiteral("1,RG3,1"),
                                  SimReply{QStringLiteral("--"), {"0", "0", "0", "0"}, timeOut});
                gps.setFix(g);
            }, timeOut ? QStringLiteral("1,RG2,1") : QStringLiteral("1,RG3,1")));
            QCOMPARE(win->LatiLabel->text(), QStringLiteral("4807.038S"));
            QCOMPARE(win->FixLabel->text(), QStringLiteral("1"));
            QCOMPARE(win->SatLabel->text(), QStringLiteral("8"));
            QCOMPARE(win->AltitudeNumLED->Value().toDouble(), 470.0);
            QCOMPARE(win->GroundSpeedNumLED->Value().toDouble(), 12.3);
            QCOMPARE(win->TimeLabel->text(), QStringLiteral(" 9: 30: 15"));
            QCOMPARE(win->DistanceNumLED->Value().toDouble(), 1234.5);
            QCOMPARE(range(), (QStringList{"380", "470", "90"}));
        }
        // Only the hemispheres' poll dead: the position keeps its letters.
        g.latitude = QStringLiteral("4808.500");
        g.altitude = 470;
        QVERIFY(gpsStep([&] {
            fx->ecu->setReply(QStringLiteral("1,RG2,1"), SimReply{QStringLiteral("NA"), {}});
            fx->ecu->clearReply(QStringLiteral("1,RG1,1"));
            fx->ecu->clearReply(QStringLiteral("1,RG3,1"));
            gps.setFix(g);
        }));
        QCOMPARE(win->LatiLabel->text(), QStringLiteral("4808.500S"));
        QCOMPARE(win->LongiLabel->text(), QStringLiteral("01131.000W"));
        QCOMPARE(win->FixLabel->text(), QStringLiteral("1"));
        good.latitude = g.latitude;
        good.altitude = 470;
        g = good;
        QVERIFY(betweenPasses([&] {
            fx->ecu->clearReply(QStringLiteral("1,RG2,1"));
            gps.setFix(g);
        }));

        // Closed while its "1,RG1,1" waits for the ECU: the loop goes on, the
        // GPS polls stop, the button comes back.
        fx->ecu->setReplyDelayMs(30);
        auto once = std::make_shared<QMetaObject::Connection>();
        bool closedInPoll = false;
        *once = connect(&fx->module->link, &EcuLink::displaysChanged, win.data(), [&, once] {
            if (fx->module->link.LastCommand() != QLatin1String("1,RG1,1"))
                return;
            disconnect(*once);
            closedInPoll = fx->module->link.Leased();
            win->close();
        });
        QVERIFY(gpsStep());
        QVERIFY(closedInPoll);
        QVERIFY(!win->isVisible());
        QVERIFY(live.w->ShowGPS->isEnabled());
        QVERIFY(!live.w->GPSTimer.isActive());
        QVERIFY(live.waitPasses(3));
        fx->ecu->setReplyDelayMs(0);

        // Opened again: the last values are still there, and the fix of the
        // last good poll still counts.
        QTest::mouseClick(live.w->ShowGPS, Qt::LeftButton);
        QCOMPARE(sat()->GPSData(), win.data());
        QVERIFY(win->isVisible());
        QCOMPARE(win->LatiLabel->text(), QStringLiteral("4808.500S"));
        QVERIFY(setAltitude(600, 1));
        QCOMPARE(range(), (QStringList{"380", "600", "220"}));

        // A new run: the window is new, its first good position only records
        // the fix; the range itself was kept.
        QVERIFY(live.close());
        QTRY_VERIFY(!win);
        g.altitude = 700;
        gps.setFix(g);
        QVERIFY(live.open());
        QTest::mouseClick(live.w->ShowGPS, Qt::LeftButton);
        win = sat()->GPSData();
        QVERIFY(win);
        QVERIFY(gpsSteps(1));
        live.w->GPSTimer.setInterval(3600000);
        QCOMPARE(win->AltitudeNumLED->Value().toDouble(), 700.0);
        QCOMPARE(range(), (QStringList{"380", "600", "220"}));
        QVERIFY(setAltitude(710, 1));
        QCOMPARE(range(), (QStringList{"380", "710", "330"}));
        QVERIFY(live.close());
    }

    // Half an hour of live data on the clock of the test: every chart holds
    // the two minutes it shows and little more, and its axis fits them.
    // Where a satellite opens, for the real windows' sizes: on the screen,
    // never over the "Turbine Control" column or "Close", at least its least
    // size; beside the live window while there is room for it there, else
    // over the gauges; and no smaller than it would like where it fits.
    void satelliteFrame_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QMargins>("frame");
        QTest::addColumn<int>("liveLeft"); // where the user left the live window
        QTest::addColumn<Satellite>("satellite");
        QTest::addColumn<bool>("beside");
        QTest::addColumn<bool>("wantedSize");
        const QMargins none;
        const QMargins titleBar(2, 24, 2, 2);
        struct Screen { QSize size; bool fuelWhole; };
        for (const Screen &screen : {Screen{QSize(1366, 768), false}, Screen{QSize(1600, 1000), true},
                                     Screen{QSize(1920, 1080), true}}) {
            for (const QMargins &frame : {none, titleBar}) {
                const QByteArray row = QByteArray::number(screen.size.width()) + "x"
                                       + QByteArray::number(screen.size.height())
                                       + (frame.isNull() ? ", no frame" : ", title bar");
                QTest::newRow(row + ", fuel") << screen.size << frame << 0 << Satellite::Fuel
                                              << true << screen.fuelWhole;
                QTest::newRow(row + ", GPS") << screen.size << frame << 0 << Satellite::Gps << true << true;
                QTest::newRow(row + ", chart") << screen.size << frame << 0 << Satellite::Chart << true
                                               << true;
            }
        }
        // Moved to the middle of a small screen: no room on either side.
        for (const QMargins &frame : {none, titleBar}) {
            const QByteArray row = frame.isNull() ? "live window in the middle, no frame"
                                                  : "live window in the middle, title bar";
            QTest::newRow(row + ", fuel") << QSize(1366, 768) << frame << 266 << Satellite::Fuel
                                          << false << false;
            QTest::newRow(row + ", GPS") << QSize(1366, 768) << frame << 266 << Satellite::Gps << false
                                         << true;
            QTest::newRow(row + ", chart") << QSize(1366, 768) << frame << 266 << Satellite::Chart
                                           << false << true;
        }
    }

    void satelliteFrame()
    {
        QFETCH(QSize, screen);
        QFETCH(QMargins, frame);
        QFETCH(int, liveLeft);
        QFETCH(Satellite, satellite);
        QFETCH(bool, beside);
        QFETCH(bool, wantedSize);
        std::unique_ptr<SatelliteWindow> window;
        switch (satellite) {
        case Satellite::Fuel: window = std::make_unique<FuelWindow>(); break;
        case Satellite::Gps: window = std::make_unique<GpsWindow>(); break;
        case Satellite::Chart:
            window = std::make_unique<ChartWindow>(QStringLiteral("Rpm Graphic"),
                                                   QStringLiteral("RpmGraphic_Strip"), false);
            break;
        }
        const QSize wanted = window->sizeHint();
        const QSize least = window->minimumSizeHint();
        // The live window as it opens: 834 x 617, its control column on the
        // right from top to bottom, "Close" at the foot of the gauges.
        SatelliteRoom room;
        room.available = QRect(QPoint(0, 0), screen);
        room.frame = frame;
        const QPoint client(liveLeft + frame.left(), frame.top());
        room.live = QRect(QPoint(liveLeft, 0), QSize(834, 617).grownBy(frame));
        room.controls = {QRect(client + QPoint(622, 29), QSize(201, 577)),
                         QRect(client + QPoint(536, 604), QSize(80, 23))};
        const QSize border(frame.left() + frame.right(), frame.top() + frame.bottom());

        for (int slot = 0; slot < 5; ++slot) {
            const QRect got = SatelliteFrame(room, wanted, least, slot);
            const QByteArray where = text(got).toLatin1() + " in slot " + QByteArray::number(slot);
            QVERIFY2(room.available.contains(got), "off the screen: " + where);
            for (const QRect &control : room.controls)
                QVERIFY2(!got.intersects(control), "over the engine controls: " + where);
            QVERIFY2(got.width() >= least.width() + border.width()
                         && got.height() >= least.height() + border.height(),
                     "smaller than the window can be: " + where);
            QVERIFY2(got.intersects(room.live) != beside,
                     (beside ? "over the live window, with room beside it: "
                             : "beside the live window, where it has no room: ")
                         + where);
            if (wantedSize)
                QCOMPARE(got.size(), wanted + border);
        }
    }

    // The live window with "Fuel Info", the GPS window and the three charts
    // opened by their own buttons and gauges, on a 1366 x 768 screen: none
    // of them covers the "Turbine Control" column or "Close"; and one closed
    // and opened again is where the user moved it.
    void satellitesOpenClearOfTheEngineControls()
    {
        sim::SimGps gps;
        gps.install(*fx->ecu);
        QVERIFY2(start(), fx->why());
        LiveDriver live(*fx);
        live_ = &live;
        QVERIFY(live.open());
        QVERIFY(live.waitPasses(1));
        IstWerte *w = live.w;
        QVERIFY(QTest::qWaitForWindowExposed(w));
        const QRect available = w->screen()->availableGeometry();
        if (available.width() > 1366 || available.height() > 768)
            QSKIP("made for the offscreen platform's 1366 x 768 screen");
        QGroupBox *column = nullptr;
        for (QGroupBox *box : w->findChildren<QGroupBox *>())
            if (box->title() == QStringLiteral("Turbine Control "))
                column = box;
        QVERIFY(column);
        QVERIFY(live.w->ShowGPS->isVisible());
        QTest::mouseClick(w->Command2, Qt::LeftButton);
        QTest::mouseClick(w->ShowGPS, Qt::LeftButton);
        QTest::mouseClick(w->Rpm_Ana, Qt::LeftButton);
        QTest::mouseClick(w->EGT_Ana, Qt::LeftButton);
        QTest::mouseClick(w->AirSpeedGauge, Qt::LeftButton);
        const QList<QWidget *> satellites{sat()->Fuel(), sat()->GPSData(), sat()->RpmGraphic(),
                                          sat()->EGTGr(), sat()->AirSpeedGr()};
        const QRect controls[] = {globalRect(column), globalRect(w->Command1)};
        for (QWidget *s : satellites) {
            QVERIFY(s);
            QVERIFY2(QTest::qWaitForWindowExposed(s), qPrintable(s->windowTitle()));
            const QRect frame = s->frameGeometry();
            const QString what = s->windowTitle() + QStringLiteral(" at ") + text(frame);
            for (const QRect &control : controls)
                QVERIFY2(!frame.intersects(control), qPrintable(what + QStringLiteral(" covers ")
                                                                + text(control)));
            QVERIFY2(available.contains(frame), qPrintable(what + QStringLiteral(" is off the screen")));
        }

        QWidget *fuel = sat()->Fuel();
        const QPoint moved = fuel->pos() + QPoint(-40, 30);
        fuel->move(moved);
        QTest::mouseClick(qobject_cast<SatelliteWindow *>(fuel)->Command1, Qt::LeftButton);
        QVERIFY(!fuel->isVisible());
        QTest::mouseClick(w->Command2, Qt::LeftButton);
        QVERIFY(fuel->isVisible());
        QCOMPARE(fuel->pos(), moved);
        QVERIFY(live.close());
    }

    void longRunKeepsTheChartsSmall()
    {
        MainModule module;
        module.identity.OvxSupported = true;
        LiveState state;
        SatelliteWindows sat(module, state);
        double now = 0;
        sat.setClock([&now] { return now; });
        sat.LoadCharts();
        sat.LiveStarted();
        const double end = 30 * 60;
        for (int tick = 0; now < end; ++tick) {
            now = tick * 0.25;
            // A slow climb, so the values of the last two minutes differ from
            // the older ones.
            sat.AddRpmValue2Strip(30000 + now * 10);
            sat.AddEGTValue2Strip(500 + now * 0.1);
            sat.AddAirSpeedValue2Strip(now / 10);
            if (tick % 8 == 0) {
                state.RestFuel = 3000 - now;
                state.FuelFlow = 100;
                run(sat.SlowTickCharts(now, {}, {}));
            }
        }
        const Strip *strips[] = {sat.RpmGraphic()->strip, sat.EGTGr()->strip,
                                 sat.AirSpeedGr()->strip, sat.Fuel()->RestVolumeStrip,
                                 sat.Fuel()->FuelFlowStrip};
        for (const Strip *s : strips) {
            const auto &pts = s->data().points(0);
            QVERIFY2(pts.size() <= 4 * 121 + 2, qPrintable(s->objectName()));
            QVERIFY2(pts.front().x() <= pts.back().x() - 120, qPrintable(s->objectName()));
            QVERIFY2(pts.front().x() > pts.back().x() - 122, qPrintable(s->objectName()));
            QCOMPARE(pts.back().x(), std::round(now));
        }
        Strip *rpm = sat.RpmGraphic()->strip;
        rpm->setStripCurrentAxis(0);
        QCOMPARE(rpm->StripAxisBottom(), rpm->data().points(0).front().y() * 0.95);
        QCOMPARE(sat.Fuel()->LastRunTime->text(), QStringLiteral("h:30m:s"));
    }

    // The live window moved to the screen's right edge, where the only room
    // beside it is on its left: a satellite that fits there opens there,
    // not over the gauges, though these are nearer its preferred corner.
    // And satellites opened one after another stand a title bar apart, so
    // each one's title stays readable. The room is the table's own, not
    // the window's.
    void satelliteFrameBesideFirstAndApart_data()
    {
        QTest::addColumn<QMargins>("frame");
        QTest::addColumn<Satellite>("satellite");
        for (const QMargins &frame : {QMargins(), QMargins(2, 24, 2, 2)}) {
            const QByteArray row = frame.isNull() ? "no frame" : "title bar";
            QTest::newRow(row + ", fuel") << frame << Satellite::Fuel;
            QTest::newRow(row + ", GPS") << frame << Satellite::Gps;
            QTest::newRow(row + ", chart") << frame << Satellite::Chart;
        }
    }

    void satelliteFrameBesideFirstAndApart()
    {
        QFETCH(QMargins, frame);
        QFETCH(Satellite, satellite);
        std::unique_ptr<SatelliteWindow> window;
        switch (satellite) {
        case Satellite::Fuel: window = std::make_unique<FuelWindow>(); break;
        case Satellite::Gps: window = std::make_unique<GpsWindow>(); break;
        case Satellite::Chart:
            window = std::make_unique<ChartWindow>(QStringLiteral("Rpm Graphic"),
                                                   QStringLiteral("RpmGraphic_Strip"), false);
            break;
        }
        const QSize wanted = window->sizeHint();
        const QSize least = window->minimumSizeHint();
        const QSize border(frame.left() + frame.right(), frame.top() + frame.bottom());
        // The live window as it opens (834 x 617), its control column on the
        // right, "Close" at the foot of the gauges.
        auto roomWith = [&](int liveLeft) {
            SatelliteRoom room;
            room.available = QRect(0, 0, 1366, 768);
            room.frame = frame;
            const QPoint client(liveLeft + frame.left(), frame.top());
            room.live = QRect(QPoint(liveLeft, 0), QSize(834, 617).grownBy(frame));
            room.controls = {QRect(client + QPoint(622, 29), QSize(201, 577)),
                             QRect(client + QPoint(536, 604), QSize(80, 23))};
            return room;
        };

        const SatelliteRoom right = roomWith(1366 - 834 - border.width());
        const QSize want = wanted.expandedTo(least) + border;
        const QRect got = SatelliteFrame(right, wanted, least);
        QVERIFY2(right.available.contains(got), qPrintable(text(got)));
        if (want.width() <= right.live.left() && want.height() <= right.available.height())
            QVERIFY2(!got.intersects(right.live),
                     qPrintable(QStringLiteral("over the gauges with room on the left: ") + text(got)));
        else
            QVERIFY2(got.left() < right.live.left(),
                     qPrintable(QStringLiteral("not as far left as it can: ") + text(got)));

        // Opened one after another beside the live window where it opened.
        const SatelliteRoom corner = roomWith(0);
        const QRect first = SatelliteFrame(corner, wanted, least, 0);
        const QRect second = SatelliteFrame(corner, wanted, least, 1);
        QVERIFY2(second.top() - first.top() >= 20,
                 qPrintable(text(first) + QStringLiteral(" then ") + text(second)
                            + QStringLiteral(": the second hides the first one's title")));
    }

    // The live window moved by the user to the middle of the screen, with
    // no room beside it: the satellites open over its gauges, and none over
    // the "Turbine Control" column or "Close", which the window itself
    // names as what to keep clear.
    void satellitesOverTheGaugesLeaveCloseFree()
    {
        QVERIFY2(start(), fx->why());
        LiveDriver live(*fx);
        live_ = &live;
        QVERIFY(live.open());
        QVERIFY(live.waitPasses(1));
        IstWerte *w = live.w;
        QVERIFY(QTest::qWaitForWindowExposed(w));
        const QRect available = w->screen()->availableGeometry();
        if (available.width() > 1366 || available.height() > 768)
            QSKIP("made for the offscreen platform's 1366 x 768 screen");
        w->move(available.left() + (available.width() - w->frameGeometry().width()) / 2, available.top());
        QVERIFY(waitUntil([&] { return w->frameGeometry().left() > available.left(); }, 5000));
        QGroupBox *column = nullptr;
        for (QGroupBox *box : w->findChildren<QGroupBox *>())
            if (box->title() == QStringLiteral("Turbine Control "))
                column = box;
        QVERIFY(column);
        QTest::mouseClick(w->Command2, Qt::LeftButton);
        QTest::mouseClick(w->Rpm_Ana, Qt::LeftButton);
        QTest::mouseClick(w->EGT_Ana, Qt::LeftButton);
        // The placement's table has its own list of what to keep clear; the
        // window's own list must name both, or a satellite may open over
        // "Close" wherever the window stands.
        const QRect controls[] = {globalRect(column), globalRect(w->Command1)};
        const SatelliteRoom room = sat()->room();
        for (const QRect &control : controls) {
            bool covered = false;
            for (const QRect &kept : room.controls)
                covered = covered || kept.contains(control);
            QVERIFY2(covered, qPrintable(text(control) + QStringLiteral(" is not kept clear")));
        }
        QCOMPARE(room.live, w->frameGeometry());
        const QList<QWidget *> satellites{sat()->Fuel(), sat()->RpmGraphic(), sat()->EGTGr()};
        for (QWidget *s : satellites) {
            QVERIFY(s);
            QVERIFY2(QTest::qWaitForWindowExposed(s), qPrintable(s->windowTitle()));
            const QRect frame = s->frameGeometry();
            const QString what = s->windowTitle() + QStringLiteral(" at ") + text(frame);
            for (const QRect &control : controls)
                QVERIFY2(!frame.intersects(control), qPrintable(what + QStringLiteral(" covers ")
                                                                + text(control)));
            QVERIFY2(available.contains(frame), qPrintable(what + QStringLiteral(" is off the screen")));
        }
        QVERIFY(live.close());
    }
};

// The offscreen platform's own screen (800 x 600) is smaller than the live
// window: these tests run on the smallest screen the live window and its
// satellites are made for.
int main(int argc, char *argv[])
{
    QTemporaryDir dir;
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen" && dir.isValid()) {
        const QString config = dir.filePath(QStringLiteral("screen.json"));
        QFile file(config);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(R"({"screens": [{"name": "laptop", "x": 0, "y": 0, "width": 1366,
                "height": 768, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
            file.close();
            qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config));
        }
    }
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TstLiveSatellites test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_livesatellites.moc"
