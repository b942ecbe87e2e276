// The hardware test "TE-AD" against the simulated ECU, opened the way the
// system-control window opens it (inside a window that holds the link's
// lease): the lines its buttons send, what its displays show, the outputs it
// must see switched off, the flow calibration, the baud switch and every way
// of closing it.

#include "AppFixture.h"
#include "LayoutCheck.h"
#include "RealUi.h"
#include "config/FlowCalibration.h"
#include "config/HardwareTest.h"
#include "config/HardwareTestEntry.h"
#include "config/HardwareTestOutputs.h"
#include "config/HoldButton.h"
#include "config/SaveECU2Disk.h"
#include "config/TypedNumber.h"
#include "link/MainModule.h"
#include "platform/instruments/NumLED.h"
#include "simecu/SimHardware.h"

#include <QElapsedTimer>
#include <QGraphicsColorizeEffect>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>

namespace {

const QString G = QStringLiteral("2853"); // the simulated ECU's service guard

QString ser(int number, const QString &value)
{
    return QStringLiteral("1,SER,%1,%2,%3").arg(number).arg(value, G);
}

// Stands for the system-control window: holds the lease and runs the
// hardware test inside its own procedure.
class Owner : public PatternWindow
{
public:
    explicit Owner(MainModule &m) : PatternWindow(&m.link), m_(m) {}
    bool returned = false;

protected:
    QCoro::Task<> Procedure() override
    {
        co_await RunHardwareTest(m_, *this);
        returned = true;
    }

private:
    MainModule &m_;
};

// Counts the window's ticks. Its steps return false when what they wait
// for does not happen, and say why in `why`.
struct TickCounter
{
    QPointer<HardwareTest> w;
    int ticks = 0;
    QString why;

    // Counts the window's ticks from now on; the window is the active one,
    // so no button of it loses a hold to another window.
    bool watch(HardwareTest *window)
    {
        w = window;
        QObject::connect(window, &HardwareTest::tickFinished, window, [this] { ++ticks; });
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window))
            return fail(QStringLiteral("the hardware-test window did not become the active window"));
        return true;
    }

    // n more ticks have ended. A tick may be under way when this returns.
    bool ticksPass(int n)
    {
        const int until = ticks + n;
        if (!waitUntil([&] { return !w || ticks >= until; }, 20000))
            return fail(QStringLiteral("only %1 of %2 ticks ended within 20 s").arg(n - (until - ticks)).arg(n));
        if (!w)
            return fail(QStringLiteral("the window went while the test waited for its ticks"));
        return true;
    }

    // The condition holds within timeoutMs; else what names what did not happen.
    bool until(const std::function<bool()> &condition, const QString &what, int timeoutMs = 20000)
    {
        if (waitUntil(condition, timeoutMs))
            return true;
        return fail(QStringLiteral("within %1 s: %2").arg(timeoutMs / 1000).arg(what));
    }

    bool fail(const QString &text)
    {
        why = text;
        return false;
    }
};

// A fixture step that fails fails its test with the step's reason.
#define STEP(fx, step) QVERIFY2((step), qPrintable((fx).why))

struct HwFixture : LinkFixture, TickCounter
{
    explicit HwFixture(const sim::SimEcu::Options &options = {}, double timeScale = 0.25)
        : LinkFixture(options)
    {
        module = std::make_unique<MainModule>();
        module->link.SetTimeScale(timeScale);
        module->link.ComPort = 1;
        module->link.Baudrate = 9600;
        sim::SimHardware hw = ecu->hardware();
        ecu->setHardware(hw);
    }

    ~HwFixture()
    {
        if (owner)
            owner->close();
        waitUntil([this] { return !owner && linkFree(); }, 60000);
        QTest::qWait(1);
    }

    // Opens the window; a few of its ticks and one poll behind us, so a test
    // sees only what it causes.
    bool open()
    {
        owner = new Owner(*module);
        owner->start();
        if (!until([this] { return bool(owner->findChild<HardwareTest *>()); },
                   QStringLiteral("no hardware-test window appeared"), 5000))
            return false;
        return watch(owner->findChild<HardwareTest *>()) && ticksPass(6);
    }

    // Closes the window by its Close button and waits for the owner's end.
    bool closeByButton()
    {
        QTest::mouseClick(w->Command1, Qt::LeftButton);
        return gone();
    }

    bool gone(int timeoutMs = 30000)
    {
        return until([this] { return !w && !owner && linkFree(); },
                     w ? QStringLiteral("the window did not close")
                       : owner ? QStringLiteral("the owner's procedure did not end")
                               : QStringLiteral("the link was not given back"),
                     timeoutMs);
    }

    bool linkFree() const
    {
        if (module->link.Leased())
            return false;
        return module->link.tryLease().has_value();
    }

    // What the window sent beyond its polls.
    QStringList actionLines() const
    {
        static const QStringList polls = {"1,RAC,1", "1,RS1,1", "1,RSY,0", "1,RA1,1", "1,RG1,1"};
        QStringList out;
        for (const QString &l : ecu->commandLines())
            if (!polls.contains(l))
                out << l;
        return out;
    }

    std::unique_ptr<MainModule> module;
    QPointer<Owner> owner;
};

// The real program in master mode, the hardware test opened from the system
// control window as the user opens it.
struct AppHwFixture : AppFixture, TickCounter
{
    using TickCounter::fail;
    using TickCounter::why;

    explicit AppHwFixture(const sim::SimEcu::Options &options = {}) : AppFixture(options)
    {
        settings.store().SaveSetting(QStringLiteral("Modes"), QStringLiteral("MasterMode"),
                                     QStringLiteral(" 1"));
    }

    bool open()
    {
        if (!startConnected())
            return fail(QString::fromLatin1(AppFixture::why()));
        if (!window->Command4->isVisible())
            return fail(QStringLiteral("no \"ECU System Control\" button in master mode"));
        QTest::mouseClick(window->Command4, Qt::LeftButton);
        control = qobject_cast<SaveECU2Disk *>(window->openChild());
        if (!control)
            return fail(QStringLiteral("\"ECU System Control\" opened no system-control window"));
        if (!until([this] { return control && control->idle(); },
                   QStringLiteral("the system-control window did not finish opening")))
            return false;
        QTest::mouseClick(control->Command21, Qt::LeftButton);
        if (!until([this] { return control && control->findChild<HardwareTest *>(); },
                   QStringLiteral("\"Hardware Test\" opened no hardware-test window")))
            return false;
        return watch(control->findChild<HardwareTest *>()) && ticksPass(6);
    }

    QPointer<SaveECU2Disk> control;
};

void press(QPushButton *b)
{
    QTest::mousePress(b, Qt::LeftButton);
}
void release(QPushButton *b)
{
    QTest::mouseRelease(b, Qt::LeftButton);
}
void click(QPushButton *b)
{
    QTest::mouseClick(b, Qt::LeftButton);
}

// A click as the window system delivers it, through the button's window: a
// modal window blocks it as it blocks the user's (a click sent to the
// widget itself is never blocked).
void userClick(QWidget *button)
{
    QWidget *top = button->window();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {},
                      button->mapTo(top, button->rect().center()));
}

HoldButton *outputButton(HardwareTest &w, int service)
{
    return service == 12 ? w.Command20 : service == 5 ? w.Command15 : w.Command19;
}

bool ecuOutputOn(const sim::SimHardware &hw, int service)
{
    return service == 12 ? hw.pumpVolts != 0 : service == 5 ? hw.glowPlug : hw.starter;
}

} // namespace

class TstHardwareTest : public QObject
{
    Q_OBJECT

private slots:
    // ---------------------------------------------------------------- lines

    // What each button sends, in the tick's order; presses and releases
    // between two ticks go out in one tick. Close then ends the simulation
    // mode, and switches off only what is still on.
    void buttonLines_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QStringList>("closing");
        const QStringList sims = {ser(19, "650"), ser(20, "420"), ser(21, "400"), ser(22, "1500")};
        const QStringList simOff = {ser(18, "0")};
        // A release before the on line could go replaces it: only the off
        // line goes.
        QTest::newRow("pump press and release at once")
            << 0 << QStringList{ser(12, "0")} << simOff;
        QTest::newRow("Activate") << 1 << (QStringList(sims) << ser(18, "1.0")) << simOff;
        QTest::newRow("Terminate") << 2 << QStringList{ser(18, "0")} << simOff;
        QTest::newRow("R-: 400 * 1.15 truncated, blank kept")
            << 3 << QStringList{ser(19, "650"), ser(20, "420"), ser(21, " 459"), ser(22, "1500")} << simOff;
        QTest::newRow("R+") << 4 << QStringList{ser(19, "650"), ser(20, "420"), ser(21, " 340"), ser(22, "1500")}
                            << simOff;
        QTest::newRow("R0") << 5 << QStringList{ser(19, "650"), ser(20, "420"), ser(21, "17500"), ser(22, "1500")}
                            << simOff;
        QTest::newRow("Cold") << 6 << QStringList{ser(19, "200"), ser(20, "420"), ser(21, "400"), ser(22, "1500")}
                              << simOff;
        QTest::newRow("valves") << 7 << QStringList{ser(6, "1"), ser(6, "3"), ser(6, "0")} << simOff;
        QTest::newRow("glow plug and starter, each let go at once")
            << 8 << QStringList{ser(5, "0"), ser(11, "0")} << simOff;
        // The second press's on line goes after the off line owed before it
        // and then replaces it; the close owes the off line again.
        QTest::newRow("press, release, press: stays on")
            << 9 << QStringList{ser(12, "0"), ser(12, "1.0")}
            << QStringList{ser(12, "0"), ser(18, "0")};
    }
    void buttonLines()
    {
        QFETCH(int, action);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, closing);
        HwFixture fx;
        STEP(fx, fx.open());
        HardwareTest &w = *fx.w;
        fx.ecu->clearReceived();
        switch (action) {
        case 0: press(w.Command20); release(w.Command20); break;
        case 1: click(w.Command2); break;
        case 2: click(w.Command3); break;
        case 3: click(w.Command5); break;
        case 4: click(w.Command6); break;
        case 5: click(w.Command7); break;
        case 6: click(w.Command8); break;
        case 7: click(w.Command17); click(w.Command18); click(w.Command16); break;
        case 8:
            press(w.Command15); release(w.Command15);
            press(w.Command19); release(w.Command19);
            break;
        case 9: press(w.Command20); release(w.Command20); press(w.Command20); break;
        }
        STEP(fx, fx.ticksPass(2));
        // An off line goes from the link's keeper, on its own clock: waited
        // for, not counted in ticks.
        STEP(fx, fx.until([&] { return fx.actionLines().size() >= expected.size(); },
                          QStringLiteral("not every line reached the ECU")));
        QCOMPARE(fx.actionLines(), expected);
        if (action == 3)
            QCOMPARE(w.Rpm1_Cnt_Text->text(), QStringLiteral(" 459"));
        if (action == 1) {
            QVERIFY(fx.ecu->hardware().simulation);
            QCOMPARE(fx.ecu->hardware().simRpm1, QStringLiteral("400"));
        }
        if (action == 9)
            QCOMPARE(fx.ecu->hardware().pumpVolts, 1.0);
        fx.ecu->clearReceived();
        STEP(fx, fx.closeByButton());
        QCOMPARE(fx.actionLines(), closing);
        QVERIFY(fx.owner.isNull());
        QCOMPARE(fx.module->link.UnleasedOperations(), 0);
    }

    // The polls fill the displays only from real answers to their own line.
    void pollsShowOnlyRealAnswers()
    {
        HwFixture fx;
        sim::SimHardware hw = fx.ecu->hardware();
        hw.teAd = 731;
        hw.ktyAd = 402;
        hw.airSpeedAd = 77;
        hw.throttlePulse = 1520;
        hw.auxPulse = 1980;
        hw.ktyCelsius = 31.5;
        hw.gpsTime = QStringLiteral("10:20:30");
        fx.ecu->setHardware(hw);
        sim::SimLive live;
        live.rpm = 45000;
        live.egt = 640;
        // Each field of "1,RS1,1" its own value: "Rpm2" is the rpm field.
        live.setRpm = 50000;
        live.shaftRpm = 12000;
        fx.ecu->setLiveValues(live);
        fx.ecu->setEngineFrozen(true);
        STEP(fx, fx.open());
        HardwareTest &w = *fx.w;
        QCOMPARE(w.RPMNumLED->Value().toDouble(), 45000.0);
        QCOMPARE(w.EGTNumLED->Value().toDouble(), 640.0);
        QCOMPARE(w.RPM2NumLED->Value().toDouble(), 45000.0);
        QCOMPARE(w.TE_ADNumLED->Value().toDouble(), 731.0);
        QCOMPARE(w.KTY_ADNumLED->Value().toDouble(), 402.0);
        QCOMPARE(w.AirSpeedNumLED->Value().toDouble(), 77.0);
        QCOMPARE(w.ThrNumLED->Value().toDouble(), 1520.0);
        QCOMPARE(w.AuxNumLED->Value().toDouble(), 1980.0);
        QCOMPARE(w.KTYNumLED->Value().toDouble(), 31.5);
        QCOMPARE(w.GPSTime->text(), QStringLiteral("10:20:30"));

        // "NA" to one poll, silence to another: their displays stay.
        sim::SimReply na;
        na.status = QStringLiteral("NA");
        fx.ecu->setReply(QStringLiteral("RSY"), na);
        sim::SimReply silent;
        silent.silent = true;
        fx.ecu->setReply(QStringLiteral("RA1"), silent);
        hw.teAd = 100;
        hw.ktyCelsius = 99;
        fx.ecu->setHardware(hw);
        // Every line from here on meets the faults.
        fx.ecu->clearReceived();
        STEP(fx, fx.until([&] { return fx.ecu->commandLines().count("1,RA1,1") >= 3; },
                          QStringLiteral("no poll with its three tries of \"1,RA1,1\"")));
        // The poll that met them has ended.
        STEP(fx, fx.ticksPass(1));
        QCOMPARE(w.TE_ADNumLED->Value().toDouble(), 731.0);
        QCOMPARE(w.KTYNumLED->Value().toDouble(), 31.5);
        STEP(fx, fx.closeByButton());
    }

    // An ECU that falls silent leaves its last values in the displays, but
    // greyed, with "no data from ECU" beside them, as the live window shows
    // it; its next answers make them live again.
    void silentEcuMarksValuesOld()
    {
        HwFixture fx;
        sim::SimLive live;
        live.rpm = 35000;
        live.egt = 450;
        fx.ecu->setLiveValues(live);
        fx.ecu->setEngineFrozen(true);
        STEP(fx, fx.open());
        HardwareTest &w = *fx.w;
        const QList<QWidget *> displays = {w.RPMNumLED,      w.RPM2NumLED, w.EGTNumLED,
                                           w.KTYNumLED,      w.AirSpeedNumLED, w.ThrNumLED,
                                           w.AuxNumLED,      w.TE_ADNumLED, w.KTY_ADNumLED,
                                           w.GPSTime};
        const auto greyed = [&](bool all) {
            for (QWidget *d : displays)
                if (bool(qobject_cast<QGraphicsColorizeEffect *>(d->graphicsEffect())) != all)
                    return false;
            return true;
        };
        const auto noData = [&] { return w.NoData_Label->isVisibleTo(&w) && w.NoData_Label->text() == "no data from ECU"; };
        STEP(fx, fx.until([&] { return !noData() && greyed(false); },
                          QStringLiteral("the values of an answering ECU are not shown as live")));

        fx.ecu->setSilent(true);
        STEP(fx, fx.until([&] { return noData() && greyed(true); },
                          QStringLiteral("the values were not marked old, or no \"no data from ECU\""), 15000));
        QCOMPARE(w.RPMNumLED->Value().toDouble(), 35000.0);
        QCOMPARE(w.EGTNumLED->Value().toDouble(), 450.0);

        fx.ecu->setSilent(false);
        STEP(fx, fx.until([&] { return !noData() && greyed(false); },
                          QStringLiteral("the values were not shown as live again"), 30000));
        QCOMPARE(w.RPMNumLED->Value().toDouble(), 35000.0);
        STEP(fx, fx.closeByButton());
    }

    // ---------------------------------------------------------------- outputs and closing

    // Any way of closing switches off what is on, whatever switched it on
    // (its button, still held, or a line typed into the direct command), and
    // nothing else; once each, and the link goes back.
    void closeSwitchesOff_data()
    {
        QTest::addColumn<int>("how"); // 0 Close, 1 title bar, 2 the owner (program exit)
        QTest::addColumn<int>("held"); // the service of the output held, 0 none
        QTest::addColumn<QStringList>("typed"); // direct commands sent before
        QTest::addColumn<QStringList>("closing");
        const QStringList none;
        // A held button goes with the window: its release owes the off line,
        // which goes before the closing lines.
        QTest::newRow("Close button, pump held") << 0 << 12 << none << QStringList{ser(12, "0"), ser(18, "0")};
        QTest::newRow("title bar, glow plug held") << 1 << 5 << none << QStringList{ser(5, "0"), ser(18, "0")};
        QTest::newRow("owner closed, starter held") << 2 << 11 << none << QStringList{ser(11, "0"), ser(18, "0")};
        QTest::newRow("starter on from the command line")
            << 0 << 0 << QStringList{ser(11, "1")} << QStringList{ser(18, "0"), ser(11, "0")};
        QTest::newRow("title bar, pump held, glow plug on from the command line")
            << 1 << 12 << QStringList{ser(5, "1")} << QStringList{ser(12, "0"), ser(18, "0"), ser(5, "0")};
        QTest::newRow("pump at a typed voltage") << 0 << 0 << QStringList{ser(12, " 2.5")}
                                                 << QStringList{ser(18, "0"), ser(12, "0")};
        QTest::newRow("starter on and off from the command line")
            << 0 << 0 << QStringList{ser(11, "1"), ser(11, "0")} << QStringList{ser(18, "0")};
    }
    void closeSwitchesOff()
    {
        QFETCH(int, how);
        QFETCH(int, held);
        QFETCH(QStringList, typed);
        QFETCH(QStringList, closing);
        HwFixture fx;
        STEP(fx, fx.open());
        HardwareTest &w = *fx.w;
        for (const QString &line : typed) {
            w.Text1->setText(line);
            click(w.Command10);
            STEP(fx, fx.until([&] { return fx.ecu->commandLines().contains(line) && w.Text2->text().contains("OK"); },
                              QStringLiteral("no answer shown to \"%1\"").arg(line)));
        }
        click(w.Command2);
        if (held)
            press(outputButton(w, held));
        STEP(fx, fx.ticksPass(2));
        sim::SimHardware hw = fx.ecu->hardware();
        QVERIFY(hw.simulation);
        if (held)
            QVERIFY(ecuOutputOn(hw, held));
        fx.ecu->clearReceived();
        if (how == 0)
            click(w.Command1);
        else if (how == 1)
            w.close();
        else
            fx.owner->close();
        STEP(fx, fx.gone());
        QVERIFY2(fx.actionLines() == closing, qPrintable(fx.actionLines().join('|')));
        hw = fx.ecu->hardware();
        QVERIFY(!hw.simulation);
        QCOMPARE(hw.pumpVolts, 0.0);
        QVERIFY(!hw.glowPlug);
        QVERIFY(!hw.starter);
        QCOMPARE(fx.module->link.UnleasedOperations(), 0);
        QCOMPARE(fx.module->LastWarning(), QString());
    }

    // An output let go whose off line the ECU refuses or leaves unanswered
    // stays the window's business: the off line goes out again, a second
    // apart, and the window says the output may still run, until the ECU
    // confirms it; then nothing more goes out for it, at the close neither.
    void unconfirmedOffLineSentAgain_data()
    {
        QTest::addColumn<int>("output");
        QTest::addColumn<bool>("silent");
        QTest::newRow("pump, off line refused") << 12 << false;
        QTest::newRow("glow plug, off line unanswered") << 5 << true;
        QTest::newRow("starter, off line refused") << 11 << false;
    }
    void unconfirmedOffLineSentAgain()
    {
        QFETCH(int, output);
        QFETCH(bool, silent);
        const QString offLine = ser(output, "0");
        const QString name = output == 12 ? "Pump" : output == 5 ? "GlowPlug" : "Starter";
        HwFixture fx;
        STEP(fx, fx.open());
        HardwareTest &w = *fx.w;
        sim::SimReply fault = sim::SimReply::refused("NA");
        fault.silent = silent;
        fx.ecu->setReply(offLine, fault);
        press(outputButton(w, output));
        STEP(fx, fx.until([&] { return ecuOutputOn(fx.ecu->hardware(), output); },
                          QStringLiteral("the %1 did not come on").arg(name)));
        release(outputButton(w, output));
        // Three exchanges of the off line, each in a tick of its own.
        const int tries = silent ? 3 : 1;
        const bool resent = fx.until([&] { return fx.ecu->commandLines().count(offLine) >= 3 * tries; },
                                     QStringLiteral("\"%1\" was not sent again").arg(offLine), 30000);
        QVERIFY2(resent, qPrintable(fx.why + QStringLiteral(" (sent %1 times)").arg(fx.ecu->commandLines().count(offLine))));
        QVERIFY(ecuOutputOn(fx.ecu->hardware(), output));
        QVERIFY2(w.Outputs_Label->text().contains(name) && w.Outputs_Label->text().contains("may still be running", Qt::CaseInsensitive),
                 qPrintable(w.Outputs_Label->text()));

        // The ECU answers again: the next off line switches it off.
        fx.ecu->clearReply(offLine);
        STEP(fx, fx.until([&] { return !ecuOutputOn(fx.ecu->hardware(), output); },
                          QStringLiteral("the %1 did not go off").arg(name), 30000));
        STEP(fx, fx.until([&] { return w.Outputs_Label->text().isEmpty(); },
                          QStringLiteral("the window still says the output may run")));
        STEP(fx, fx.ticksPass(2));
        QCOMPARE(w.Outputs_Label->text(), QString());
        const int sent = fx.ecu->commandLines().count(offLine);
        STEP(fx, fx.ticksPass(3));
        QCOMPARE(fx.ecu->commandLines().count(offLine), sent);
        fx.ecu->clearReceived();
        STEP(fx, fx.closeByButton());
        QCOMPARE(fx.actionLines(), QStringList{ser(18, "0")});
    }

    // An ECU that refuses the pump's off line at once gets it again about
    // once a second, not on every tick, while the window says the pump may
    // still run; the close sends it once more and leaves the warning.
    void refusedOffLinePaced()
    {
        const QString offLine = ser(12, "0");
        HwFixture fx;
        STEP(fx, fx.open());
        HardwareTest &w = *fx.w;
        QSignalSpy warnings(fx.module.get(), &MainModule::warningLeft);
        fx.ecu->setReply(offLine, sim::SimReply::refused("NA"));
        press(w.Command20);
        STEP(fx, fx.until([&] { return fx.ecu->hardware().pumpVolts != 0; }, QStringLiteral("the pump did not come on")));
        release(w.Command20);
        STEP(fx, fx.until([&] { return w.Outputs_Label->text().contains("\"Pump\"")
                                    && w.Outputs_Label->text().contains("may still be running", Qt::CaseInsensitive); },
                          QStringLiteral("the window did not say that the pump may still run")));
        QVERIFY2(w.Outputs_Label->text().contains("may still be running", Qt::CaseInsensitive),
                 qPrintable(w.Outputs_Label->text()));

        const int before = fx.ecu->commandLines().count(offLine);
        QElapsedTimer t;
        t.start();
        STEP(fx, fx.ticksPass(40));
        const qint64 ms = t.elapsed();
        const int sent = fx.ecu->commandLines().count(offLine) - before;
        QVERIFY2(sent >= 1 && sent <= ms / 1000 + 1,
                 qPrintable(QStringLiteral("\"%1\" sent %2 times in %3 ms").arg(offLine).arg(sent).arg(ms)));
        QVERIFY(fx.ecu->hardware().pumpVolts != 0);

        fx.ecu->clearReceived();
        STEP(fx, fx.closeByButton());
        // Once more with the closing lines, at its pace (it may follow the
        // simulation mode's line when it went just before the close).
        QStringList closing = fx.actionLines();
        closing.sort();
        QStringList expected{offLine, ser(18, "0")};
        expected.sort();
        QCOMPARE(closing, expected);
        QCOMPARE(warnings.size(), 1);
        const QString left = warnings.constFirst().constFirst().toString();
        QVERIFY2(left.contains("\"Pump\" may still be running"), qPrintable(left));
    }

    // The link lost while an output is held: its off line cannot go out, and
    // the window closes. It says which outputs may still run, and the main
    // window keeps the message once the hardware test has gone.
    void linkLostWhileHeld_data()
    {
        QTest::addColumn<bool>("portGone");
        QTest::newRow("ECU silent") << false;
        QTest::newRow("port gone") << true;
    }
    void linkLostWhileHeld()
    {
        QFETCH(bool, portGone);
        // The port's path goes with the device: a pty number freed by a hang-up
        // may come back as another program's pty.
        QTemporaryDir dir;
        sim::SimEcu::Options options;
        options.linkPath = dir.filePath(QStringLiteral("ttyECU"));
        AppHwFixture fx(options);
        STEP(fx, fx.open());
        HardwareTest &w = *fx.w;
        QSignalSpy warnings(fx.module.get(), &MainModule::warningLeft);
        press(w.Command19);
        STEP(fx, fx.until([&] { return fx.ecu->hardware().starter; }, QStringLiteral("the starter did not start")));
        if (portGone)
            fx.ecu->unplug();
        else
            fx.ecu->setSilent(true);
        fx.ui.messages.clear();
        release(w.Command19);
        STEP(fx, fx.until([&] { return w.Outputs_Label->text().contains("\"Starter\""); },
                          QStringLiteral("the window did not say that the starter may still run"), 30000));
        click(w.Command1);
        STEP(fx, fx.until([&] { return !fx.w && fx.control && fx.control->isVisible(); },
                          QStringLiteral("the hardware test did not give way to the system-control window"), 30000));
        QCOMPARE(warnings.size(), 1);
        const QString left = warnings.constFirst().constFirst().toString();
        QVERIFY2(left.contains("\"Starter\" may still be running"), qPrintable(left));
        QCOMPARE(fx.ui.messageTexts(), QStringList{left});
        QVERIFY(fx.ecu->hardware().starter);
    }

    // The pump let go while the ECU says nothing, then the window closed:
    // the closing lines send its off line once more, and what the ECU has
    // still not confirmed then is said once, by the link's keeper, while
    // the system-control window is back (not only when it goes). A starter
    // switched on by a typed line is owed and named the same way. An ECU
    // that answers the closing lines confirms the off line: no warning.
    // Faults: the window drops the keeper's lines itself (no warning); the
    // owner's lease keeps them until the system-control window goes (the
    // warning comes late); the window warns of its own as well (two); a
    // typed on line leaves nothing owed at the close (no off line, no
    // warning); the lines are given up before the closing send's answer (a
    // warning for a pump that is off).
    void closeLeavesOneWarning_data()
    {
        QTest::addColumn<int>("output");
        QTest::addColumn<bool>("typed");
        QTest::addColumn<bool>("answersTheClose");
        QTest::newRow("pump let go, ECU silent: one warning naming \"Pump\"") << 12 << false << false;
        QTest::newRow("starter on from the command line, ECU silent: one warning naming \"Starter\"")
            << 11 << true << false;
        QTest::newRow("pump let go, ECU answers the closing lines: no warning") << 12 << false << true;
    }
    void closeLeavesOneWarning()
    {
        QFETCH(int, output);
        QFETCH(bool, typed);
        QFETCH(bool, answersTheClose);
        const QString offLine = ser(output, "0");
        const QString name = output == 12 ? "Pump" : "Starter";
        AppHwFixture fx;
        STEP(fx, fx.open());
        HardwareTest &w = *fx.w;
        // The closing wait as the user has it: long enough for the off line's
        // pace, whenever it last went.
        RealTiming real(fx.module->link);
        if (typed) {
            w.Text1->setText(ser(output, "1"));
            click(w.Command10);
        } else {
            press(outputButton(w, output));
        }
        STEP(fx, fx.until([&] { return ecuOutputOn(fx.ecu->hardware(), output); },
                          QStringLiteral("the %1 did not come on").arg(name)));
        // Silent from here on; when it answers the close, again from the
        // click on Close.
        auto answering = std::make_shared<std::atomic<bool>>(false);
        fx.ecu->setLineRule([answering](const QByteArray &) {
            sim::SimLineRule rule;
            rule.lost = !answering->load();
            return rule;
        });
        fx.ecu->clearReceived();
        QSignalSpy warnings(fx.module.get(), &MainModule::warningLeft);
        if (!typed) {
            release(outputButton(w, output));
            STEP(fx, fx.until([&] { return fx.ecu->commandLines().contains(offLine)
                                        && w.Outputs_Label->text().contains("May still be running: \"" + name + '"'); },
                              QStringLiteral("the window did not say that the %1 may still run").arg(name), 30000));
        }
        fx.ui.messages.clear();
        const qsizetype offBefore = fx.ecu->commandLines().count(offLine);
        QElapsedTimer t;
        t.start();
        answering->store(answersTheClose);
        click(w.Command1);
        STEP(fx, fx.until([&] { return !fx.w && fx.control && fx.control->isVisible(); },
                          QStringLiteral("the hardware test did not give way to the system-control window"), 30000));
        const qint64 back = t.elapsed();
        // The off line went once more with the closing lines.
        QVERIFY2(fx.ecu->commandLines().count(offLine) > offBefore, qPrintable(fx.ecu->commandLines().join('|')));
        if (answersTheClose) {
            QVERIFY(!ecuOutputOn(fx.ecu->hardware(), output));
            QVERIFY2(warnings.isEmpty() && fx.ui.messageTexts().isEmpty(), qPrintable(fx.ui.messageTexts().join('|')));
        } else {
            // The close's step (at most a second) and its closing wait.
            QVERIFY2(back < 10000, qPrintable(QStringLiteral("the window went %1 ms after the click").arg(back)));
            QCOMPARE(warnings.size(), 1);
            const QString left = warnings.constFirst().constFirst().toString();
            QVERIFY2(left.contains('"' + name + "\" may still be running") && !left.contains(offLine), qPrintable(left));
            QCOMPARE(fx.ui.messageTexts(), QStringList{left});
            QVERIFY(ecuOutputOn(fx.ecu->hardware(), output));
        }
        // The system-control window goes too: nothing is said twice.
        fx.control->close();
        STEP(fx, fx.until([&] { return (!fx.control || fx.control->isUnloaded()) && !fx.module->link.Leased(); },
                          QStringLiteral("the system-control window did not close")));
        QCOMPARE(warnings.size(), answersTheClose ? 0 : 1);
    }

    // The port is gone when the user clicks: "Activate Sim. Mode" is not
    // lost without a word (the window says it was not sent), and it does
    // not go out on its own once the ECU is back; "Terminate Sim. Mode"
    // goes out as soon as it can.
    void requestsWhileThePortIsGone()
    {
        QTemporaryDir dir;
        sim::SimEcu::Options options;
        options.linkPath = dir.filePath(QStringLiteral("ttyECU"));
        HwFixture fx(options);
        STEP(fx, fx.open());
        HardwareTest &w = *fx.w;
        fx.ecu->unplug();
        click(w.Command2);
        STEP(fx, fx.until([&] { return w.Hint_Label->text().contains("\"Activate Sim. Mode\" was not sent"); },
                          QStringLiteral("the window did not say the request was not sent")));
        click(w.Command3);
        STEP(fx, fx.ticksPass(3));
        fx.ecu->clearReceived();
        fx.ecu->plugIn();
        STEP(fx, fx.until([&] { return fx.ecu->commandLines().contains(ser(18, "0")); },
                          QStringLiteral("\"Terminate Sim. Mode\" did not go out once the port was back")));
        STEP(fx, fx.until([&] { return fx.ecu->commandLines().count("1,RAC,1") >= 2; },
                          QStringLiteral("the window does not poll again")));
        QCOMPARE(fx.ecu->commandLines().count(ser(18, "1.0")), 0);
        QCOMPARE(fx.ecu->commandLines().count(ser(18, "0")), 1);
        QVERIFY(!fx.ecu->hardware().simulation);
    }

    // A release that never reaches the button (the focus went elsewhere, or
    // another window came to the front) switches the output off.
    void lostReleaseSwitchesOff_data()
    {
        QTest::addColumn<bool>("otherWindow");
        QTest::newRow("focus moved") << false;
        QTest::newRow("another window active") << true;
    }
    void lostReleaseSwitchesOff()
    {
        QFETCH(bool, otherWindow);
        HwFixture fx;
        STEP(fx, fx.open());
        HardwareTest &w = *fx.w;
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        press(w.Command19);
        STEP(fx, fx.ticksPass(2));
        QVERIFY(fx.ecu->hardware().starter);
        QWidget other;
        if (otherWindow) {
            other.show();
            other.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&other));
        } else {
            w.Text1->setFocus(Qt::TabFocusReason);
        }
        STEP(fx, fx.ticksPass(2));
        QVERIFY(!fx.ecu->hardware().starter);
        QVERIFY(!w.Command19->isDown());
        QCOMPARE(fx.actionLines().mid(fx.actionLines().size() - 2), (QStringList{ser(11, "1"), ser(11, "0")}));
        // The late release changes nothing.
        fx.ecu->clearReceived();
        release(w.Command19);
        STEP(fx, fx.ticksPass(2));
        QVERIFY(fx.actionLines().isEmpty());
        STEP(fx, fx.closeByButton());
    }

    // Closes at the worst moments, at the link's own timing on a paced
    // line: during the first exchange, and during a poll's time-outs on an
    // ECU that fell silent. No crash, one set of closing lines, link free.
    void closeAtAnyMoment_data()
    {
        QTest::addColumn<bool>("silent");
        QTest::newRow("during the first exchange") << false;
        QTest::newRow("silent ECU, during a poll's wait") << true;
    }
    void closeAtAnyMoment()
    {
        QFETCH(bool, silent);
        sim::SimEcu::Options options;
        options.wireTime = true;
        HwFixture fx(options, 1.0);
        fx.owner = new Owner(*fx.module);
        fx.owner->start();
        STEP(fx, fx.until([&] { return bool(fx.w = fx.owner->findChild<HardwareTest *>()); },
                          QStringLiteral("no hardware-test window appeared"), 5000));
        if (silent) {
            STEP(fx, fx.until([&] { return fx.ecu->commandLines().contains("1,RSY,0"); },
                              QStringLiteral("no \"1,RSY,0\" poll")));
            fx.ecu->setSilent(true);
            // The first poll line into the silence has timed out: the next
            // poll waits for its echo.
            const qsizetype before = fx.ecu->commandLines().size();
            STEP(fx, fx.until([&] { return fx.ecu->commandLines().size() >= before + 2; },
                              QStringLiteral("no second poll line went into the silence")));
        } else {
            // The first poll's line is on the wire, its answer not yet back.
            STEP(fx, fx.until([&] { return !fx.ecu->commandLines().isEmpty(); },
                              QStringLiteral("no first poll"), 5000));
        }
        QVERIFY(fx.module->link.Leased());
        QElapsedTimer t;
        t.start();
        fx.w->close();
        QVERIFY(fx.w); // a close only asks
        QVERIFY(!fx.w->isVisible()); // but the window goes at once
        STEP(fx, fx.gone(40000));
        const QStringList lines = fx.actionLines();
        if (silent) {
            // The poll's wait is cut, then the closing line goes out once,
            // waiting only briefly for an ECU known to be silent.
            QCOMPARE(lines, QStringList{ser(18, "0")});
            qInfo("closing lines done %lld ms after the close", t.elapsed());
            QVERIFY2(t.elapsed() < 4000, qPrintable(QString::number(t.elapsed())));
        } else {
            QCOMPARE(lines, QStringList{ser(18, "0")});
            // Two short exchanges on the wire, not a time-out's wait (6 s).
            QVERIFY2(t.elapsed() < 2500, qPrintable(QString::number(t.elapsed())));
        }
        QCOMPARE(fx.module->link.UnleasedOperations(), 0);
        // The next exchange starts on a clean line.
        fx.ecu->setSilent(false);
        auto lease = fx.module->link.tryLease();
        QVERIFY(lease);
        QVERIFY(QCoro::waitFor(fx.module->link.Query(QStringLiteral("1,RTY,1"))));
        QCOMPARE(fx.module->link.Reply.ReplyFields[1], QStringLiteral("RTY"));
    }

    // What a typed command line does to an output: the close and the
    // re-sent off lines rest on it.
    void typedSwitches_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("output"); // -1: none
        QTest::addColumn<bool>("on");
        QTest::newRow("starter on") << "1,SER,11,1,2853" << int(HardwareTestOutputs::Starter) << true;
        QTest::newRow("pump at a voltage") << "1,SER,12, .6,2853" << int(HardwareTestOutputs::Pump) << true;
        QTest::newRow("pump off with a blank") << "1,SER,12, 0,2853" << int(HardwareTestOutputs::Pump) << false;
        QTest::newRow("glow plug off, small letters, broadcast")
            << "0, ser ,5,0.0" << int(HardwareTestOutputs::GlowPlug) << false;
        QTest::newRow("no number: may be on") << "1,SER,11,x,2853" << int(HardwareTestOutputs::Starter) << true;
        QTest::newRow("simulation") << "1,SER,18,1.0,2853" << int(HardwareTestOutputs::Simulation) << true;
        QTest::newRow("valve") << "1,SER,6,1,2853" << -1 << false;
        QTest::newRow("no value") << "1,SER,11" << -1 << false;
        QTest::newRow("another command") << "1,RTY,1" << -1 << false;
    }
    void typedSwitches()
    {
        QFETCH(QString, line);
        QFETCH(int, output);
        QFETCH(bool, on);
        const auto s = HardwareTestOutputs::FromCommandLine(line);
        QCOMPARE(s.has_value(), output >= 0);
        if (s) {
            QCOMPARE(int(s->output), output);
            QCOMPARE(s->on, on);
        }
    }
    // ---------------------------------------------------------------- typed values

    // Nothing that is not a number goes into the ECU; the pump voltage is
    // read with "." or "," and sent in the ECU's number form.
    void typedValuesChecked_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("half-typed sim value") << "TE_AD_Text" << "65." << QStringList{};
        QTest::newRow("empty sim value") << "Rpm2_Cnt_Text" << "" << QStringList{};
        QTest::newRow("decimal comma in a sim value") << "KTY_AD_Text" << "4,2" << QStringList{};
        QTest::newRow("word in a sim value") << "Rpm1_Cnt_Text" << "Wait" << QStringList{};
        QTest::newRow("sim value with its blank")
            << "Rpm1_Cnt_Text" << " 459"
            << QStringList{ser(19, "650"), ser(20, "420"), ser(21, " 459"), ser(22, "1500"), ser(18, "1.0")};
        QTest::newRow("pump voltage with a comma") << "PumpV1_Text" << "0,6" << QStringList{ser(12, " .6"), ser(12, "0")};
        QTest::newRow("design pump voltage") << "PumpV2_Text" << "5.0" << QStringList{ser(12, " 5"), ser(12, "0")};
        QTest::newRow("pump voltage no number") << "PumpV1_Text" << "x" << QStringList{ser(12, "0")};
        QTest::newRow("direct command with a control character") << "Text1" << "1,RTY,1\r1,WDF,1" << QStringList{};
        QTest::newRow("blank direct command") << "Text1" << "  " << QStringList{};
        QTest::newRow("direct command as typed") << "Text1" << "1,RSN,1" << QStringList{"1,RSN,1"};
    }
    void typedValuesChecked()
    {
        QFETCH(QString, box);
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        HwFixture fx;
        STEP(fx, fx.open());
        HardwareTest &w = *fx.w;
        QLineEdit *target = box == "TE_AD_Text" ? w.TE_AD_Text
            : box == "KTY_AD_Text"              ? w.KTY_AD_Text
            : box == "Rpm1_Cnt_Text"            ? w.Rpm1_Cnt_Text
            : box == "Rpm2_Cnt_Text"            ? w.Rpm2_Cnt_Text
            : box == "PumpV1_Text"              ? w.PumpV1_Text
            : box == "PumpV2_Text"              ? w.PumpV2_Text
                                                : w.Text1;
        target->setText(text);
        fx.ecu->clearReceived();
        // Held a few ticks, as a hand does: let go at once, the on line
        // would never go.
        if (box.startsWith(QLatin1String("PumpV1"))) {
            press(w.Command14);
            STEP(fx, fx.ticksPass(2));
            release(w.Command14);
        } else if (box.startsWith(QLatin1String("PumpV2"))) {
            press(w.Command22);
            STEP(fx, fx.ticksPass(2));
            release(w.Command22);
        } else if (box == "Text1") {
            click(w.Command10);
        } else {
            click(w.Command2);
        }
        STEP(fx, fx.ticksPass(3));
        const auto actions = [&] {
            QStringList lines = fx.actionLines();
            lines.removeAll(ser(37, "0")); // the flow samples after a pump button
            return lines;
        };
        STEP(fx, fx.until([&] { return actions().size() >= expected.size(); },
                          QStringLiteral("not every line reached the ECU")));
        const QStringList lines = actions();
        QCOMPARE(lines, expected);
        if (expected.isEmpty() || (box.startsWith("PumpV") && expected.size() == 1))
            QVERIFY(!w.Hint_Label->text().isEmpty());
        if (box == "PumpV1_Text" && text == "x")
            QVERIFY(!w.flow().measuring());
        if (box == "PumpV1_Text" && text == "0,6")
            QCOMPARE(w.Text2->text(), QStringLiteral("1,SER,12, .6,****")); // the guard never shown
        if (box == "Text1" && !expected.isEmpty())
            QVERIFY2(w.Text2->text().startsWith(QLatin1String("1,RSN,OK,")), qPrintable(w.Text2->text()));
        STEP(fx, fx.closeByButton());
    }

    // ---------------------------------------------------------------- flow calibration

    void calculation_data()
    {
        QTest::addColumn<QString>("weight");
        QTest::addColumn<QString>("volume");
        QTest::addColumn<QString>("impulses");
        QTest::addColumn<QString>("newVolume"); // "-": left as it was
        QTest::addColumn<QString>("calImp");
        QTest::newRow("800 g, 10000 impulses") << "800" << "1000,5" << "10000" << " 1000" << " 10000";
        QTest::newRow("weight with a comma") << "100,5" << "0" << " 10050" << " 125.625" << " 80000";
        QTest::newRow("weight 0 keeps the volume") << "0" << "250" << "5000" << "-" << " 20000";
        QTest::newRow("volume 0") << "0" << "0" << "10005" << "-" << "Error!";
        QTest::newRow("impulses Wait") << "800" << "0" << "Wait" << " 1000" << "Error!";
        QTest::newRow("half-typed weight") << "80." << "500" << "10000" << "-" << "Error!";
    }
    void calculation()
    {
        QFETCH(QString, weight);
        QFETCH(QString, volume);
        QFETCH(QString, impulses);
        QFETCH(QString, newVolume);
        QFETCH(QString, calImp);
        const FlowRowResult r = CalculateFlowRow(weight, volume, impulses);
        QCOMPARE(r.volume.value_or(QStringLiteral("-")), newVolume);
        QCOMPARE(r.calImp, calImp);
    }

    // A whole calibration through the window: clear, measure both rows,
    // weigh, calculate, send, read back. "Send2Sensor" sends nothing that
    // is not of this calibration, and says what is missing.
    void calibrationRun()
    {
        HwFixture fx;
        STEP(fx, fx.open());
        HardwareTest &w = *fx.w;
        // Right after opening, the boxes hold design placeholders: never sent.
        fx.ecu->clearReceived();
        click(w.Command24);
        STEP(fx, fx.ticksPass(2));
        QVERIFY(fx.actionLines().isEmpty());
        QVERIFY2(w.Hint_Label->text().contains(QLatin1String("Cal.Val Imp/L (1) was never calculated or typed")),
                 qPrintable(w.Hint_Label->text()));
        // Nor anything calculated from them.
        click(w.Command25);
        QCOMPARE(w.CalImp1_Text->text(), QStringLiteral(" 79641")); // 10005 / 125.625 ml
        w.AvgFreq1_Text->setText(QStringLiteral("30"));
        w.AvgFreq2_Text->setText(QStringLiteral("250"));
        QTest::keyClicks(w.AvgFreq1_Text, QStringLiteral("0"));
        QTest::keyClicks(w.AvgFreq2_Text, QStringLiteral("0"));
        click(w.Command24);
        STEP(fx, fx.ticksPass(2));
        QVERIFY(fx.actionLines().isEmpty());
        QVERIFY2(w.Hint_Label->text().contains(QLatin1String("weight (1) was never typed and ImpCnt (1) was never measured")),
                 qPrintable(w.Hint_Label->text()));

        click(w.Command21);
        click(w.Command23);
        STEP(fx, fx.ticksPass(2));
        QCOMPARE(fx.actionLines(), (QStringList{ser(36, "0"), ser(36, "0")}));
        QCOMPARE(w.AvgFreq1_Text->text(), QStringLiteral("0"));
        QCOMPARE(w.Weight2_Text->text(), QStringLiteral("0"));

        // What the row shows at the end of each tick, by sample.
        QMap<int, QString> shownAt;
        QObject::connect(&w, &HardwareTest::tickFinished, &w,
                         [&] { shownAt[w.flow().sampleCount()] = w.AvgFreq1_Text->text(); });
        fx.ecu->clearReceived();
        // Low flow: 0.6 V, 30 Hz. "Wait" until the eighth sample.
        press(w.Command14);
        STEP(fx, fx.until([&] { return w.flow().sampleCount() >= 12; }, QStringLiteral("no twelve samples")));
        release(w.Command14);
        STEP(fx, fx.until([&] { return !w.flow().measuring(); }, QStringLiteral("sampling did not stop")));
        QCOMPARE(shownAt.value(7), QStringLiteral("Wait"));
        QCOMPARE(shownAt.value(8), QStringLiteral(" 30"));
        QCOMPARE(w.AvgFreq1_Text->text(), QStringLiteral(" 30"));
        const QStringList low = fx.actionLines();
        QCOMPARE(low.count(ser(12, " .6")), 1);
        QCOMPARE(low.count(ser(12, "0")), 1);
        QVERIFY(low.indexOf(ser(12, " .6")) < low.indexOf(ser(12, "0")));
        // Eight samples after the release, counted but not averaged; the
        // pump-off line goes at the release, before them.
        QCOMPARE(low.mid(low.indexOf(ser(12, "0")) + 1).count(ser(37, "0")), 8);
        QCOMPARE(w.flow().averagedSamples(FlowSampler::Low), w.flow().sampleCount() - 8 - 7);
        const double lowCount = w.ICnt1_Text->text().toDouble();
        QVERIFY(lowCount > 0);
        QCOMPARE(w.ICnt1_Text->text(), QStringLiteral(" %1").arg(qint64(lowCount)));

        // High flow without a clear in between: its average is its own.
        press(w.Command22);
        STEP(fx, fx.ticksPass(14));
        release(w.Command22);
        STEP(fx, fx.until([&] { return !w.flow().measuring(); }, QStringLiteral("sampling did not stop")));
        QCOMPARE(w.AvgFreq2_Text->text(), QStringLiteral(" 250"));
        QCOMPARE(w.AvgFreq1_Text->text(), QStringLiteral(" 30"));
        QVERIFY(w.ICnt2_Text->text().toDouble() > lowCount);

        // Measured, but no weight typed: the message names the weight.
        click(w.Command25);
        fx.ecu->clearReceived();
        click(w.Command24);
        STEP(fx, fx.ticksPass(2));
        QVERIFY(fx.actionLines().isEmpty());
        QVERIFY2(w.Hint_Label->text().contains(QLatin1String("weight (1) was never typed, so Cal.Val Imp/L (1)")),
                 qPrintable(w.Hint_Label->text()));
        w.Weight1_Text->clear();
        QTest::keyClicks(w.Weight1_Text, QStringLiteral("0.8"));
        click(w.Command25);
        click(w.Command24);
        STEP(fx, fx.ticksPass(2));
        QVERIFY(fx.actionLines().isEmpty());
        QVERIFY2(w.Hint_Label->text().contains(QLatin1String("weight (2) was never typed, so Cal.Val Imp/L (2)")),
                 qPrintable(w.Hint_Label->text()));

        w.Weight2_Text->clear();
        QTest::keyClicks(w.Weight2_Text, QStringLiteral("80,0"));
        click(w.Command25);
        QCOMPARE(w.Volume1_Text->text(), QStringLiteral(" 1"));
        QCOMPARE(w.Volume2_Text->text(), QStringLiteral(" 100"));
        QCOMPARE(w.CalImp1_Text->text(), QStringLiteral(" %1").arg(qint64(lowCount * 1000)));

        fx.ecu->clearReceived();
        click(w.Command24);
        STEP(fx, fx.ticksPass(2));
        const QStringList sent = {ser(39, w.CalImp1_Text->text()), ser(40, w.CalImp2_Text->text()),
                                  ser(41, " 30"), ser(42, " 250")};
        QCOMPARE(fx.actionLines(), sent);
        click(w.Command13);
        STEP(fx, fx.ticksPass(2));
        QCOMPARE(w.I1_Text->text(), QString::number(qint64(lowCount * 1000)));
        QCOMPARE(w.F1_Text->text(), QStringLiteral("30"));
        QCOMPARE(w.F2_Text->text(), QStringLiteral("250"));

        // A calculation that fails is never sent.
        w.Weight1_Text->setText(QStringLiteral("0"));
        w.Volume1_Text->setText(QStringLiteral("0"));
        click(w.Command25);
        QCOMPARE(w.CalImp1_Text->text(), QStringLiteral("Error!"));
        fx.ecu->clearReceived();
        click(w.Command24);
        STEP(fx, fx.ticksPass(2));
        QVERIFY(fx.actionLines().isEmpty());
        // Typed by hand, it goes out exactly as typed.
        w.CalImp1_Text->selectAll();
        QTest::keyClicks(w.CalImp1_Text, QStringLiteral("12000"));
        click(w.Command24);
        STEP(fx, fx.ticksPass(2));
        QCOMPARE(fx.actionLines().mid(0, 1), QStringList{ser(39, "12000")});
        STEP(fx, fx.closeByButton());
    }

    // A sample that got no real answer (silence, or a refusal) counts
    // nothing and changes no display; the countdown after the release runs
    // all the same, so sampling stops.
    void unansweredSampleChangesNothing_data()
    {
        QTest::addColumn<bool>("silent");
        QTest::newRow("no answer") << true;
        QTest::newRow("refused") << false;
    }
    void unansweredSampleChangesNothing()
    {
        QFETCH(bool, silent);
        const QString sample = ser(37, "0");
        HwFixture fx;
        STEP(fx, fx.open());
        HardwareTest &w = *fx.w;
        press(w.Command14);
        STEP(fx, fx.until([&] { return w.flow().averagedSamples(FlowSampler::Low) >= 2; },
                          QStringLiteral("no two averaged samples")));
        sim::SimReply fault = sim::SimReply::refused("NA");
        fault.silent = silent;
        fx.ecu->setReply(sample, fault);
        // Every sample from here on meets the fault; once one has, and its
        // tick has ended, every answered sample before it has been counted.
        fx.ecu->clearReceived();
        STEP(fx, fx.until([&] { return fx.ecu->commandLines().count(sample) > 0; },
                          QStringLiteral("no sample after the fault was set")));
        STEP(fx, fx.ticksPass(1));
        const int samples = w.flow().sampleCount();
        const int averaged = w.flow().averagedSamples(FlowSampler::Low);
        const QString avg = w.AvgFreq1_Text->text();
        const QString count = w.ICnt1_Text->text();
        // A frequency the next real answer would average in differently.
        sim::SimHardware hw = fx.ecu->hardware();
        hw.hzPerVolt = 500;
        fx.ecu->setHardware(hw);
        const int sent = fx.ecu->commandLines().count(sample);
        STEP(fx, fx.until([&] { return fx.ecu->commandLines().count(sample) >= sent + 3 * (silent ? 3 : 1); },
                          QStringLiteral("no three more samples")));
        STEP(fx, fx.ticksPass(1));
        QCOMPARE(w.flow().sampleCount(), samples);
        QCOMPARE(w.flow().averagedSamples(FlowSampler::Low), averaged);
        QCOMPARE(w.AvgFreq1_Text->text(), avg);
        QCOMPARE(w.ICnt1_Text->text(), count);

        const int releasedAt = fx.ticks;
        release(w.Command14);
        STEP(fx, fx.until([&] { return !w.flow().measuring(); },
                          QStringLiteral("sampling went on after the release"), 40000));
        QVERIFY2(fx.ticks - releasedAt <= FlowSampler::StopTicks + 1, qPrintable(QString::number(fx.ticks - releasedAt)));
        QCOMPARE(w.ICnt1_Text->text(), count);
        STEP(fx, fx.closeByButton());
    }

    // "Send2Sensor" says whether the ECU took each of its four lines, and
    // names those it did not take; every line goes out once all the same.
    void send2SensorSaysWhatWasTaken_data()
    {
        QTest::addColumn<int>("fault"); // 0 none, 1 ECU silent, 2 "NA" to service 40
        QTest::addColumn<QList<int>>("notTaken");
        QTest::newRow("all taken") << 0 << QList<int>{};
        QTest::newRow("ECU silent") << 1 << QList<int>{39, 40, 41, 42};
        QTest::newRow("service 40 refused") << 2 << QList<int>{40};
    }
    void send2SensorSaysWhatWasTaken()
    {
        QFETCH(int, fault);
        QFETCH(QList<int>, notTaken);
        HwFixture fx;
        STEP(fx, fx.open());
        HardwareTest &w = *fx.w;
        const QList<std::pair<QLineEdit *, QString>> typed = {
            {w.CalImp1_Text, "12000"}, {w.CalImp2_Text, "11000"}, {w.AvgFreq1_Text, "30"}, {w.AvgFreq2_Text, "250"}};
        for (const auto &[box, text] : typed) {
            box->selectAll();
            QTest::keyClicks(box, text);
        }
        const QStringList lines = {ser(39, "12000"), ser(40, "11000"), ser(41, "30"), ser(42, "250")};
        if (fault == 1)
            fx.ecu->setSilent(true);
        else if (fault == 2)
            fx.ecu->setReply(lines[1], sim::SimReply::refused("NA"));
        w.Hint_Label->clear();
        fx.ecu->clearReceived();
        click(w.Command24);
        const auto said = [&] { return w.Hint_Label->text().startsWith("Send2Sensor: the ECU"); };
        STEP(fx, fx.until(said, QStringLiteral("\"Send2Sensor\" said nothing of the outcome"), 40000));
        const QString text = w.Hint_Label->text();
        for (const QString &line : lines)
            QVERIFY2(fx.actionLines().contains(line), qPrintable(line));
        if (notTaken.isEmpty())
            QVERIFY2(text.contains("took all four"), qPrintable(text));
        for (int service = 39; service <= 42; ++service)
            QVERIFY2(text.contains(QStringLiteral("%1 (").arg(service)) == notTaken.contains(service),
                     qPrintable(QStringLiteral("%1: %2").arg(service).arg(text)));
        const sim::SimHardware hw = fx.ecu->hardware();
        QCOMPARE(hw.calImp1, fault == 1 ? QStringLiteral("10000") : QStringLiteral("12000"));
        QCOMPARE(hw.calImp2, fault == 0 ? QStringLiteral("11000") : QStringLiteral("10000"));
        fx.ecu->setSilent(false);
        STEP(fx, fx.closeByButton());
    }

    // ---------------------------------------------------------------- baud rate

    // Each switch goes out once, with one message, also when the ECU keeps
    // its rate or refuses.
    void baudSwitch_data()
    {
        QTest::addColumn<int>("ecuBehaviour"); // 0 takes it, 1 refuses, 2 stores it but keeps its rate
        QTest::addColumn<qint32>("kept");
        QTest::addColumn<QStringList>("expected");
        const QStringList three = {"1,WBD,6", "1,WEE,2", ser(24, "1")};
        QTest::newRow("taken") << 0 << 38400 << three;
        QTest::newRow("refused") << 1 << 9600 << QStringList{"1,WBD,6"};
        QTest::newRow("stored, old rate still answers") << 2 << 9600 << three;
    }
    void baudSwitch()
    {
        QFETCH(int, ecuBehaviour);
        QFETCH(qint32, kept);
        QFETCH(QStringList, expected);
        sim::SimEcu::Options options;
        options.baud = 9600; // the ECU hears nothing at another rate
        HwFixture fx(options);
        fx.settings.store().SaveSetting(QStringLiteral("RS232"), QStringLiteral("Baudrate"),
                                        QStringLiteral(" 1200"));
        if (ecuBehaviour == 1) {
            sim::SimReply na;
            na.status = QStringLiteral("NA");
            fx.ecu->setReply(QStringLiteral("WBD"), na);
        } else if (ecuBehaviour == 2) {
            fx.ecu->setReply(ser(24, "1"), sim::SimReply());
        }
        STEP(fx, fx.open());
        HardwareTest &w = *fx.w;
        fx.ecu->clearReceived();
        fx.ui.messages.clear();
        click(w.Command11);
        STEP(fx, fx.until([&] { return !fx.ui.messages.isEmpty(); }, QStringLiteral("no message after the switch")));
        QCOMPARE(fx.actionLines(), expected);
        QCOMPARE(fx.module->link.Baudrate, kept);
        STEP(fx, fx.ticksPass(3));
        QCOMPARE(fx.actionLines(), expected);
        QCOMPARE(fx.ui.messages.size(), 1);
        QCOMPARE(fx.ecu->programBaud(), kept);
        const QString saved = fx.settings.store().GetSetting(QStringLiteral("RS232"),
                                                             QStringLiteral("Baudrate"), QString());
        QCOMPARE(saved, ecuBehaviour == 1 ? QStringLiteral(" 1200") : QStringLiteral(" %1").arg(kept));
        const QString message = fx.ui.messages.last().text;
        QVERIFY2(message.contains(QString::number(kept)), qPrintable(message));
        QCOMPARE(w.Hint_Label->text(), message);
        // Whatever was kept, the ECU answers the polls at it.
        fx.ecu->clearReceived();
        STEP(fx, fx.until([&] { return fx.ecu->commandLines().contains("1,RAC,1"); },
                          QStringLiteral("the ECU heard no poll")));
        STEP(fx, fx.until([&] { return fx.module->link.LastAnswered(); }, QStringLiteral("no poll answered")));
        if (ecuBehaviour == 0) {
            // Back to 9600 the same way.
            fx.ecu->clearReceived();
            fx.ui.messages.clear();
            click(w.Command12);
            STEP(fx, fx.until([&] { return !fx.ui.messages.isEmpty(); },
                              QStringLiteral("no message after the switch back")));
            STEP(fx, fx.ticksPass(3));
            QCOMPARE(fx.actionLines(), (QStringList{"1,WBD,3", "1,WEE,2", ser(24, "1")}));
            QCOMPARE(fx.ui.messages.size(), 1);
            QCOMPARE(fx.module->link.Baudrate, 9600);
            QCOMPARE(fx.settings.store().GetSetting(QStringLiteral("RS232"), QStringLiteral("Baudrate"), QString()),
                     QStringLiteral(" 9600"));
        }
        STEP(fx, fx.closeByButton());
    }

    // The real box with the baud rate's outcome left open: nothing is
    // modal, the box covers none of the outputs, a real click on an output
    // sends its line, and "Close" takes the window from the screen within
    // 1 s, the box with it.
    void baudBoxLeavesTheOutputsUsable()
    {
        HwFixture fx;
        STEP(fx, fx.open());
        RealUi real(fx.ui);
        QPointer<QMessageBox> box;
        auto boxUp = [&] {
            if (fx.w)
                for (QMessageBox *b : fx.w->findChildren<QMessageBox *>())
                    if (b->isVisible())
                        box = b;
            return !box.isNull() && box->isVisible();
        };
        const auto answer = qScopeGuard([&] {
            if (box)
                box->reject();
        });
        userClick(fx.w->Command11);
        STEP(fx, fx.until(boxUp, QStringLiteral("no box after the switch")));
        if (QWindow *modal = QGuiApplication::modalWindow())
            QFAIL(qPrintable(QStringLiteral("\"%1\" is modal while the window works on").arg(modal->title())));
        QTest::qWait(0); // a frame nudged after the show
        QWidget *outputs = fx.w->Command17->parentWidget();
        const QRect outputsAt(outputs->mapToGlobal(QPoint(0, 0)), outputs->size());
        QVERIFY2(!box->frameGeometry().intersects(outputsAt), "the box covers the outputs");
        fx.ecu->clearReceived();
        userClick(fx.w->Command17);
        STEP(fx, fx.until([&] { return fx.actionLines().contains(ser(6, "1")); },
                          QStringLiteral("a click on \"SmokerValve\" sent nothing while the box was up")));
        QElapsedTimer t;
        t.start();
        userClick(fx.w->Command1);
        STEP(fx, fx.until([&] { return !fx.w || !fx.w->isVisible(); },
                          QStringLiteral("\"Close\" left the window on the screen"), 5000));
        QVERIFY2(t.elapsed() < 1000, qPrintable(QStringLiteral("the window went %1 ms after \"Close\"").arg(t.elapsed())));
        QVERIFY2(box.isNull() || !box->isVisible(), "the box stayed when its window went");
        STEP(fx, fx.gone());
    }

    // A close in the middle of the switch ends it without a word about the
    // ECU; the closing line goes out at the rate the ECU took, which is kept.
    void baudSwitchCutByClose()
    {
        sim::SimEcu::Options options;
        options.wireTime = true;
        HwFixture fx(options, 1.0);
        STEP(fx, fx.open());
        fx.ecu->clearReceived();
        fx.ui.messages.clear();
        click(fx.w->Command11);
        STEP(fx, fx.until([&] { return fx.ecu->commandLines().contains(ser(24, "1")); },
                          QStringLiteral("the switch's last line did not reach the ECU")));
        fx.w->close();
        STEP(fx, fx.gone());
        QCOMPARE(fx.ui.messageTexts(), QStringList());
        QCOMPARE(fx.actionLines(), (QStringList{"1,WBD,6", "1,WEE,2", ser(24, "1"), ser(18, "0")}));
        QCOMPARE(fx.ecu->programBaud(), 38400);
        QCOMPARE(fx.settings.store().GetSetting(QStringLiteral("RS232"), QStringLiteral("Baudrate"), QString()),
                 QStringLiteral(" 38400"));
    }

    // Nobody may guess the ECU's guard: unset, no service line goes out,
    // the window says why, and the program's log names the closing line.
    void noServiceGuardNoServiceLine()
    {
        HwFixture fx;
        fx.settings.store().SaveSetting(QStringLiteral("Codes"), QStringLiteral("ServiceGuard"),
                                        QString());
        STEP(fx, fx.open());
        HardwareTest &w = *fx.w;
        fx.ecu->clearReceived();
        click(w.Command2);
        press(w.Command20);
        release(w.Command20);
        press(w.Command19);
        click(w.Command11);
        STEP(fx, fx.ticksPass(2));
        QVERIFY(w.Hint_Label->text().contains(QLatin1String("\"ServiceGuard\"")));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("closing line.*SER,18,0.*not sent")));
        STEP(fx, fx.closeByButton());
        QVERIFY2(fx.actionLines().isEmpty(), qPrintable(fx.actionLines().join('|')));
        QCOMPARE(fx.module->link.Baudrate, 9600);
        // Nothing went out, so nothing may still run.
        QCOMPARE(fx.module->LastWarning(), QString());
    }

    // ---------------------------------------------------------------- layout

    // Every button keeps its own width, also in a wider window: none
    // stretches to the box above it.
    void buttonsKeepTheirWidth()
    {
        MainModule m;
        std::unique_ptr<HardwareTest> w = std::make_unique<HardwareTest>(m);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        for (int grow : {0, 300}) {
            const int wanted = w->width() + grow;
            w->resize(wanted, w->height());
            QTRY_COMPARE(w->width(), wanted);
            for (QPushButton *b : w->findChildren<QPushButton *>())
                QVERIFY2(b->width() == b->sizeHint().width(),
                         qPrintable(QStringLiteral("\"%1\" is %2 px wide in a window of %3 px; it needs %4")
                                        .arg(b->text()).arg(b->width()).arg(w->width()).arg(b->sizeHint().width())));
            VERIFY_LAYOUT(w.get());
        }
    }

    // ---------------------------------------------------------------- small pieces

    void typedNumbers()
    {
        QCOMPARE(ReadTypedNumber(" 0,6"), std::optional<double>(0.6));
        QCOMPARE(ReadTypedNumber("12.5 "), std::optional<double>(12.5));
        for (const char *bad : {"", " ", "4.", ",", "-", "1,2,3", "1.5x", "Wait", "Error!"})
            QVERIFY2(!ReadTypedNumber(QString::fromLatin1(bad)), bad);
        for (const char *good : {"650", " 459", "-.5", "17500", "0.6"})
            QVERIFY2(IsEcuNumberText(QString::fromLatin1(good)), good);
        for (const char *bad : {"", "1,5", "459 ", "4.", "+3", "Wait"})
            QVERIFY2(!IsEcuNumberText(QString::fromLatin1(bad)), bad);
    }

    // The ECU falls silent at the poll's first line, in its middle, at its
    // last, and at a line the technician asked for ("SmokerValve"), at the
    // link's real time-outs: every display is marked old within 3 s of the
    // silence's first line, and the next answers make the poll's values live
    // again.
    // Faults caught: the mark waiting for each line's retries and for the
    // rest of the poll (up to 20 s); a silent switch line marking nothing
    // until the next poll.
    void silenceMarkedWithinThreeSeconds_data()
    {
        QTest::addColumn<QString>("silentFrom");
        QTest::newRow("the poll's first line") << "RAC";
        QTest::newRow("the poll's middle line") << "RSY";
        QTest::newRow("the poll's last line") << "RG1";
        QTest::newRow("a switch line") << "SER";
    }
    void silenceMarkedWithinThreeSeconds()
    {
        QFETCH(QString, silentFrom);
        QElapsedTimer sinceFixture; // started before the simulator's clock
        sinceFixture.start();
        HwFixture fx({}, 1.0);
        fx.ecu->setEngineFrozen(true);
        STEP(fx, fx.open());
        HardwareTest &w = *fx.w;
        const QList<QWidget *> displays = {w.RPMNumLED, w.RPM2NumLED,     w.EGTNumLED,
                                           w.KTYNumLED, w.AirSpeedNumLED, w.ThrNumLED,
                                           w.AuxNumLED, w.TE_ADNumLED,    w.KTY_ADNumLED,
                                           w.GPSTime};
        const auto greyed = [&](bool all) {
            for (QWidget *d : displays)
                if (bool(qobject_cast<QGraphicsColorizeEffect *>(d->graphicsEffect())) != all)
                    return false;
            return true;
        };
        const auto marked = [&] { return w.NoData_Label->isVisibleTo(&w) && greyed(true); };
        STEP(fx, fx.until([&] { return !w.NoData_Label->isVisibleTo(&w) && greyed(false); },
                          QStringLiteral("the values of an answering ECU are not shown as live")));
        const qsizetype before = fx.ecu->received().size();
        fx.ecu->silenceFrom(silentFrom);
        if (silentFrom == QLatin1String("SER"))
            QTest::mouseClick(w.Command17, Qt::LeftButton); // "SmokerValve"
        STEP(fx, fx.until([&] { return marked(); }, QStringLiteral("the values were not marked old"), 30000));
        const qint64 markedAt = sinceFixture.elapsed();
        qint64 silentAt = -1;
        const QList<sim::SimEcu::Line> got = fx.ecu->received();
        for (qsizetype i = before; i < got.size() && silentAt < 0; ++i)
            if (got[i].text().section(QLatin1Char(','), 1, 1) == silentFrom)
                silentAt = got[i].ms;
        QVERIFY2(silentAt >= 0, "marked before the silence");
        qInfo("marked %lld ms after the silence", markedAt - silentAt);
        QVERIFY2(markedAt - silentAt < 3000,
                 qPrintable(QStringLiteral("marked %1 ms after the silence").arg(markedAt - silentAt)));
        fx.ecu->setSilent(false);
        STEP(fx, fx.until([&] { return !w.NoData_Label->isVisibleTo(&w) && greyed(false); },
                          QStringLiteral("the values did not come back live"), 30000));
        STEP(fx, fx.closeByButton());
    }

    // ---------------------------------------------------------------- which values are old

    // The tick's last line ("1,RG1,1", the GPS time) refused or unanswered,
    // every other line answered; what the tick leaves shown. A refused line
    // makes only its own display old and says nothing of the ECU; silence
    // makes every value old and says "no data from ECU".
    // Faults caught: a refusal greying every display and silence only its
    // own; "no data from ECU" shown for a refusal.
    void refusedLineOldAloneSilenceAll_data()
    {
        QTest::addColumn<bool>("silent");
        QTest::newRow("refused") << false;
        QTest::newRow("silent") << true;
    }
    void refusedLineOldAloneSilenceAll()
    {
        QFETCH(bool, silent);
        HwFixture fx;
        fx.ecu->setEngineFrozen(true);
        STEP(fx, fx.open());
        HardwareTest &w = *fx.w;
        const auto grey = [](QWidget *d) {
            return bool(qobject_cast<QGraphicsColorizeEffect *>(d->graphicsEffect()));
        };
        const QList<QWidget *> others = {w.RPMNumLED,   w.RPM2NumLED,  w.EGTNumLED,
                                         w.KTYNumLED,   w.AirSpeedNumLED, w.ThrNumLED,
                                         w.AuxNumLED,   w.TE_ADNumLED, w.KTY_ADNumLED};
        struct Seen
        {
            bool gpsGrey = false;
            QList<int> othersGrey; // indexes into others
            bool noData = false;
        };
        std::optional<Seen> seen;
        // Seen at the end of the first tick whose "1,RG1,1" met the fault,
        // before the next tick's answers change it.
        connect(&w, &HardwareTest::tickFinished, &w, [&] {
            if (seen || fx.ecu->commandLines().count(QStringLiteral("1,RG1,1")) == 0)
                return;
            Seen now;
            now.gpsGrey = grey(w.GPSTime);
            for (int i = 0; i < others.size(); ++i)
                if (grey(others[i]))
                    now.othersGrey << i;
            now.noData = w.NoData_Label->isVisibleTo(&w);
            seen = now;
        });
        sim::SimReply fault;
        if (silent)
            fault.silent = true;
        else
            fault.status = QStringLiteral("NA");
        fx.ecu->setReply(QStringLiteral("RG1"), fault);
        fx.ecu->clearReceived();
        STEP(fx, fx.until([&] { return seen.has_value(); },
                          QStringLiteral("no tick ended after a faulty \"1,RG1,1\"")));
        QVERIFY(seen->gpsGrey);
        if (silent)
            QCOMPARE(seen->othersGrey.size(), others.size());
        else
            QCOMPARE(seen->othersGrey, QList<int>());
        QCOMPARE(seen->noData, silent);

        // Answered again: nothing is old, and no word of the ECU.
        fx.ecu->clearReply(QStringLiteral("RG1"));
        STEP(fx, fx.until([&] {
                     if (w.NoData_Label->isVisibleTo(&w) || grey(w.GPSTime))
                         return false;
                     return std::none_of(others.begin(), others.end(), grey);
                 },
                          QStringLiteral("the values did not become live again")));
        STEP(fx, fx.closeByButton());
    }
};

QTEST_MAIN(TstHardwareTest)
#include "tst_hardwaretest.moc"
