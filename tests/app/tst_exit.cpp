// The program's own wiring (what main() builds) runs its event loop, and the
// user ends it: File > EXIT through the real menu action, or the main
// window's close box; idle, with the live window polling, during a log dump
// at the wire pace of 9600 baud. The loop must return with 0, and only after
// the open window's closing lines have gone out.

#include "RealUi.h"
#include "LinkFixture.h"
#include "app/Program.h"
#include "app/Startup.h"
#include "config/HardwareTest.h"
#include "config/HoldButton.h"
#include "config/SaveECU2Disk.h"
#include "flightlog/FlightData.h"
#include "live/ChartWindow.h"
#include "live/IstWerte.h"
#include "link/MainModule.h"
#include "simecu/SimGps.h"
#include "teststand/TestRun.h"
#include "teststand/TestRunState.h"

#include <QAction>
#include <QElapsedTimer>
#include <QMenuBar>
#include <QMessageBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QtTest>
#include <memory>

namespace {

// The File menu's entry with this caption, as the menu bar holds it.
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

// Runs the program's loop; `act` runs once from inside it. Returns the exit
// code, or -1 when the loop had not ended after boundMs.
int runLoop(Program &p, const std::function<void()> &act, int boundMs, qint64 *tookMs = nullptr)
{
    QElapsedTimer t;
    QTimer::singleShot(0, [&] {
        t.start();
        act();
    });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
    guard.start(boundMs);
    const int rc = p.exec();
    guard.stop();
    if (tookMs)
        *tookMs = t.elapsed();
    return rc;
}

// Starts the program, opens the log window by its button and starts a
// 1200-line run-log dump (at real wire pace when the ECU emulates it).
bool startLongDump(sim::SimEcu &ecu, Program &p, QPointer<FlightData> *log)
{
    ecu.setLogDumpDataLines(1196);
    Startup &w = p.mainWindow();
    p.start();
    QSignalSpy loaded(&w, &Startup::formLoaded);
    if (!loaded.wait(15000))
        return false;
    w.Command1->click();
    *log = qobject_cast<FlightData *>(w.openChild());
    if (log->isNull() || !waitUntil([&] { return (*log)->isLoaded(); }, 10000))
        return false;
    (*log)->Command2->click();
    return waitUntil([&] { return ecu.commandLines().contains(QStringLiteral("1,XLO,1")); }, 10000);
}

} // namespace

class TstExit : public QObject
{
    Q_OBJECT

private slots:
    void exitWhileIdle_data()
    {
        QTest::addColumn<bool>("closeBox");
        QTest::newRow("File > EXIT") << false;
        QTest::newRow("close box") << true;
    }

    void exitWhileIdle()
    {
        QFETCH(bool, closeBox);
        LinkFixture fx;
        Program p(&fx.settings.store(), 0.25);
        Startup &w = p.mainWindow();
        p.start();
        QSignalSpy loaded(&w, &Startup::formLoaded);
        QVERIFY(loaded.wait(10000));
        QAction *exit = menuEntry(w, QStringLiteral("File"), QStringLiteral("EXIT"));
        QVERIFY(exit);
        qint64 took = 0;
        const int rc = runLoop(p, [&] {
            if (closeBox)
                w.close();
            else
                exit->trigger();
        }, 5000, &took);
        QCOMPARE(rc, 0);
        QVERIFY2(took < 1000, qPrintable(QString::number(took)));
        QCOMPARE(p.exitCalls(), 1);
    }

    // EXIT ends the live window's loop: its closing lines go out, then the
    // program ends. A second EXIT while the first waits changes nothing.
    void exitWithTheLiveWindowOpen()
    {
        LinkFixture fx;
        Program p(&fx.settings.store(), 0.25);
        Startup &w = p.mainWindow();
        p.start();
        QSignalSpy loaded(&w, &Startup::formLoaded);
        QVERIFY(loaded.wait(10000));
        w.Test->click();
        auto *live = qobject_cast<IstWerte *>(w.openChild());
        QVERIFY(live);
        QSignalSpy passes(live, &IstWerte::dataPassFinished);
        QVERIFY(passes.wait(10000));
        fx.ecu->clearReceived();
        QAction *exit = menuEntry(w, QStringLiteral("File"), QStringLiteral("EXIT"));
        const int rc = runLoop(p, [&] {
            exit->trigger();
            exit->trigger();
        }, 10000);
        QCOMPARE(rc, 0);
        const QStringList lines = fx.ecu->commandLines();
        QVERIFY(lines.contains(QStringLiteral("0,WSM,0")));
        QCOMPARE(lines.last(), QStringLiteral("0,TCO,2"));
        QCOMPARE(lines.count(QStringLiteral("0,TCO,2")), 1);
        QCOMPARE(p.exitCalls(), 1);
    }

    // The loop ends in the same turn as the live window goes, its deletion
    // still posted: it is deleted while the main window and the live
    // session it works with still exist.
    void aWindowGoingAsTheLoopEnds()
    {
        LinkFixture fx;
        auto p = std::make_unique<Program>(&fx.settings.store(), 0.25);
        Startup &w = p->mainWindow();
        p->start();
        QSignalSpy loaded(&w, &Startup::formLoaded);
        QVERIFY(loaded.wait(10000));
        w.Test->click();
        QPointer<IstWerte> live = qobject_cast<IstWerte *>(w.openChild());
        QVERIFY(live);
        QSignalSpy passes(live.data(), &IstWerte::dataPassFinished);
        QVERIFY(passes.wait(10000));
        QObject::connect(live.data(), &PatternWindow::unloaded, [] { QCoreApplication::exit(0); });
        QPointer<Startup> main = &w;
        bool late = false;
        QObject::connect(live.data(), &QObject::destroyed, [main, &late] { late = !main; });
        QCOMPARE(runLoop(*p, [&] { live->close(); }, 10000), 0);
        p.reset();
        QVERIFY(!live);
        QVERIFY2(!late, "the live window went after the main window");
    }

    // The ECU falls silent while a window talks to it, and the user chooses
    // File > EXIT at once, at real timings: the program ends within 3 s of
    // the click, after the window's closing lines went out once each.
    void exitOnASilentEcu_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("live window with fuel and GPS windows") << "live";
        QTest::newRow("system control during a read-out") << "readout";
        QTest::newRow("hardware test") << "hardware";
        QTest::newRow("hardware test with the pump held") << "pump";
        QTest::newRow("test stand with a stop still to send") << "stand";
    }
    void exitOnASilentEcu()
    {
        QFETCH(QString, where);
        sim::SimEcu::Options o;
        o.wireTime = true;
        LinkFixture fx(o);
        sim::SimGps gps;
        gps.install(*fx.ecu);
        fx.settings.store().SaveSetting(QStringLiteral("Modes"), QStringLiteral("MasterMode"),
                                        QStringLiteral(" 1"));
        auto p = std::make_unique<Program>(&fx.settings.store(), 1.0);
        Startup &w = p->mainWindow();
        p->start();
        QSignalSpy loaded(&w, &Startup::formLoaded);
        QVERIFY2(loaded.wait(15000), "the start-up check did not end");
        w.Timer1.stop();

        QStringList closing;
        int closingSends = 1; // how often each closing line goes out in all (at most)
        int closingSendsAtLeast = -1;
        QList<QPointer<QWidget>> windows;
        if (where == QLatin1String("live")) {
            QTest::mouseClick(w.Test, Qt::LeftButton);
            QPointer<IstWerte> live = qobject_cast<IstWerte *>(w.openChild());
            QVERIFY2(live, "no live window");
            QSignalSpy passes(live.data(), &IstWerte::dataPassFinished);
            QVERIFY2(passes.wait(15000), "no data pass");
            QTest::mouseClick(live->Command2, Qt::LeftButton);
            QTest::mouseClick(live->ShowGPS, Qt::LeftButton);
            // The chart windows exist hidden from the start: only the shown
            // ones count.
            auto shown = [&] {
                QList<SatelliteWindow *> up;
                for (SatelliteWindow *s : live->findChildren<SatelliteWindow *>())
                    if (s->isVisible())
                        up << s;
                return up;
            };
            QVERIFY2(waitUntil([&] { return shown().size() == 2; }, 15000),
                     "the fuel and GPS windows did not open");
            windows << live.data();
            for (SatelliteWindow *s : shown())
                windows << s;
            closing = QStringList{"1,SER,18,0,2853", "0,WSM,0", "0,TCO,2"};
        } else if (where == QLatin1String("stand")) {
            QTest::mouseClick(w.Command5, Qt::LeftButton);
            QPointer<TestRun> stand = qobject_cast<TestRun *>(w.openChild());
            QVERIFY2(stand, "no test stand");
            QVERIFY2(waitUntil([&] { return stand && stand->loadDone() && !stand->state().RpmRangeRequest; },
                               30000), "the test stand did not settle");
            windows << stand.data();
        } else {
            QTest::mouseClick(w.Command4, Qt::LeftButton);
            QPointer<SaveECU2Disk> sc = qobject_cast<SaveECU2Disk *>(w.openChild());
            QVERIFY2(sc, "no system-control window");
            windows << sc.data();
            QVERIFY2(waitUntil([&] { return sc->isLoaded() && sc->idle(); }, 30000),
                     "the system-control window did not settle");
            if (where == QLatin1String("readout")) {
                QTest::mouseClick(sc->Command1, Qt::LeftButton);
                QVERIFY2(waitUntil([&] { return fx.ecu->commandLines().filter(QStringLiteral("1,RPL,")).size() > 3; },
                                   30000), "the read-out did not start");
            } else {
                QTest::mouseClick(sc->Command21, Qt::LeftButton);
                QPointer<HardwareTest> hw;
                QVERIFY2(waitUntil([&] {
                    hw = sc->findChild<HardwareTest *>();
                    return hw && hw->isVisible();
                }, 15000), "the hardware test did not open");
                QSignalSpy ticks(hw.data(), &HardwareTest::tickFinished);
                QVERIFY2(waitUntil([&] { return ticks.size() >= 10; }, 15000),
                         "the hardware test does not tick");
                windows << hw.data();
                closing = QStringList{"1,SER,18,0,2853"};
                if (where == QLatin1String("pump")) {
                    // Held down when the ECU falls silent: the button goes
                    // with the window, and its off line, owed from that
                    // release, goes before the closing line.
                    QTest::mousePress(hw->Command20, Qt::LeftButton);
                    QVERIFY2(waitUntil([&] {
                        return !fx.ecu->commandLines().filter(QStringLiteral("1,SER,12,")).isEmpty();
                    }, 15000), "the pump was not switched on");
                    closing.prepend(QStringLiteral("1,SER,12,0,2853"));
                }
            }
        }
        fx.ecu->setSilent(true);
        fx.ecu->clearReceived();
        // A line is on its way and nobody will answer it.
        QVERIFY2(waitUntil([&] { return !fx.ecu->commandLines().isEmpty(); }, 10000),
                 "the window sends nothing");
        if (where == QLatin1String("stand")) {
            // Clicked while the tick waits on the silent ECU: the wait gives
            // way to the stop at once, and as the ECU never confirms it, it
            // goes once more with the closing lines.
            QTest::mouseClick(qobject_cast<TestRun *>(windows.constFirst().data())->Command13,
                              Qt::LeftButton);
            // Once at the click and once more with the closing lines; once
            // in all where EXIT came before the first send, which then is
            // the closing send.
            closing = QStringList{"1,TCO,0"};
            closingSends = 2;
            closingSendsAtLeast = 1;
        }
        // Every window is to go before the main window does (a window may
        // still work on what the main window owns).
        QPointer<Startup> main = &w;
        QStringList late;
        for (const QPointer<QWidget> &window : windows) {
            const QString name = window->windowTitle();
            QObject::connect(window.data(), &QObject::destroyed, [main, name, &late] {
                if (!main)
                    late << name;
            });
        }
        QAction *exit = menuEntry(w, QStringLiteral("File"), QStringLiteral("EXIT"));
        QVERIFY(exit);
        qint64 took = 0;
        const int rc = runLoop(*p, [&] { exit->trigger(); }, 15000, &took);
        QCOMPARE(rc, 0);
        qInfo("EXIT took %lld ms", took);
        QVERIFY2(took < 3000, qPrintable(QStringLiteral("EXIT took %1 ms").arg(took)));
        QCOMPARE(p->exitCalls(), 1);
        // Ended by its own steps, not by the last-resort limit.
        QVERIFY(!w.exitForced());
        // The program ends as main() ends it: no turn of the loop after
        // exec(). Every window has gone, and before the main window.
        p.reset();
        QVERIFY2(late.isEmpty(), qPrintable("went after the main window: " + late.join(", ")));
        for (const QPointer<QWidget> &window : windows)
            QVERIFY2(!window, "a window never went");
        // Lines sent as the budget ran out are still on their way.
        QVERIFY(waitUntil([&] {
            const QStringList got = fx.ecu->commandLines();
            return std::all_of(closing.begin(), closing.end(), [&](const QString &l) { return got.contains(l); });
        }, 2000));
        const QStringList lines = fx.ecu->commandLines();
        for (const QString &line : closing)
            QVERIFY2(lines.count(line) <= closingSends
                         && lines.count(line) >= (closingSendsAtLeast < 0 ? closingSends : closingSendsAtLeast),
                     qPrintable(line + QLatin1String(": ") + lines.join('|')));
        if (!closing.isEmpty())
            QCOMPARE(lines.mid(lines.size() - closing.size()), closing);
    }

    // The ECU refuses a poll with "PR" and the real message box is up (it
    // belongs to no window, and the live window's pass waits for it): EXIT
    // dismisses it and ends the program within 3 s, its closing lines out.
    void exitWhileAMessageIsUp()
    {
        LinkFixture fx;
        Program p(&fx.settings.store(), 1.0);
        RealUi real(fx.ui);
        Startup &w = p.mainWindow();
        p.start();
        QSignalSpy loaded(&w, &Startup::formLoaded);
        QVERIFY2(loaded.wait(15000), "the start-up check did not end");
        w.Timer1.stop();
        fx.ecu->setReply(QStringLiteral("RAC"), sim::SimReply::refused("PR"));
        QTest::mouseClick(w.Test, Qt::LeftButton);
        QPointer<QMessageBox> box;
        QVERIFY2(waitUntil([&] {
            for (QWidget *top : QApplication::topLevelWidgets())
                if (auto *b = qobject_cast<QMessageBox *>(top); b && b->isVisible())
                    box = b;
            return !box.isNull();
        }, 15000), "no message box");
        QCOMPARE(box->text(), QStringLiteral("Parameter Range Error"));
        fx.ecu->clearReceived();
        QAction *exit = menuEntry(w, QStringLiteral("File"), QStringLiteral("EXIT"));
        qint64 took = 0;
        const int rc = runLoop(p, [&] { exit->trigger(); }, 15000, &took);
        QCOMPARE(rc, 0);
        QVERIFY2(took < 3000, qPrintable(QString::number(took)));
        QVERIFY(!w.exitForced());
        QVERIFY(box.isNull() || !box->isVisible());
        QVERIFY(waitUntil([&] { return fx.ecu->commandLines().contains(QStringLiteral("0,TCO,2")); }, 2000));
    }

    // A 1200-line run log comes at 9600 baud (about half a minute); EXIT a
    // second into it ends the program at once: nothing needs to go to the
    // ECU after a dump, and nobody waits for its end.
    void exitDuringALogDump()
    {
        sim::SimEcu::Options o;
        o.wireTime = true;
        LinkFixture fx(o);
        Program p(&fx.settings.store(), 1.0);
        Startup &w = p.mainWindow();
        QPointer<FlightData> log;
        QVERIFY(startLongDump(*fx.ecu, p, &log));
        QTest::qWait(1000);
        QAction *exit = menuEntry(w, QStringLiteral("File"), QStringLiteral("EXIT"));
        qint64 took = 0;
        const int rc = runLoop(p, [&] { exit->trigger(); }, 5000, &took);
        QCOMPARE(rc, 0);
        QVERIFY2(took < 1500, qPrintable(QString::number(took)));
        QVERIFY(fx.ui.messages.isEmpty());
    }

    // The log window closed during a long dump: the link reads the rest
    // away with the main window's controls off. EXIT then does not wait
    // for the rest either.
    void exitWhileTheRestOfADumpIsRead()
    {
        sim::SimEcu::Options o;
        o.wireTime = true;
        LinkFixture fx(o);
        Program p(&fx.settings.store(), 1.0);
        Startup &w = p.mainWindow();
        QPointer<FlightData> log;
        QVERIFY(startLongDump(*fx.ecu, p, &log));
        QTest::qWait(500);
        log->close();
        QVERIFY(waitUntil([&] { return log.isNull(); }, 1000));
        QVERIFY(waitUntil([&] { return w.RS232InfoL->text() == QLatin1String("finishing the log transfer"); },
                        1000));
        QVERIFY(!w.Command1->isEnabled());
        QAction *exit = menuEntry(w, QStringLiteral("File"), QStringLiteral("EXIT"));
        qint64 took = 0;
        const int rc = runLoop(p, [&] { exit->trigger(); }, 5000, &took);
        QCOMPARE(rc, 0);
        QVERIFY2(took < 1000, qPrintable(QString::number(took)));
    }
};

QTEST_MAIN(TstExit)
#include "tst_exit.moc"
