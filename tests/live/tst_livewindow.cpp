// The live window against the simulated ECU: the lines of a pass, the gauges
// they feed, the remote control and the close.

#include "AppFixture.h"
#include "live/ChartWindow.h"
#include "live/FuelWindow.h"
#include "live/GpsWindow.h"
#include "simecu/SimGps.h"
#include "window/LinkDialog.h"
#include "live/IstWerte.h"
#include "live/LiveMath.h"
#include "platform/instruments/AGauge.h"
#include "platform/instruments/GSlider.h"
#include "platform/instruments/LED.h"
#include "platform/instruments/LGauge.h"
#include "platform/instruments/NumLED.h"
#include "platform/instruments/Selector.h"
#include "platform/instruments/Strip.h"
#include "platform/instruments/Toggle.h"

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QGraphicsEffect>
#include <QLabel>
#include <QPushButton>
#include <QWindow>
#include <QtTest>

using sim::SimReply;

namespace {

struct LiveRun
{
    std::function<void(IstWerte &)> setup;                 // after the loop's initialisation
    std::function<bool(IstWerte &, int pass)> afterPass;   // false closes the window
};

// Opens the live window by its button and runs it until afterPass says stop
// (or 60 passes at the most). Returns when the window has gone.
void runLive(AppFixture &fx, LiveRun run)
{
    int passes = 0;
    auto conn = QObject::connect(fx.live, &LiveSession::started, fx.live, [&](IstWerte *w) {
        if (run.setup)
            QObject::connect(w, &IstWerte::initialised, w, [&run, w] { run.setup(*w); });
        QObject::connect(w, &IstWerte::dataPassFinished, w, [&passes, &run, w] {
            ++passes;
            const bool more = run.afterPass && passes < 60 ? run.afterPass(*w, passes) : false;
            if (!more)
                w->IstWerte_Command1_Click();
        });
    });
    fx.window->Startup_Test_Click();
    QObject::disconnect(conn);
    QVERIFY(waitUntil([&fx] { return !fx.live->window() && !fx.window->openChild(); }, 120000));
}

// Remote control with the throttle as pulses, and no slow ticks in between.
void remoteInPulseMode(IstWerte &w)
{
    w.Timer1.stop();
    w.AlternateCheck1->setChecked(false);
    w.RemoteControl_Toggle->setValue(true);
}

QStringList withoutProbes(const QStringList &lines)
{
    QStringList out;
    for (const QString &l : lines)
        if (!l.isEmpty())
            out << l;
    return out;
}

} // namespace

class TstLiveWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<AppFixture> fx;
    // Started before the simulator: its record's times ("ms since the
    // simulator started") are never later on this clock than they were.
    QElapsedTimer sinceFixture;

    // False, with fx->why(), when the program did not connect.
    bool startWithEngine(const QString &engineType)
    {
        sim::SimIdentity id = fx->ecu->identity();
        id.engineType = engineType;
        fx->ecu->setIdentity(id);
        if (!fx->startAndCheck())
            return false;
        fx->ecu->setEngineFrozen(true);
        return true;
    }

    // The live window opened by its button, one data pass done, with its
    // fuel and GPS windows opened by theirs; nullptr (and why) when one of
    // them did not come.
    IstWerte *openWithFuelAndGps(QString *why)
    {
        QPointer<IstWerte> w;
        auto conn = connect(fx->live, &LiveSession::started, this, [&](IstWerte *win) { w = win; });
        QTest::mouseClick(fx->window->Test, Qt::LeftButton);
        disconnect(conn);
        if (!w) {
            *why = QStringLiteral("no live window");
            return nullptr;
        }
        QSignalSpy passes(w.data(), &IstWerte::dataPassFinished);
        if (!passes.wait(15000)) {
            *why = QStringLiteral("no data pass; the ECU got: ") + fx->ecu->commandLines().join('|');
            return nullptr;
        }
        QTest::mouseClick(w->Command2, Qt::LeftButton);
        QTest::mouseClick(w->ShowGPS, Qt::LeftButton);
        if (!waitUntil([&] { return w && w->findChildren<SatelliteWindow *>().size() >= 2; })) {
            *why = QStringLiteral("the fuel and GPS windows did not open");
            return nullptr;
        }
        return w;
    }

    sim::SimLive live(double rpm, double egt, double pump, int state, double throttle)
    {
        sim::SimLive l;
        l.rpm = rpm;
        l.egt = egt;
        l.pumpVoltage = pump;
        l.state = state;
        l.throttlePercent = throttle;
        return l;
    }

private slots:
    void init()
    {
        sinceFixture.start();
        fx = std::make_unique<AppFixture>();
    }
    void cleanup() { fx.reset(); }

    void linesOfOnePass_data()
    {
        QTest::addColumn<QString>("engineType");
        QTest::addColumn<bool>("ovx");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("jet, OVX") << "KJ80" << true
                                 << QStringList{"1,RAC,1", "1,RAI,0", "1,RFI,0"};
        QTest::newRow("jet, no OVX, boxes ticked") << "KJ80" << false
                                 << QStringList{"1,RAC,1", "1,RSS,0", "1,RSY,0"};
        QTest::newRow("shaft class 1, OVX") << "KS25" << true
                                 << QStringList{"1,RAC,1", "1,RAI,0", "1,RFI,0"};
        QTest::newRow("shaft class 2, OVX") << "KP20" << true
                                 << QStringList{"1,RAC,1", "1,RS1,1", "1,RAI,0", "1,RFI,0"};
    }
    void linesOfOnePass()
    {
        QFETCH(QString, engineType);
        QFETCH(bool, ovx);
        QFETCH(QStringList, lines);
        QVERIFY2(startWithEngine(engineType), fx->why());
        QStringList captured;
        runLive(*fx, {[&](IstWerte &w) {
                          w.Timer1.stop(); // no slow ticks in between
                          if (!ovx) {
                              fx->module->identity.OvxSupported = false;
                              w.ShowAirSpeed->setChecked(true);
                              w.ShowBatteryCheck->setChecked(true);
                          }
                      },
                      [&](IstWerte &, int pass) {
                          if (pass == 2)
                              fx->ecu->clearReceived();
                          if (pass == 3)
                              captured = withoutProbes(fx->ecu->lines());
                          return pass < 3;
                      }});
        QCOMPARE(captured, lines);
        // Every close sends the simulation-mode service line, then the
        // broadcasts.
        const QStringList tail = fx->ecu->commandLines().mid(captured.size());
        QCOMPARE(tail.first(), QStringLiteral("1,SER,18,0,2853"));
        QVERIFY(tail.contains(QStringLiteral("0,WSM,0")));
    }

    void initialisationReadsTheLimits()
    {
        QVERIFY2(startWithEngine(QStringLiteral("KJ80")), fx->why());
        fx->ecu->clearReceived();
        runLive(*fx, {nullptr, [](IstWerte &, int) { return false; }});
        const QStringList lines = fx->ecu->commandLines();
        // The rpm limits (menu 0, parameters 0 and 1) and the tank size.
        QVERIFY(lines.contains(QStringLiteral("1,RPA, 0, 0")));
        QVERIFY(lines.contains(QStringLiteral("1,RPA, 0, 1")));
        QVERIFY(lines.contains(QStringLiteral("1,RPA, 1, 0")));
        QCOMPARE(lines.first(), QStringLiteral("1,RSP,0"));
    }

    void rpmDialScale_data()
    {
        QTest::addColumn<QString>("engineType");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QList<double>>("bands");
        QTest::newRow("ECU limits") << "KJ80" << 130.0 << QList<double>{30, 125, 125, 130, 0, 30};
        QTest::newRow("high-rpm engine") << "NOVA-2" << 180.0 << QList<double>{30, 175, 175, 180, 0, 30};
        QTest::newRow("exact high-rpm engine") << "JETLITE" << 180.0 << QList<double>{30, 175, 175, 180, 0, 30};
    }
    void rpmDialScale()
    {
        QFETCH(QString, engineType);
        QFETCH(QList<double>, bands);
        QVERIFY2(startWithEngine(engineType), fx->why());
        QList<double> got;
        double scale = 0;
        runLive(*fx, {nullptr, [&](IstWerte &w, int) {
                          scale = w.Rpm_Ana->AGaugeScaleMax();
                          for (int b = 0; b < 3; ++b)
                              got << w.Rpm_Ana->bandStart(b) << w.Rpm_Ana->bandEnd(b);
                          return false;
                      }});
        QTEST(scale, "scale");
        QCOMPARE(got, bands);
    }

    void engineValuesOnTheGauges()
    {
        QVERIFY2(startWithEngine(QStringLiteral("KJ80")), fx->why());
        fx->ecu->setLiveValues(live(81234, 640, 0.025, 17, 40));
        QString stateName;
        double rpmNeedle = 0, rpmDigits = 0, halfStepDigits = 0;
        bool pumpLit = false;
        runLive(*fx, {nullptr, [&](IstWerte &w, int pass) {
                          if (pass == 2) {
                              halfStepDigits = w.Rpm_Dig->Value().toDouble();
                              return false;
                          }
                          stateName = w.TurbineState_Label->text();
                          rpmNeedle = w.Rpm_Ana->needleValue(0);
                          rpmDigits = w.Rpm_Dig->Value().toDouble();
                          pumpLit = w.PumpRunning_LED->Value();
                          // Past the half step: the digits are cut, not rounded up.
                          fx->ecu->setLiveValues(live(81250, 640, 0.025, 17, 40));
                          return true;
                      }});
        QCOMPARE(stateName, QStringLiteral("SpeedCtrl")); // state 17 shows state 13
        QCOMPARE(rpmNeedle, 81.234);
        QCOMPARE(rpmDigits, 81200.0);
        QCOMPARE(halfStepDigits, 81200.0);
        QVERIFY(pumpLit);
    }

    void failedPollsLeaveTheGauges_data()
    {
        QTest::addColumn<bool>("timeOut");
        QTest::newRow("NA answer") << false;
        QTest::newRow("no answer") << true;
    }
    void failedPollsLeaveTheGauges()
    {
        QFETCH(bool, timeOut);
        QVERIFY2(startWithEngine(QStringLiteral("KJ80")), fx->why());
        fx->ecu->setLiveValues(live(50000, 500, 1.0, 7, 30));
        double rpmBefore = 0, rpmAfter = 0;
        QString stateBefore, stateAfter;
        QStringList linesOfFailedPass;
        runLive(*fx, {[](IstWerte &w) { w.Timer1.stop(); },
                      [&](IstWerte &w, int pass) {
                          if (pass == 1) {
                              rpmBefore = w.Rpm_Ana->needleValue(0);
                              stateBefore = w.TurbineState_Label->text();
                              fx->ecu->setLiveValues(live(90000, 700, 2.0, 3, 60));
                              fx->ecu->setReply(QStringLiteral("RAC"),
                                                SimReply{QStringLiteral("NA"), {}, timeOut});
                              fx->ecu->clearReceived();
                          }
                          if (pass == 2) {
                              rpmAfter = w.Rpm_Ana->needleValue(0);
                              stateAfter = w.TurbineState_Label->text();
                              linesOfFailedPass = withoutProbes(fx->ecu->lines());
                          }
                          return pass < 2;
                      }});
        QCOMPARE(rpmAfter, rpmBefore);
        QCOMPARE(stateAfter, stateBefore);
        // After a refusal the other polls go on; after no answer at all the
        // pass asks nothing more: each would wait out its own echo time.
        QCOMPARE(linesOfFailedPass.contains(QStringLiteral("1,RAI,0")), !timeOut);
        QCOMPARE(linesOfFailedPass.contains(QStringLiteral("1,RFI,0")), !timeOut);
    }

    // A pass without a valid answer marks the values as not current ("no
    // data from ECU", gauges and state greyed, lamps out) until a pass is
    // answered again: with an ECU that stops answering and with a pulled
    // adapter.
    void staleValuesAreMarked_data()
    {
        QTest::addColumn<bool>("portLost");
        QTest::newRow("no reply") << false;
        QTest::newRow("port lost") << true;
    }
    void staleValuesAreMarked()
    {
        QFETCH(bool, portLost);
        if (portLost) {
            sim::SimEcu::Options o;
            o.linkPath = QDir::temp().filePath(
                QStringLiteral("delmora-live-%1").arg(QCoreApplication::applicationPid()));
            fx.reset();
            fx = std::make_unique<AppFixture>(o);
        }
        QVERIFY2(startWithEngine(QStringLiteral("KJ80")), fx->why());
        fx->ecu->setLiveValues(live(27000, 568, 1.0, 3, 40));
        struct Seen
        {
            bool noData = false;
            bool grey = false;
            bool lampsLit = false;
            QString state;
            double rpm = 0;
        };
        QList<Seen> seen;
        QString statusWhileLost;
        runLive(*fx, {[](IstWerte &w) { w.Timer1.stop(); },
                      [&](IstWerte &w, int pass) {
                          seen << Seen{w.NoData_Label->isVisibleTo(&w),
                                       w.Rpm_Ana->graphicsEffect() && w.EGT_Dig->graphicsEffect()
                                           && w.TurbineState_Label->graphicsEffect(),
                                       w.Act_LED->Value() || w.PumpRunning_LED->Value(),
                                       w.TurbineState_Label->text(), w.Rpm_Ana->needleValue(0)};
                          if (pass == 1) {
                              if (portLost)
                                  fx->ecu->unplug();
                              else
                                  fx->ecu->setReply(QStringLiteral("RAC"), SimReply{{}, {}, true});
                          }
                          if (pass == 2)
                              statusWhileLost = fx->window->RS232InfoL->text();
                          if (pass == 3) {
                              if (portLost)
                                  fx->ecu->plugIn();
                              else
                                  fx->ecu->clearReply(QStringLiteral("RAC"));
                          }
                          return pass < 4;
                      }});
        QCOMPARE(seen.size(), 4);
        QVERIFY(!seen[0].noData && !seen[0].grey && seen[0].lampsLit);
        QCOMPARE(seen[0].state, QStringLiteral("acceler."));
        for (int i : {1, 2}) {
            QVERIFY(seen[i].noData);
            QVERIFY(seen[i].grey);
            QVERIFY(!seen[i].lampsLit);
            QCOMPARE(seen[i].rpm, seen[0].rpm); // kept, but marked
        }
        QVERIFY(!seen[3].noData && !seen[3].grey);
        if (portLost)
            QCOMPARE(statusWhileLost, QStringLiteral("RS232 Error: port lost"));
    }

    void calibration_data()
    {
        QTest::addColumn<QList<int>>("pulses");
        QTest::addColumn<double>("stepHigh");
        QTest::addColumn<double>("stepLow");
        QTest::addColumn<double>("cal1");
        QTest::newRow("all zero: defaults") << QList<int>{0, 0, 0, 0, 0, 0} << 10.0 << 10.0 << 2000.0;
        QTest::newRow("1800/3000/4200") << QList<int>{1800, 3000, 4200, 2000, 3000, 4000} << 12.0 << 12.0 << 1800.0;
    }
    void calibration()
    {
        QFETCH(QList<int>, pulses);
        QVERIFY2(startWithEngine(QStringLiteral("KJ80")), fx->why());
        fx->ecu->setRcCalibration(pulses);
        PulseCalibration cal;
        runLive(*fx, {nullptr, [&](IstWerte &w, int) {
                          cal = w.state().cal;
                          return false;
                      }});
        QTEST(cal.RcPulseStepHigh, "stepHigh");
        QTEST(cal.RcPulseStepLow, "stepLow");
        QTEST(cal.RcPulseCal[1], "cal1");
    }

    void followTheEcuWhileRemoteIsOff_data()
    {
        QTest::addColumn<double>("reported");
        QTest::addColumn<double>("throttle");
        QTest::addColumn<double>("trim");
        QTest::addColumn<QString>("pulse");
        QTest::newRow("-50") << -50.0 << 0.0 << 50.0 << "2500";
        QTest::newRow("120") << 120.0 << 100.0 << 100.0 << "4200";
    }
    void followTheEcuWhileRemoteIsOff()
    {
        QFETCH(double, reported);
        QVERIFY2(startWithEngine(QStringLiteral("KJ80")), fx->why());
        fx->ecu->setLiveValues(live(0, 20, 0, 0, reported));
        double throttle = -1, trim = -1;
        QString pulse;
        runLive(*fx, {nullptr, [&](IstWerte &w, int) {
                          throttle = w.ThrottleGauge->PointerValue();
                          trim = w.TrimmGauge->PointerValue();
                          pulse = w.ThrottlePulse->text();
                          return false;
                      }});
        QTEST(throttle, "throttle");
        QTEST(trim, "trim");
        QTEST(pulse, "pulse");
    }

    void remoteControlPulses()
    {
        QVERIFY2(startWithEngine(QStringLiteral("KJ80")), fx->why());
        QStringList onLines, stickLines, auxLines;
        runLive(*fx, {[](IstWerte &w) {
                          w.Timer1.stop();
                          w.AlternateCheck1->setChecked(false); // pulse control
                      },
                      [&](IstWerte &w, int pass) {
                          switch (pass) {
                          case 1:
                              fx->ecu->clearReceived();
                              w.RemoteControl_Toggle->setValue(true);
                              w.IstWerte_RemoteControl_Toggle_Switched();
                              break;
                          case 2:
                              onLines = withoutProbes(fx->ecu->lines()).mid(3);
                              fx->ecu->clearReceived();
                              w.TrimmGauge->setPointerValue(50);
                              w.ThrottleGauge->setPointerValue(30);
                              break;
                          case 3: // step B has read the trim; now the stick moves
                              fx->ecu->clearReceived();
                              w.IstWerte_StickMoved();
                              break;
                          case 4:
                              stickLines = withoutProbes(fx->ecu->lines()).mid(3);
                              fx->ecu->clearReceived();
                              w.AuxSwitch->setValue(2);
                              w.IstWerte_AuxSwitch_Switched();
                              break;
                          case 5:
                              auxLines = withoutProbes(fx->ecu->lines()).mid(3);
                              return false;
                          }
                          return true;
                      }});
        QCOMPARE(onLines, (QStringList{"1,WTH,3000", "1,WAU,3000", "1,WSM,1"}));
        QCOMPARE(stickLines, QStringList{"1,WTH,2800"});
        QCOMPARE(auxLines, QStringList{"1,WAU,4000"});
    }

    void startSequenceInStateZero()
    {
        QVERIFY2(startWithEngine(QStringLiteral("KJ80")), fx->why());
        QList<sim::SimEcu::Line> seq;
        runLive(*fx, {remoteInPulseMode,
                      [&](IstWerte &w, int pass) {
                          if (pass == 1) {
                              fx->ecu->clearReceived();
                              w.TurbStart->setValue(false);
                              w.IstWerte_TurbStart_Switched();
                          }
                          if (pass == 2) {
                              for (const auto &l : fx->ecu->received())
                                  if (l.bytes.startsWith("1,WTH") || l.bytes.startsWith("1,WAU"))
                                      seq << l;
                              return false;
                          }
                          return true;
                      }});
        QStringList texts;
        for (const auto &l : seq)
            texts << l.text();
        QCOMPARE(texts, (QStringList{"1,WTH,2000", "1,WAU,2000", "1,WAU,3000", "1,WTH,3000",
                                     "1,WTH,4000", "1,WTH,3000"}));
        // The waits of the sequence (scaled by the test's time factor 0.25).
        QVERIFY(seq[2].ms - seq[1].ms >= 180);
        QVERIFY(seq[4].ms - seq[3].ms >= 130);
        QVERIFY(seq[5].ms - seq[4].ms >= 230);
    }

    void startInAnotherStateAndStop()
    {
        QVERIFY2(startWithEngine(QStringLiteral("KJ80")), fx->why());
        fx->ecu->setLiveValues(live(60000, 600, 1.5, 4, 30));
        QStringList startLines, stopLines;
        runLive(*fx, {[](IstWerte &w) {
                          w.Timer1.stop();
                          w.RemoteControl_Toggle->setValue(true); // alternate control stays ticked
                      },
                      [&](IstWerte &w, int pass) {
                          if (pass == 1) {
                              fx->ecu->clearReceived();
                              w.TurbStart->setValue(false);
                              w.IstWerte_TurbStart_Switched();
                          }
                          if (pass == 2) {
                              startLines = withoutProbes(fx->ecu->lines());
                              fx->ecu->clearReceived();
                              w.TurbStart->setValue(true);
                              w.IstWerte_TurbStart_Switched();
                          }
                          if (pass == 3) {
                              stopLines = withoutProbes(fx->ecu->lines());
                              return false;
                          }
                          return true;
                      }});
        QVERIFY(startLines.contains(QStringLiteral("1,TCO,1")));
        QVERIFY(stopLines.contains(QStringLiteral("1,TCO,0")));
    }

    // The simulated engine as the demo runs it: it stands until the remote
    // control starts it, passes through the state table's names ("RUN..."
    // while it runs, never "LearnHi") and stands again once stopped.
    void engineStatesFromStartToStop()
    {
        QVERIFY2(fx->startAndCheck(), fx->why());
        QStringList states;
        bool stopped = false;
        int standingAfterStop = 0;
        runLive(*fx, {[](IstWerte &w) {
                          w.Timer1.stop();
                          w.RemoteControl_Toggle->setValue(true); // alternate control ticked
                      },
                      [&](IstWerte &w, int pass) {
                          const QString state = w.TurbineState_Label->text();
                          if (states.isEmpty() || states.last() != state)
                              states << state;
                          if (pass == 3) {
                              w.TurbStart->setValue(false);
                              w.IstWerte_TurbStart_Switched();
                          }
                          if (!stopped && state == QLatin1String("RUN...")) {
                              stopped = true;
                              w.TurbStart->setValue(true);
                              w.IstWerte_TurbStart_Switched();
                          }
                          if (stopped && state == QLatin1String("--OFF--"))
                              ++standingAfterStop;
                          return standingAfterStop < 8;
                      }});
        QCOMPARE(states, (QStringList{"--OFF--", "Ignite...", "acceler.", "RUN...", "SlowDown",
                                      "--OFF--"}));
        QCOMPARE(standingAfterStop, 8);
    }

    // A stop counts only when the ECU answers its lines with "OK": an error
    // status, an unlisted one, a garbled or a missing reply keep the warning
    // and send the refused line again, paced, in both control modes; a line
    // the ECU took is not sent again.
    void stopNotAcceptedIsSaidAndRetried_data()
    {
        QTest::addColumn<bool>("pulseMode");
        QTest::addColumn<QString>("refused"); // the stop line the ECU does not take
        QTest::addColumn<QString>("status");  // its reply's status; empty: no reply at all
        QTest::newRow("rpm mode, NA") << false << "1,TCO,0" << "NA";
        QTest::newRow("rpm mode, unlisted ER") << false << "1,TCO,0" << "ER";
        QTest::newRow("rpm mode, garbled") << false << "1,TCO,0" << "O#K";
        QTest::newRow("rpm mode, no reply") << false << "1,TCO,0" << "";
        QTest::newRow("pulse mode, throttle ER") << true << "1,WTH,2000" << "ER";
        QTest::newRow("pulse mode, aux NA") << true << "1,WAU,3000" << "NA";
    }
    void stopNotAcceptedIsSaidAndRetried()
    {
        QFETCH(bool, pulseMode);
        QFETCH(QString, refused);
        QFETCH(QString, status);
        QVERIFY2(startWithEngine(QStringLiteral("KJ80")), fx->why());
        fx->ecu->setLiveValues(live(60000, 600, 1.5, 7, 30));
        QString shownAfterRefusal, shownAfterAccept;
        int stopLinesWhileRefused = 0;
        QStringList firstStop, acceptedStop;
        runLive(*fx, {[pulseMode](IstWerte &w) {
                          w.Timer1.stop();
                          w.AlternateCheck1->setChecked(!pulseMode);
                          w.RemoteControl_Toggle->setValue(true);
                      },
                      [&, refusing = true](IstWerte &w, int pass) mutable {
                          if (pass == 1) {
                              SimReply reply{status, {}};
                              reply.silent = status.isEmpty();
                              fx->ecu->setReply(refused, reply);
                              w.TurbStart->setValue(true);
                              w.IstWerte_TurbStart_Switched();
                              return true;
                          }
                          if (refusing) {
                              if (fx->ecu->commandLines().count(refused) < 2)
                                  return true;
                              refusing = false;
                              shownAfterRefusal = w.StopStatus_Label->text();
                              stopLinesWhileRefused = int(fx->ecu->commandLines().count(refused));
                              for (const QString &l : fx->ecu->commandLines())
                                  if ((l == QLatin1String("1,TCO,0") || l.startsWith(QLatin1String("1,WTH"))
                                       || l.startsWith(QLatin1String("1,WAU")))
                                      && !firstStop.contains(l))
                                      firstStop << l;
                              fx->ecu->clearReply(refused);
                              fx->ecu->clearReceived();
                              return true;
                          }
                          if (w.StopStatus_Label->text().isEmpty()) {
                              shownAfterAccept = w.StopStatus_Label->text();
                              for (const QString &l : fx->ecu->commandLines())
                                  if (firstStop.contains(l))
                                      acceptedStop << l;
                              return false;
                          }
                          return true;
                      }});
        QCOMPARE(shownAfterRefusal, QLatin1String(IstWerte::StopNotConfirmedText));
        QVERIFY(stopLinesWhileRefused >= 2); // sent again
        // The stop's lines: idle pulse and aux off in pulse mode, else the
        // engine switch.
        const QStringList expected = pulseMode ? QStringList{"1,WTH,2000", "1,WAU,3000"}
                                               : QStringList{"1,TCO,0"};
        QCOMPARE(firstStop, expected);
        QCOMPARE(shownAfterAccept, QString());
        // Once refused, only the refused line goes again, and is taken.
        QCOMPARE(acceptedStop, QStringList{refused});
    }

    // The ECU falls silent while the engine runs under remote control, and
    // the pilot flips the switch to stop while a poll waits on it (real
    // timing): the wait gives way and the stop is the next line on the
    // wire, within 2.5 s, not after the pass's other polls.
    void stopGoesBeforeThePassesPolls()
    {
        fx.reset();
        fx = std::make_unique<AppFixture>(sim::SimEcu::Options{}, 1.0);
        QVERIFY2(startWithEngine(QStringLiteral("KJ80")), fx->why());
        fx->ecu->setLiveValues(live(60000, 600, 1.5, 7, 30));
        QElapsedTimer sinceClick;
        qsizetype before = -1;
        qint64 took = -1;
        QTimer watch;
        connect(&watch, &QTimer::timeout, this, [&] {
            if (before >= 0 && took < 0 && fx->ecu->lines().contains(QStringLiteral("1,TCO,0")))
                took = sinceClick.elapsed();
        });
        watch.start(5);
        runLive(*fx, {[](IstWerte &w) {
                          w.Timer1.stop();
                          w.AlternateCheck1->setChecked(true);
                          w.RemoteControl_Toggle->setValue(true);
                      },
                      [&](IstWerte &w, int pass) {
                          if (pass == 2) {
                              fx->ecu->clearReceived();
                              fx->ecu->setSilent(true);
                              QPointer<IstWerte> win = &w;
                              QTimer::singleShot(300, &w, [&, win] {
                                  before = fx->ecu->lines().size();
                                  sinceClick.start();
                                  win->TurbStart->setValue(true);
                                  win->IstWerte_TurbStart_Switched();
                              });
                          }
                          return pass < 3;
                      }});
        qInfo("the stop went out %lld ms after the switch", took);
        QVERIFY2(before >= 0, "the switch was never flipped");
        QVERIFY2(took >= 0 && took < 2500, qPrintable(QString::number(took)));
        const QStringList lines = fx->ecu->lines();
        QVERIFY2(lines.indexOf(QStringLiteral("1,TCO,0")) <= before,
                 qPrintable(lines.join('|') + QStringLiteral(" (%1 before the switch)").arg(before)));
    }

    void batteryCountToVolts()
    {
        QVERIFY2(startWithEngine(QStringLiteral("KJ80")), fx->why());
        sim::SimLive l = live(0, 20, 0, 0, 0);
        l.batteryRaw = 1023;
        fx->ecu->setLiveValues(l);
        double volts = 0;
        runLive(*fx, {[this](IstWerte &w) {
                          fx->module->identity.OvxSupported = false;
                          w.ShowBatteryCheck->setChecked(true);
                      },
                      [&](IstWerte &w, int pass) {
                          volts = w.BattGauge->needleValue(0);
                          return pass < 2;
                      }});
        QCOMPARE(qRound(volts * 1000), 14307);
    }

    void failSafeCountTurnsTheLabelRed_data()
    {
        QTest::addColumn<QString>("count");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("none") << "0" << QColor(0, 0, 0);
        QTest::newRow("three") << "3" << QColor(255, 0, 0);
    }
    void failSafeCountTurnsTheLabelRed()
    {
        QFETCH(QString, count);
        QList<sim::SimMenu> menus = fx->ecu->menus();
        menus[5].params[0].value = count; // "FailSafe Count"
        fx->ecu->setMenus(menus);
        QVERIFY2(startWithEngine(QStringLiteral("KJ80")), fx->why());
        QString text;
        QColor colour;
        runLive(*fx, {[](IstWerte &w) { w.IstWerte_Timer1_Timer(); },
                      [&](IstWerte &w, int pass) {
                          text = w.FailSafeCount_Label->text();
                          colour = w.FailSafeCount_Label->palette().color(QPalette::WindowText);
                          return pass < 2;
                      }});
        QCOMPARE(text, count);
        QTEST(colour, "colour");
    }

    void rotorNeedlesOfAShaftEngine()
    {
        // Turbine ratio 2 and gear ratio 20 in the simulator's menus.
        QVERIFY2(startWithEngine(QStringLiteral("KP20")), fx->why());
        sim::SimLive l = live(90000, 600, 1.5, 5, 50);
        l.setRpm = 100000;
        l.shaftRpm = 44000;
        fx->ecu->setLiveValues(l);
        double shaft = 0, set = 0;
        runLive(*fx, {nullptr, [&](IstWerte &w, int pass) {
                          shaft = w.Rpm_Rotor->needleValue(0);
                          set = w.Rpm_Rotor->needleValue(1);
                          return pass < 2;
                      }});
        QCOMPARE(shaft, 22000.0);    // shaft rpm / turbine ratio
        QCOMPARE(set, 2500.0);       // set rpm / gear ratio / turbine ratio
    }

    void auxSwitchResetsWhenTheEngineStops()
    {
        QVERIFY2(startWithEngine(QStringLiteral("KJ80")), fx->why());
        fx->ecu->setLiveValues(live(60000, 600, 1.5, 5, 30));
        int aux = -1;
        QStringList lines;
        runLive(*fx, {remoteInPulseMode,
                      [&](IstWerte &w, int pass) {
                          if (pass == 2) {
                              w.AuxSwitch->setValue(2);
                              fx->ecu->setLiveValues(live(0, 20, 0, 0, 0));
                              fx->ecu->clearReceived();
                          }
                          if (pass == 3) {
                              aux = w.AuxSwitch->Value();
                              lines = fx->ecu->commandLines();
                          }
                          return pass < 3;
                      }});
        QCOMPARE(aux, 0);
        QVERIFY2(lines.contains(QStringLiteral("1,WAU,2000")), qPrintable(lines.join('|')));
    }

    // The start switch shows only under remote control, and not while a
    // stopped engine still turns or is hot.
    void startSwitchVisibility_data()
    {
        QTest::addColumn<bool>("remote");
        QTest::addColumn<double>("rpm");
        QTest::addColumn<double>("egt");
        QTest::addColumn<bool>("visible");
        QTest::newRow("remote, cold and still") << true << 0.0 << 20.0 << true;
        QTest::newRow("remote, still turning") << true << 1500.0 << 20.0 << false;
        QTest::newRow("remote, still hot") << true << 0.0 << 150.0 << false;
        QTest::newRow("no remote") << false << 0.0 << 20.0 << false;
    }
    void startSwitchVisibility()
    {
        QFETCH(bool, remote);
        QFETCH(double, rpm);
        QFETCH(double, egt);
        QVERIFY2(startWithEngine(QStringLiteral("KJ80")), fx->why());
        fx->ecu->setLiveValues(live(rpm, egt, 0, 0, 0));
        bool visible = !remote;
        runLive(*fx, {[remote](IstWerte &w) { w.RemoteControl_Toggle->setValue(remote); },
                      [&](IstWerte &w, int pass) {
                          visible = w.TurbStart->isVisibleTo(&w);
                          return pass < 2;
                      }});
        QTEST(visible, "visible");
    }

    // Negative pulses in the ECU's calibration and a negative rpm minimum:
    // no throttle, aux or rpm line with a negative number ever goes out.
    void negativeSetPointsNeverReachTheWire()
    {
        QList<sim::SimMenu> menus = fx->ecu->menus();
        menus[0].params[0].value = QStringLiteral("-5000"); // RPM Minimum
        menus[0].params[0].min = -10000;
        fx->ecu->setMenus(menus);
        QVERIFY2(startWithEngine(QStringLiteral("KJ80")), fx->why());
        fx->ecu->setRcCalibration({1000, 2000, -3000, 1500, -2000, -1000});
        fx->ecu->setLiveValues(live(0, 20, 0, 0, 0));
        QStringList lines;
        runLive(*fx, {[](IstWerte &w) { w.Timer1.stop(); },
                      [&](IstWerte &w, int pass) {
                          if (pass == 1) {
                              w.RemoteControl_Toggle->setValue(true);
                              w.IstWerte_RemoteControl_Toggle_Switched();
                          }
                          if (pass == 2) {
                              w.AuxSwitch->setValue(0);
                              w.IstWerte_AuxSwitch_Switched();
                              w.ThrottleGauge->setPointerValue(0);
                              w.IstWerte_StickMoved();
                          }
                          if (pass == 3) {
                              w.AlternateCheck1->setChecked(true);
                              w.ThrottleGauge->setPointerValue(0);
                              w.IstWerte_StickMoved();
                          }
                          if (pass == 4)
                              lines = fx->ecu->commandLines();
                          return pass < 4;
                      }});
        QVERIFY(lines.contains(QStringLiteral("1,WSM,1")));
        for (const QString &l : lines) {
            if (l.startsWith(QLatin1String("1,WTH,")) || l.startsWith(QLatin1String("1,WAU,"))
                || l.startsWith(QLatin1String("1,WRP,")))
                QVERIFY2(!l.contains(QLatin1Char('-')), qPrintable(l));
        }
    }

    void zeroRatiosAndPulsesNeverReachTheWire()
    {
        // A turbine ratio of 0 hides the rotor gauge instead of showing
        // infinities; a calibration of equal pulses keeps the trim lever.
        QList<sim::SimMenu> menus = fx->ecu->menus();
        menus[6].params[0].value = QStringLiteral("0");
        menus[6].params[0].min = 0;
        menus[0].params[0].value = QStringLiteral("0"); // RPM Minimum
        menus[0].params[0].min = 0;
        fx->ecu->setMenus(menus);
        QVERIFY2(startWithEngine(QStringLiteral("KP20")), fx->why());
        fx->ecu->setRcCalibration({3000, 3000, 3000, 3000, 3000, 3000});
        fx->ecu->setLiveValues(live(0, 20, 0, 0, -50));
        bool rotorShown = true;
        double trim = -1;
        QStringList lines;
        runLive(*fx, {[](IstWerte &w) {
                          w.Timer1.stop();
                          w.AlternateCheck1->setChecked(true);
                      },
                      [&](IstWerte &w, int pass) {
                          rotorShown = w.Rpm_Rotor->isVisibleTo(&w);
                          trim = w.TrimmGauge->PointerValue();
                          if (pass == 1) {
                              // Remote on, stick at 0 with a 0 rpm minimum:
                              // no "1,WRP," without a set point.
                              w.RemoteControl_Toggle->setValue(true);
                              w.ThrottleGauge->setPointerValue(0);
                              w.IstWerte_StickMoved();
                          }
                          if (pass == 2)
                              lines = fx->ecu->commandLines();
                          return pass < 2;
                      }});
        QVERIFY(!rotorShown);
        QVERIFY(std::isfinite(trim));
        QVERIFY(!lines.join(QLatin1Char('|')).contains(QLatin1String("1,WRP,")));
        for (const QString &l : lines) {
            QVERIFY2(!l.endsWith(QLatin1Char(',')), qPrintable(l));
            QVERIFY2(!l.contains(QLatin1String("inf")) && !l.contains(QLatin1String("nan")), qPrintable(l));
        }
    }

    void closeWhileAPollWaits()
    {
        // The link's own time-outs here, so a loaded machine cannot turn the
        // late replies into time-outs.
        fx.reset(); // one settings store at a time
        fx.reset();
        fx = std::make_unique<AppFixture>(sim::SimEcu::Options{}, 1.0);
        QVERIFY2(startWithEngine(QStringLiteral("KJ80")), fx->why());
        // Replies come late, but well within the time-outs.
        fx->ecu->setReplyDelayMs(40);
        bool closedInsideAWait = false;
        runLive(*fx, {nullptr, [&](IstWerte &w, int pass) {
                          if (pass == 2) {
                              // The title bar's close, while the next poll
                              // waits for the ECU's reply.
                              auto once = std::make_shared<QMetaObject::Connection>();
                              *once = connect(&fx->module->link, &EcuLink::displaysChanged, &w,
                                              [&, once, ww = &w] {
                                                  disconnect(*once);
                                                  QTimer::singleShot(5, ww, [&, ww] {
                                                      closedInsideAWait = fx->module->link.Leased();
                                                      ww->close();
                                                  });
                                              });
                          }
                          return true;
                      }});
        QVERIFY(closedInsideAWait);
        QTRY_VERIFY(!fx->live->window());
        const QStringList lines = fx->ecu->commandLines();
        QCOMPARE(int(lines.count(QStringLiteral("1,SER,18,0,2853"))), 1);
        QCOMPARE(int(lines.count(QStringLiteral("0,WSM,0"))), 1);
        QCOMPARE(int(lines.count(QStringLiteral("0,TCO,2"))), 1);
        QCOMPARE(lines.mid(lines.size() - 3),
                 (QStringList{"1,SER,18,0,2853", "0,WSM,0", "0,TCO,2"}));
        for (QPushButton *b : fx->window->sixButtons())
            QVERIFY(b->isEnabled());
        QVERIFY(fx->window->Timer1.isActive());
        // The next exchange starts on a clean line.
        auto lease = fx->module->link.tryLease();
        QVERIFY(lease);
        QVERIFY(run(fx->module->link.Query(QStringLiteral("1,RTY,1"))));
        QCOMPARE(fx->module->link.Reply.ReplyFields[1], QStringLiteral("RTY"));
        QCOMPARE(int(fx->ecu->commandLines().count(QStringLiteral("1,RTY,1"))),
                 int(lines.count(QStringLiteral("1,RTY,1"))) + 1);
    }

    // A close at any moment, by the window or by the program's EXIT, on an
    // answering and on a silent ECU: the window goes only after its closing
    // lines, which go out once, and the link is free afterwards.
    void closeAtAnyMoment_data()
    {
        QTest::addColumn<bool>("silent");
        QTest::addColumn<int>("afterMs"); // -1: after the second data pass
        QTest::addColumn<bool>("byExit");
        for (bool silent : {false, true}) {
            const char *ecu = silent ? "silent ECU" : "answering ECU";
            for (int ms : {0, 100, 500, -1}) {
                const QByteArray moment = ms < 0 ? QByteArray("in the loop")
                                                 : QByteArray::number(ms) + " ms";
                QTest::newRow(QByteArray(ecu) + ", close " + moment) << silent << ms << false;
            }
            QTest::newRow(QByteArray(ecu) + ", EXIT at 100 ms") << silent << 100 << true;
        }
    }
    void closeAtAnyMoment()
    {
        QFETCH(bool, silent);
        QFETCH(int, afterMs);
        QFETCH(bool, byExit);
        QVERIFY2(startWithEngine(QStringLiteral("KJ80")), fx->why());
        fx->ecu->setEngineFrozen(false);
        fx->ecu->clearReceived();
        // In the loop the ECU falls silent after two passes: the close comes
        // during the longest wait, a poll's time-outs.
        fx->ecu->setSilent(silent && afterMs >= 0);
        QSignalSpy exitReady(fx->window.get(), &Startup::exitReady);

        QPointer<IstWerte> w;
        int passes = 0; // lives as long as the window's connection may fire
        auto conn = connect(fx->live, &LiveSession::started, this, [&](IstWerte *win) { w = win; });
        auto closeNow = [&] {
            if (byExit)
                fx->window->Startup_EXIT_Click();
            else if (w)
                w->close();
        };
        fx->window->Startup_Test_Click();
        disconnect(conn);
        QVERIFY(w);
        if (afterMs == 0) {
            closeNow();
        } else if (afterMs > 0) {
            QTest::qWait(afterMs);
            closeNow();
        } else {
            connect(w, &IstWerte::dataPassFinished, w, [&passes] { ++passes; });
            QVERIFY(waitUntil([&] { return passes >= 2; }, 20000));
            if (silent) {
                fx->ecu->setSilent(true);
                QTest::qWait(300);
            }
            closeNow();
        }
        // The window goes at once; it ends its pass and sends its closing
        // lines meanwhile, and the main window keeps its controls off.
        QVERIFY(w);
        QVERIFY(!w->isVisible());
        QCOMPARE(fx->window->openChild(), static_cast<PatternWindow *>(w.data()));
        QVERIFY(w->closeRequested());
        QVERIFY(!fx->window->Test->isEnabled());
        QVERIFY2(waitUntil([&] { return !w && !fx->window->openChild(); }, 10000),
                 "the closing lines did not end");
        QVERIFY(waitUntil([&] { return fx->linkFree(); }, 10000));

        // Closing lines go out once, also to an ECU that does not answer;
        // those written as EXIT's budget ran out are still on their way.
        waitUntil([&] { return fx->ecu->commandLines().endsWith(QStringLiteral("0,TCO,2")); }, 5000);
        const QStringList lines = fx->ecu->commandLines();
        for (const char *closing : {"1,SER,18,0,2853", "0,WSM,0", "0,TCO,2"})
            QVERIFY2(lines.count(QLatin1String(closing)) == 1, qPrintable(closing + (": " + lines.join('|'))));
        QCOMPARE(lines.mid(lines.size() - 2), (QStringList{"0,WSM,0", "0,TCO,2"}));
        // Closed before its load got to the ECU: none of the set-up reads.
        if (afterMs == 0)
            QVERIFY2(lines.filter(QStringLiteral("1,RPA,")).isEmpty(), qPrintable(lines.join('|')));
        if (byExit) {
            QCOMPARE(exitReady.count(), 1);
        } else {
            QCOMPARE(exitReady.count(), 0);
            for (QPushButton *b : fx->window->sixButtons())
                QVERIFY(b->isEnabled());
            for (QAction *a : fx->window->ecuMenuEntries())
                QVERIFY(a->isEnabled());
            QVERIFY(fx->window->Timer1.isActive());
        }
        QCOMPARE(fx->module->link.UnleasedOperations(), 0);
    }

    // At real timings with the fuel and GPS windows open, the ECU falls
    // silent and the pilot clicks "Close": the window and its satellites
    // go at once; the main window says "closing …" while the pass ends and
    // the closing lines go out, once each, and then gives its controls back.
    void closeOnASilentEcuWithSatellites()
    {
        sim::SimEcu::Options o;
        o.wireTime = true;
        fx.reset();
        fx = std::make_unique<AppFixture>(o, 1.0);
        sim::SimGps gps;
        gps.install(*fx->ecu);
        QVERIFY2(startWithEngine(QStringLiteral("KJ80")), fx->why());
        fx->ecu->setEngineFrozen(false);
        QString why;
        QPointer<IstWerte> w = openWithFuelAndGps(&why);
        QVERIFY2(w, qPrintable(why));
        QList<QPointer<SatelliteWindow>> satellites;
        for (SatelliteWindow *s : w->findChildren<SatelliteWindow *>())
            if (s->isVisible())
                satellites << s;
        QCOMPARE(satellites.size(), 2);

        fx->ecu->setSilent(true);
        fx->ecu->clearReceived();
        QVERIFY2(waitUntil([&] { return !fx->ecu->commandLines().isEmpty(); }, 10000),
                 "the window sends nothing");
        QStringList shown;
        QTimer watch;
        connect(&watch, &QTimer::timeout, this, [&] {
            if (shown.isEmpty() || shown.last() != fx->window->RS232InfoL->text())
                shown << fx->window->RS232InfoL->text();
        });
        watch.start(5);
        QElapsedTimer t;
        t.start();
        QTest::mouseClick(w->Command1, Qt::LeftButton);
        QVERIFY2(waitUntil([&] {
            bool gone = !w || !w->isVisible();
            for (const auto &s : satellites)
                gone = gone && (!s || !s->isVisible());
            return gone;
        }, 1000), "the windows are still on screen");
        QVERIFY(t.elapsed() < 1000);
        QVERIFY2(waitUntil([&] { return !w && !fx->window->openChild(); }, 10000),
                 "the closing lines did not end");
        qInfo("closing took %lld ms", t.elapsed());
        QVERIFY2(t.elapsed() < 4000, qPrintable(QString::number(t.elapsed())));
        watch.stop();
        QVERIFY2(shown.contains(QString::fromUtf8(Startup::ClosingText)), qPrintable(shown.join('|')));
        QVERIFY(fx->window->RS232InfoL->text() != QString::fromUtf8(Startup::ClosingText));
        QVERIFY(fx->window->Test->isEnabled());
        const QStringList lines = fx->ecu->commandLines();
        for (const char *line : {"1,SER,18,0,2853", "0,WSM,0", "0,TCO,2"})
            QVERIFY2(lines.count(line) == 1, qPrintable(lines.join('|')));
        QCOMPARE(lines.mid(lines.size() - 3), (QStringList{"1,SER,18,0,2853", "0,WSM,0", "0,TCO,2"}));
    }

    // The window system's close (the close box, alt+F4) reaches the window
    // through its platform window, not QWidget::close(): with the fuel and
    // GPS windows open and a chart being raised in the same turn, it ends
    // the window like its own button.
    void closeFromTheWindowSystem()
    {
        sim::SimGps gps;
        gps.install(*fx->ecu);
        QVERIFY2(startWithEngine(QStringLiteral("KJ80")), fx->why());
        QString why;
        QPointer<IstWerte> w = openWithFuelAndGps(&why);
        QVERIFY2(w, qPrintable(why));
        QVERIFY(w->windowHandle());
        fx->ecu->clearReceived();
        // A gauge click raises its chart, and the close comes in the same turn.
        QTest::mouseClick(w->Rpm_Ana, Qt::LeftButton, {}, w->Rpm_Ana->rect().center());
        w->windowHandle()->close();
        QVERIFY(w->closeRequested());
        QVERIFY(!w->isVisible());
        QVERIFY2(waitUntil([&] { return !w && !fx->window->openChild(); }, 10000),
                 "the window did not end");
        const QStringList lines = fx->ecu->commandLines();
        QCOMPARE(lines.mid(lines.size() - 2), (QStringList{"0,WSM,0", "0,TCO,2"}));
    }

    void noServiceGuardNoServiceLine()
    {
        // Nobody may guess the ECU's guard: unset, the closing service line
        // stays unsent and the program's log says why.
        fx->settings.store().SaveSetting(QStringLiteral("Codes"), QStringLiteral("ServiceGuard"),
                                         QString());
        QVERIFY2(startWithEngine(QStringLiteral("KJ80")), fx->why());
        fx->ecu->clearReceived();
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("closing simulation-mode line.*not sent")));
        runLive(*fx, {nullptr, [](IstWerte &, int pass) { return pass < 1; }});
        const QStringList lines = fx->ecu->commandLines();
        QVERIFY(!lines.join('|').contains(QLatin1String("SER")));
        QCOMPARE(lines.mid(lines.size() - 2), (QStringList{"0,WSM,0", "0,TCO,2"}));
    }

    void ecuMenuEntriesAreOffWhileTheWindowRuns()
    {
        QVERIFY2(startWithEngine(QStringLiteral("KJ80")), fx->why());
        QStringList during;
        bool entriesOff = false;
        runLive(*fx, {nullptr, [&](IstWerte &, int pass) {
                          if (pass == 1) {
                              entriesOff = true;
                              for (QAction *a : fx->window->ecuMenuEntries())
                                  entriesOff = entriesOff && !a->isEnabled();
                              // Their handlers do nothing either.
                              fx->ecu->clearReceived();
                              fx->window->Startup_COM_Einstellungen_Click();
                              fx->window->Startup_Pilot_Name_Click();
                              fx->window->Startup_SetWirelessAdress_Click();
                              fx->window->Startup_About_Click();
                          }
                          if (pass == 3)
                              during = fx->ecu->commandLines();
                          return pass < 3;
                      }});
        QVERIFY(entriesOff);
        for (const QString &l : during)
            QVERIFY2(l.startsWith(QLatin1String("1,R")), qPrintable(l)); // the window's polls only
        QVERIFY(fx->window->findChildren<LinkDialog *>().isEmpty());
    }

    // The ECU falls silent at the pass's first read, in its middle and at
    // its last read, with the live window alone and with every satellite
    // open (fuel, GPS, the three charts, air speed and battery shown), at
    // the link's real time-outs. The values are marked old within 3 s of the
    // silence's first line: greyed, "no data from ECU" in every window, the
    // lamps out. The mark stays while the ECU is silent, the charts get no
    // points meanwhile, and the next answered "1,RAC,1" clears it.
    // Faults caught: the mark waiting for the pass's next "1,RAC,1" and its
    // retries (4 to 37 s); a read other than "1,RAC,1" marking nothing; a
    // satellite not marked; the mark cleared by another read's answer.
    void silenceMarkedWithinThreeSeconds_data()
    {
        QTest::addColumn<QString>("silentFrom");
        QTest::addColumn<bool>("satellites");
        QTest::newRow("first read, alone") << "RAC" << false;
        QTest::newRow("middle read, alone") << "RAI" << false;
        QTest::newRow("last read, alone") << "RFI" << false;
        QTest::newRow("first read, satellites") << "RAC" << true;
        QTest::newRow("middle read (GPS), satellites") << "RG1" << true;
        QTest::newRow("last read, satellites") << "RFI" << true;
    }
    void silenceMarkedWithinThreeSeconds()
    {
        QFETCH(QString, silentFrom);
        QFETCH(bool, satellites);
        sim::SimGps gpsFix;
        gpsFix.install(*fx->ecu);
        QVERIFY2(startWithEngine(QStringLiteral("KJ80")), fx->why());
        fx->ecu->setLiveValues(live(60000, 600, 1.2, 7, 50));
        const RealTiming realTiming(fx->module->link);
        QString why;
        QPointer<IstWerte> w;
        if (satellites) {
            w = openWithFuelAndGps(&why);
            QVERIFY2(w, qPrintable(why));
            w->ShowAirSpeed->setChecked(true);
            w->ShowBatteryCheck->setChecked(true);
            for (AGauge *g : {w->Rpm_Ana, w->EGT_Ana, w->AirSpeedGauge})
                QTest::mouseClick(g, Qt::LeftButton);
            QVERIFY2(waitUntil([&] { return w && w->findChildren<ChartWindow *>().size() >= 3
                                            && w->findChild<GpsWindow *>()->isVisible(); }),
                     "the charts did not open");
        } else {
            auto conn = connect(fx->live, &LiveSession::started, this, [&](IstWerte *win) { w = win; });
            QTest::mouseClick(fx->window->Test, Qt::LeftButton);
            disconnect(conn);
            QVERIFY2(w, "no live window");
        }
        QSignalSpy passes(w.data(), &IstWerte::dataPassFinished);
        QVERIFY2(passes.wait(30000) && w->dataCurrent(), "no answered pass");

        // What each window shows as current while old, or as old while
        // current, at the very moment of the mark and of its clearing.
        const auto wrong = [&](bool old) {
            QStringList out;
            for (QWidget *v : {static_cast<QWidget *>(w->Rpm_Ana), static_cast<QWidget *>(w->EGT_Dig),
                               static_cast<QWidget *>(w->TurbineState_Label)})
                if ((v->graphicsEffect() != nullptr) != old)
                    out << v->metaObject()->className();
            if (w->NoData_Label->isVisibleTo(w) != old)
                out << QStringLiteral("live window's \"no data from ECU\"");
            if (old && (w->Act_LED->Value() || w->PumpRunning_LED->Value()))
                out << QStringLiteral("a lamp lit");
            for (SatelliteWindow *sw : w->findChildren<SatelliteWindow *>())
                if (sw->NoData_Label->isVisibleTo(sw) != old)
                    out << sw->windowTitle();
            return out;
        };
        const auto points = [&] {
            QList<int> n;
            for (Strip *st : w->findChildren<Strip *>())
                n << st->data().pointCount(0);
            return n;
        };
        qint64 markedAt = -1;
        qint64 clearedAt = -1;
        QStringList wrongAtMark, wrongAtClear;
        QList<int> pointsAtMark, pointsAtClear;
        QString lineBeforeClear;
        connect(w.data(), &IstWerte::dataCurrentChanged, this, [&](bool current) {
            if (!current && markedAt < 0) {
                markedAt = sinceFixture.elapsed();
                wrongAtMark = wrong(true);
                pointsAtMark = points();
            } else if (current && markedAt >= 0 && clearedAt < 0) {
                clearedAt = sinceFixture.elapsed();
                wrongAtClear = wrong(false);
                pointsAtClear = points();
                lineBeforeClear = fx->ecu->commandLines().constLast();
            }
        });

        const qsizetype before = fx->ecu->received().size();
        fx->ecu->silenceFrom(silentFrom);
        QVERIFY2(waitUntil([&] { return markedAt >= 0 || !w; }, 60000),
                 qPrintable(QStringLiteral("never marked; the ECU got: ")
                            + fx->ecu->commandLines().join('|')));
        qint64 silentAt = -1;
        const QList<sim::SimEcu::Line> got = fx->ecu->received();
        for (qsizetype i = before; i < got.size() && silentAt < 0; ++i)
            if (got[i].text().section(QLatin1Char(','), 1, 1) == silentFrom)
                silentAt = got[i].ms;
        QVERIFY2(silentAt >= 0, "the mark came before the silence");
        qInfo("marked %lld ms after the silence", markedAt - silentAt);
        QVERIFY2(markedAt - silentAt < 3000,
                 qPrintable(QStringLiteral("marked %1 ms after the silence").arg(markedAt - silentAt)));
        QCOMPARE(wrongAtMark, QStringList());

        // Still silent through a whole pass: the mark stays.
        passes.clear();
        QVERIFY(passes.wait(30000));
        QVERIFY(!w->dataCurrent());

        fx->ecu->setSilent(false);
        QVERIFY2(waitUntil([&] { return clearedAt >= 0 || !w; }, 60000), "never cleared");
        QCOMPARE(lineBeforeClear, QStringLiteral("1,RAC,1"));
        QCOMPARE(wrongAtClear, QStringList());
        QCOMPARE(pointsAtClear, pointsAtMark);

        QTest::mouseClick(w->Command1, Qt::LeftButton);
        QVERIFY2(waitUntil([&] { return !w && !fx->window->openChild(); }, 30000),
                 "the window did not end");
    }

    // The ECU falls silent: every value the live window and its fuel and GPS
    // windows hold is marked old (greyed, "no data from ECU"), the air-speed
    // and battery gauges as much as the rpm; all are current again with the
    // next answer.
    void silenceMarksEveryWindowsValuesOld()
    {
        sim::SimGps gpsFix;
        gpsFix.install(*fx->ecu);
        QVERIFY2(startWithEngine(QStringLiteral("KJ80")), fx->why());
        QString why;
        QPointer<IstWerte> w = openWithFuelAndGps(&why);
        QVERIFY2(w, qPrintable(why));
        w->ShowAirSpeed->setChecked(true);
        w->ShowBatteryCheck->setChecked(true);
        QPointer<FuelWindow> fuel = w->findChild<FuelWindow *>();
        QPointer<GpsWindow> gps = w->findChild<GpsWindow *>();
        QVERIFY(fuel && gps);
        // What is shown as current while it is old, or as old while current.
        const auto wrong = [&](bool old) {
            QStringList out;
            const auto check = [&](const char *name, QWidget *v) {
                if ((v->graphicsEffect() != nullptr) != old)
                    out << QLatin1String(name);
            };
            check("rpm", w->Rpm_Ana);
            check("air speed", w->AirSpeedGauge);
            check("battery", w->BattGauge);
            check("fuel tank", fuel->FuelTank);
            check("fuel flow chart", fuel->FuelFlowStrip);
            check("run time", fuel->LastRunTime);
            check("position", gps->LatiLabel);
            check("ground speed", gps->GroundSpeedNumLED);
            check("altitude", gps->AltitudeNumLED);
            if (fuel->NoData_Label->isVisibleTo(fuel) != old)
                out << QStringLiteral("fuel window's mark");
            if (gps->NoData_Label->isVisibleTo(gps) != old)
                out << QStringLiteral("GPS window's mark");
            return out;
        };
        QCOMPARE(wrong(false), QStringList());

        fx->ecu->setReply(QStringLiteral("RAC"), SimReply{{}, {}, true});
        QVERIFY2(waitUntil([&] { return w && !w->dataCurrent(); }, 20000),
                 "the silent ECU was not noticed");
        QSignalSpy passes(w.data(), &IstWerte::dataPassFinished);
        QVERIFY(passes.wait(20000));
        QCOMPARE(wrong(true), QStringList());

        fx->ecu->clearReply(QStringLiteral("RAC"));
        QVERIFY2(waitUntil([&] { return w && w->dataCurrent(); }, 20000),
                 "the answering ECU was not noticed");
        QCOMPARE(wrong(false), QStringList());

        QTest::mouseClick(w->Command1, Qt::LeftButton);
        QVERIFY2(waitUntil([&] { return !w && !fx->window->openChild(); }, 20000),
                 "the window did not end");
    }
};

QTEST_MAIN(TstLiveWindow)
#include "tst_livewindow.moc"
