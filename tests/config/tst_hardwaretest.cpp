// The hardware test "TE-AD" against the simulated ECU, opened the way the
// system-control window opens it (inside a window that holds the link's
// lease): the lines its buttons send, what its displays show, the flow
// calibration, the baud switch and every way of closing it.

#include "LinkFixture.h"
#include "config/FlowCalibration.h"
#include "config/HardwareTest.h"
#include "config/HardwareTestEntry.h"
#include "config/HoldButton.h"
#include "config/TypedNumber.h"
#include "link/MainModule.h"
#include "platform/instruments/NumLED.h"
#include "simecu/SimHardware.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>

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

struct HwFixture : LinkFixture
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

    bool open()
    {
        owner = new Owner(*module);
        owner->start();
        if (!waitUntil([this] { return bool(w = owner->findChild<HardwareTest *>()); }, 5000))
            return false;
        QObject::connect(w, &HardwareTest::tickFinished, w, [this] { ++ticks; });
        // One poll behind us, so a test sees only what it causes.
        return ticksPass(6);
    }

    bool ticksPass(int n)
    {
        const int until = ticks + n;
        return waitUntil([&] { return !w || ticks >= until; }, 20000) && w;
    }

    // Closes the window by its Close button and waits for the owner's end.
    bool closeByButton()
    {
        QTest::mouseClick(w->Command1, Qt::LeftButton);
        return gone();
    }

    bool gone(int timeoutMs = 30000)
    {
        return waitUntil([this] { return !w && !owner && linkFree(); }, timeoutMs);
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
    QPointer<HardwareTest> w;
    int ticks = 0;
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

} // namespace

class TstHardwareTest : public QObject
{
    Q_OBJECT

private slots:
    // ---------------------------------------------------------------- lines

    // What each button sends, in the tick's order; presses and releases
    // between two ticks go out in one tick.
    void buttonLines_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<QStringList>("expected");
        const QStringList sims = {ser(19, "650"), ser(20, "420"), ser(21, "400"), ser(22, "1500")};
        QTest::newRow("pump press and release in one tick") << 0 << QStringList{ser(12, "1.0"), ser(12, "0")};
        QTest::newRow("Activate") << 1 << (QStringList(sims) << ser(18, "1.0"));
        QTest::newRow("Terminate") << 2 << QStringList{ser(18, "0")};
        QTest::newRow("R-: 400 * 1.15 truncated, blank kept")
            << 3 << QStringList{ser(19, "650"), ser(20, "420"), ser(21, " 459"), ser(22, "1500")};
        QTest::newRow("R+") << 4 << QStringList{ser(19, "650"), ser(20, "420"), ser(21, " 340"), ser(22, "1500")};
        QTest::newRow("R0") << 5 << QStringList{ser(19, "650"), ser(20, "420"), ser(21, "17500"), ser(22, "1500")};
        QTest::newRow("Cold") << 6 << QStringList{ser(19, "200"), ser(20, "420"), ser(21, "400"), ser(22, "1500")};
        QTest::newRow("valves") << 7 << QStringList{ser(6, "1"), ser(6, "3"), ser(6, "0")};
        QTest::newRow("glow plug and starter")
            << 8 << QStringList{ser(5, "1"), ser(5, "0"), ser(11, "1"), ser(11, "0")};
        QTest::newRow("press, release, press: stays on") << 9 << QStringList{ser(12, "1.0")};
    }
    void buttonLines()
    {
        QFETCH(int, action);
        QFETCH(QStringList, expected);
        HwFixture fx;
        QVERIFY(fx.open());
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
        QVERIFY(fx.ticksPass(2));
        QCOMPARE(fx.actionLines(), expected);
        if (action == 3)
            QCOMPARE(w.Rpm1_Cnt_Text->text(), QStringLiteral(" 459"));
        if (action == 1) {
            QVERIFY(fx.ecu->hardware().simulation);
            QCOMPARE(fx.ecu->hardware().simRpm1, QStringLiteral("400"));
        }
        if (action == 9) {
            QCOMPARE(fx.ecu->hardware().pumpVolts, 1.0);
            release(w.Command20);
        }
        fx.ecu->clearReceived();
        QVERIFY(fx.closeByButton());
        // The Close button ends the simulation mode, whether or not it was on.
        QCOMPARE(fx.actionLines().first(), ser(18, "0"));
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
        live.setRpm = 45000;
        fx.ecu->setLiveValues(live);
        fx.ecu->setEngineFrozen(true);
        QVERIFY(fx.open());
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
        fx.ecu->clearReceived();
        QVERIFY(waitUntil([&] { return fx.ecu->commandLines().count("1,RA1,1") >= 3; }, 20000));
        QVERIFY(fx.ticksPass(1));
        QCOMPARE(w.TE_ADNumLED->Value().toDouble(), 731.0);
        QCOMPARE(w.KTYNumLED->Value().toDouble(), 31.5);
        QVERIFY(fx.closeByButton());
    }

    // ---------------------------------------------------------------- closing

    // Any way of closing switches off what the window switched on, once,
    // and gives the link back; here with the output's button still held.
    void closeSwitchesOff_data()
    {
        QTest::addColumn<int>("how"); // 0 Close, 1 title bar, 2 the owner (program exit)
        QTest::addColumn<int>("output");
        QTest::addColumn<QString>("offLine");
        QTest::addColumn<bool>("glowOffLost"); // the glow plug's off line got no answer before
        QTest::newRow("Close button, pump held") << 0 << 12 << ser(12, "0") << false;
        QTest::newRow("title bar, glow plug held") << 1 << 5 << ser(5, "0") << false;
        QTest::newRow("owner closed, starter held") << 2 << 11 << ser(11, "0") << false;
        QTest::newRow("title bar, pump held, glow plug still on") << 1 << 12 << ser(12, "0") << true;
    }
    void closeSwitchesOff()
    {
        QFETCH(int, how);
        QFETCH(int, output);
        QFETCH(QString, offLine);
        QFETCH(bool, glowOffLost);
        HwFixture fx;
        QVERIFY(fx.open());
        HardwareTest &w = *fx.w;
        if (glowOffLost) {
            sim::SimReply silent;
            silent.silent = true;
            fx.ecu->setReply(ser(5, "0"), silent);
            press(w.Command15);
            release(w.Command15);
            QVERIFY(waitUntil([&] { return fx.ecu->commandLines().count(ser(5, "0")) == 3; }, 10000));
            QVERIFY(fx.ticksPass(1));
            fx.ecu->clearReply(ser(5, "0"));
            QVERIFY(fx.ecu->hardware().glowPlug);
        }
        click(w.Command2);
        QPushButton *button = output == 12 ? static_cast<QPushButton *>(w.Command20)
            : output == 5                  ? static_cast<QPushButton *>(w.Command15)
                                           : static_cast<QPushButton *>(w.Command19);
        press(button);
        QVERIFY(fx.ticksPass(2));
        sim::SimHardware hw = fx.ecu->hardware();
        QVERIFY(hw.simulation);
        QVERIFY(hw.pumpVolts == 1.0 || hw.glowPlug || hw.starter);
        fx.ecu->clearReceived();
        if (how == 0)
            click(w.Command1);
        else if (how == 1)
            w.close();
        else
            fx.owner->close();
        QVERIFY(fx.gone());
        const QStringList lines = fx.actionLines();
        QCOMPARE(lines.count(ser(18, "0")), 1);
        QCOMPARE(lines.count(offLine), 1);
        QCOMPARE(lines.count(ser(5, "0")), glowOffLost || output == 5 ? 1 : 0);
        QVERIFY2(lines.size() == (glowOffLost ? 3 : 2), qPrintable(lines.join('|')));
        hw = fx.ecu->hardware();
        QVERIFY(!hw.simulation);
        QCOMPARE(hw.pumpVolts, 0.0);
        QVERIFY(!hw.glowPlug);
        QVERIFY(!hw.starter);
        QCOMPARE(fx.module->link.UnleasedOperations(), 0);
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
        QVERIFY(fx.open());
        HardwareTest &w = *fx.w;
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        press(w.Command19);
        QVERIFY(fx.ticksPass(2));
        QVERIFY(fx.ecu->hardware().starter);
        QWidget other;
        if (otherWindow) {
            other.show();
            other.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&other));
        } else {
            w.Text1->setFocus(Qt::TabFocusReason);
        }
        QVERIFY(fx.ticksPass(2));
        QVERIFY(!fx.ecu->hardware().starter);
        QVERIFY(!w.Command19->isDown());
        QCOMPARE(fx.actionLines().mid(fx.actionLines().size() - 2), (QStringList{ser(11, "1"), ser(11, "0")}));
        // The late release changes nothing.
        fx.ecu->clearReceived();
        release(w.Command19);
        QVERIFY(fx.ticksPass(2));
        QVERIFY(fx.actionLines().isEmpty());
        QVERIFY(fx.closeByButton());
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
        QVERIFY(waitUntil([&] { return bool(fx.w = fx.owner->findChild<HardwareTest *>()); }, 5000));
        if (silent) {
            QVERIFY(waitUntil([&] { return fx.ecu->commandLines().contains("1,RSY,0"); }, 10000));
            fx.ecu->setSilent(true);
            QVERIFY(waitUntil([&] { return fx.ecu->commandLines().contains("1,RA1,1"); }, 10000));
            QTest::qWait(500);
        } else {
            // The first poll's line is on the wire, its answer not yet back.
            QVERIFY(waitUntil([&] { return !fx.ecu->commandLines().isEmpty(); }, 5000));
        }
        QVERIFY(fx.module->link.Leased());
        fx.w->close();
        QVERIFY(fx.w); // a close only asks
        QElapsedTimer t;
        t.start();
        QVERIFY(fx.gone(40000));
        const QStringList lines = fx.actionLines();
        if (silent) {
            // The poll's wait ends, then the closing line is tried (three sends).
            QVERIFY2(lines.count(ser(18, "0")) >= 1 && lines.count(ser(18, "0")) <= 3,
                     qPrintable(lines.join('|')));
        } else {
            QCOMPARE(lines, QStringList{ser(18, "0")});
            QVERIFY2(t.elapsed() < 1000, qPrintable(QString::number(t.elapsed())));
        }
        QCOMPARE(fx.module->link.UnleasedOperations(), 0);
        // The next exchange starts on a clean line.
        fx.ecu->setSilent(false);
        auto lease = fx.module->link.tryLease();
        QVERIFY(lease);
        QVERIFY(QCoro::waitFor(fx.module->link.Query(QStringLiteral("1,RTY,1"))));
        QCOMPARE(fx.module->link.Reply.ReplyFields[1], QStringLiteral("RTY"));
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
        QVERIFY(fx.open());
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
        if (box.startsWith(QLatin1String("PumpV1"))) {
            press(w.Command14);
            release(w.Command14);
        } else if (box.startsWith(QLatin1String("PumpV2"))) {
            press(w.Command22);
            release(w.Command22);
        } else if (box == "Text1") {
            click(w.Command10);
        } else {
            click(w.Command2);
        }
        QVERIFY(fx.ticksPass(3));
        QStringList lines = fx.actionLines();
        lines.removeAll(ser(37, "0")); // the flow samples after a pump button
        QCOMPARE(lines, expected);
        if (expected.isEmpty() || (box.startsWith("PumpV") && expected.size() == 1))
            QVERIFY(!w.Hint_Label->text().isEmpty());
        if (box == "PumpV1_Text" && text == "x")
            QVERIFY(!w.flow().measuring());
        if (box == "PumpV1_Text" && text == "0,6")
            QCOMPARE(w.Text2->text(), QStringLiteral("1,SER,12, .6,****")); // the guard never shown
        if (box == "Text1" && !expected.isEmpty())
            QVERIFY2(w.Text2->text().startsWith(QLatin1String("1,RSN,OK,")), qPrintable(w.Text2->text()));
        QVERIFY(fx.closeByButton());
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
    // weigh, calculate, send, read back.
    void calibrationRun()
    {
        HwFixture fx;
        QVERIFY(fx.open());
        HardwareTest &w = *fx.w;
        // Right after opening, the boxes hold design placeholders: never sent.
        fx.ecu->clearReceived();
        click(w.Command24);
        QVERIFY(fx.ticksPass(2));
        QVERIFY(fx.actionLines().isEmpty());
        QVERIFY(w.Hint_Label->text().contains(QLatin1String("Send2Sensor")));
        // Nor anything calculated from them.
        click(w.Command25);
        QCOMPARE(w.CalImp1_Text->text(), QStringLiteral(" 79641")); // 10005 / 125.625 ml
        w.AvgFreq1_Text->setText(QStringLiteral("30"));
        w.AvgFreq2_Text->setText(QStringLiteral("250"));
        QTest::keyClicks(w.AvgFreq1_Text, QStringLiteral("0"));
        QTest::keyClicks(w.AvgFreq2_Text, QStringLiteral("0"));
        click(w.Command24);
        QVERIFY(fx.ticksPass(2));
        QVERIFY(fx.actionLines().isEmpty());
        QVERIFY(w.Hint_Label->text().contains(QLatin1String("Imp/L (1)")));

        click(w.Command21);
        click(w.Command23);
        QVERIFY(fx.ticksPass(2));
        QCOMPARE(fx.actionLines(), (QStringList{ser(36, "0"), ser(36, "0")}));
        QCOMPARE(w.AvgFreq1_Text->text(), QStringLiteral("0"));
        QCOMPARE(w.Weight2_Text->text(), QStringLiteral("0"));

        auto measure = [&](HoldButton *button, int heldTicks) {
            press(button);
            if (!fx.ticksPass(heldTicks))
                return false;
            release(button);
            return waitUntil([&] { return !w.flow().measuring(); }, 10000);
        };
        fx.ecu->clearReceived();
        // Low flow: 0.6 V, 30 Hz. "Wait" until the eighth sample.
        press(w.Command14);
        QVERIFY(waitUntil([&] { return w.flow().sampleCount() == 7; }, 10000));
        QCOMPARE(w.AvgFreq1_Text->text(), QStringLiteral("Wait"));
        QVERIFY(fx.ticksPass(5));
        release(w.Command14);
        QVERIFY(waitUntil([&] { return !w.flow().measuring(); }, 10000));
        QCOMPARE(w.AvgFreq1_Text->text(), QStringLiteral(" 30"));
        const QStringList low = fx.actionLines();
        QCOMPARE(low.count(ser(12, " .6")), 1);
        QCOMPARE(low.count(ser(12, "0")), 1);
        QVERIFY(low.indexOf(ser(12, " .6")) < low.indexOf(ser(12, "0")));
        // Eight samples after the release (the first in the tick of the
        // pump-off line), counted but not averaged.
        QCOMPARE(low.mid(low.indexOf(ser(12, "0")) + 1).count(ser(37, "0")), 7);
        QCOMPARE(w.flow().averagedSamples(FlowSampler::Low), w.flow().sampleCount() - 8 - 7);
        const double lowCount = w.ICnt1_Text->text().toDouble();
        QVERIFY(lowCount > 0);
        QCOMPARE(w.ICnt1_Text->text(), QStringLiteral(" %1").arg(qint64(lowCount)));

        // High flow without a clear in between: its average is its own.
        QVERIFY(measure(w.Command22, 14));
        QCOMPARE(w.AvgFreq2_Text->text(), QStringLiteral(" 250"));
        QCOMPARE(w.AvgFreq1_Text->text(), QStringLiteral(" 30"));
        QVERIFY(w.ICnt2_Text->text().toDouble() > lowCount);

        w.Weight1_Text->clear();
        QTest::keyClicks(w.Weight1_Text, QStringLiteral("0.8"));
        w.Weight2_Text->clear();
        QTest::keyClicks(w.Weight2_Text, QStringLiteral("80,0"));
        click(w.Command25);
        QCOMPARE(w.Volume1_Text->text(), QStringLiteral(" 1"));
        QCOMPARE(w.Volume2_Text->text(), QStringLiteral(" 100"));
        QCOMPARE(w.CalImp1_Text->text(), QStringLiteral(" %1").arg(qint64(lowCount * 1000)));

        fx.ecu->clearReceived();
        click(w.Command24);
        QVERIFY(fx.ticksPass(2));
        const QStringList sent = {ser(39, w.CalImp1_Text->text()), ser(40, w.CalImp2_Text->text()),
                                  ser(41, " 30"), ser(42, " 250")};
        QCOMPARE(fx.actionLines(), sent);
        click(w.Command13);
        QVERIFY(fx.ticksPass(2));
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
        QVERIFY(fx.ticksPass(2));
        QVERIFY(fx.actionLines().isEmpty());
        // Typed by hand, it goes out exactly as typed.
        w.CalImp1_Text->selectAll();
        QTest::keyClicks(w.CalImp1_Text, QStringLiteral("12000"));
        click(w.Command24);
        QVERIFY(fx.ticksPass(2));
        QCOMPARE(fx.actionLines().first(), ser(39, "12000"));
        QVERIFY(fx.closeByButton());
    }

    // A sample that got no real answer counts nothing and changes no display.
    void unansweredSampleChangesNothing()
    {
        HwFixture fx;
        QVERIFY(fx.open());
        HardwareTest &w = *fx.w;
        press(w.Command14);
        QVERIFY(waitUntil([&] { return w.flow().averagedSamples(FlowSampler::Low) >= 2; }, 10000));
        sim::SimReply silent;
        silent.silent = true;
        fx.ecu->setReply(ser(37, "0"), silent);
        QVERIFY(waitUntil([&] { return fx.ecu->commandLines().count(ser(37, "0")) > 0; }, 5000));
        fx.ecu->clearReceived();
        const int samples = w.flow().sampleCount();
        const int averaged = w.flow().averagedSamples(FlowSampler::Low);
        const QString avg = w.AvgFreq1_Text->text();
        const QString count = w.ICnt1_Text->text();
        // A frequency the next real answer would average in differently.
        sim::SimHardware hw = fx.ecu->hardware();
        hw.hzPerVolt = 500;
        fx.ecu->setHardware(hw);
        QVERIFY(waitUntil([&] { return fx.ecu->commandLines().count(ser(37, "0")) >= 6; }, 20000));
        QCOMPARE(w.flow().sampleCount(), samples);
        QCOMPARE(w.flow().averagedSamples(FlowSampler::Low), averaged);
        QCOMPARE(w.AvgFreq1_Text->text(), avg);
        QCOMPARE(w.ICnt1_Text->text(), count);
        release(w.Command14);
        QVERIFY(fx.closeByButton());
    }

    // ---------------------------------------------------------------- baud rate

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
        QVERIFY(fx.open());
        HardwareTest &w = *fx.w;
        fx.ecu->clearReceived();
        fx.ui.messages.clear();
        click(w.Command11);
        QVERIFY(waitUntil([&] { return !fx.ui.messages.isEmpty(); }, 20000));
        const QStringList lines = fx.actionLines();
        QCOMPARE(lines, expected);
        QCOMPARE(fx.module->link.Baudrate, kept);
        QVERIFY(fx.ticksPass(1));
        QCOMPARE(fx.ecu->programBaud(), kept);
        const QString saved = fx.settings.store().GetSetting(QStringLiteral("RS232"),
                                                             QStringLiteral("Baudrate"), QString());
        QCOMPARE(saved, ecuBehaviour == 1 ? QStringLiteral(" 1200") : QStringLiteral(" %1").arg(kept));
        const QString message = fx.ui.messages.last().text;
        QVERIFY2(message.contains(QString::number(kept)), qPrintable(message));
        QCOMPARE(w.Hint_Label->text(), message);
        // Whatever was kept, the ECU answers the polls at it.
        fx.ecu->clearReceived();
        QVERIFY(fx.ticksPass(6));
        QVERIFY(waitUntil([&] { return fx.module->link.LastAnswered(); }, 5000));
        if (ecuBehaviour == 0) {
            // Back to 9600 the same way.
            fx.ui.messages.clear();
            click(w.Command12);
            QVERIFY(waitUntil([&] { return !fx.ui.messages.isEmpty(); }, 20000));
            QCOMPARE(fx.module->link.Baudrate, 9600);
            QCOMPARE(fx.settings.store().GetSetting(QStringLiteral("RS232"), QStringLiteral("Baudrate"), QString()),
                     QStringLiteral(" 9600"));
        }
        QVERIFY(fx.closeByButton());
    }

    // Nobody may guess the ECU's guard: unset, no service line goes out,
    // the window says why, and the program's log names the closing line.
    void noServiceGuardNoServiceLine()
    {
        HwFixture fx;
        fx.settings.store().SaveSetting(QStringLiteral("Codes"), QStringLiteral("ServiceGuard"),
                                        QString());
        QVERIFY(fx.open());
        HardwareTest &w = *fx.w;
        fx.ecu->clearReceived();
        click(w.Command2);
        press(w.Command20);
        release(w.Command20);
        click(w.Command11);
        QVERIFY(fx.ticksPass(2));
        QVERIFY(w.Hint_Label->text().contains(QLatin1String("\"ServiceGuard\"")));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("closing line.*SER,18,0.*not sent")));
        QVERIFY(fx.closeByButton());
        QVERIFY2(fx.actionLines().isEmpty(), qPrintable(fx.actionLines().join('|')));
        QCOMPARE(fx.module->link.Baudrate, 9600);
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
};

QTEST_MAIN(TstHardwareTest)
#include "tst_hardwaretest.moc"
