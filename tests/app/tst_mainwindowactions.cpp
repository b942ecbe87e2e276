// Every action of the main window against the idle check, on the simulated
// ECU at the real time scale: each of the six buttons and each menu entry
// that reaches the ECU, chosen while a check waits on the ECU and between
// two checks; and EXIT while the live window runs.

#include "AppFixture.h"
#include "app/AboutBox.h"
#include "app/PilotForm.h"
#include "app/RS232Setup.h"
#include "app/SetWireless.h"
#include "live/IstWerte.h"

#include <QAction>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>
#include <optional>

namespace {

// One idle check on an ECU whose serial number is the cached one: the
// probe's three carriage returns and the identity read.
const QStringList kCheckLines{QString(), QString(), QString(), QStringLiteral("1,RTY,1"),
                              QStringLiteral("1,RSN,1")};

// The four-digit guard the ECU demands at the end of a service line; the
// program reads it from its settings.
const QString kServiceGuard = QStringLiteral("2853"); // the simulated ECU's

// The checks re-read no menus, "ECU System Control" and "TestRun" are shown,
// and only COM1 leads to a device (the COM dialog tries COM1 to COM4).
void prepare(AppFixture &fx)
{
    SettingsStore &s = fx.settings.store();
    s.SaveSetting(QStringLiteral("Settings"), QStringLiteral("SerNo"), QStringLiteral("4711"));
    s.SaveSetting(QStringLiteral("Modes"), QStringLiteral("MasterMode"), QStringLiteral(" 3"));
    s.SaveSetting(QStringLiteral("Codes"), QStringLiteral("ServiceGuard"), kServiceGuard);
    for (int n = 2; n <= 10; ++n)
        fx.settings.mapCom(n, QStringLiteral("/nonexistent/delmora-com%1").arg(n));
    fx.ecu->setModemNetworkAddress(QStringLiteral("5"));
    fx.ecu->setModemModuleAddress(QStringLiteral("1234"));
}

// Clicks the button or triggers the menu entry with this caption, as a user
// does: a disabled one does nothing.
bool trigger(Startup &w, const QString &caption)
{
    for (QPushButton *b : w.sixButtons()) {
        if (b->text() == caption) {
            b->click();
            return true;
        }
    }
    for (QAction *a : w.findChildren<QAction *>()) {
        if (a->text() == caption) {
            a->trigger();
            return true;
        }
    }
    return false;
}

// What a dialog shows of the ECU's answers.
QString shownBy(LinkDialog *dialog)
{
    if (auto *about = qobject_cast<frmAbout *>(dialog))
        return about->Label1->text();
    if (auto *pilot = qobject_cast<PilotForm *>(dialog))
        return pilot->Text1->text();
    if (auto *modem = qobject_cast<SetWireless *>(dialog))
        return modem->WirelessAdrText->text() + QLatin1Char('/') + modem->ModuleAdressText->text();
    if (auto *com = qobject_cast<RS232Setup *>(dialog))
        return com->Status->text();
    return QString();
}

// The live window's last lines, whatever ended it.
QStringList closingLines()
{
    return {QStringLiteral("1,SER,18,0,") + kServiceGuard, QStringLiteral("0,WSM,0"),
            QStringLiteral("0,TCO,2")};
}

} // namespace

class TstMainWindowActions : public QObject
{
    Q_OBJECT

private slots:
    void actionWaitsForTheLinkAndGivesItBack_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("window");      // a working window, else a dialog
        QTest::addColumn<bool>("talks");       // it talks to the ECU (the others may)
        // A dialog's lines on opening; the lines a window ends with.
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("shown");    // what the dialog shows of them
        QTest::addColumn<bool>("idleCheckAfter");
        QTest::addColumn<bool>("duringCheck");

        struct Row
        {
            const char *caption;
            bool window;
            bool talks;
            QStringList lines;
            QString shown;
            bool idleCheckAfter;
        };
        const QList<Row> rows{
            {"Log Data Screen", true, false, {}, {}, true},
            {"ECU Parameter Edit", true, false, {}, {}, true},
            {"Show ECU Settings", true, false, {}, {}, true},
            {"ECU System Control", true, false, {}, {}, true},
            {"TestRun", true, true, {}, {}, true},
            {"Show Real Values", true, true, closingLines(), {}, true},
            // The test of the saved port and rate: one probe.
            {"COM-Settings", false, true, {"", "", ""},
             "Success !: Korvanta ECU found on COM 1, Baudrate=  9600", true},
            // Leaves the idle check as it was (off here).
            {"Set Pilot name", false, true, {"1,RTY,1", "1,RSN,1"}, "Pilot", false},
            {"Set Wavlon adress", false, true, {"+++", "ATHP", "ATDT", "ATCN"}, "5/1234", true},
            // The box leaves the idle check off.
            {"About", false, true, {"1,RTY,1", "1,RSN,1"}, "SN:4711", false},
        };
        for (const bool during : {true, false}) {
            for (const Row &r : rows) {
                const QString name = QLatin1String(r.caption)
                    + (during ? QLatin1String(", during a check") : QLatin1String(", between checks"));
                QTest::newRow(qPrintable(name))
                    << QString::fromLatin1(r.caption) << r.window << r.talks << r.lines << r.shown
                    << r.idleCheckAfter << during;
            }
        }
    }
    void actionWaitsForTheLinkAndGivesItBack()
    {
        QFETCH(QString, caption);
        QFETCH(bool, window);
        QFETCH(bool, talks);
        QFETCH(QStringList, lines);
        QFETCH(QString, shown);
        QFETCH(bool, idleCheckAfter);
        QFETCH(bool, duringCheck);

        AppFixture fx;
        prepare(fx);
        QVERIFY2(fx.startConnected(), fx.why());
        // Real timings where the row's own exchanges are the point; the
        // windows that do not talk to the ECU here run a quarter of it.
        fx.module->link.SetTimeScale(talks ? 1.0 : 0.25);
        Startup &w = *fx.window;
        QVERIFY(w.Command4->isVisibleTo(&w));
        QVERIFY(w.Command5->isVisibleTo(&w));

        QElapsedTimer clock;
        clock.start();
        // The check runs at real timing: its identity read waits on slow
        // replies, and the action must come while it waits.
        std::optional<RealTiming> checkTiming;
        qint64 checkEnd = -1;
        qint64 firstSend = -1; // the action's first line or character
        connect(&w, &Startup::checkFinished, &w, [&] {
            checkEnd = clock.elapsed();
            checkTiming.reset();
            // The action's own exchanges get prompt replies.
            fx.ecu->setReplyDelayMs(0);
        });
        // The next holder of the link starts from the main loop, after the
        // check has said it ended.
        connect(&fx.module->link, &EcuLink::trafficInfoChanged, &w, [&] {
            if (checkEnd >= 0 && firstSend < 0)
                firstSend = clock.elapsed();
        });
        const QString identityRead = QStringLiteral("1,RTY,1");
        qint64 checkStart = -1;
        // A check whose probe a busy machine answered late reads no
        // identity; the row needs one that does.
        for (int tries = 0;; ++tries) {
            QVERIFY2(tries < 10, "no idle check got as far as the identity read");
            fx.ecu->clearReceived();
            checkTiming.emplace(fx.module->link);
            // Slow replies: the check's identity read waits on the ECU.
            fx.ecu->setReplyDelayMs(250);
            checkEnd = -1;
            firstSend = -1;
            checkStart = clock.elapsed();
            w.Startup_Timer1_Timer();
            QVERIFY(w.checking());
            QVERIFY2(waitUntil([&] {
                         return checkEnd >= 0 || fx.ecu->commandLines().contains(identityRead);
                     }),
                     "the idle check neither ended nor read the identity");
            if (fx.ecu->commandLines().contains(identityRead))
                break;
        }
        if (!duringCheck)
            QVERIFY2(waitUntil([&] { return checkEnd >= 0; }), "the idle check did not end");
        QCOMPARE(w.checking(), duringCheck);
        const qint64 triggered = clock.elapsed();
        QVERIFY(trigger(w, caption));

        // It opens at once, check or no check.
        QPointer<PatternWindow> child = w.openChild();
        QPointer<LinkDialog> dialog = FindOpenDialog<LinkDialog>(w);
        if (window) {
            QVERIFY(child);
            QVERIFY(child->isVisible());
            QVERIFY(!dialog);
        } else {
            QVERIFY(dialog);
            QVERIFY(dialog->isVisible());
            QVERIFY(!child);
        }

        QVERIFY2(waitUntil([&] { return checkEnd >= 0; }), "the idle check did not end");
        const qint64 checkTime = checkEnd - checkStart;
        // The first line of the action goes out within one check's time
        // after both the check's end and the action. A working window that
        // does not talk to the ECU (yet) just opens.
        if (talks) {
            QVERIFY2(waitUntil([&] { return firstSend >= 0; }), "the action never reached the ECU");
            const qint64 after = firstSend - std::max(checkEnd, triggered);
            QVERIFY2(after <= checkTime, qPrintable(QStringLiteral("the action's first line %1 ms after "
                                                                   "the check's end and the action, "
                                                                   "one check takes %2 ms")
                                                        .arg(after)
                                                        .arg(checkTime)));
        }
        QCOMPARE(fx.ecu->lines().mid(0, kCheckLines.size()), kCheckLines);

        if (window) {
            // While a working window is open nothing else of the main window
            // reaches the ECU or opens.
            for (QPushButton *b : w.sixButtons())
                QVERIFY(!b->isEnabled());
            for (QAction *a : w.ecuMenuEntries()) {
                QVERIFY(!a->isEnabled());
                a->trigger();
            }
            w.Startup_COM_Einstellungen_Click();
            w.Startup_Pilot_Name_Click();
            w.Startup_SetWirelessAdress_Click();
            w.Startup_About_Click();
            w.Startup_Command1_Click();
            w.Startup_Test_Click();
            QVERIFY(!FindOpenDialog<LinkDialog>(w));
            QCOMPARE(w.openChild(), child.data());
            QVERIFY(!w.Timer1.isActive());
            if (auto *live = qobject_cast<IstWerte *>(child.data())) {
                QSignalSpy pass(live, &IstWerte::dataPassFinished);
                QVERIFY2(pass.wait(60000), "the live window never finished a pass");
            }
            child->close();
            QVERIFY2(waitUntil([&] { return child.isNull() && !w.openChild() && fx.linkFree(); }),
                     "the window did not go and give the link back");
        } else {
            QVERIFY(dialogSettled(dialog));
            QVERIFY(dialog);
            QCOMPARE(shownBy(dialog), shown);
            dialog->close();
            QVERIFY2(waitUntil([&] { return dialog.isNull() && fx.linkFree(); }),
                     "the dialog did not go and give the link back");
        }

        const QStringList all = fx.ecu->lines();
        QCOMPARE(all.mid(0, kCheckLines.size()), kCheckLines);
        const QStringList own = all.mid(kCheckLines.size());
        if (window) {
            // Every line whole: one address, one mnemonic, its fields.
            static const QRegularExpression whole(
                QStringLiteral("^( ?\\d+,[A-Z][A-Z0-9]{1,3}(,[^,]*)*)?$"));
            for (const QString &line : own)
                QVERIFY2(whole.match(line).hasMatch(), qPrintable(line));
            // The window's closing lines last, and once.
            QCOMPARE(own.mid(own.size() - lines.size()), lines);
            for (const QString &line : lines)
                QCOMPARE(int(own.count(line)), 1);
        } else {
            QCOMPARE(own, lines);
        }

        // The main window's controls come back.
        for (QPushButton *b : w.sixButtons())
            QVERIFY(b->isEnabled());
        for (QAction *a : w.ecuMenuEntries())
            QVERIFY(a->isEnabled());
        QCOMPARE(w.Timer1.isActive(), idleCheckAfter);
        QVERIFY(fx.linkFree());
        QCOMPARE(fx.module->link.UnleasedOperations(), 0);
    }

    void exitWhileTheLiveWindowRuns()
    {
        AppFixture fx;
        prepare(fx);
        QVERIFY2(fx.startConnected(), fx.why());
        fx.module->link.SetTimeScale(1.0);
        Startup &w = *fx.window;
        QVERIFY(trigger(w, QStringLiteral("Show Real Values")));
        QPointer<IstWerte> live = fx.live->window();
        QVERIFY(live);
        QSignalSpy pass(live.data(), &IstWerte::dataPassFinished);
        QVERIFY2(pass.wait(60000), "the live window never finished a pass");

        int exitReadies = 0;
        QStringList atExitReady;
        connect(&w, &Startup::exitReady, &w, [&] {
            ++exitReadies;
            atExitReady = fx.ecu->commandLines();
        });
        w.EXIT->trigger();
        // A second EXIT while the first one waits for the window adds nothing.
        w.EXIT->trigger();
        QVERIFY2(waitUntil([&] { return exitReadies > 0; }), "the program never got ready to exit");
        QCOMPARE(exitReadies, 1);

        const QStringList closing = closingLines();
        QCOMPARE(atExitReady.mid(atExitReady.size() - closing.size()), closing);
        for (const QString &line : closing)
            QCOMPARE(int(atExitReady.count(line)), 1);
        QVERIFY(live.isNull() || live->isUnloaded());
        // Nothing goes out after it. An absence has no event to wait for: a
        // live poll left running (every 250 ms) would show within this.
        QTest::qWait(500);
        QCOMPARE(fx.ecu->commandLines(), atExitReady);
        QCOMPARE(exitReadies, 1);
        QVERIFY(fx.linkFree());
        QCOMPARE(fx.module->link.UnleasedOperations(), 0);
    }
};

QTEST_MAIN(TstMainWindowActions)
#include "tst_mainwindowactions.moc"
