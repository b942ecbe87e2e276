// The main window's start, its idle check and the window pattern, against
// the simulated ECU.

#include "AppFixture.h"
#include "app/AdressSelector.h"
#include "window/PatternWindow.h"

#include <QAction>
#include <QFileInfo>
#include <QProcess>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QFile>
#include <QtTest>
#include <csignal>
#include <optional>
#include <sys/resource.h>

using sim::SimIdentity;

namespace {

// The start-up sequence once, its probe at real timing: these tests count
// exactly what it sends.
bool startOnce(AppFixture &fx)
{
    RealTiming probe(fx.module->link);
    return fx.start();
}

// Runs one idle check to its end, its probe at real timing unless asked
// otherwise; false when the tick started none.
bool idleCheck(AppFixture &fx, bool realProbe = true)
{
    std::optional<RealTiming> probe;
    if (realProbe)
        probe.emplace(fx.module->link);
    QSignalSpy done(fx.window.get(), &Startup::checkFinished);
    fx.window->Startup_Timer1_Timer();
    if (done.count() > 0)
        return true;
    return fx.window->checking() && done.wait(60000);
}

// Idle checks, at the fixture's scale, until one whose probe heard an ECU
// (a busy machine answers a probe late now and then); false after ten.
bool checkWithProbeAnswered(AppFixture &fx)
{
    for (int tries = 0; tries < 10; ++tries) {
        if (!idleCheck(fx, false))
            return false;
        if (fx.module->EcuFound)
            return true;
    }
    return false;
}

// Makes the settings unwritable for as long as it lives: the file and its
// folder immutable (root ignores permission bits, not this), or a file size
// limit below what the settings need, as a full disk does.
class UnsavableSettings
{
public:
    UnsavableSettings(const QString &iniPath, bool full) : ini_(iniPath)
    {
        if (full) {
            getrlimit(RLIMIT_FSIZE, &saved_);
            previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
            rlimit tight = saved_;
            // Room for the port's lock file and the small settings of the
            // start, none for the menu cache.
            tight.rlim_cur = rlim_t(std::max<qint64>(QFileInfo(iniPath).size(), 1024));
            active_ = setrlimit(RLIMIT_FSIZE, &tight) == 0;
            limited_ = true;
        } else {
            active_ = chattr(QStringLiteral("+i"));
            immutable_ = active_;
        }
    }
    ~UnsavableSettings()
    {
        if (limited_) {
            setrlimit(RLIMIT_FSIZE, &saved_);
            std::signal(SIGXFSZ, previousHandler_);
        }
        if (immutable_)
            chattr(QStringLiteral("-i"));
    }
    bool active() const { return active_; }

private:
    bool chattr(const QString &flag)
    {
        return QProcess::execute(QStringLiteral("chattr"),
                                 {flag, ini_, QFileInfo(ini_).absolutePath()})
            == 0;
    }
    QString ini_;
    rlimit saved_{};
    void (*previousHandler_)(int) = SIG_DFL;
    bool active_ = false;
    bool limited_ = false;
    bool immutable_ = false;
};

} // namespace

class TstStartup : public QObject
{
    Q_OBJECT

    QString setting(AppFixture &fx, const char *section, const char *key)
    {
        return fx.settings.store().GetSetting(QLatin1String(section), QLatin1String(key),
                                              QStringLiteral("<missing>"));
    }

private slots:
    void firstStartReadsAndCachesTheMenus()
    {
        AppFixture fx;
        QVERIFY2(startOnce(fx), fx.why());
        Startup &w = *fx.window;
        MainModule &m = *fx.module;

        QStringList expected{QStringLiteral("1,RTY,1"), QStringLiteral("1,RSN,1")};
        expected << readOutLines(fx.ecu->menus(), 8);
        expected << QStringLiteral("1,RTY,1") << QStringLiteral("1,RSN,1");
        const QString token = setting(fx, "Settings", "SerNo");
        expected << QStringLiteral("1,WSN,") + token + QStringLiteral(",Pilot")
                 << QStringLiteral("1,WEE,2");
        QCOMPARE(fx.ecu->commandLines(), expected);
        // The probe's three carriage returns came first.
        QCOMPARE(fx.ecu->lines().mid(0, 3), QStringList(3, QString()));

        QVERIFY(token.toInt() >= 0 && token.toInt() <= 9999);
        QCOMPARE(fx.ecu->identity().serNo, token);
        QCOMPARE(m.identity.SerNo, token);

        const QStringList modes{" 0", " 1", " 0", " 1"};
        const char *modeKeys[] = {"MultiMode", "MultiModeAdr", "MasterMode", "MaxSlaves"};
        for (int i = 0; i < 4; ++i)
            QCOMPARE(setting(fx, "Modes", modeKeys[i]), modes[i]);
        const char *portKeys[] = {"Baudrate", "ComPort", "ForceComPort", "TorqueComPort",
                                  "PressureComPort"};
        const QStringList ports{" 9600", " 1", " 2", " 4", " 3"};
        for (int i = 0; i < 5; ++i)
            QCOMPARE(setting(fx, "RS232", portKeys[i]), ports[i]);
        QCOMPARE(setting(fx, "Settings", "AnzMenus"), QStringLiteral(" 8"));
        QCOMPARE(setting(fx, "MEN_0", "AnzMenPar"), QStringLiteral("4"));
        QCOMPARE(setting(fx, "MEN_0", "MenName"), QStringLiteral("Run"));
        QCOMPARE(setting(fx, "MEN_0", "P_0_NAM"), QStringLiteral("RPM Minimum"));
        QCOMPARE(setting(fx, "MEN_0", "P_0_VAL"), QStringLiteral("35000"));
        QCOMPARE(setting(fx, "MEN_0", "P_0_MIN"), QStringLiteral(" 20000"));
        QCOMPARE(setting(fx, "MEN_0", "P_0_CHEN"), QStringLiteral("True"));
        QCOMPARE(setting(fx, "MEN_0", "P_0_ITSEL"), QStringLiteral(" False"));
        QCOMPARE(setting(fx, "MEN_0", "P_3_2_ITNAM"), QStringLiteral("Kero"));
        QCOMPARE(setting(fx, "MEN_1", "P_3_VAL"), QStringLiteral("0.5"));
        QCOMPARE(setting(fx, "MEN_1", "P_3_MIN"), QStringLiteral(" .1"));

        QCOMPARE(w.ECU_Found->text(), QStringLiteral("ECU connected on COM 1 --> OK"));
        QCOMPARE(w.PilotName->text(), QString());
        // Empty at the first check, shown as soon as the identity is read.
        QCOMPARE(w.ECUInfo->text(), QStringLiteral("KVT-ECU IV-r,Version:  8.2 , LastRunTime: 125 , "
                                                   "Total Op Time:  5321, SN: 4711, Type: KJ80 , OVX"));
        QCOMPARE(fx.ui.beeps, 0);
        QVERIFY(!w.Command4->isVisibleTo(&w));
        QVERIFY(!w.Command5->isVisibleTo(&w));
        QVERIFY(!w.adressSelector()->isVisible());

        // The next check shows the whole identity and the engine picture.
        QVERIFY(idleCheck(fx));
        QCOMPARE(w.ECUInfo->text(),
                 QStringLiteral("KVT-ECU IV-r,Version:  8.2 , LastRunTime: 125 , Total Op Time:  5321, SN: ")
                     + token + QStringLiteral(", Type: KJ80 , OVX"));
        QVERIFY(w.EngineModelPictures[2]->isVisibleTo(&w));
        QCOMPARE(m.identity.EngineClass, 0);
    }

    void laterStartsUseTheCache()
    {
        AppFixture fx;
        QVERIFY2(startOnce(fx), fx.why());
        const QString token = setting(fx, "Settings", "SerNo");
        fx.ecu->clearReceived();

        fx.restart();
        QVERIFY2(startOnce(fx), fx.why());
        QCOMPARE(fx.ecu->commandLines(),
                 (QStringList{QStringLiteral("1,RTY,1"), QStringLiteral("1,RSN,1")}));
        QCOMPARE(fx.module->menus.menu(0).ParamName[1], QStringLiteral("RPM Maximum"));
        QCOMPARE(fx.module->menus.menu(0).ItemName[3][1], QStringLiteral("Manual"));
        int menu = -1, param = -1;
        QVERIFY(fx.module->menus.FindParamByName(menu, param, QStringLiteral("maximum"),
                                                 QStringLiteral("rpm")));
        QCOMPARE(menu, 0);
        QCOMPARE(param, 1);

        // Another ECU: its serial number is not the cached one.
        SimIdentity other = fx.ecu->identity();
        other.serNo = QStringLiteral("ABC-2");
        fx.ecu->setIdentity(other);
        fx.ecu->clearReceived();
        QVERIFY(idleCheck(fx));
        QVERIFY(fx.ecu->commandLines().contains(QStringLiteral("1,RMI, 8")));
        QVERIFY(setting(fx, "Settings", "SerNo") != QStringLiteral("ABC-2"));
        QCOMPARE(fx.ecu->identity().serNo, setting(fx, "Settings", "SerNo"));
        Q_UNUSED(token);
    }

    void unplugAndReplug()
    {
        sim::SimEcu::Options o;
        o.linkPath = QDir::temp().filePath(QStringLiteral("delmora-test-%1").arg(QCoreApplication::applicationPid()));
        AppFixture fx(o);
        QVERIFY2(startOnce(fx), fx.why());
        Startup &w = *fx.window;
        QCOMPARE(fx.ui.beeps, 0);

        fx.ecu->unplug();
        QVERIFY(idleCheck(fx));
        QCOMPARE(fx.ui.beeps, 1);
        QCOMPARE(w.ECU_Found->text(), QStringLiteral("ECU not found on COM 1 !"));
        QCOMPARE(w.ECUInfo->text(), QString());
        QCOMPARE(w.PilotName->text(), QString());
        for (QLabel *pic : w.EngineModelPictures)
            QVERIFY(!pic->isVisibleTo(&w));
        QVERIFY(idleCheck(fx));
        QCOMPARE(fx.ui.beeps, 1); // reported once

        fx.ecu->plugIn();
        QVERIFY(idleCheck(fx));
        QCOMPARE(fx.ui.beeps, 2);
        QCOMPARE(w.ECU_Found->text(), QStringLiteral("ECU connected on COM 1 --> OK"));
        QVERIFY(idleCheck(fx));
        QCOMPARE(fx.ui.beeps, 2);
    }

    void noEcuAtStart()
    {
        AppFixture fx;
        fx.ecu->setSilent(true);
        QVERIFY2(fx.startWithoutEcu(), fx.why());
        QCOMPARE(fx.window->ECU_Found->text(), QStringLiteral("ECU not found on COM 1 !"));
        QCOMPARE(fx.ui.beeps, 0);
        QCOMPARE(fx.ecu->commandLines(), QStringList());
        // Without a cache every menu is empty and nothing is found.
        int menu = -1, param = -1;
        QVERIFY(!fx.module->menus.FindParamByName(menu, param, QStringLiteral("EGT"), QString()));
        QCOMPARE(menu, 0);
        QCOMPARE(param, 0);
        QCOMPARE(fx.module->menus.MenuCount, 8);
        QCOMPARE(fx.module->menus.menu(9).MenuTitle, QStringLiteral("GPS-Menu"));
    }

    // A NUL byte in the ECU's port path (a settings file cut short by a
    // power failure): the program starts, the port is never handed to the
    // serial layer, and the ECU is reported missing like a missing port.
    void nulInThePortPath()
    {
        AppFixture fx;
        fx.shutDown();
        fx.settings.writeRaw(QByteArray("[Ports]\nCOM1=/tmp/x\0y\n[Settings]\nSerNo=4711\n", 44));
        fx.restart();
        QVERIFY2(fx.startWithoutEcu(), fx.why());
        QCOMPARE(fx.window->ECU_Found->text(), QStringLiteral("ECU not found on COM 1 !"));
        QVERIFY(idleCheck(fx));
        QVERIFY(idleCheck(fx));
        QCOMPARE(fx.window->ECU_Found->text(), QStringLiteral("ECU not found on COM 1 !"));
        QVERIFY(fx.ui.beeps <= 1);
        QVERIFY(fx.ecu->received().isEmpty());
        QVERIFY(fx.module->link.port().errorString().contains(QLatin1String("settings")));
    }

    void masterModeShowsButtons_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("command4");
        QTest::addColumn<bool>("command5");
        QTest::newRow("0") << " 0" << false << false;
        QTest::newRow("1") << " 1" << true << false;
        QTest::newRow("2") << " 2" << false << true;
        QTest::newRow("3") << " 3" << true << true;
        QTest::newRow("out of range") << " 99" << false << false;
    }
    void masterModeShowsButtons()
    {
        QFETCH(QString, stored);
        AppFixture fx;
        fx.ecu->setSilent(true);
        fx.settings.store().SaveSetting(QStringLiteral("Modes"), QStringLiteral("MasterMode"), stored);
        QVERIFY2(fx.startWithoutEcu(), fx.why());
        QTEST(fx.window->Command4->isVisibleTo(fx.window.get()), "command4");
        QTEST(fx.window->Command5->isVisibleTo(fx.window.get()), "command5");
    }

    void settingsOutOfRangeFallBack()
    {
        AppFixture fx;
        fx.ecu->setSilent(true);
        auto &s = fx.settings.store();
        s.SaveSetting(QStringLiteral("Modes"), QStringLiteral("MultiModeAdr"), QStringLiteral(" 0"));
        s.SaveSetting(QStringLiteral("RS232"), QStringLiteral("ComPort"), QStringLiteral(" 99"));
        s.SaveSetting(QStringLiteral("RS232"), QStringLiteral("Baudrate"), QStringLiteral(" 0"));
        s.SaveSetting(QStringLiteral("RS232"), QStringLiteral("TorqueComPort"), QStringLiteral("abc"));
        s.SaveSetting(QStringLiteral("Settings"), QStringLiteral("AnzMenus"), QStringLiteral(" 40"));
        s.SaveSetting(QStringLiteral("MEN_0"), QStringLiteral("AnzMenPar"), QStringLiteral("500"));
        QVERIFY2(fx.startWithoutEcu(), fx.why());
        QCOMPARE(fx.module->link.MultiModeAdr, 1);
        QCOMPARE(fx.module->link.ComPort, 1);
        QCOMPARE(fx.module->link.Baudrate, 9600);
        QCOMPARE(fx.module->TorqueComPortNo, 4);
        QCOMPARE(setting(fx, "RS232", "Baudrate"), QStringLiteral(" 9600"));
        QCOMPARE(fx.module->menus.MenuCount, 11);
        QCOMPARE(fx.module->menus.menu(0).ParamCount, 101);
        // Baud rates outside the dialog's list stay as the user set them.
        s.SaveSetting(QStringLiteral("RS232"), QStringLiteral("Baudrate"), QStringLiteral(" 1200"));
        fx.restart();
        QVERIFY2(fx.startWithoutEcu(), fx.why());
        QCOMPARE(fx.module->link.Baudrate, 1200);
    }

    void multiadressStart()
    {
        AppFixture fx;
        fx.ecu->setAddress(2);
        auto &s = fx.settings.store();
        s.SaveSetting(QStringLiteral("Modes"), QStringLiteral("MultiMode"), QStringLiteral(" 1"));
        s.SaveSetting(QStringLiteral("Modes"), QStringLiteral("MultiModeAdr"), QStringLiteral(" 2"));
        s.SaveSetting(QStringLiteral("Modes"), QStringLiteral("MaxSlaves"), QStringLiteral(" 3"));
        QVERIFY2(startOnce(fx), fx.why());
        QVERIFY(fx.window->adressSelector()->isVisible());
        // The start-up's last line goes out without an answer to wait for.
        QVERIFY2(waitUntil([&] { return fx.ecu->commandLines().contains(QStringLiteral("0,WSA,1")); }),
                 "the selected address was never announced");
        const QStringList lines = fx.ecu->commandLines();
        QCOMPARE(lines.first(), QStringLiteral(" 2,RTY,1"));
        QCOMPARE(lines.last(), QStringLiteral("0,WSA,1"));

        AdressSelector &sel = *fx.window->adressSelector();
        sel.AdressSelector_Right_Command_Click();
        sel.AdressSelector_Right_Command_Click();
        QCOMPARE(fx.module->link.MultiModeAdr, 3);
        QCOMPARE(sel.Adress->text(), QStringLiteral("3"));
        for (int i = 0; i < 4; ++i)
            sel.AdressSelector_Left_Command_Click();
        QCOMPARE(fx.module->link.MultiModeAdr, 1);
    }

    // The probe hears whichever ECU is on the line; stepped to an address
    // where nobody answers, the main window says so from that check on,
    // and never claims the connection again while the address is silent.
    void connectedTextFollowsTheAddressInUse()
    {
        AppFixture fx; // the ECU answers address 1 only
        auto &s = fx.settings.store();
        s.SaveSetting(QStringLiteral("Modes"), QStringLiteral("MultiMode"), QStringLiteral(" 1"));
        s.SaveSetting(QStringLiteral("Modes"), QStringLiteral("MaxSlaves"), QStringLiteral(" 2"));
        QVERIFY2(fx.startConnected(), fx.why());
        // The start-up's last line may still be on its way to the ECU: it
        // must not be counted as a line of the check below.
        QTRY_VERIFY_WITH_TIMEOUT(fx.ecu->commandLines().contains(QStringLiteral("0,WSA,1")), 10000);
        Startup &w = *fx.window;
        const QString connected = QStringLiteral("ECU connected on COM 1 --> OK");
        const QString notFound = QStringLiteral("ECU not found on COM 1 !");
        QCOMPARE(w.ECU_Found->text(), connected);
        QStringList shown; // the text as each check's probe left it
        QObject::connect(&fx.module->identity, &EcuIdentity::displayChanged, &w,
                         [&] { shown << w.ECU_Found->text(); });

        AdressSelector &sel = *w.adressSelector();
        QVERIFY(sel.isVisible());
        QTest::mouseClick(sel.Right_Command, Qt::LeftButton);
        QCOMPARE(sel.Adress->text(), QStringLiteral("2"));
        fx.ecu->clearReceived();
        QVERIFY(checkWithProbeAnswered(fx));
        QCOMPARE(w.ECU_Found->text(), notFound);
        QCOMPARE(w.ECUInfo->text(), QString());
        for (QLabel *pic : w.EngineModelPictures)
            QVERIFY(!pic->isVisibleTo(&w));
        // The check itself is as before, its reads under the new address.
        const QStringList lines = fx.ecu->commandLines();
        QVERIFY2(!lines.isEmpty() && std::all_of(lines.begin(), lines.end(), [](const QString &l) {
                     return l.startsWith(QLatin1String(" 2,RTY,1")) || l.startsWith(QLatin1String(" 2,RSN,1"));
                 }),
                 qPrintable(lines.join(QLatin1Char('|'))));

        shown.clear();
        QVERIFY(checkWithProbeAnswered(fx));
        QVERIFY2(!shown.isEmpty() && shown.count(notFound) == shown.size(), qPrintable(shown.join(QLatin1Char('|'))));
        QCOMPARE(w.ECU_Found->text(), notFound);

        // Back at the ECU's own address it is connected, its identity shown.
        QTest::mouseClick(sel.Left_Command, Qt::LeftButton);
        QVERIFY(checkWithProbeAnswered(fx));
        QCOMPARE(w.ECU_Found->text(), connected);
        QVERIFY2(w.ECUInfo->text().contains(QLatin1String("SN: ") + fx.module->identity.SerNo),
                 qPrintable(w.ECUInfo->text()));
    }

    void childWindowOwnsTheLink()
    {
        AppFixture fx;
        QVERIFY2(fx.startConnected(true), fx.why());
        Startup &w = *fx.window;
        QVERIFY(w.Timer1.isActive());
        w.Startup_Command2_Click();
        QVERIFY(!w.Timer1.isActive());
        for (QPushButton *b : w.sixButtons())
            QVERIFY(!b->isEnabled());
        for (QAction *a : w.ecuMenuEntries())
            QVERIFY(!a->isEnabled());
        QPointer<PatternWindow> child = w.openChild();
        QVERIFY(child);
        // A second button press while a window is open opens nothing.
        w.Startup_Command3_Click();
        QCOMPARE(w.openChild(), child.data());
        // Closing only asks; the window goes once its procedure has ended.
        child->close();
        QVERIFY(waitUntil([&] { return child.isNull() && !w.openChild(); }));
        QVERIFY(w.Timer1.isActive());
        for (QPushButton *b : w.sixButtons())
            QVERIFY(b->isEnabled());
        for (QAction *a : w.ecuMenuEntries())
            QVERIFY(a->isEnabled());
    }

    void idleCheckNeverNests()
    {
        AppFixture fx({}, 1.0);
        QVERIFY2(fx.startConnected(), fx.why());
        Startup &w = *fx.window;
        fx.ecu->clearReceived();
        fx.ecu->setReplyDelayMs(150);
        // A tick while another procedure holds the link starts no probe: it
        // neither nests in the exchange nor queues behind it.
        bool tickChecked = true;
        {
            LinkLease lease = run(fx.module->link.lease());
            // The exchange has sent its line and waits for the answer.
            QCoro::Task<QString> exchange = fx.module->link.SendEcuCommand(QStringLiteral("1,RTY,1"));
            w.Startup_Timer1_Timer();
            tickChecked = w.checking();
            run(std::move(exchange));
        }
        QVERIFY(!tickChecked);
        // Nobody waits for the link given back.
        QVERIFY(fx.linkFree());
        QVERIFY(!w.checking());
        QCOMPARE(fx.ecu->lines(), QStringList{QStringLiteral("1,RTY,1")});
        // The next tick with the link free checks again.
        fx.ecu->setReplyDelayMs(0);
        QVERIFY(idleCheck(fx));
        QCOMPARE(fx.ecu->lines(),
                 (QStringList{QStringLiteral("1,RTY,1"), QString(), QString(), QString(),
                              QStringLiteral("1,RTY,1"), QStringLiteral("1,RSN,1")}));
        QCOMPARE(fx.module->link.UnleasedOperations(), 0);
    }

    void setupPrinterShowsThePrinterChoice()
    {
        AppFixture fx;
        fx.ecu->setSilent(true);
        fx.window->Drucken->trigger();
        QCOMPARE(fx.ui.printerSetups, 1);
        QCOMPARE(fx.ecu->commandLines(), QStringList());
    }

    // Settings that cannot be saved: the program starts and works, says so
    // once, writes no key into the ECU and does not read the menus again at
    // every check.
    void settingsThatCannotBeSaved_data()
    {
        QTest::addColumn<bool>("full");
        QTest::newRow("read-only") << false;
        QTest::newRow("disk full") << true;
    }
    void settingsThatCannotBeSaved()
    {
        QFETCH(bool, full);
        AppFixture fx;
        const QString before = fx.settings.fileText();
        QVERIFY(!before.isEmpty());
        UnsavableSettings unsavable(fx.settings.iniPath(), full);
        if (!unsavable.active())
            QSKIP("cannot make the settings unwritable here");
        if (!full)
            fx.restart(); // a program that finds the settings read-only
        if (!full)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("settings cannot be saved to .*"));
        QVERIFY2(startOnce(fx), fx.why());
        QCOMPARE(fx.window->ECU_Found->text(), QStringLiteral("ECU connected on COM 1 --> OK"));
        QVERIFY(fx.ecu->commandLines().contains(QStringLiteral("1,RMI, 0")));
        QVERIFY(idleCheck(fx));
        QVERIFY(idleCheck(fx));
        const QStringList lines = fx.ecu->commandLines();
        QCOMPARE(int(lines.count(QStringLiteral("1,RMI, 0"))), 1);
        QStringList keys;
        for (const QString &l : lines)
            if (l.startsWith(QLatin1String("1,WSN")) || l.startsWith(QLatin1String("1,WEE")))
                keys << l;
        QVERIFY2(keys.isEmpty(), qPrintable(keys.join(QLatin1Char('|'))));
        QCOMPARE(fx.ecu->identity().serNo, QStringLiteral("4711"));
        const QStringList told = fx.ui.messageTexts();
        QCOMPARE(told.size(), 1);
        QVERIFY2(told.first().startsWith(QStringLiteral("The settings cannot be saved to ")
                                         + QDir::toNativeSeparators(fx.settings.iniPath())),
                 qPrintable(told.first()));
        if (!full)
            QCOMPARE(fx.settings.fileText(), before);
        QVERIFY(!fx.settings.fileText().contains(QLatin1String("[MEN_0]")));
        // The identity is shown all the same.
        QVERIFY(fx.window->ECUInfo->text().contains(QLatin1String("SN: 4711")));
    }

    void timedOutSerialKeepsTheIdentity()
    {
        AppFixture fx;
        QVERIFY2(fx.startConnected(), fx.why());
        const QString token = fx.module->identity.SerNo;
        fx.ecu->clearReceived();
        fx.ecu->setReply(QStringLiteral("RSN"), sim::SimReply{QStringLiteral("OK"), {}, true});
        // The serial's time-outs at the fixture's scale; a check whose probe
        // a busy machine answered late asks nothing and is repeated.
        for (int tries = 0; !fx.ecu->commandLines().contains(QStringLiteral("1,RSN,1")); ++tries) {
            QVERIFY2(tries < 10, "no idle check got as far as the serial number");
            QVERIFY(idleCheck(fx, false));
        }
        QCOMPARE(fx.module->identity.SerNo, token);
        QVERIFY(!fx.ecu->commandLines().contains(QStringLiteral("1,RMI, 0")));
        QVERIFY(!fx.ecu->commandLines().join(QLatin1Char('|')).contains(QLatin1String("WSN")));
    }
};

QTEST_MAIN(TstStartup)
#include "tst_startup.moc"
