// File > EXIT while a stop or an output's off line is owed to an ECU that
// has fallen silent: the closing lines go within 3 s as at every EXIT, then
// the program says once that the engine (or the output) may still be
// running, naming the button the user knows, and ends when the user closes
// that warning. The program's own wiring runs its loop, as main() does.

#include "LinkFixture.h"
#include "ScriptedUi.h"
#include "app/Program.h"
#include "app/Startup.h"
#include "config/HardwareTest.h"
#include "config/HoldButton.h"
#include "config/SaveECU2Disk.h"
#include "live/IstWerte.h"
#include "link/MainModule.h"
#include "platform/instruments/Toggle.h"
#include "simecu/SimHardware.h"
#include "teststand/TestRun.h"
#include "teststand/TestRunState.h"

#include <QAction>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QtTest>
#include <memory>

namespace {

QAction *menuEntry(Startup &w, const QString &menu, const QString &caption)
{
    for (QAction *top : w.menuBar()->actions()) {
        if (top->text() != menu || !top->menu())
            continue;
        for (QAction *a : top->menu()->actions())
            if (a->text() == caption)
                return a;
    }
    return nullptr;
}

} // namespace

class TstExitOwed : public QObject
{
    Q_OBJECT
private slots:
    void exitWarnsOfWhatMayStillRun_data();
    void exitWarnsOfWhatMayStillRun();
};

void TstExitOwed::exitWarnsOfWhatMayStillRun_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("button");   // what the warning names
    QTest::addColumn<QString>("wireLine"); // what it must not name
    QTest::newRow("test stand, \"Stop Engine\"") << "stand" << "Stop Engine" << "1,TCO,0";
    QTest::newRow("live window, \"Stop Turbine\"") << "live" << "Stop Turbine" << "1,TCO,0";
    QTest::newRow("hardware test, \"Pump\" let go") << "pump" << "Pump" << "1,SER,12,0";
}
void TstExitOwed::exitWarnsOfWhatMayStillRun()
{
    QFETCH(QString, where);
    QFETCH(QString, button);
    QFETCH(QString, wireLine);
    LinkFixture fx;
    fx.settings.store().SaveSetting(QStringLiteral("Modes"), QStringLiteral("MasterMode"),
                                    where == QLatin1String("stand") ? QStringLiteral(" 2") : QStringLiteral(" 1"));
    if (where == QLatin1String("live")) {
        sim::SimLive l;
        l.rpm = 60000;
        l.egt = 600;
        l.pumpVoltage = 1.5;
        l.state = 7;
        l.throttlePercent = 30;
        fx.ecu->setEngineFrozen(true);
        fx.ecu->setLiveValues(l);
    }
    auto p = std::make_unique<Program>(&fx.settings.store(), 1.0);
    Startup &w = p->mainWindow();
    p->start();
    QSignalSpy loaded(&w, &Startup::formLoaded);
    QVERIFY2(loaded.wait(15000), "the start-up check did not end");
    w.Timer1.stop();

    // The owed line, and the lines that say it was clicked.
    std::function<void()> owe;
    QString owedLine;
    if (where == QLatin1String("stand")) {
        QTest::mouseClick(w.Command5, Qt::LeftButton);
        QPointer<TestRun> stand = qobject_cast<TestRun *>(w.openChild());
        QVERIFY2(stand, "no test stand");
        QVERIFY2(waitUntil([&] { return stand && stand->loadDone() && !stand->state().RpmRangeRequest; }, 30000),
                 "the test stand did not settle");
        owe = [stand] { QTest::mouseClick(stand->Command13, Qt::LeftButton); };
        owedLine = QStringLiteral("1,TCO,0");
    } else if (where == QLatin1String("live")) {
        QTest::mouseClick(w.Test, Qt::LeftButton);
        QPointer<IstWerte> live = qobject_cast<IstWerte *>(w.openChild());
        QVERIFY2(live, "no live window");
        QSignalSpy passes(live.data(), &IstWerte::dataPassFinished);
        QVERIFY2(passes.wait(15000), "no data pass");
        live->Timer1.stop();
        live->AlternateCheck1->setChecked(true);
        live->RemoteControl_Toggle->setValue(true);
        live->IstWerte_RemoteControl_Toggle_Switched();
        QVERIFY2(waitUntil([&] { return fx.ecu->remoteControlOn(); }, 15000), "remote control did not come on");
        owe = [live] {
            live->TurbStart->setValue(true);
            live->IstWerte_TurbStart_Switched();
        };
        owedLine = QStringLiteral("1,TCO,0");
    } else {
        QTest::mouseClick(w.Command4, Qt::LeftButton);
        QPointer<SaveECU2Disk> sc = qobject_cast<SaveECU2Disk *>(w.openChild());
        QVERIFY2(sc, "no system-control window");
        QVERIFY2(waitUntil([&] { return sc->isLoaded() && sc->idle(); }, 30000),
                 "the system-control window did not settle");
        QTest::mouseClick(sc->Command21, Qt::LeftButton);
        QPointer<HardwareTest> hw;
        QVERIFY2(waitUntil([&] {
            hw = sc->findChild<HardwareTest *>();
            return hw && hw->isVisible();
        }, 15000), "the hardware test did not open");
        hw->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(hw));
        QTest::mousePress(hw->Command20, Qt::LeftButton);
        QVERIFY2(waitUntil([&] { return fx.ecu->hardware().pumpVolts != 0; }, 15000), "the pump did not come on");
        owe = [hw] { QTest::mouseRelease(hw->Command20, Qt::LeftButton); };
        owedLine = QStringLiteral("1,SER,12,0,2853");
    }
    fx.ecu->setSilent(true);
    fx.ecu->clearReceived();
    QVERIFY2(waitUntil([&] { return !fx.ecu->commandLines().isEmpty(); }, 10000), "the window sends nothing");
    owe();
    // The stop goes at once; an output's off line may wait (the window has
    // its own rule for it), and EXIT comes regardless, as a user's does.
    waitUntil([&] { return fx.ecu->commandLines().contains(owedLine); }, 3000);
    const int owedBeforeExit = int(fx.ecu->commandLines().count(owedLine));

    // From EXIT on, every box stays up until the test answers it; the
    // warning is answered 300 ms after it came, as a user reads it, and any
    // other box at once, as if cancelled.
    fx.ui.messages.clear();
    fx.ui.holdBoxes = true;
    QAction *exit = menuEntry(w, QStringLiteral("File"), QStringLiteral("EXIT"));
    QVERIFY(exit);
    QElapsedTimer t;
    QString warning;
    qint64 warnedAt = -1;
    int owedAtWarning = 0;
    // What the main window offers while the program ends.
    QStringList offered;
    const auto noteOffered = [&] {
        for (QPushButton *b : w.sixButtons())
            if (b->isEnabled() && !offered.contains(b->text()))
                offered << b->text();
        for (QAction *a : w.ecuMenuEntries())
            if (a->isEnabled() && !offered.contains(a->text()))
                offered << a->text();
    };
    int warnings = 0;
    fx.ui.onMessage = [&](const ScriptedUi::Message &m) {
        // The program joins the warnings left during EXIT into one box:
        // count the texts, not the boxes.
        const int texts = int(m.text.count(QLatin1String("may still be running")));
        if (texts == 0)
            return;
        warnings += texts;
        if (!warning.isEmpty())
            return;
        warning = m.text;
        warnedAt = t.elapsed();
        owedAtWarning = int(fx.ecu->commandLines().count(owedLine));
        noteOffered();
    };
    QTimer boxes;
    QObject::connect(&boxes, &QTimer::timeout, [&] {
        const QStringList up = fx.ui.boxesUp();
        if (up.isEmpty())
            return;
        const bool isWarning = up.constFirst().contains(QLatin1String("may still be running"));
        if (isWarning)
            noteOffered();
        if (!isWarning || t.elapsed() >= warnedAt + 300)
            fx.ui.answerBox();
    });
    boxes.start(10);
    QTimer::singleShot(0, [&] {
        t.start();
        exit->trigger();
    });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
    guard.start(20000);
    const int rc = p->exec();
    const qint64 ended = t.elapsed();
    guard.stop();
    boxes.stop();
    fx.ui.onMessage = {};
    fx.ui.holdBoxes = false;
    while (fx.ui.answerBox()) {
    }
    p.reset();
    QCOMPARE(rc, 0);
    QStringList faults;
    if (warnedAt < 0) {
        faults << QStringLiteral("no warning that anything may still run (the program ended %1 ms after EXIT)").arg(ended);
    } else {
        if (ended < warnedAt + 300)
            faults << QStringLiteral("the program ended %1 ms after the warning came, before the user closed it")
                          .arg(ended - warnedAt);
        if (warnedAt > 4000)
            faults << QStringLiteral("the warning came %1 ms after EXIT").arg(warnedAt);
        // The closing lines went before the warning: the owed line once more.
        if (owedAtWarning <= owedBeforeExit)
            faults << QStringLiteral("\"%1\" did not go with the closing lines before the warning").arg(owedLine);
        if (!offered.isEmpty())
            faults << QStringLiteral("behind the warning the main window offers %1").arg(offered.join(QLatin1String(", ")));
        // One fact, one box: the window and the link's keeper do not both say it.
        if (warnings != 1)
            faults << QStringLiteral("%1 warnings that something may still run").arg(warnings);
        if (!warning.contains(button) || warning.contains(wireLine))
            faults << QStringLiteral("the warning should name \"%1\", not the wire line: %2").arg(button, warning);
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1String("; "))));
}

QTEST_MAIN(TstExitOwed)
#include "tst_exitowed.moc"
