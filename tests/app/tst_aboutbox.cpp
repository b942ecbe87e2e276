// The About box against the simulated ECU: the code boxes and the modes
// they switch, what OK saves, the menu reload codes, and the box's other
// buttons.

#include "AppFixture.h"
#include "app/AboutBox.h"
#include "app/AdressSelector.h"
#include "app/MachineRegistry.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

class TstAboutBox : public QObject
{
    Q_OBJECT

    static QString setting(AppFixture &fx, const char *section, const char *key)
    {
        // The default "<missing>" tells a key that was never written apart from one saved empty;
        // the frame-close test relies on this.
        return fx.settings.store().GetSetting(QLatin1String(section), QLatin1String(key),
                                              QStringLiteral("<missing>"));
    }

    static bool settled(const QPointer<frmAbout> &box) { return dialogSettled(box); }

    // "About", and the box's identity read to its end.
    static frmAbout *openBox(AppFixture &fx)
    {
        fx.window->Startup_About_Click();
        // Held in a QPointer, so a box that has already been deleted reads as null instead of
        // dangling.
        QPointer<frmAbout> box = FindOpenDialog<frmAbout>(*fx.window);
        // Returns null when About opened no box or the box did not settle; every caller checks
        // this with QVERIFY.
        if (!box || !settled(box))
            return nullptr;
        return box;
    }

    // OK, and its exchange to its end.
    static bool pressOk(frmAbout *box, const QString &text1, const QString &text2)
    {
        box->Text1->setText(text1);
        box->Text2->setText(text2);
        // Both code boxes are filled before the click, because the OK handler reads them as they
        // stand.
        box->frmAbout_cmdOK_Click();
        return settled(box);
    }

private slots:
    void opensWithTheIdentity()
    {
        AppFixture fx;
        Startup &w = *fx.window;
        // The idle check is running before the box opens, so the check further down that it is off
        // shows that opening the box stopped it.
        QVERIFY(w.Timer1.isActive());
        frmAbout *box = openBox(fx);
        QVERIFY(box);
        QCOMPARE(box->windowTitle(), QStringLiteral("Info zu DELMORA"));
        QCOMPARE(box->lblTitle->text(), QStringLiteral("DELMORA"));
        QCOMPARE(box->lblVersion->text(), QStringLiteral("Version " DELMORA_VERSION));
        QCOMPARE(box->lblDescription->text(), QStringLiteral("Korvanta  ECU  Control"));
        QCOMPARE(box->Label1->text(), QStringLiteral("SN:4711"));
        // Opening the box sends exactly these two reads to the ECU, in this order.
        QCOMPARE(fx.ecu->commandLines(),
                 (QStringList{QStringLiteral("1,RTY,1"), QStringLiteral("1,RSN,1")}));
        QVERIFY(box->Text1->text().isEmpty());
        QVERIFY(!box->ShowCom->isChecked());
        // The box stops the idle check and nothing switches it on again.
        QVERIFY(!w.Timer1.isActive());

        // A second "About" brings the same box to the front.
        w.Startup_About_Click();
        QCOMPARE(FindOpenDialog<frmAbout>(w), box);
        // Still two lines: the second About reused the open box without reading the identity
        // again.
        QCOMPARE(fx.ecu->commandLines().size(), 2);

        box->ShowCom->setChecked(true);
        QVERIFY(pressOk(box, QString(), QString()));
        QVERIFY(fx.module->link.ShowSerialTraffic);
        // OK closes the box; FindOpenDialog skips a dialog that is closing, so it finds none here.
        QVERIFY(!FindOpenDialog<frmAbout>(w));
        QVERIFY(!w.Timer1.isActive());
        QCOMPARE(fx.ui.messages.size(), 0);
    }

    // startMulti and startMaster set the modes before the box opens; messages lists the expected
    // texts in order; saved lists the setting strings, which carry a leading blank.
    void modeTable_data()
    {
        QTest::addColumn<QString>("text1");
        QTest::addColumn<QString>("text2");
        QTest::addColumn<int>("startMulti");
        QTest::addColumn<int>("startMaster");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<int>("multi");
        QTest::addColumn<int>("maxSlaves");
        QTest::addColumn<int>("master");
        QTest::addColumn<QStringList>("saved"); // MultiMode, MultiModeAdr, MasterMode, MaxSlaves

        const QStringList multiOn{QStringLiteral("Multiadress mode activated")};
        // A digit after the multi-address word becomes MaxSlaves; the next rows show that no
        // digit, a 0 or a letter give MaxSlaves 2 rather than keeping 3.
        QTest::newRow("word and 7") << "prand7" << "" << 0 << 0 << multiOn << 1 << 7 << 0
                                    << QStringList{" 1", " 1", " 0", " 7"};
        QTest::newRow("word alone") << "prand" << "" << 0 << 0 << multiOn << 1 << 2 << 0
                                    << QStringList{" 1", " 1", " 0", " 2"};
        QTest::newRow("word and 0") << "prand0" << "" << 0 << 0 << multiOn << 1 << 2 << 0
                                    << QStringList{" 1", " 1", " 0", " 2"};
        QTest::newRow("word and letter") << "prandx" << "" << 0 << 0 << multiOn << 1 << 2 << 0
                                         << QStringList{" 1", " 1", " 0", " 2"};
        // The capitalised word changes nothing: multi stays 0, MaxSlaves 3 and MultiModeAdr 2 as
        // set in the test body.
        QTest::newRow("capital") << "Prand7" << "" << 0 << 0 << QStringList() << 0 << 3 << 0
                                 << QStringList{" 0", " 2", " 0", " 3"};
        QTest::newRow("standard") << "tembra" << "" << 1 << 0
                                  << QStringList{"Standard mode activated"} << 0 << 3 << 0
                                  << QStringList{" 0", " 1", " 0", " 3"};
        QTest::newRow("master and test")
            << "Hoxel" << "Lurm" << 0 << 0
            << QStringList{"Master mode activated", "Lurm mode activated"} << 0 << 3 << 3
            << QStringList{" 0", " 2", " 3", " 3"};
        // Starting with both bits set (3), this code clears bit 1 and leaves 2; the next row
        // clears bit 2 and leaves 1.
        QTest::newRow("master off") << "Dask" << "" << 0 << 3 << QStringList{"Dask mode activated"}
                                    << 0 << 3 << 2 << QStringList{" 0", " 2", " 2", " 3"};
        QTest::newRow("test off") << "" << "KifPax" << 0 << 3
                                  << QStringList{"Lurm mode de-activated"} << 0 << 3 << 1
                                  << QStringList{" 0", " 2", " 1", " 3"};
        // A trailing blank in the first box and a digit after the second word stop either code
        // from matching.
        QTest::newRow("word with blank") << "Hoxel " << "Lurm2" << 0 << 0 << QStringList() << 0
                                         << 3 << 0 << QStringList{" 0", " 2", " 0", " 3"};
        // Empty boxes change no mode, but OK still saves the modes as they stand.
        QTest::newRow("empty") << "" << "" << 0 << 1 << QStringList() << 0 << 3 << 1
                               << QStringList{" 0", " 2", " 1", " 3"};
    }
    void modeTable()
    {
        QFETCH(QString, text1);
        QFETCH(QString, text2);
        QFETCH(int, startMulti);
        QFETCH(int, startMaster);
        QFETCH(QStringList, saved);

        AppFixture fx;
        fx.quietIdleCheck();
        Startup &w = *fx.window;
        MainModule &m = *fx.module;
        m.link.MultiMode = startMulti;
        m.link.MultiModeAdr = 2;
        m.modes.MaxSlaves = 3;
        m.modes.MasterMode = startMaster;
        // Bit 1 of MasterMode goes with Command4 and bit 2 with Command5; the buttons are set to
        // match the starting mode.
        w.Command4->setVisible(startMaster & 1);
        w.Command5->setVisible(startMaster & 2);
        if (startMulti)
            w.adressSelector()->show();

        frmAbout *box = openBox(fx);
        QVERIFY(box);
        QVERIFY(pressOk(box, text1, text2));

        QTEST(fx.ui.messageTexts(), "messages");
        for (const auto &msg : fx.ui.messages)
            QCOMPARE(msg.title, QStringLiteral("DELMORA"));
        QTEST(m.link.MultiMode, "multi");
        QTEST(m.modes.MaxSlaves, "maxSlaves");
        QTEST(m.modes.MasterMode, "master");
        // After OK each button follows its bit of the new mode; for example, 3 to 2 hides Command4
        // and keeps Command5.
        QCOMPARE(w.Command4->isVisibleTo(&w), bool(m.modes.MasterMode & 1));
        QCOMPARE(w.Command5->isVisibleTo(&w), bool(m.modes.MasterMode & 2));
        // A switch to Multiadress mode shows the selector only at the next
        // start; the standard mode takes it away at once.
        QCOMPARE(w.adressSelector()->isVisible(), startMulti == 1 && m.link.MultiMode == 1);
        // Same order as the saved column.
        const char *keys[] = {"MultiMode", "MultiModeAdr", "MasterMode", "MaxSlaves"};
        for (int i = 0; i < 4; ++i)
            QCOMPARE(setting(fx, "Modes", keys[i]), saved[i]);
        QVERIFY(!FindOpenDialog<frmAbout>(w));
        QCOMPARE(fx.ui.beeps, 0);
    }

    void codeNumbers_data()
    {
        QTest::addColumn<QString>("text1");
        QTest::addColumn<QString>("text2");
        QTest::addColumn<int>("service");
        QTest::addColumn<int>("privilege");
        // Halves round to the even neighbour: 12.5 gives 12, and 13.5 gives 14.
        QTest::newRow("halves to even") << "12.5" << "13.5" << 12 << 14;
        // A leading blank is skipped, trailing letters are dropped, and the sign is kept.
        QTest::newRow("leading number") << " 42abc" << "-7" << 42 << -7;
        QTest::newRow("words") << "Hoxel" << "Lurm" << 0 << 0;
        // The limits of a signed 16-bit value still fit.
        QTest::newRow("16-bit edges") << "32767" << "-32768" << 32767 << -32768;
        // Out of room in the code variables: no code.
        QTest::newRow("too large") << "99999" << "32767.5" << 0 << 0;
        // -40000 is outside the 16-bit range and gives 0; the row expects 1 from 1e9.
        QTest::newRow("too small") << "-40000" << "1e9" << 0 << 1;
    }
    void codeNumbers()
    {
        QFETCH(QString, text1);
        QFETCH(QString, text2);
        AppFixture fx;
        fx.quietIdleCheck();
        // ServiceCode starts at 5, so the 0 expected in the words row shows that the old code is
        // overwritten rather than kept.
        fx.module->modes.ServiceCode = 5;
        frmAbout *box = openBox(fx);
        QVERIFY(box);
        // Clears the identity reads, so the final comparison sees only what OK sent: nothing.
        fx.ecu->clearReceived();
        QVERIFY(pressOk(box, text1, text2));
        QTEST(fx.module->modes.ServiceCode, "service");
        QTEST(fx.module->modes.PrivilegeCode, "privilege");
        QCOMPARE(fx.ecu->commandLines(), QStringList());
    }

    void reloadCodeReadsMenusFirst()
    {
        AppFixture fx;
        fx.quietIdleCheck();
        frmAbout *box = openBox(fx);
        QVERIFY(box);
        fx.ecu->clearReceived();
        auto menuReads = [&] {
            return int(fx.ecu->commandLines().filter(QStringLiteral(",RMI,")).size());
        };
        int readsAtFirstMessage = -1;
        // Records how many menu reads had been sent at the first message; if that equals the final
        // count, every read came before the user was told and none came after.
        fx.ui.onMessage = [&](const ScriptedUi::Message &) {
            if (readsAtFirstMessage < 0)
                readsAtFirstMessage = menuReads();
        };
        // The second box carries the reload code, which the test then expects as PrivilegeCode.
        QVERIFY(pressOk(box, QStringLiteral("Hoxel"), QStringLiteral("5130")));
        QCOMPARE(fx.ui.messageTexts(), QStringList{QStringLiteral("Master mode activated")});
        QVERIFY(menuReads() > 0);
        QCOMPARE(readsAtFirstMessage, menuReads());
        QCOMPARE(fx.module->modes.PrivilegeCode, 5130);
        // The re-read gives the ECU a new cache token.
        QCOMPARE(fx.ecu->identity().serNo, setting(fx, "Settings", "SerNo"));
        QCOMPARE(fx.module->modes.MasterMode, 1);
    }

    void configuredCodesReplaceTheDefaults()
    {
        AppFixture fx;
        fx.quietIdleCheck();
        SettingsStore &s = fx.settings.store();
        // Codes entries replace the built-in code words; the built-in ones no longer work.
        s.SaveSetting(QStringLiteral("Codes"), QStringLiteral("MultiMode"), QStringLiteral("zorp"));
        s.SaveSetting(QStringLiteral("Codes"), QStringLiteral("ReloadPlain"), QStringLiteral("1234"));

        frmAbout *box = openBox(fx);
        QVERIFY(box);
        fx.ecu->clearReceived();
        // Built-in words with both codes replaced: no mode changes, no message and nothing sent.
        QVERIFY(pressOk(box, QStringLiteral("prand5"), QStringLiteral("2420")));
        QCOMPARE(fx.module->link.MultiMode, 0);
        QCOMPARE(fx.ui.messages.size(), 0);
        QCOMPARE(fx.ecu->commandLines(), QStringList());

        // OK closed the first box, so About opens a new one.
        box = openBox(fx);
        QVERIFY(box);
        QVERIFY(pressOk(box, QStringLiteral("zorp5"), QStringLiteral("1234")));
        QCOMPARE(fx.ui.messageTexts(), QStringList{QStringLiteral("Multiadress mode activated")});
        QCOMPARE(fx.module->link.MultiMode, 1);
        QCOMPARE(fx.module->modes.MaxSlaves, 5);
        // The menus are read before the switch, still without an address prefix.
        QVERIFY(fx.ecu->commandLines().contains(QStringLiteral("1,RMI, 0")));
        // Configured values are read, never written back.
        QVERIFY(!fx.settings.fileText().contains(QLatin1String("Hoxel")));
    }

    void windowFrameCloseOnlyCopiesShowCom()
    {
        AppFixture fx;
        fx.quietIdleCheck();
        fx.module->link.ShowSerialTraffic = true;
        frmAbout *box = openBox(fx);
        QVERIFY(box);
        box->Text1->setText(QStringLiteral("Hoxel"));
        // The window frame's close, not OK: the code typed in is ignored.
        box->close();
        // The unchecked box is copied into ShowSerialTraffic, overriding the true set above.
        QVERIFY(!fx.module->link.ShowSerialTraffic);
        QCOMPARE(fx.module->modes.MasterMode, 0);
        // Nothing was saved, so the key reads as "<missing>".
        QCOMPARE(setting(fx, "Modes", "MasterMode"), QStringLiteral("<missing>"));
        QCOMPARE(fx.ui.messages.size(), 0);
    }

    void externalPrograms()
    {
        AppFixture fx;
        fx.quietIdleCheck();
        frmAbout *box = openBox(fx);
        QVERIFY(box);

        // Command1 asks the fixture's UI to start the loader from the application's directory; the
        // UI lists what it was asked to start.
        box->frmAbout_Command1_Click();
        const QString loader = QCoreApplication::applicationDirPath() + QStringLiteral("/vorblink");
        QCOMPARE(fx.ui.startedPrograms, QStringList{loader});
        QCOMPARE(fx.ui.messages.size(), 0);
        // With the start refused, a message naming the program's path appears and the box stays
        // open.
        fx.ui.startProgramAnswer = false;
        box->frmAbout_Command1_Click();
        QCOMPARE(fx.ui.messages.size(), 1);
        QVERIFY(fx.ui.messages[0].text.contains(loader));
        QVERIFY(FindOpenDialog<frmAbout>(*fx.window));

        // No machine registry here: the system information is unavailable.
        fx.ui.messages.clear();
        box->frmAbout_cmdSysInfo_Click();
        QCOMPARE(fx.ui.messageTexts(),
                 QStringList{QStringLiteral("Systeminformationen sind momentan nicht verfügbar")});
        QString value = QStringLiteral("old");
        // Without a registry the lookup fails and empties value, so "old" does not survive.
        QVERIFY(!frmAbout::GetKeyValue(MachineRegistry::LocalMachine,
                                       QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools\\MSINFO"),
                                       QStringLiteral("PATH"), value));
        QCOMPARE(value, QString());
    }

    void registryValueText_data()
    {
        QTest::addColumn<quint32>("type");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        // The 22 bytes include a trailing NUL, which is not part of the text.
        QTest::newRow("text with NUL") << 1u << QByteArray("C:\\Tools\\msinfo32.exe", 22)
                                       << "C:\\Tools\\msinfo32.exe";
        QTest::newRow("number") << 4u << QByteArray("\x12\x00\x0a\x01", 4) << "&h1A012";
        QTest::newRow("number, high byte 0") << 4u << QByteArray("\x05\x00\x00\x00", 4) << "&h005";
        // For any other value type, the fallback passed in is returned unchanged.
        QTest::newRow("other type") << 3u << QByteArray("\x01\x02", 2) << "previous";
    }
    void registryValueText()
    {
        QFETCH(quint32, type);
        QFETCH(QByteArray, bytes);
        QTEST(MachineRegistry::ValueText({type, bytes}, QStringLiteral("previous")), "text");
    }
};

QTEST_MAIN(TstAboutBox)
#include "tst_aboutbox.moc"
