// The pilot-name and radio-modem dialogs against the simulated ECU and the
// simulated modem in front of it.

#include "AppFixture.h"
#include "app/PilotForm.h"
#include "app/SetWireless.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

// Each slot that drives a dialog builds its own AppFixture and calls quietIdleCheck before opening
// it. The static helpers open the pilot form and read the link's byte counter, and the two scale
// constants are passed as AppFixture's second argument.
class TstPilotModem : public QObject
{
    Q_OBJECT

    static bool settled(const QPointer<LinkDialog> &dialog) { return dialogSettled(dialog); }

    // "Set Pilot name", and the form's read to its end.
    static PilotForm *openPilotForm(AppFixture &fx)
    {
        fx.window->Startup_Pilot_Name_Click();
        QPointer<PilotForm> form = FindOpenDialog<PilotForm>(*fx.window);
        // A form that never appears, or whose opening read does not settle, yields nullptr; the
        // callers' QVERIFY(form) then fails the test.
        if (!form || !settled(form.data()))
            return nullptr;
        // The QPointer converts to a raw pointer here, so a form deleted while it settled also
        // comes back as nullptr.
        return form;
    }

    // The modem's answers are read a fixed time after each command: 100 ms
    // and a read of 100 ms for a read-out step, 300 ms and a read of 100 ms
    // for a setting step. Shortened below 200 ms, that is less than a busy
    // machine may take to pass a line to the simulated modem and back: the
    // read-out runs at real timing, the setting at half of it. The escape
    // also needs a quiet line of 200 ms after "+++" (500 ms at half).
    static constexpr double kReadScale = 1.0;
    // The read-out test builds its fixture with kReadScale; the address-check and set-sequence
    // tests use kSetScale.
    static constexpr double kSetScale = 0.5;

    // Bytes the program has put on the wire so far, counted by the link as
    // it sends them (the simulator's record may lag behind).
    static qint64 sent(AppFixture &fx) { return fx.module->link.RS232Info().BytesSent; }

private slots:
    // ---------------------------------------------------------------- pilot name

    void pilotNames_data()
    {
        QTest::addColumn<QString>("typed");
        // An empty textAfter goes with an accepted name, because the dialog closes and there is no
        // box left to read.
        QTest::addColumn<QString>("textAfter"); // the box when the dialog stays open
        QTest::addColumn<QString>("written");   // the WSN line, empty when nothing goes out
        QTest::addColumn<QString>("message");   // what the user is told, if anything

        // An empty message means the user must be told nothing at all; the rejected rows compare
        // the message list against it.
        const QString none;
        // Sixteen characters is the longest name expected to go out, as the last field of the WSN
        // line after the serial number 4711.
        QTest::newRow("16 characters") << "Sixteen-Chars-OK" << QString()
                                       << "1,WSN,4711,Sixteen-Chars-OK" << none;
        // The seventeen-character name is expected to be cut back to its first sixteen characters
        // in the box, with a beep and nothing sent.
        QTest::newRow("17 characters") << "Seventeen-Chars-X" << "Seventeen-Chars-" << QString() << none;
        // The comma, line feed and carriage return rows are each expected to give one beep, no
        // message, no line out and the box reading "Name".
        QTest::newRow("comma") << "Max,Power" << "Name" << QString() << none;
        QTest::newRow("line feed") << "Max\nPower" << "Name" << QString() << none;
        QTest::newRow("carriage return") << "Max\rPower" << "Name" << QString() << none;
        // An empty name is still written, leaving the WSN line's last field empty.
        QTest::newRow("empty") << "" << QString() << "1,WSN,4711," << none;
        QTest::newRow("Latin-1 letters") << QStringLiteral("J\u00f6rg M\u00fc\u00dfig") << QString()
                                         << QStringLiteral("1,WSN,4711,J\u00f6rg M\u00fc\u00dfig") << none;
        // A character outside Latin-1 is refused with a message that quotes it.
        QTest::newRow("outside Latin-1") << QStringLiteral("\u0141ukasz") << "Name" << QString()
                                         << QStringLiteral("The character \"\u0141\" cannot be sent to the ECU.");
        // The emoji is two UTF-16 units, yet the message is expected to quote it as one whole
        // character.
        QTest::newRow("beyond the BMP") << QStringLiteral("Max\U0001F680") << "Name" << QString()
                                        << QStringLiteral("The character \"\U0001F680\" cannot be sent to the ECU.");
    }
    void pilotNames()
    {
        QFETCH(QString, typed);
        QFETCH(QString, textAfter);
        QFETCH(QString, written);
        QFETCH(QString, message);

        AppFixture fx;
        fx.quietIdleCheck();
        QPointer<PilotForm> form = openPilotForm(fx);
        QVERIFY(form);
        QCOMPARE(form->windowTitle(), QStringLiteral("Pilot Name"));
        QCOMPARE(form->Text1->text(), QStringLiteral("Pilot"));
        // Opening the form reads the type and the serial number, the same two lines the idle check
        // sends.
        QCOMPARE(fx.ecu->commandLines(),
                 (QStringList{QStringLiteral("1,RTY,1"), QStringLiteral("1,RSN,1")}));
        // Cleared so the checks below see only the lines the OK click causes.
        fx.ecu->clearReceived();

        form->Text1->setText(typed);
        // The box takes the text unchanged, so any cut of the seventeen-character name must come
        // from the click.
        QCOMPARE(form->Text1->text(), typed);
        form->PilotForm_Command1_Click();
        QVERIFY(settled(form.data()));
        // An empty written column marks a rejected name: the form stays open, keeps its text as
        // textAfter and sends nothing.
        if (written.isEmpty()) {
            QCOMPARE(fx.ui.beeps, 1);
            QCOMPARE(form->Text1->text(), textAfter);
            QCOMPARE(FindOpenDialog<PilotForm>(*fx.window), form.data());
            QCOMPARE(fx.ecu->commandLines(), QStringList());
            QCOMPARE(fx.ui.messageTexts(), message.isEmpty() ? QStringList() : QStringList{message});
            return;
        }
        QCOMPARE(fx.ui.beeps, 0);
        // An accepted name goes out as the WSN line followed by "1,WEE,2", and no other line.
        QCOMPARE(fx.ecu->commandLines(), (QStringList{written, QStringLiteral("1,WEE,2")}));
        // The simulated ECU's stored identity must now carry the typed name.
        QCOMPARE(fx.ecu->identity().pilotName, typed);
        QVERIFY(!FindOpenDialog<PilotForm>(*fx.window));
        QCOMPARE(fx.ui.messages.size(), 0);
    }

    void pilotCancelWritesNothing()
    {
        AppFixture fx;
        fx.quietIdleCheck();
        QPointer<PilotForm> form = openPilotForm(fx);
        QVERIFY(form);
        fx.ecu->clearReceived();
        const qint64 before = sent(fx);
        form->Text1->setText(QStringLiteral("Other"));
        // Command2 is the cancel button here: it closes the form without a write.
        form->PilotForm_Command2_Click();
        // The form is no longer found as open at once, even while its object may still be waiting
        // for deletion.
        QVERIFY(!FindOpenDialog<PilotForm>(*fx.window));
        QVERIFY2(waitUntil([&] { return form.isNull() && fx.linkFree(); }),
                 "the form did not go and give the link back");
        // The byte count is compared as well as the line record, since the record may lag behind
        // what was put on the wire.
        QCOMPARE(sent(fx), before);
        QCOMPARE(fx.ecu->commandLines(), QStringList());
    }

    void pilotWaitsForTheIdleCheck()
    {
        // Runs at real timing, so the 60 ms reply delay below keeps the check waiting in its probe
        // while the menu is chosen.
        AppFixture fx({}, 1.0);
        fx.quietIdleCheck();
        // The cached serial number matches: the check re-reads no menus.
        fx.settings.store().SaveSetting(QStringLiteral("Settings"), QStringLiteral("SerNo"),
                                        QStringLiteral("4711"));
        fx.ecu->setReplyDelayMs(60);
        QStringList linesAtCheckEnd;
        // Records what went out at the moment the check ends, to show that the form's read had not
        // started by then.
        connect(fx.window.get(), &Startup::checkFinished, fx.window.get(),
                [&] { linesAtCheckEnd = fx.ecu->commandLines(); });
        // The menu is chosen while the check waits for the ECU (in its
        // probe): the form opens at once, its read waits for the link and
        // then happens.
        fx.window->Startup_Timer1_Timer();
        QVERIFY(fx.window->checking());
        fx.window->Startup_Pilot_Name_Click();
        PilotForm *open = FindOpenDialog<PilotForm>(*fx.window);
        // The form is visible at once while its exchange is still pending behind the check.
        QVERIFY(open && open->isVisible() && open->exchangeRunning());
        QVERIFY2(waitUntil([&] { return fx.ecu->commandLines().size() >= 4; }),
                 "the check and the form's read did not both go out");
        QPointer<PilotForm> form = FindOpenDialog<PilotForm>(*fx.window);
        QVERIFY(form);
        QVERIFY(settled(form.data()));
        // At the check's end only its own two lines had gone out, so the form's read followed the
        // check instead of mixing with it.
        QCOMPARE(linesAtCheckEnd,
                 (QStringList{QStringLiteral("1,RTY,1"), QStringLiteral("1,RSN,1")}));
        QCOMPARE(fx.ecu->commandLines(),
                 (QStringList{QStringLiteral("1,RTY,1"), QStringLiteral("1,RSN,1"),
                              QStringLiteral("1,RTY,1"), QStringLiteral("1,RSN,1")}));
        QCOMPARE(form->Text1->text(), QStringLiteral("Pilot"));
        // A tick while the form talks starts no check.
        fx.ecu->clearReceived();
        form->Text1->setText(QStringLiteral("Ace"));
        form->PilotForm_Command1_Click();
        QVERIFY(form->exchangeRunning());
        fx.window->Startup_Timer1_Timer();
        QVERIFY(!fx.window->checking());
        QVERIFY2(waitUntil([&] { return form.isNull(); }), "the form did not go after its write");
        // The record holds just the write and "1,WEE,2", proving the tick sent nothing.
        QCOMPARE(fx.ecu->lines(),
                 (QStringList{QStringLiteral("1,WSN,4711,Ace"), QStringLiteral("1,WEE,2")}));
        QCOMPARE(fx.module->link.UnleasedOperations(), 0);
    }

    // ---------------------------------------------------------------- modem

    void modemAddressesAreReadOnActivation()
    {
        AppFixture fx({}, kReadScale);
        fx.quietIdleCheck();
        fx.ecu->setModemNetworkAddress(QStringLiteral("5"));
        fx.ecu->setModemModuleAddress(QStringLiteral("1234"));
        fx.window->Startup_SetWirelessAdress_Click();
        QPointer<SetWireless> dialog = FindOpenDialog<SetWireless>(*fx.window);
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Set Wireless adress"));
        // The spy records each wait text the dialog shows, in order, for comparison at the end.
        QSignalSpy waitText(dialog.data(), &SetWireless::waitTextChanged);
        // A re-activation while the modem talks starts nothing.
        QVERIFY2(waitUntil([&] { return dialog->exchangeRunning(); }), "the read never started");
        // Activating again while the first read is running must send nothing; the four-line record
        // below proves it.
        dialog->SetWireless_Form_Activate();
        QVERIFY2(waitUntil([&] { return dialog->WirelessAdrText->text() == QLatin1String("5"); }),
                 "the network address was never shown");
        QVERIFY2(waitUntil([&] { return !dialog->exchangeRunning(); }), "the read did not end");
        QCOMPARE(dialog->ModuleAdressText->text(), QStringLiteral("1234"));
        QCOMPARE(fx.ecu->lines(), (QStringList{"+++", "ATHP", "ATDT", "ATCN"}));
        // The read ends with ATCN, so the simulated modem has left command mode.
        QVERIFY(!fx.ecu->modemInCommandMode());
        QCOMPARE(fx.ui.messages.size(), 0);
        QCOMPARE(dialog->WaitText->text(), QString());
        // The idle-check timer runs again once the read is over.
        QVERIFY(fx.window->Timer1.isActive());
        QVERIFY(dialog->Command2->isEnabled());
        QStringList seen;
        for (const auto &args : waitText)
            seen << args.at(0).toString();
        // The read shows the step labels exactly as the program emits them, and ends with an empty
        // text that clears the line.
        QCOMPARE(seen, (QStringList{"Reading adress...", "Reading adress 1/4", "Setting adress 2/4", "Setting adress 3/4",
                                    "Setting adress 4/4", ""}));

        // Without a modem nothing answers.
        fx.ecu->setModemAttached(false);
        fx.ecu->clearReceived();
        // GetWirelessAdr reports true here although no modem answers; the failure then appears as
        // the single "Wavlon not found !" message.
        QVERIFY(dialog->GetWirelessAdr());
        QVERIFY(settled(dialog.data()));
        QCOMPARE(fx.ui.messages.size(), 1);
        QCOMPARE(fx.ui.messages[0].text, QStringLiteral("Wavlon not found !"));
        QCOMPARE(fx.ui.messages[0].title, QStringLiteral("Error !"));
        dialog->SetWireless_Command1_Click();
        QVERIFY(waitUntil([&] { return dialog.isNull(); }));
    }

    // The network address is expected to be one character from 0 to 6, or a sign. The module
    // address is expected to be 0 to 65535 and not empty. With both wrong, only the network
    // message appears.
    void modemAddressChecks_data()
    {
        QTest::addColumn<QString>("network");
        QTest::addColumn<QString>("module");
        QTest::addColumn<QString>("message");
        const QString badNetwork = QStringLiteral("Value for network adress not valid !");
        const QString badModule = QStringLiteral("Value for module-adress not valid !");
        QTest::newRow("network 7") << "7" << "100" << badNetwork;
        QTest::newRow("network empty") << "" << "100" << badNetwork;
        QTest::newRow("network two characters") << "12" << "100" << badNetwork;
        QTest::newRow("network negative") << "-" << "100" << QString();
        QTest::newRow("module 65536") << "3" << "65536" << badModule;
        QTest::newRow("module empty") << "3" << "" << badModule;
        QTest::newRow("module -1") << "3" << "-1" << badModule;
        QTest::newRow("both bad") << "9" << "-1" << badNetwork;
    }
    void modemAddressChecks()
    {
        QFETCH(QString, network);
        QFETCH(QString, module);
        QFETCH(QString, message);
        // The sign-only row needs no fixture: it only asks the static check, which accepts it.
        if (message.isEmpty()) {
            // A sign alone reads as 0: it passes and goes out as typed.
            QVERIFY(SetWireless::NetworkAdressValid(network));
            return;
        }
        AppFixture fx({}, kSetScale);
        fx.quietIdleCheck();
        // Not shown: no activation, no read.
        auto *dialog = new SetWireless(*fx.module, *fx.window);
        dialog->WirelessAdrText->setText(network);
        dialog->ModuleAdressText->setText(module);
        fx.ecu->clearReceived();
        const qint64 before = sent(fx);
        dialog->SetWireless_Command2_Click();
        QVERIFY(settled(dialog));
        QCOMPARE(fx.ui.messages.size(), 1);
        QCOMPARE(fx.ui.messages[0].text, message);
        QCOMPARE(fx.ui.messages[0].title, QStringLiteral("Error"));
        QCOMPARE(fx.ui.beeps, 1);
        // Only the field named in the message is reset to "0". For "both bad", network "9" becomes
        // "0" and module "-1" stays.
        const bool networkBad = message.contains(QLatin1String("network"));
        QCOMPARE(dialog->WirelessAdrText->text(), networkBad ? QStringLiteral("0") : network);
        QCOMPARE(dialog->ModuleAdressText->text(), networkBad ? module : QStringLiteral("0"));
        QCOMPARE(dialog->WaitText->text(), QString());
        QVERIFY(dialog->Command1->isEnabled() && dialog->Command2->isEnabled());
        QVERIFY(fx.window->Timer1.isActive());
        QVERIFY(fx.linkFree());
        // A refused value puts no byte on the wire and no line in the record.
        QCOMPARE(sent(fx), before);
        QCOMPARE(fx.ecu->lines(), QStringList());
    }

    void modemSetSequence_data()
    {
        QTest::addColumn<QString>("network");
        QTest::addColumn<QString>("module");
        QTest::addColumn<QString>("silenced");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("committedNetwork");
        QTest::addColumn<QString>("committedModule");

        // A full run sends six lines: the escape, network, module, ATSY A, the ATWR store and ATCN
        // back to data mode.
        QTest::newRow("all answered") << "6" << "65535" << QString()
                                      << QStringList{"+++", "ATHP 6", "ATDT 65535", "ATSY A", "ATWR", "ATCN"}
                                      << true << "6" << "65535";
        // The module address goes out as typed, "00012", but the modem is expected to store it as
        // 12.
        QTest::newRow("as typed") << "3" << "00012" << QString()
                                  << QStringList{"+++", "ATHP 3", "ATDT 00012", "ATSY A", "ATWR", "ATCN"}
                                  << true << "3" << "12";
        // Stored, but the modem never confirmed the way back.
        QTest::newRow("silent ATCN") << "3" << "4711" << "ATCN"
                                     << QStringList{"+++", "ATHP 3", "ATDT 4711", "ATSY A", "ATWR", "ATCN"}
                                     << false << "3" << "4711";
        // A failed step: nothing is stored, command mode is left anyway.
        QTest::newRow("silent ATSY") << "2" << "4711" << "ATSY"
                                     << QStringList{"+++", "ATHP 2", "ATDT 4711", "ATSY A", "ATCN"}
                                     << false << "1" << "99";
        // "abc" gets past the dialog's own check and goes out. No ATWR follows, so the seeded
        // addresses stay committed.
        QTest::newRow("module refused") << "2" << "abc" << QString()
                                        << QStringList{"+++", "ATHP 2", "ATDT abc", "ATSY A", "ATCN"}
                                        << false << "1" << "99";
    }
    void modemSetSequence()
    {
        QFETCH(QString, network);
        QFETCH(QString, module);
        QFETCH(QString, silenced);
        QFETCH(bool, success);

        AppFixture fx({}, kSetScale);
        fx.quietIdleCheck();
        // Seeded addresses that the failing rows expect to find still committed afterwards.
        fx.ecu->setModemNetworkAddress(QStringLiteral("1"));
        fx.ecu->setModemModuleAddress(QStringLiteral("99"));
        auto *dialog = new SetWireless(*fx.module, *fx.window);
        dialog->WirelessAdrText->setText(network);
        dialog->ModuleAdressText->setText(module);
        if (!silenced.isEmpty())
            fx.ecu->silenceModemCommand(silenced);
        QSignalSpy waitText(dialog, &SetWireless::waitTextChanged);

        dialog->SetWireless_Command2_Click();
        QVERIFY(settled(dialog));
        // QTEST compares against the row's "sent" column, which is not fetched above.
        QTEST(fx.ecu->lines(), "sent");
        QCOMPARE(fx.ui.messages.size(), 1);
        QCOMPARE(fx.ui.messages[0].text, success ? QStringLiteral("Adress is set !")
                                                 : QStringLiteral("Adress could not be set !"));
        QCOMPARE(fx.ui.messages[0].title, success ? QStringLiteral("Success !") : QStringLiteral("Error !"));
        QTEST(fx.ecu->committedModemNetworkAddress(), "committedNetwork");
        QTEST(fx.ecu->committedModemModuleAddress(), "committedModule");
        // The modem stays in command mode only when its ATCN reply is silenced.
        QCOMPARE(fx.ecu->modemInCommandMode(), silenced == QLatin1String("ATCN"));
        QStringList seen;
        for (const auto &args : waitText)
            seen << args.at(0).toString();
        // Every row expects all six step labels, even the rows that send only five lines.
        QCOMPARE(seen, (QStringList{"Setting adress...", "Setting adress 1/6", "Setting adress 2/6",
                                    "Setting adress 3/6", "Setting adress 4/6", "Setting adress 5/6",
                                    "Setting adress 6/6", ""}));
        QVERIFY(fx.window->Timer1.isActive());
        // Failure is reported by the message alone, with no beep, unlike the rejected values
        // above.
        QCOMPARE(fx.ui.beeps, 0);
    }
};

QTEST_MAIN(TstPilotModem)
#include "tst_pilotmodem.moc"
