// The hardware test's outputs when the ECU stops answering: an output let go
// owes its off line, which reaches the ECU within 2.5 s of the release
// (not behind a round of polls and their time-outs), and the window says at
// once that the output may still be running. Real timing: the point is the
// time on the wire.

#include "LinkFixture.h"
#include "config/HardwareTest.h"
#include "config/HardwareTestEntry.h"
#include "config/HoldButton.h"
#include "link/MainModule.h"
#include "simecu/SimHardware.h"
#include "WireTimes.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>
#include <QtTest>

namespace {

const QString G = QStringLiteral("2853"); // the simulated ECU's service guard

// Stands for the system-control window: holds the lease and runs the
// hardware test inside its own procedure.
class Owner : public PatternWindow
{
public:
    explicit Owner(MainModule &m) : PatternWindow(&m.link), m_(m) {}

protected:
    QCoro::Task<> Procedure() override { co_await RunHardwareTest(m_, *this); }

private:
    MainModule &m_;
};

struct OffFx : LinkFixture
{
    OffFx()
    {
        module = std::make_unique<MainModule>();
        module->link.SetTimeScale(1.0);
        module->link.ComPort = 1;
        module->link.Baudrate = 9600;
    }

    ~OffFx()
    {
        if (owner)
            owner->close();
        waitUntil([this] { return !owner && !module->link.Leased(); }, 60000);
        QTest::qWait(1);
    }

    // The window open and ticking, the active one so no hold is lost.
    bool open()
    {
        owner = new Owner(*module);
        owner->start();
        if (!waitUntil([this] { return owner && owner->findChild<HardwareTest *>(); }, 10000))
            return fail("no hardware-test window appeared");
        w = owner->findChild<HardwareTest *>();
        QObject::connect(w, &HardwareTest::tickFinished, w, [this] { ++ticks; });
        w->activateWindow();
        if (!QTest::qWaitForWindowActive(w))
            return fail("the hardware-test window did not become the active window");
        if (!waitUntil([this] { return !w || ticks >= 4; }, 20000) || !w)
            return fail("the hardware test does not tick");
        return true;
    }

    bool fail(const char *text)
    {
        why = text;
        return false;
    }

    std::unique_ptr<MainModule> module;
    QPointer<Owner> owner;
    QPointer<HardwareTest> w;
    int ticks = 0;
    QByteArray why;
};

} // namespace

class TstHardwareOff : public QObject
{
    Q_OBJECT
private slots:
    void offLineWithinTwoSecondsOfTheRelease_data();
    void offLineWithinTwoSecondsOfTheRelease();
    void shortPressAfterTheReleaseOnASilentEcu();
    void anotherOutputsAnswerConfirmsNothing();
};

// The ECU falls silent (or only echoes) while an output runs; the user lets
// go of its button: the off line reaches the ECU within 2.5 s, and the
// window's status says at once that the output may still be running.
void TstHardwareOff::offLineWithinTwoSecondsOfTheRelease_data()
{
    QTest::addColumn<int>("service");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("echoOnly");
    // The status names the button the user let go.
    QTest::newRow("Pump, silent ECU") << 12 << "\"Pump\"" << false;
    QTest::newRow("Pump, ECU that echoes only") << 12 << "\"Pump\"" << true;
    QTest::newRow("glow plug, silent ECU") << 5 << "\"GlowPlug\"" << false;
    QTest::newRow("starter, ECU that echoes only") << 11 << "\"Starter\"" << true;
}
void TstHardwareOff::offLineWithinTwoSecondsOfTheRelease()
{
    QFETCH(int, service);
    QFETCH(QString, name);
    QFETCH(bool, echoOnly);
    OffFx fx;
    QVERIFY2(fx.open(), fx.why.constData());
    HoldButton *button = service == 12 ? fx.w->Command20 : service == 5 ? fx.w->Command15 : fx.w->Command19;
    auto on = [&] {
        const sim::SimHardware hw = fx.ecu->hardware();
        return service == 12 ? hw.pumpVolts != 0 : service == 5 ? hw.glowPlug : hw.starter;
    };
    QTest::mousePress(button, Qt::LeftButton);
    QVERIFY2(waitUntil(on, 20000), qPrintable(name + QLatin1String(" did not come on")));
    const auto back = qScopeGuard([&] {
        fx.ecu->setSilent(false);
        fx.ecu->setEchoWithoutReply(false);
    });
    if (echoOnly)
        fx.ecu->setEchoWithoutReply(true);
    else
        fx.ecu->setSilent(true);
    // A poll is on its way and nobody will answer it.
    fx.ecu->clearReceived();
    QVERIFY2(waitUntil([&] { return !fx.ecu->commandLines().isEmpty(); }, 10000), "the window sends nothing");
    const QString offLine = QStringLiteral("1,SER,%1,0,%2").arg(service).arg(G);
    QElapsedTimer t;
    t.start();
    QTest::mouseRelease(button, Qt::LeftButton);
    const bool said = waitUntil([&] {
        return fx.w && fx.w->Outputs_Label->text().contains(QLatin1String("may still be running"), Qt::CaseInsensitive);
    }, 1000);
    const QString shown = fx.w ? fx.w->Outputs_Label->text() : QString();
    const bool sent = waitUntil([&] { return fx.ecu->lines().contains(offLine); }, 5000);
    const qint64 took = t.elapsed();
    QStringList faults;
    if (!sent || took >= 2500)
        faults << (sent ? QStringLiteral("\"%1\" reached the ECU %2 ms after the release").arg(offLine).arg(took)
                        : QStringLiteral("\"%1\" did not reach the ECU within 5 s of the release").arg(offLine));
    if (!said || !shown.contains(name))
        faults << QStringLiteral("1 s after the release the window says: \"%1\"").arg(shown);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1String("; ")) + QLatin1String("; the ECU got: ")
                                          + fx.ecu->lines().join('|')));
    qInfo("the off line went %lld ms after the release", took);
}

// The pump held until it runs; the ECU falls silent; the user lets go,
// presses again 0.1 s later for 0.05 s and lets go. The on line of that
// press goes at once or never (never once the ECU is back), and the off
// line stays owed through the silence: again every 0.7 to 1.5 s until the
// ECU, back, confirms it.
void TstHardwareOff::shortPressAfterTheReleaseOnASilentEcu()
{
    OffFx fx;
    QVERIFY2(fx.open(), fx.why.constData());
    HoldButton *pump = fx.w->Command20;
    const QString onLine = QStringLiteral("1,SER,12,1.0,%1").arg(G);
    const QString offLine = QStringLiteral("1,SER,12,0,%1").arg(G);
    QTest::mousePress(pump, Qt::LeftButton);
    QVERIFY2(waitUntil([&] { return fx.ecu->hardware().pumpVolts != 0; }, 20000), "the pump did not come on");
    const auto back = qScopeGuard([&] { fx.ecu->setSilent(false); });
    fx.ecu->setSilent(true);
    fx.ecu->clearReceived();
    QTest::mouseRelease(pump, Qt::LeftButton);
    bool pressedAgain = false;
    QTimer::singleShot(100, fx.w, [&] {
        QTest::mousePress(pump, Qt::LeftButton);
        QTimer::singleShot(50, fx.w, [&] {
            QTest::mouseRelease(pump, Qt::LeftButton);
            pressedAgain = true;
        });
    });
    QVERIFY2(waitUntil([&] { return pressedAgain; }, 5000), "the second press did not happen");
    // Silence long enough for several sends of the off line.
    QVERIFY2(waitUntil([&] { return timesOf(*fx.ecu, offLine).size() >= 5; }, 8000),
             qPrintable(QLatin1String("the off line did not go again through the silence: ")
                        + fx.ecu->lines().join('|')));
    const QList<qint64> silentSends = timesOf(*fx.ecu, offLine);
    const qsizetype backAt = fx.ecu->received().size();
    fx.ecu->setSilent(false);
    QVERIFY2(waitUntil([&] { return fx.ecu->hardware().pumpVolts == 0 && fx.w
                                    && fx.w->Outputs_Label->text().isEmpty(); }, 10000),
             qPrintable(QLatin1String("the off line was not confirmed once the ECU was back; the window says: ")
                        + (fx.w ? fx.w->Outputs_Label->text() : QString())));
    // Ticks enough for a late on line to show.
    const int ticksBack = fx.ticks;
    QVERIFY2(waitUntil([&] { return !fx.w || fx.ticks >= ticksBack + 20; }, 20000), "the window stopped ticking");
    const QStringList lines = fx.ecu->lines();
    QStringList faults;
    if (!aboutASecondApart(silentSends))
        faults << QLatin1String("the off line went apart: ") + gapsText(silentSends);
    // Written at once (before the off line's second send) or never.
    const int secondOff = int(lines.indexOf(offLine, lines.indexOf(offLine) + 1));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i] == onLine && i > secondOff)
            faults << QStringLiteral("the on line went at line %1, after the off line's second send%2")
                          .arg(i).arg(i >= backAt ? QStringLiteral(" (once the ECU was back)") : QString());
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1String("; ")) + QLatin1String("; the ECU got: ")
                                          + lines.join('|')));
}

// Both the pump and the glow plug let go on an ECU that loses the pump's
// off line and takes the glow plug's: the glow plug's "1,SER,OK" never
// confirms the pump, which stays owed and said until its own answer.
void TstHardwareOff::anotherOutputsAnswerConfirmsNothing()
{
    OffFx fx;
    QVERIFY2(fx.open(), fx.why.constData());
    const QString pumpOff = QStringLiteral("1,SER,12,0,%1").arg(G);
    const QString glowOff = QStringLiteral("1,SER,5,0,%1").arg(G);
    QTest::mousePress(fx.w->Command20, Qt::LeftButton);
    QVERIFY2(waitUntil([&] { return fx.ecu->hardware().pumpVolts != 0; }, 20000), "the pump did not come on");
    sim::SimReply lost;
    lost.silent = true;
    fx.ecu->setReply(pumpOff, lost);
    QTest::mouseRelease(fx.w->Command20, Qt::LeftButton);
    QVERIFY2(waitUntil([&] { return fx.ecu->lines().contains(pumpOff); }, 5000), "the pump's off line never went");
    QTest::mousePress(fx.w->Command15, Qt::LeftButton);
    QVERIFY2(waitUntil([&] { return fx.ecu->hardware().glowPlug; }, 20000), "the glow plug did not come on");
    QTest::mouseRelease(fx.w->Command15, Qt::LeftButton);
    QVERIFY2(waitUntil([&] { return !fx.ecu->hardware().glowPlug && fx.w
                                    && !fx.w->Outputs_Label->text().contains(QLatin1String("GlowPlug")); }, 10000),
             "the glow plug's off line was not confirmed");
    // Sends of the pump's off line after the glow plug's answer.
    const int before = int(timesOf(*fx.ecu, pumpOff).size());
    const bool again = waitUntil([&] { return timesOf(*fx.ecu, pumpOff).size() >= before + 2; }, 5000);
    const QString shown = fx.w ? fx.w->Outputs_Label->text() : QString();
    QVERIFY2(again, qPrintable(QLatin1String("the pump's off line stopped after the glow plug's answer: ")
                               + fx.ecu->lines().join('|')));
    QVERIFY2(shown.contains(QLatin1String("\"Pump\"")) && !shown.contains(QLatin1String("GlowPlug")),
             qPrintable(shown));
    fx.ecu->clearReply(pumpOff);
    QVERIFY2(waitUntil([&] { return fx.ecu->hardware().pumpVolts == 0; }, 10000), "the pump did not go off");
}

QTEST_MAIN(TstHardwareOff)
#include "tst_hardwareoff.moc"
