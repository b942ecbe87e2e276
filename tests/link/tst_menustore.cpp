// The menu store: its cache in the settings file, the search by name, the
// writes, and the identity rules that decide when the cache is re-read.

#include "LinkFixture.h"
#include "link/MainModule.h"
#include "platform/SettingsStore.h"

#include <QtTest>
#include <optional>

class TstMenuStore : public QObject
{
    Q_OBJECT

    std::unique_ptr<LinkFixture> fx;
    std::unique_ptr<MainModule> m;
    // The test holds the link throughout, as the procedure that reads or
    // writes the menus does.
    std::optional<LinkLease> lease;

    void fillSample(MenuStore &s)
    {
        s.SetDefaultStore();
        s.menu(0).ParamCount = 4;
        s.menu(1).ParamCount = 3;
        s.menu(2).ParamName[0] = QStringLiteral("Maximum RPM");
        s.menu(2).ParamName[1] = QStringLiteral("rpm-maximum");
        s.menu(2).ParamName[2] = QString();
        s.menu(2).ParamCount = 3;
        s.menu(3).ParamName[0] = QStringLiteral("Fuel rest");
        s.menu(3).ParamValue[0] = QStringLiteral("3,7"); // typed by the user
        s.menu(3).ParamCount = 1;
    }

private slots:
    void init()
    {
        fx = std::make_unique<LinkFixture>();
        m = std::make_unique<MainModule>();
        m->link.SetTimeScale(0.25);
        lease = m->link.tryLease();
        QVERIFY(lease.has_value());
    }
    void cleanup()
    {
        QCOMPARE(m->link.UnleasedOperations(), 0);
        lease.reset();
        m.reset();
        fx.reset();
        QLocale::setDefault(QLocale::c());
    }

    void cacheRoundTrip_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::newRow("German") << "de_DE";
        QTest::newRow("English") << "en_US";
    }
    void cacheRoundTrip()
    {
        QFETCH(QString, locale);
        QLocale::setDefault(QLocale(locale));
        fillSample(m->menus);
        m->identity.SerNo = QStringLiteral("1234");
        m->menus.SaveMenusToRegistry();

        auto get = [](const char *sec, const char *key) {
            return AppSettings().GetSetting(QLatin1String(sec), QLatin1String(key), QStringLiteral("<missing>"));
        };
        QCOMPARE(get("Settings", "SerNo"), QStringLiteral("1234"));
        QCOMPARE(get("Settings", "AnzMenus"), QStringLiteral(" 8"));
        QCOMPARE(get("MEN_1", "P_0_VAL"), QStringLiteral("0.5"));
        QCOMPARE(get("MEN_1", "P_1_MIN"), QStringLiteral(" .05"));
        QCOMPARE(get("MEN_0", "P_1_VAL"), QStringLiteral("120000"));
        QCOMPARE(get("MEN_0", "P_1_MAX"), QStringLiteral(" 130000"));
        QCOMPARE(get("MEN_0", "P_0_CHEN"), QStringLiteral(" False"));
        QCOMPARE(get("MEN_0", "P_2_CHEN"), QStringLiteral("True"));
        QCOMPARE(get("MEN_0", "P_2_5_ITNAM"), QStringLiteral("RC-OFF"));
        QCOMPARE(get("MEN_0", "P_2_6_ITNAM"), QStringLiteral("<missing>"));
        QCOMPARE(get("MEN_3", "P_0_VAL"), QStringLiteral("3.7"));
        QCOMPARE(get("MEN_4", "AnzMenPar"), QStringLiteral("0"));

        MainModule other;
        other.menus.SetDefaultStore();
        other.menus.menu(1).ParamCount = 0;
        other.menus.LoadMenusFromRegistry();
        const MenuRecord &r0 = other.menus.menu(0);
        const MenuRecord &r1 = other.menus.menu(1);
        QCOMPARE(other.menus.MenuCount, 8);
        QCOMPARE(r1.ParamCount, 3);
        QCOMPARE(r1.number(0), 0.5);
        QCOMPARE(r1.ParamMin[1], 0.05);
        QCOMPARE(r0.ParamChangeable[0], false);
        QCOMPARE(r0.ParamChangeable[2], true);
        QCOMPARE(r0.ParamIsList[3], true);
        QCOMPARE(r0.ItemName[3][3], QStringLiteral("ERROR"));
        QCOMPARE(other.menus.menu(3).number(0), 3.7);
        QCOMPARE(other.menus.menu(2).ParamName[1], QStringLiteral("rpm-maximum"));
    }

    void flagsReadByTheirFirstTwoCharacters_data()
    {
        QTest::addColumn<QString>("stored"); // "<none>": no key at all
        QTest::addColumn<bool>("flag");
        QTest::newRow("True") << "True" << true;
        QTest::newRow(" False") << " False" << false;
        QTest::newRow("false by hand") << "false" << true;
        QTest::newRow(" false") << " false" << false;
        QTest::newRow("empty") << "" << true;
        QTest::newRow("missing") << "<none>" << false;
    }
    void flagsReadByTheirFirstTwoCharacters()
    {
        QFETCH(QString, stored);
        auto &s = AppSettings();
        s.SaveSetting(QStringLiteral("Settings"), QStringLiteral("AnzMenus"), QStringLiteral(" 1"));
        s.SaveSetting(QStringLiteral("MEN_0"), QStringLiteral("AnzMenPar"), QStringLiteral("1"));
        if (stored != QLatin1String("<none>"))
            s.SaveSetting(QStringLiteral("MEN_0"), QStringLiteral("P_0_CHEN"), stored);
        m->menus.LoadMenusFromRegistry();
        QTEST(m->menus.menu(0).ParamChangeable[0], "flag");
    }

    void findParamByName_data()
    {
        QTest::addColumn<QString>("key1");
        QTest::addColumn<QString>("key2");
        QTest::addColumn<int>("menu");
        QTest::addColumn<int>("param");
        QTest::addColumn<bool>("found");
        QTest::newRow("both keys, either order") << "RPM" << "Maximum" << 2 << 0 << true;
        QTest::newRow("case ignored") << "maximum" << "rpm" << 2 << 0 << true;
        QTest::newRow("first in menu order") << "rpm" << "" << 0 << 1 << true;
        QTest::newRow("one key missing") << "fuel" << "flow" << 0 << 0 << false;
        QTest::newRow("anywhere in the name") << "rest" << "fuel" << 3 << 0 << true;
        QTest::newRow("empty keys match any named parameter") << "" << "" << 0 << 0 << true;
        QTest::newRow("second menu") << "uacc" << "2" << 1 << 2 << true;
    }
    void findParamByName()
    {
        QFETCH(QString, key1);
        QFETCH(QString, key2);
        fillSample(m->menus);
        int menu = -1, param = -1;
        const bool found = m->menus.FindParamByName(menu, param, key1, key2);
        QTEST(found, "found");
        QTEST(menu, "menu");
        QTEST(param, "param");
    }

    void versionMark_data()
    {
        QTest::addColumn<QString>("typeText");
        QTest::addColumn<int>("mark"); // 0 none, 1 passed, 2 failed
        QTest::newRow("IV and p") << "KVT-ECU IV-p" << 1;
        QTest::newRow("IV and r") << "KVT IV r2" << 1;
        QTest::newRow("IV and o") << "KVT IV-o" << 2;
        QTest::newRow("IV at the end") << "KVT IV" << 2;
        QTest::newRow("V and a") << "ECU V-a" << 1;
        QTest::newRow("V and capital Z") << "ECU V-Z" << 2;
        QTest::newRow("no V") << "ECU 7.1" << 0;
        QTest::newRow("empty") << "" << 0;
    }
    void versionMark()
    {
        QFETCH(QString, typeText);
        QTEST(int(EcuIdentity::PilotNameMark(typeText)), "mark");
    }

    void readSerialAndPilotFollowsTheMark()
    {
        sim::SimIdentity id = fx->ecu->identity();
        id.typeText = QStringLiteral("KVT IV-o");
        fx->ecu->setIdentity(id);
        m->identity.EcuPilotName = QStringLiteral("old");
        const bool read = run(m->identity.ReadSerialAndPilot());
        QVERIFY(read);
        QCOMPARE(fx->ecu->commandLines(), QStringList{QStringLiteral("1,RTY,1")});
        QCOMPARE(m->identity.EcuPilotName, QString());

        id.typeText = QStringLiteral("ECU 7");
        fx->ecu->setIdentity(id);
        m->identity.EcuPilotName = QStringLiteral("kept");
        run(m->identity.ReadSerialAndPilot());
        QCOMPARE(m->identity.EcuPilotName, QStringLiteral("kept"));

        id.typeText = QStringLiteral("ECU V-b");
        fx->ecu->setIdentity(id);
        run(m->identity.ReadSerialAndPilot());
        QCOMPARE(m->identity.EcuPilotName, QStringLiteral("Pilot"));
        QCOMPARE(m->identity.SerNo, QStringLiteral("4711"));
    }

    void errorAnswersLeaveTheIdentity()
    {
        m->identity.EcuTypeText = QStringLiteral("before");
        fx->ecu->setReply(QStringLiteral("RTY"), sim::SimReply{QStringLiteral("NA"), {}});
        run(m->identity.ReadEcuIdentity());
        QCOMPARE(m->identity.EcuTypeText, QStringLiteral("before"));
        QVERIFY(m->identity.OvxSupported);
        QCOMPARE(m->identity.SerNo, QStringLiteral("4711"));

        // An unanswered identity read writes no serial number into the ECU:
        // that would erase its pilot name.
        fx->ecu->clearReceived();
        fx->ecu->setSilent(true);
        const bool written = run(m->identity.WriteEcuSerial(QStringLiteral("77")));
        QVERIFY(!written);
        fx->ecu->setSilent(false);
        QVERIFY(!fx->ecu->commandLines().join(QLatin1Char('|')).contains(QLatin1String("WSN")));
    }

    void readOutStoresOnlyOkAnswers()
    {
        m->menus.SetDefaultStore();
        fx->ecu->setReply(QStringLiteral("1,RPL, 0, 1"), sim::SimReply{QStringLiteral("NA"), {}});
        fx->ecu->setReply(QStringLiteral("1,RPS, 0, 3, 1"), sim::SimReply{QStringLiteral("OK"), {}, true});
        m->menus.menu(0).ParamName[1] = QStringLiteral("untouched");
        run(m->menus.ReadMenu(0));
        const MenuRecord &r = m->menus.menu(0);
        QCOMPARE(r.ParamCount, 4);
        QCOMPARE(r.ParamName[0], QStringLiteral("RPM Minimum"));
        QCOMPARE(r.ParamName[1], QStringLiteral("untouched"));
        QCOMPARE(r.ItemName[3][0], QStringLiteral("Auto"));
        QCOMPARE(r.ItemName[3][1], QStringLiteral("GOOD")); // timed out: kept its old text
        QCOMPARE(r.ItemName[3][2], QStringLiteral("Kero"));

        // More parameters than the store holds: read as far as it goes.
        fx->ecu->setReply(QStringLiteral("1,RMI, 5"),
                          sim::SimReply{QStringLiteral("OK"), {"250", "0", "250"}});
        fx->ecu->setReply(QStringLiteral("RPL"), sim::SimReply{QStringLiteral("NA"), {}});
        run(m->menus.ReadMenu(5));
        QCOMPARE(m->menus.menu(5).ParamCount, 101);
        QCOMPARE(fx->ecu->commandLines().last(), QStringLiteral("1,RPL, 5, 100"));
    }

    void privilegedCount()
    {
        fx->ecu->setReply(QStringLiteral("1,RMI, 3"), sim::SimReply{QStringLiteral("OK"), {"10", "0", "14"}});
        fx->ecu->setReply(QStringLiteral("RPL"), sim::SimReply{QStringLiteral("NA"), {}});
        m->identity.OvxSupported = true;
        m->modes.PrivilegeCode = 5130;
        run(m->menus.ReadMenu(3));
        QCOMPARE(m->menus.menu(3).ParamCount, 14);
        m->modes.PrivilegeCode = 0;
        run(m->menus.ReadMenu(3));
        QCOMPARE(m->menus.menu(3).ParamCount, 10);
    }

    void writeParamValue()
    {
        QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
        m->menus.SetDefaultStore();
        MenuRecord &r = m->menus.menu(1);
        r.ParamValue[3] = 1.5;
        const bool written = run(m->menus.WriteParamValue(1, 3));
        QVERIFY(written);
        r.ParamValue[1] = QStringLiteral("3,7");
        run(m->menus.WriteParamValue(1, 1));
        QCOMPARE(fx->ecu->commandLines(),
                 (QStringList{QStringLiteral("1,WPA, 1, 3,1.5"), QStringLiteral("1,WPA, 1, 1,3.7")}));
        // A value the ECU refuses is not reported as written.
        fx->ecu->setReply(QStringLiteral("WPA"), sim::SimReply{QStringLiteral("PR"), {}});
        const bool refused = run(m->menus.WriteParamValue(1, 3));
        QVERIFY(!refused);
        fx->ecu->setSilent(true);
        const bool unanswered = run(m->menus.WriteParamValue(1, 3));
        QVERIFY(!unanswered);
    }

    void reloadTwiceKeepsTheSecondToken()
    {
        m->menus.SetDefaultStore();
        m->menus.MenuCount = 1;
        run(m->menus.ReloadMenusFromEcu());
        QTest::qWait(5);
        run(m->menus.ReloadMenusFromEcu());
        const QString cached = AppSettings().GetSetting(QStringLiteral("Settings"),
                                                        QStringLiteral("SerNo"), QString());
        QCOMPARE(fx->ecu->identity().serNo, cached);
        QCOMPARE(m->identity.SerNo, cached);
        QCOMPARE(int(fx->ecu->commandLines().count(QStringLiteral("1,WEE,2"))), 2);
    }
};

QTEST_MAIN(TstMenuStore)
#include "tst_menustore.moc"
