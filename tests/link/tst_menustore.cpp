// The menu store: its cache in the settings file, the search by name, the
// writes, and the identity rules that decide when the cache is re-read.

#include "LinkFixture.h"
#include "link/EngineModelTable.h"
#include "link/MainModule.h"
#include "platform/SettingsStore.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QDateTime>
#include <QtTest>
#include <optional>

Q_DECLARE_METATYPE(QList<int>)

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

    QString cachedSerial() const
    {
        return AppSettings().GetSetting(QStringLiteral("Settings"), QStringLiteral("SerNo"),
                                        QStringLiteral("<missing>"));
    }
    QStringList keyLines() const
    {
        QStringList lines;
        for (const QString &l : fx->ecu->commandLines())
            if (l.startsWith(QLatin1String("1,WSN")) || l.startsWith(QLatin1String("1,WEE")))
                lines << l;
        return lines;
    }
    int readOuts() const { return int(fx->ecu->commandLines().count(QStringLiteral("1,RMI, 0"))); }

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
        QTest::newRow("Arabic") << "ar_EG";
        QTest::newRow("Persian") << "fa_IR";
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

    // Whatever the locale, the ECU gets "." and ASCII digits.
    void writeParamValue_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::newRow("German") << "de_DE";
        QTest::newRow("Arabic") << "ar_EG";
        QTest::newRow("Persian") << "fa_IR";
    }
    void writeParamValue()
    {
        QFETCH(QString, locale);
        QLocale::setDefault(QLocale(locale));
        m->menus.SetDefaultStore();
        MenuRecord &r = m->menus.menu(1);
        r.ParamValue[3] = 1.5;
        const bool written = run(m->menus.WriteParamValue(1, 3));
        QVERIFY(written);
        // As the user typed it, with the locale's decimal separator.
        r.ParamValue[1] = QStringLiteral("3") + QLocale().decimalPoint() + QStringLiteral("7");
        run(m->menus.WriteParamValue(1, 1));
        r.ParamValue[2] = -1250.25;
        run(m->menus.WriteParamValue(1, 2));
        QCOMPARE(fx->ecu->commandLines(),
                 (QStringList{QStringLiteral("1,WPA, 1, 3,1.5"), QStringLiteral("1,WPA, 1, 1,3.7"),
                              QStringLiteral("1,WPA, 1, 2,-1250.25")}));
        QCOMPARE(MenuStore::WireValue(QVariant(120000.0)), QStringLiteral("120000"));
        QCOMPARE(MenuStore::WireValue(QVariant(0.05)), QStringLiteral("0.05"));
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
        const QString first = cachedSerial();
        QCOMPARE(fx->ecu->identity().serNo, first);
        QCOMPARE(m->identity.SerNo, first);
        QVERIFY(first != QLatin1String("4711"));
        // A token is drawn from a generator seeded with the clock's
        // millisecond: the second comes from another one.
        const qint64 firstDrawn = QDateTime::currentMSecsSinceEpoch();
        QVERIFY(waitUntil([&] { return QDateTime::currentMSecsSinceEpoch() > firstDrawn; }));
        run(m->menus.ReloadMenusFromEcu());
        const QString second = cachedSerial();
        QCOMPARE(fx->ecu->identity().serNo, second);
        QCOMPARE(m->identity.SerNo, second);
        QCOMPARE(keyLines(), (QStringList{QStringLiteral("1,WSN,") + first + QStringLiteral(",Pilot"),
                                          QStringLiteral("1,WEE,2"),
                                          QStringLiteral("1,WSN,") + second + QStringLiteral(",Pilot"),
                                          QStringLiteral("1,WEE,2")}));
    }

    // A peer that answers after a good echo with something that is not the
    // answer: nothing of it is shown or stored, and no key goes into the ECU.
    // A tag this program never sends stays an answer. (An empty line is
    // silence, not a reply; an ECU that ends its lines with CR LF is heard:
    // the link passes over the empty line the LF makes.)
    void peerFaultsAreNeverTaken_data()
    {
        QTest::addColumn<QString>("reply"); // %1: the command's mnemonic
        QTest::addColumn<bool>("taken");
        QTest::addColumn<bool>("refused"); // counted as a reply that answers nothing
        QTest::newRow("another command's tag") << "1,RFI,OK,100,2400,0,12.1,30,7,7" << false << true;
        QTest::newRow("HS") << "1,HS,OK" << false << true;
        QTest::newRow("too short") << "1,%1,OK" << false << true;
        QTest::newRow("garbage") << "#~?x" << false << true;
        QTest::newRow("empty line") << "" << false << false;
        QTest::newRow("unknown tag") << "1,QQQ,OK,Other ECU,9.9,1,2,0042,KJ40" << true << false;
    }
    void peerFaultsAreNeverTaken()
    {
        QFETCH(QString, reply);
        QFETCH(bool, taken);
        QFETCH(bool, refused);
        // A session that has read and keyed the menus; the ECU then reports
        // another serial number, so a taken answer would read them again.
        run(m->ReadIdentityAndSyncMenus());
        const QString token = cachedSerial();
        QCOMPARE(m->identity.SerNo, token);
        sim::SimIdentity id = fx->ecu->identity();
        id.serNo = QStringLiteral("5555");
        fx->ecu->setIdentity(id);
        const QString cacheText = fx->settings.fileText();
        const MenuRecord menu0 = m->menus.menu(0);
        fx->ecu->clearReceived();
        // The answers below are sent by the test after each echo: half the
        // real reply wait (500 ms) leaves them time to arrive on a busy
        // machine.
        m->link.SetTimeScale(0.5);

        QTimer feeder;
        const QStringList mnemonics{"RTY", "RSN", "RMI", "RPL", "RPS", "WSN", "WEE"};
        for (const QString &mn : mnemonics)
            fx->ecu->setReply(mn, sim::SimReply{QStringLiteral("OK"), {}, true});
        auto seen = std::make_shared<int>(0);
        connect(&feeder, &QTimer::timeout, this, [this, reply, seen] {
            const QStringList lines = fx->ecu->lines();
            for (; *seen < lines.size(); ++*seen) {
                const QString mn = lines.at(*seen).section(QLatin1Char(','), 1, 1);
                QString raw = reply;
                raw.replace(QLatin1String("%1"), mn);
                fx->ecu->sendRaw(raw.toLatin1() + '\r');
            }
        });
        feeder.start(2);

        const bool read = run(m->identity.ReadEcuIdentity());
        QCOMPARE(read, taken);
        if (taken) {
            // The same line answers "1,RSN,1" too: its field 3 is the serial.
            QCOMPARE(m->identity.EcuTypeText, QStringLiteral("Other ECU"));
            QCOMPARE(m->identity.EngineType, QStringLiteral("KJ40"));
            QCOMPARE(m->identity.SerNo, QStringLiteral("Other ECU"));
            return;
        }
        QCOMPARE(m->identity.EcuTypeText, QStringLiteral("KVT-ECU IV-r"));
        QCOMPARE(m->identity.SerNo, token);
        QCOMPARE(m->identity.EngineType, QStringLiteral("KJ80"));
        run(m->ReadIdentityAndSyncMenus());
        QCOMPARE(readOuts(), 0);

        // The read-out itself (as the menu editor's reload runs it).
        run(m->menus.ReloadMenusFromEcu());
        feeder.stop();
        QVERIFY(readOuts() > 0);
        QCOMPARE(keyLines(), QStringList());
        const MenuRecord &after = m->menus.menu(0);
        QCOMPARE(after.ParamCount, menu0.ParamCount);
        for (int j = 0; j < menu0.ParamCount; ++j) {
            QCOMPARE(after.ParamName[j], menu0.ParamName[j]);
            QCOMPARE(after.ParamValue[j], menu0.ParamValue[j]);
        }
        QCOMPARE(fx->settings.fileText(), cacheText);
        QCOMPARE(m->link.BadReplies() > 0, refused);
    }

    // "1,RSN,1" refused with an error status: the type reply's serial number
    // stands and is compared with the cache; only no answer at all leaves
    // the identity unread.
    void refusedSerialKeepsTheTypeReplysSerial_data()
    {
        QTest::addColumn<QString>("cached");
        QTest::addColumn<bool>("readOut");
        QTest::newRow("same ECU") << "4711" << false;
        QTest::newRow("another ECU") << "1111" << true;
    }
    void refusedSerialKeepsTheTypeReplysSerial()
    {
        QFETCH(QString, cached);
        QFETCH(bool, readOut);
        AppSettings().SaveSetting(QStringLiteral("Settings"), QStringLiteral("SerNo"), cached);
        fx->ecu->setReply(QStringLiteral("RSN"), sim::SimReply{QStringLiteral("NA"), {}});
        const bool read = run(m->identity.ReadEcuIdentity());
        QVERIFY(read);
        QCOMPARE(m->identity.SerNo, QStringLiteral("4711"));
        QCOMPARE(m->identity.EcuTypeText, QStringLiteral("KVT-ECU IV-r"));
        fx->ecu->clearReceived();

        run(m->ReadIdentityAndSyncMenus());
        QCOMPARE(readOuts(), readOut ? 1 : 0);
        // The ECU refused its serial read: its pilot name is unknown, so no
        // key is written and the cache keeps its serial number.
        QCOMPARE(keyLines(), QStringList());
        QCOMPARE(cachedSerial(), cached);
        // Not read again in this session.
        run(m->ReadIdentityAndSyncMenus());
        QCOMPARE(readOuts(), readOut ? 1 : 0);

        // No answer at all: nothing is compared, nothing read.
        fx->ecu->setReply(QStringLiteral("RSN"), sim::SimReply{QStringLiteral("OK"), {}, true});
        m->identity.SerNo = QStringLiteral("before");
        const bool unanswered = run(m->identity.ReadEcuIdentity());
        QVERIFY(!unanswered);
    }

    // The cache is keyed only when the ECU took "1,WSN,..." and "1,WEE,2"
    // with "OK"; otherwise the same ECU is not read again in this session,
    // but the next session reads it.
    void cacheKeyedOnlyWhenTheEcuAccepts_data()
    {
        QTest::addColumn<QString>("mnemonic"); // the refused line
        QTest::addColumn<QString>("status");   // "-": no reply
        QTest::addColumn<bool>("keyed");
        QTest::newRow("accepted") << "" << "" << true;
        QTest::newRow("WSN refused") << "WSN" << "NA" << false;
        QTest::newRow("WSN unanswered") << "WSN" << "-" << false;
        QTest::newRow("WEE refused") << "WEE" << "DF" << false;
        QTest::newRow("WEE with another status") << "WEE" << "XX" << false;
    }
    void cacheKeyedOnlyWhenTheEcuAccepts()
    {
        QFETCH(QString, mnemonic);
        QFETCH(QString, status);
        QFETCH(bool, keyed);
        AppSettings().SaveSetting(QStringLiteral("Settings"), QStringLiteral("SerNo"),
                                  QStringLiteral("1111"));
        if (!mnemonic.isEmpty())
            fx->ecu->setReply(mnemonic, status == QLatin1String("-")
                                            ? sim::SimReply{QStringLiteral("OK"), {}, true}
                                            : sim::SimReply{status, {}});
        run(m->ReadIdentityAndSyncMenus());
        QCOMPARE(readOuts(), 1);
        QVERIFY(keyLines().size() >= 1);
        const QString token = m->identity.SerNo;
        QVERIFY(token != QLatin1String("4711"));
        QCOMPARE(cachedSerial(), keyed ? token : QStringLiteral("1111"));
        // The menus themselves are cached either way.
        QCOMPARE(AppSettings().GetSetting(QStringLiteral("MEN_0"), QStringLiteral("P_0_NAM"), QString()),
                 QStringLiteral("RPM Minimum"));

        fx->ecu->clearReceived();
        run(m->ReadIdentityAndSyncMenus());
        run(m->ReadIdentityAndSyncMenus());
        QCOMPARE(readOuts(), 0);
        QCOMPARE(keyLines(), QStringList());

        // A new session on the same settings: an unkeyed ECU is read again.
        lease.reset();
        m = std::make_unique<MainModule>();
        m->link.SetTimeScale(0.25);
        lease = m->link.tryLease();
        fx->ecu->clearReply(mnemonic);
        run(m->ReadIdentityAndSyncMenus());
        QCOMPARE(readOuts(), keyed ? 0 : 1);
    }

    // A settings file that cannot be written: the menus are read once, no
    // key goes into the ECU, and the user is told once.
    void unwritableSettingsKeyNothing()
    {
        QTemporaryDir dir;
        const QString blocker = dir.filePath(QStringLiteral("file"));
        {
            QFile f(blocker);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        // A folder that is a regular file: not even root can write below it.
        SettingsStore unwritable(blocker + QStringLiteral("/Korvanta.ini"));
        QVERIFY(!unwritable.Writable());
        QStringList told;
        SettingsStore::SetSaveFailureHandler([&told](const QString &file) { told << file; });
        // The port mapping of the fixture's settings, kept in memory only.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("settings cannot be saved to .*"));
        unwritable.SaveSetting(QStringLiteral("Ports"), QStringLiteral("COM1"), fx->ecu->devicePath());
        SetAppSettings(&unwritable);
        QCOMPARE(told.size(), 1);

        run(m->ReadIdentityAndSyncMenus());
        run(m->ReadIdentityAndSyncMenus());
        SetAppSettings(&fx->settings.store());
        SettingsStore::SetSaveFailureHandler(nullptr);
        QCOMPARE(readOuts(), 1);
        QCOMPARE(keyLines(), QStringList());
        QCOMPARE(m->identity.SerNo, QStringLiteral("4711"));
        QCOMPARE(told, QStringList{blocker + QStringLiteral("/Korvanta.ini")});
    }

    // Each row names one engine picture; prefixes, exact names, a row with
    // two prefixes, the gear-drive variants of class 2 and no match.
    void engineModels_data()
    {
        QTest::addColumn<QString>("engineType");
        QTest::addColumn<QList<int>>("pictures");
        QTest::addColumn<int>("engineClass");
        QTest::addColumn<bool>("highRpm");
        QTest::newRow("jet by prefix") << "KJ80" << QList<int>{2} << 0 << false;
        QTest::newRow("jet prefix with more") << "KJ80-SE" << QList<int>{2} << 0 << false;
        QTest::newRow("longer jet prefix") << "KJ1000" << QList<int>{3} << 0 << false;
        QTest::newRow("NOVA") << "NOVA2" << QList<int>{11} << 0 << true;
        QTest::newRow("exact") << "JETLITE" << QList<int>{13} << 0 << true;
        QTest::newRow("exact only") << "JETLITE2" << QList<int>{} << 0 << false;
        QTest::newRow("prefix or exact: prefix") << "HRX12" << QList<int>{16} << 0 << false;
        QTest::newRow("prefix or exact: exact") << "HR-X" << QList<int>{16} << 0 << false;
        QTest::newRow("prefix or exact: neither") << "HR-X2" << QList<int>{} << 0 << false;
        QTest::newRow("first of two prefixes") << "PWB80" << QList<int>{17} << 0 << false;
        QTest::newRow("second of two prefixes") << "PWC120" << QList<int>{17} << 0 << false;
        QTest::newRow("class 1 shaft") << "KS25" << QList<int>{19} << 1 << false;
        QTest::newRow("gear drive: class 2") << "KS15-GD" << QList<int>{18} << 2 << false;
        QTest::newRow("gear drive of the last shaft") << "KS35-GD" << QList<int>{20} << 2 << false;
        QTest::newRow("gear drive exact only") << "KS25-GDX" << QList<int>{19} << 1 << false;
        QTest::newRow("class 2 shaft") << "KP30" << QList<int>{23} << 2 << false;
        QTest::newRow("case matters") << "kj80" << QList<int>{} << 0 << false;
        QTest::newRow("no match") << "XJ99" << QList<int>{} << 0 << false;
        QTest::newRow("empty") << "" << QList<int>{} << 0 << false;
    }
    void engineModels()
    {
        QFETCH(QString, engineType);
        QFETCH(QList<int>, pictures);
        const EngineMatch match = MatchEngineModel(engineType);
        QList<int> shown;
        for (int i = 0; i < EngineModelCount; ++i)
            if (match.pictureVisible[i])
                shown << i;
        QCOMPARE(shown, pictures);
        QTEST(match.engineClass, "engineClass");
        QTEST(IsHighRpmEngine(engineType), "highRpm");
    }
};

QTEST_MAIN(TstMenuStore)
#include "tst_menustore.moc"
