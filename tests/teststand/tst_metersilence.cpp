// The test stand's meter displays never show an old reading as the present
// one: a meter that stops sending, and meters the window cannot read while
// it waits on a silent ECU and its "ECU-Disconnected" is up, show "----"
// within the meters' line time-out; the next reading is shown again.

#include "StandFixture.h"

#include "platform/instruments/NumLED.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QtTest>
#include <algorithm>

class TestMeterSilence : public QObject
{
    Q_OBJECT
private slots:
    void oldReadingShownFailedInTime_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("pressure meter falls silent") << QStringLiteral("meter silent");
        QTest::newRow("pressure meter hangs up") << QStringLiteral("meter gone");
        QTest::newRow("ECU silent, its box left open") << QStringLiteral("ECU silent");
    }

    // Fault caught: a display holding its last reading while no reading
    // comes (12 s and more, as long as the ECU's box is up).
    void oldReadingShownFailedInTime()
    {
        QFETCH(QString, how);
        MeterRig fx;
        fx.pressure.setValue(1004);
        fx.pressure.setPeriodMs(100);
        QVERIFY2(fx.open(), fx.why());
        TestRun *w = fx.stand;
        const auto shown = [&](NumLED *display) { return display->Value().toString(); };
        QVERIFY2(waitUntil([&] { return shown(w->PressureNumLED) == "1004.0"; }, MeterRig::WaitMs),
                 "the meter's 1004 mbar never came");
        QVERIFY2(fx.ticks(4), fx.why());
        QVERIFY(shown(w->ForceNumLED) != "----" && shown(w->TorqueNumLED) != "----");

        const bool ecuSilent = how == QLatin1String("ECU silent");
        // A failed check leaves no box up that would keep the window open.
        auto releaseBoxes = qScopeGuard([&] {
            fx.ui.holdBoxes = false;
            while (fx.ui.answerBox(false)) {
            }
        });
        QElapsedTimer t;
        t.start();
        if (ecuSilent) {
            fx.ui.holdBoxes = true;
            fx.ecu->setSilent(true);
        } else if (how == QLatin1String("meter silent")) {
            fx.pressure.setSilent(true);
        } else {
            fx.pressure.hangUp();
        }
        QList<NumLED *> displays{w->PressureNumLED};
        if (ecuSilent)
            displays << w->ForceNumLED << w->TorqueNumLED;
        const auto allFailed = [&] {
            return std::all_of(displays.begin(), displays.end(),
                               [&](NumLED *d) { return shown(d) == "----"; });
        };
        QVERIFY2(waitUntil(allFailed, 10000),
                 qPrintable("still shown after 10 s: " + shown(w->PressureNumLED) + " / "
                            + shown(w->ForceNumLED) + " / " + shown(w->TorqueNumLED)));
        const qint64 ms = t.elapsed();
        QVERIFY2(ms < TestRun::ReadingMaxAgeMs + 2000, qPrintable(QString::number(ms)));
        if (ecuSilent) {
            QVERIFY2(waitUntil([&] { return fx.ui.boxesUp().contains("ECU-Disconnected"); }, 10000),
                     qPrintable(fx.ui.boxesUp().join('|')));
            // Still "----" while the box is up: nothing brings the old value back.
            QVERIFY(allFailed());
            fx.ecu->setSilent(false);
            fx.ui.holdBoxes = false;
            QVERIFY(fx.ui.answerBox(true));
            QVERIFY2(waitUntil([&] { return shown(w->PressureNumLED) == "1004.0"; }, MeterRig::WaitMs),
                     "the meter's reading did not come back");
        }
        QVERIFY2(fx.closeStand(), fx.why());
    }
};

QTEST_MAIN(TestMeterSilence)
#include "tst_metersilence.moc"
