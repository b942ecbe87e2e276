// The COM-port dialog against the simulated ECU: the opening steps, the
// search over all ports and rates, Close and the window frame.

#include "AppFixture.h"
#include "app/RS232Setup.h"
#include "app/StartupSettings.h"
#include "simecu/SimCommandLine.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QtTest>

namespace {

QString nt(int n)
{
    return QStringLiteral(" %1").arg(n);
}

QString trying(int port, int rate)
{
    return QStringLiteral("Trying Com") + nt(port) + QStringLiteral(", at ") + nt(rate)
        + QStringLiteral(" Baud");
}

QStringList texts(const QSignalSpy &spy)
{
    QStringList out;
    for (const auto &args : spy)
        out << args.at(0).toString();
    return out;
}

} // namespace

class TstRS232Setup : public QObject
{
    Q_OBJECT

    static QString setting(AppFixture &fx, const char *key)
    {
        return fx.settings.store().GetSetting(QStringLiteral("RS232"), QLatin1String(key),
                                              QStringLiteral("<missing>"));
    }

    // COMn for every n not given leads to a device that does not exist, so
    // it fails at once.
    static void mapPorts(AppFixture &fx, const QMap<int, QString> &devices)
    {
        for (int n = 1; n <= 10; ++n)
            fx.settings.mapCom(n, devices.value(n, QStringLiteral("/nonexistent/delmora-com%1").arg(n)));
    }

    static bool settled(const QPointer<RS232Setup> &dialog) { return dialogSettled(dialog, 60000); }

    // The dialog's tests and the search are probes: a carriage return and a
    // fixed wait for the answer, which a shortened scale would make shorter
    // than a busy machine takes to answer. So they run at real timing, the
    // probes that find nothing too.
    static constexpr double kProbeScale = 1.0;

    // "COM-Settings", and the opening steps to their end.
    static RS232Setup *openDialog(AppFixture &fx)
    {
        fx.window->Startup_COM_Einstellungen_Click();
        QPointer<RS232Setup> dialog = FindOpenDialog<RS232Setup>(*fx.window);
        if (!dialog || !settled(dialog))
            return nullptr;
        return dialog;
    }

private slots:
    void openingSelectsTestsAndMarksPorts()
    {
        AppFixture fx({}, kProbeScale);
        fx.quietIdleCheck();
        mapPorts(fx, {{3, fx.ecu->devicePath()}});
        fx.module->link.ComPort = 3;
        fx.module->link.Baudrate = 9600;

        // The menu's steps, with the status texts recorded from the start.
        auto *dialog = new RS232Setup(*fx.module, *fx.window);
        QSignalSpy status(dialog, &RS232Setup::statusChanged);
        dialog->show();
        dialog->RunOpeningSteps();
        QVERIFY(settled(dialog));

        // The port is selected first, so the first test has no rate yet.
        QCOMPARE(texts(status),
                 (QStringList{trying(3, 0),
                              QStringLiteral("Error: Korvanta ECU not found on COM 3, at  0 Baud"),
                              trying(3, 9600),
                              QStringLiteral("Success !: Korvanta ECU found on COM 3, Baudrate=  9600")}));
        QCOMPARE(fx.ui.beeps, 1);
        QCOMPARE(dialog->selectedPort(), 3);
        QCOMPARE(dialog->selectedRate(), 9600);
        for (int n = 1; n <= 10; ++n)
            QCOMPARE(dialog->ComPort(n)->isEnabled(), n == 3 || n > 4);
        QVERIFY(!fx.module->link.EcuPortOpen());
        // One probe: three carriage returns.
        QCOMPARE(fx.ecu->lines(), QStringList(3, QString()));
        dialog->close();
    }

    void autoDetectFindsCom2At38400()
    {
        sim::SimEcu::Options o;
        o.baud = 38400;
        AppFixture fx(o, kProbeScale);
        fx.quietIdleCheck();
        mapPorts(fx, {{2, fx.ecu->devicePath()}});

        RS232Setup *dialog = openDialog(fx);
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Communication settings"));
        QCOMPARE(dialog->selectedPort(), 1);
        QCOMPARE(dialog->selectedRate(), 9600);
        QVERIFY(!dialog->ComPort(1)->isEnabled());
        QVERIFY(dialog->ComPort(2)->isEnabled());
        QCOMPARE(fx.ui.beeps, 0);

        QSignalSpy status(dialog, &RS232Setup::statusChanged);
        // Only the probes of the pair that answers race the machine: they
        // run at real timing, the many that find nothing at a fifth of it.
        // Each probe's status comes before it starts.
        QObject::connect(dialog, &RS232Setup::statusChanged, dialog, [&fx](const QString &text) {
            if (text.startsWith(QLatin1String("Trying")))
                fx.module->link.SetTimeScale(text == trying(2, 38400) ? 1.0 : 0.2);
        });
        dialog->RS232Setup_AutoDetect_Click();
        QVERIFY(settled(dialog));

        QStringList expected;
        const int rates[] = {2400, 4800, 9600, 19200, 38400, 57600, 115200};
        for (int port = 1; port <= 2; ++port) {
            for (int rate : rates) {
                expected << trying(port, rate);
                if (port == 2 && rate == 38400)
                    break;
                expected << QStringLiteral("Com") + nt(port) + QStringLiteral(", Baudrate >< ") + nt(rate);
            }
        }
        expected << QStringLiteral("Success !: Korvanta found on COM 2, Baudrate=  38400")
                 // Selecting the port tests it with the rate still selected,
                 // then the rate's selection tests the pair found.
                 << trying(2, 9600)
                 << QStringLiteral("Error: Korvanta ECU not found on COM 2, at  9600 Baud")
                 << trying(2, 38400)
                 << QStringLiteral("Success !: Korvanta ECU found on COM 2, Baudrate=  38400");
        QCOMPARE(texts(status), expected);
        // The search's own probes up to the find: seven on COM1, five on COM2.
        const QStringList all = texts(status);
        int probes = 0;
        for (const QString &text : all) {
            if (text.startsWith(QLatin1String("Success")))
                break;
            probes += text.startsWith(QLatin1String("Trying")) ? 1 : 0;
        }
        QCOMPARE(probes, 12);
        QCOMPARE(dialog->Status->text(), expected.last());
        QCOMPARE(dialog->selectedPort(), 2);
        QCOMPARE(dialog->selectedRate(), 38400);
        QCOMPARE(fx.ui.beeps, 2); // the test's and the search's
        QCOMPARE(fx.module->link.ComPort, 1);
        QCOMPARE(fx.module->link.Baudrate, 9600);

        fx.ecu->clearReceived();
        QPointer<RS232Setup> closing = dialog;
        dialog->RS232Setup_Command1_Click();
        // Hidden at once; it lives on until its connection check is over.
        QVERIFY(!FindOpenDialog<RS232Setup>(*fx.window));
        QVERIFY2(waitUntil([&] { return closing.isNull(); }), "the dialog did not go after its check");
        QCOMPARE(setting(fx, "Baudrate"), QStringLiteral(" 38400"));
        QCOMPARE(setting(fx, "ComPort"), QStringLiteral(" 2"));
        QCOMPARE(fx.module->link.ComPort, 2);
        QCOMPARE(fx.module->link.Baudrate, 38400);
        QVERIFY(fx.module->EcuFound);
        QCOMPARE(fx.window->ECU_Found->text(), QStringLiteral("ECU connected on COM 2 --> OK"));
        QCOMPARE(fx.ecu->programBaud(), 38400);
        // No cached menus: the identity read is followed by a full re-read.
        QVERIFY(fx.ecu->commandLines().contains(QStringLiteral("1,RMI, 0")));
        QVERIFY(fx.window->Timer1.isActive());
        QVERIFY(!FindOpenDialog<RS232Setup>(*fx.window));
    }

    // The simulated ECU as the demo starts it: the search walks up from the
    // lowest rate and must find the ECU's own, which the program then keeps.
    void autoDetectFindsTheDemoEcuAtItsOwnRate()
    {
        sim::SimProgramOptions demo;
        QString error;
        QString help;
        QVERIFY2(sim::ParseSimArguments({QStringLiteral("simecu"), QStringLiteral("--service-guard"),
                                         QStringLiteral("2853"), QStringLiteral("--reset-guard"),
                                         QStringLiteral("6170")},
                                        demo, error, help),
                 qPrintable(error));
        AppFixture fx(demo.ecu, kProbeScale);
        fx.quietIdleCheck();
        mapPorts(fx, {{1, fx.ecu->devicePath()}});
        RS232Setup *dialog = openDialog(fx);
        QVERIFY(dialog);

        QSignalSpy status(dialog, &RS232Setup::statusChanged);
        QObject::connect(dialog, &RS232Setup::statusChanged, dialog, [&fx](const QString &text) {
            if (text.startsWith(QLatin1String("Trying")))
                fx.module->link.SetTimeScale(text == trying(1, 9600) ? 1.0 : 0.2);
        });
        dialog->RS232Setup_AutoDetect_Click();
        QVERIFY(settled(dialog));
        const QStringList seen = texts(status);
        const qsizetype found = seen.indexOf(QStringLiteral("Success !: Korvanta found on COM 1, Baudrate=  9600"));
        QVERIFY2(found > 0, qPrintable(seen.join(QLatin1Char('\n'))));
        QCOMPARE(seen.mid(0, found),
                 (QStringList{trying(1, 2400), QStringLiteral("Com 1, Baudrate ><  2400"),
                              trying(1, 4800), QStringLiteral("Com 1, Baudrate ><  4800"),
                              trying(1, 9600)}));
        QCOMPARE(dialog->selectedRate(), 9600);

        QPointer<RS232Setup> closing = dialog;
        dialog->RS232Setup_Command1_Click();
        QVERIFY2(waitUntil([&] { return closing.isNull(); }), "the dialog did not go after its check");
        QCOMPARE(setting(fx, "Baudrate"), QStringLiteral(" 9600"));
        QVERIFY(fx.module->EcuFound);
    }

    void closeKeepsARateOutsideTheList()
    {
        AppFixture fx({}, kProbeScale);
        fx.quietIdleCheck();
        fx.settings.store().SaveSetting(QStringLiteral("RS232"), QStringLiteral("Baudrate"),
                                        QStringLiteral(" 1200"));
        fx.settings.store().SaveSetting(QStringLiteral("Settings"), QStringLiteral("SerNo"),
                                        QStringLiteral("4711"));
        LoadModesAndPorts(*fx.module);
        QCOMPARE(fx.module->link.Baudrate, 1200);

        RS232Setup *dialog = openDialog(fx);
        QVERIFY(dialog);
        QVERIFY(!fx.window->Timer1.isActive());
        QCOMPARE(dialog->selectedRate(), 0);
        // Only the port's selection tested, with rate 0, which opens nothing.
        QCOMPARE(dialog->Status->text(),
                 QStringLiteral("Error: Korvanta ECU not found on COM 1, at  0 Baud"));
        QCOMPARE(fx.ecu->lines(), QStringList());

        fx.settings.store().SaveSetting(QStringLiteral("RS232"), QStringLiteral("Baudrate"),
                                        QStringLiteral("changed"));
        QPointer<RS232Setup> closing = dialog;
        dialog->RS232Setup_Command1_Click();
        QVERIFY2(waitUntil([&] { return closing.isNull(); }), "the dialog did not go after its check");
        QCOMPARE(setting(fx, "Baudrate"), QStringLiteral(" 1200"));
        QCOMPARE(setting(fx, "ComPort"), QStringLiteral(" 1"));
        QVERIFY(fx.module->EcuFound);
        QCOMPARE(fx.ecu->programBaud(), 1200);
        QVERIFY(fx.window->Timer1.isActive());
    }

    void windowFrameLeavesTheSettings()
    {
        AppFixture fx({}, kProbeScale);
        fx.quietIdleCheck();
        QPointer<RS232Setup> dialog = openDialog(fx);
        QVERIFY(dialog);

        // A user's test at another rate leaves the port open at that rate.
        dialog->Baud(5)->setChecked(true);
        dialog->RS232Setup_Baud_Click(5);
        QVERIFY(settled(dialog));
        QCOMPARE(dialog->Status->text(),
                 QStringLiteral("Success !: Korvanta ECU found on COM 1, Baudrate=  38400"));
        QCOMPARE(fx.ecu->programBaud(), 38400);

        dialog->close();
        QVERIFY2(waitUntil([&] { return dialog.isNull() && fx.window->Timer1.isActive(); }),
                 "the dialog did not go");
        QCOMPARE(fx.module->link.ComPort, 1);
        QCOMPARE(fx.module->link.Baudrate, 9600);
        QCOMPARE(setting(fx, "Baudrate"), QStringLiteral("<missing>"));
        QVERIFY(!fx.module->link.EcuPortOpen());
        // The next exchange opens the port at the settings again.
        LinkLease lease = run(fx.module->link.lease());
        QVERIFY(run(fx.module->link.Query(QStringLiteral("1,RTY,1"))));
        QCOMPARE(fx.ecu->programBaud(), 9600);
    }

    void searchOwnsTheLinkUntilClosed()
    {
        AppFixture fx({}, kProbeScale);
        fx.quietIdleCheck();
        mapPorts(fx, {});
        QPointer<RS232Setup> dialog = openDialog(fx);
        QVERIFY(dialog);
        QSignalSpy status(dialog.data(), &RS232Setup::statusChanged);

        dialog->RS232Setup_AutoDetect_Click();
        // The search under way: the user's clicks come between its steps.
        QVERIFY2(waitUntil([&] { return texts(status).filter(QStringLiteral("Trying")).size() >= 2; }),
                 "the search never got to its second try");
        QVERIFY(!dialog->AutoDetect->isEnabled());
        QVERIFY(dialog->Command1->isEnabled()); // it ends the search
        QVERIFY(!dialog->Baud(3)->isEnabled());
        QVERIFY(!dialog->ComPort(7)->isEnabled());
        // Neither a second search nor a test starts inside the search.
        dialog->RS232Setup_AutoDetect_Click();
        dialog->RS232Setup_ComPort_Click(7);
        dialog->close();
        // Closing ends the search at its next step; the dialog goes after it.
        QVERIFY2(waitUntil([&] { return dialog.isNull() && fx.window->Timer1.isActive(); }),
                 "the dialog did not go after its search");
        const QStringList seen = texts(status);
        QVERIFY(!seen.contains(QStringLiteral("Korvanta ECU not found !")));
        QVERIFY(seen.filter(QStringLiteral("Trying")).size() < 70);
        QCOMPARE(seen.filter(QStringLiteral("Trying Com 1, at  2400 Baud")).size(), 1);
        QVERIFY(!seen.contains(QStringLiteral("Error: Korvanta ECU not found on COM 7, at  9600 Baud")));
        QVERIFY(fx.linkFree());
        QCOMPARE(fx.module->link.UnleasedOperations(), 0);
    }

    // "Close" clicked during a search on a silent ECU: the dialog goes at
    // once, the search ends at its next step, the settings selected at the
    // click are saved and the connection check follows the search, once.
    void closeEndsTheSearch()
    {
        AppFixture fx({}, kProbeScale);
        fx.quietIdleCheck();
        mapPorts(fx, {{1, fx.ecu->devicePath()}});
        fx.module->link.ComPort = 1;
        fx.module->link.Baudrate = 19200;
        QPointer<RS232Setup> dialog = openDialog(fx);
        QVERIFY(dialog);
        QCOMPARE(dialog->selectedPort(), 1);
        QCOMPARE(dialog->selectedRate(), 19200);
        QSignalSpy status(dialog.data(), &RS232Setup::statusChanged);
        fx.ecu->setSilent(true);
        dialog->RS232Setup_AutoDetect_Click();
        QVERIFY2(waitUntil([&] { return texts(status).filter(QStringLiteral("Trying")).size() >= 2; }),
                 "the search never got to its second try");
        QVERIFY2(dialog->Command1->isEnabled(), "\"Close\" is disabled during the search");
        QElapsedTimer t;
        t.start();
        QTest::mouseClick(dialog->Command1, Qt::LeftButton);
        QVERIFY2(waitUntil([&] { return dialog.isNull() || !dialog->isVisible() || t.elapsed() > 5000; }),
                 "the test's own bound");
        QVERIFY2(dialog.isNull() || !dialog->isVisible(), "\"Close\" left the dialog on the screen");
        QVERIFY2(t.elapsed() < 1000, qPrintable(QStringLiteral("the dialog went %1 ms after \"Close\"")
                                                    .arg(t.elapsed())));
        QVERIFY(!FindOpenDialog<RS232Setup>(*fx.window));
        QCOMPARE(setting(fx, "ComPort"), QStringLiteral(" 1"));
        QCOMPARE(setting(fx, "Baudrate"), QStringLiteral(" 19200"));
        fx.ecu->setSilent(false);
        QVERIFY2(waitUntil([&] { return dialog.isNull() && fx.window->Timer1.isActive(); }),
                 "the check did not follow the search");
        const QStringList seen = texts(status);
        QVERIFY2(seen.filter(QStringLiteral("Trying")).size() <= 3, qPrintable(seen.join('|')));
        QVERIFY(!seen.contains(QStringLiteral("Korvanta ECU not found !")));
        QVERIFY(fx.module->EcuFound);
        QCOMPARE(fx.module->link.ComPort, 1);
        QCOMPARE(fx.module->link.Baudrate, 19200);
        QCOMPARE(fx.ecu->programBaud(), 19200);
        QVERIFY(fx.linkFree());
        QCOMPARE(fx.module->link.UnleasedOperations(), 0);
    }
};

QTEST_MAIN(TstRS232Setup)
#include "tst_rs232setup.moc"
