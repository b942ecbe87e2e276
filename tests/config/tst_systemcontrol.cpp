// The system-control window against the simulated ECU, opened by the main
// window's "ECU System Control" button in master mode: the snapshot read out
// and its exact file, load and save, the write-back line by line with its
// results window, the service commands with their lines and outcomes, and
// closes at the worst moments.

#include "AppFixture.h"
#include "config/EcuSnapshot.h"
#include "config/HardwareTest.h"
#include "config/KeyPairRule.h"
#include "config/SaveECU2Disk.h"
#include "config/WriteECUResults.h"
#include "platform/PrinterService.h"
#include "simecu/SimService.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <thread>

namespace {

const QString Guard = QStringLiteral("2853");      // the simulated ECU's service guard
const QString ResetGuardNo = QStringLiteral("6170"); // and its reset guard

struct ControlFixture : AppFixture
{
    explicit ControlFixture(const sim::SimEcu::Options &options = {}, double timeScale = 0.25,
                            bool openNow = true)
        : AppFixture(options, timeScale)
    {
        settings.store().SaveSetting(QStringLiteral("Modes"), QStringLiteral("MasterMode"),
                                     QStringLiteral(" 1"));
        settings.store().SaveSetting(QStringLiteral("Codes"), QStringLiteral("UnlockSecret"),
                                     QString::number(sim::SimUnlockSecret));
        start();
        if (openNow)
            open();
    }

    void open()
    {
        QVERIFY(window->Command4->isVisible());
        ecu->clearReceived();
        QTest::mouseClick(window->Command4, Qt::LeftButton);
        w = qobject_cast<SaveECU2Disk *>(window->openChild());
        QVERIFY(w);
        QVERIFY(settle());
    }

    bool settle(int ms = 30000)
    {
        return waitUntil([this] { return w && w->idle(); }, ms);
    }

    void click(QPushButton *button)
    {
        QVERIFY(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(settle());
    }

    void closeWindow()
    {
        QTest::mouseClick(w->Command2, Qt::LeftButton);
        QVERIFY(waitUntil([this] { return !window->openChild() && linkFree(); }, 20000));
        QTest::qWait(1);
        QVERIFY(w.isNull());
    }

    QStringList linesLike(const QString &start) const
    {
        QStringList out;
        for (const QString &l : ecu->commandLines())
            if (l.startsWith(start))
                out << l;
        return out;
    }

    QPointer<SaveECU2Disk> w;
};

QString paramLine(const QString &name, const QString &value)
{
    return EcuSnapshot::ParamHead(name) + value;
}

QString rpa(int m, int p)
{
    return QStringLiteral("1,RPA, %1, %2").arg(m).arg(p);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

class TstSystemControl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The header's date follows the user's locale.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }

    // ---------------------------------------------------------------- snapshot

    // Both boxes unchecked, MenuCount 8: the header, menu 3 alone, the end
    // line. A value below its minimum is stored and shown clamped, a name of
    // 20 characters meets its ": " directly, a failed read shows "?".
    void readOutAndSaveExactBytes()
    {
        sim::SimEcu::Options o;
        ControlFixture fx(o, 0.25, false);
        QList<sim::SimMenu> menus = fx.ecu->menus();
        menus[3].params[0].value = QStringLiteral("0.5");                   // min 1
        menus[3].params[1].name = QStringLiteral("Ignition RPM (x1000)");   // 20 characters
        fx.ecu->setMenus(menus);
        sim::SimIdentity id = fx.ecu->identity();
        id.pilotName = QStringLiteral("J\u00F6rg");
        fx.ecu->setIdentity(id);
        fx.open();
        SaveECU2Disk &w = *fx.w;
        QCOMPARE(w.windowTitle(), QStringLiteral("ECU System Control"));
        QCOMPARE(w.snapshot(), QStringLiteral("---\r\n"));
        QCOMPARE(fx.module->menus.MenuCount, 8);
        w.setClock([] { return QDateTime(QDate(2026, 12, 14), QTime(22, 5, 9)); });
        sim::SimReply silent;
        silent.silent = true;
        fx.ecu->setReply(rpa(3, 2), silent);
        fx.ecu->clearReceived();
        fx.click(w.Command1);

        // The menus, then the identity, then one live read per parameter.
        const QStringList lines = fx.ecu->commandLines();
        const QStringList tail = lines.mid(lines.indexOf(QStringLiteral("1,RTY,1")));
        QCOMPARE(tail, (QStringList{"1,RTY,1", "1,RSN,1", rpa(3, 0), rpa(3, 1), rpa(3, 2),
                                    rpa(3, 2), rpa(3, 2)}));
        QCOMPARE(lines.first(), QStringLiteral("1,RMI, 0"));

        const QString expected = QStringLiteral(
            "Date: 14.12.26\r\n"
            "Time: 22:05:09\r\n"
            "Hardware Version:KVT-ECU IV-r\r\n"
            "Software Version:  8.2\r\n"
            "Serial#: %1\r\n"
            "Type: KJ80\r\n"
            "Total Operation Time:  5321\r\n"
            "PilotName: J\u00F6rg\r\n"
            "\r\n"
            "----------Limits Menu ----------\r\n"
            "Menu : 3\r\n"
            "'Glow Power (V)'      :  1\r\n"
            "'Ignition RPM (x1000)': 5000\r\n"
            "'Start Timeout (s)'   : ?\r\n"
            "--- DATA END ---").arg(fx.module->identity.SerNo);
        QCOMPARE(w.snapshot(), expected);
        QCOMPARE(w.InfoText->toPlainText(), QString(expected).replace("\r\n", "\n"));
        QCOMPARE(fx.module->menus.menu(3).number(0), 1.0);
        QCOMPARE(fx.module->menus.menu(3).ParamValueText[0], QStringLiteral(" 1"));

        // Saved as the dialog's proposal with ".ecu", in windows-1252, with
        // one more CR LF.
        QTemporaryDir dir;
        const QString stem = dir.filePath(QStringLiteral("J\u00F6rg_KJ80_") + fx.module->identity.SerNo);
        fx.ui.fileAnswers << stem;
        fx.click(w.Command3);
        QCOMPARE(fx.ui.fileDialogProposals.last(),
                 QStringLiteral("J\u00F6rg_KJ80_") + fx.module->identity.SerNo);
        QByteArray bytes = expected.toLatin1() + "\r\n";
        QCOMPARE(readFile(stem + QStringLiteral(".ecu")), bytes);
        QVERIFY(bytes.contains("J\xF6rg"));
        fx.closeWindow();
    }

    void menusChosenByTheTwoBoxes_data()
    {
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<bool>("system");
        QTest::addColumn<QList<int>>("menus");
        QTest::newRow("neither") << false << false << QList<int>{3};
        QTest::newRow("read-only values") << true << false << QList<int>{0, 2, 3, 5, 6, 7, 8};
        QTest::newRow("system settings") << false << true << QList<int>{1, 3, 4};
        QTest::newRow("both") << true << true << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8};
    }
    void menusChosenByTheTwoBoxes()
    {
        QFETCH(bool, readOnly);
        QFETCH(bool, system);
        QFETCH(QList<int>, menus);
        ControlFixture fx;
        fx.w->ReadOnlyCheck->setChecked(readOnly);
        fx.w->SystemSettingsCheck->setChecked(system);
        fx.click(fx.w->Command1);
        QList<int> found;
        int params = 0;
        for (const QString &line : fx.w->snapshot().split("\r\n")) {
            if (line.startsWith("Menu :"))
                found << line.mid(6).trimmed().toInt();
            params += line.startsWith('\'') ? 1 : 0;
        }
        QCOMPARE(found, menus);
        QCOMPARE(fx.linesLike("1,RPA").size(), params);
        QVERIFY(fx.w->snapshot().endsWith("\r\n--- DATA END ---"));
        fx.closeWindow();
    }

    void proposedNames_data()
    {
        QTest::addColumn<QString>("pilot");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("name");
        QTest::newRow("all three") << "Pilot" << "KJ80" << "4711" << "Pilot_KJ80_4711";
        QTest::newRow("serial only") << "" << "" << "4711" << "_4711";
        QTest::newRow("no engine type") << "Pilot" << "" << "4711" << "Pilot_4711";
        QTest::newRow("no pilot") << "" << "KJ80" << "4711" << "_KJ80_4711";
        QTest::newRow("separators") << "../x" << "A\\B" << "1/2" << ".._x_A_B_1_2";
        QTest::newRow("control characters") << "P\tQ\r" << "K\x01" << "4\n" << "P_Q__K__4_";
        // The Windows file dialog refuses these in a name.
        QTest::newRow("Windows-forbidden") << "A:B?" << "K*\"<>|" << "1" << "A_B__K______1";
    }
    void proposedNames()
    {
        QFETCH(QString, pilot);
        QFETCH(QString, type);
        QFETCH(QString, serial);
        QFETCH(QString, name);
        QCOMPARE(EcuSnapshot::ProposedFileName(pilot, type, serial), name);
    }

    // A loaded file is taken line by line whatever its line ends, "°" and
    // all; saving it again adds the one CR LF of every save. Cancel, an
    // unreadable file and a "No" to overwriting change nothing.
    void loadAndSave()
    {
        ControlFixture fx;
        SaveECU2Disk &w = *fx.w;
        QTemporaryDir dir;
        const QString crlf = dir.filePath("crlf.ecu");
        const QByteArray original = "Date: x\r\n'Max. EGT'            : 750 \xB0" "C\r\n--- DATA END ---\r\n";
        writeFile(crlf, original);
        fx.ui.fileAnswers << crlf;
        fx.click(w.Command5);
        const QString text = QStringLiteral("Date: x\r\n'Max. EGT'            : 750 \u00B0C\r\n--- DATA END ---\r\n");
        QCOMPARE(w.snapshot(), text);
        QCOMPARE(w.InfoText->toPlainText(), QString(text).replace("\r\n", "\n"));

        const QString copy = dir.filePath("copy.ecu");
        fx.ui.fileAnswers << copy;
        fx.click(w.Command3);
        QCOMPARE(readFile(copy), original + "\r\n");

        // Line feeds alone, and a last line without an end.
        const QString lf = dir.filePath("lf.ecu");
        writeFile(lf, "A\nB\r\rC");
        fx.ui.fileAnswers << lf;
        fx.click(w.Command5);
        QCOMPARE(w.snapshot(), QStringLiteral("A\r\nB\r\n\r\nC\r\n"));

        // Cancel, and a file that vanished: the snapshot stays.
        fx.ui.fileAnswers << QString();
        fx.click(w.Command5);
        QCOMPARE(w.snapshot(), QStringLiteral("A\r\nB\r\n\r\nC\r\n"));

        // An empty file gives an empty snapshot.
        const QString empty = dir.filePath("empty.ecu");
        writeFile(empty, QByteArray());
        fx.ui.fileAnswers << empty;
        fx.click(w.Command5);
        QCOMPARE(w.snapshot(), QString());

        // Overwriting asks; "No" keeps the old file, "Yes" replaces it.
        w.InfoText->setPlainText(QStringLiteral("typed\nby hand"));
        QCOMPARE(w.snapshot(), QStringLiteral("typed\r\nby hand"));
        fx.ui.messages.clear();
        fx.ui.fileAnswers << copy;
        fx.click(w.Command3);
        QCOMPARE(fx.ui.messages.size(), 1);
        QVERIFY(fx.ui.messages[0].text.contains(copy));
        QCOMPARE(readFile(copy), original + "\r\n");
        fx.ui.retryAnswers << true;
        fx.ui.fileAnswers << copy;
        fx.click(w.Command3);
        QCOMPARE(readFile(copy), QByteArray("typed\r\nby hand\r\n"));
        QCOMPARE(fx.ui.messages.size(), 2);

        // A character the code page lacks is said, not silently lost.
        w.InfoText->setPlainText(QStringLiteral("'Start Mode' : A\u2192B \u20AC"));
        fx.ui.retryAnswers << true;
        fx.ui.fileAnswers << copy;
        fx.click(w.Command3);
        QCOMPARE(readFile(copy), QByteArray("'Start Mode' : A?B \x80\r\n"));
        QCOMPARE(fx.ui.messages.size(), 4);
        QVERIFY(fx.ui.messages.last().text.contains("code page"));
        fx.closeWindow();
    }

    // ---------------------------------------------------------------- write-back

    void writeBackLines_data()
    {
        QTest::addColumn<QString>("snapshot");
        QTest::addColumn<QString>("outcome");  // after the echo of the last line
        QTest::addColumn<QStringList>("writes");
        QTest::addColumn<int>("errors");
        const QString ign = QStringLiteral("Ignition RPM");
        auto row = [](const char *name, const QString &snapshot, const QString &outcome,
                      const QStringList &writes, int errors) {
            QTest::newRow(name) << snapshot << outcome << writes << errors;
        };
        row("found", paramLine(ign, "6000"), " --> OK", {"1,WPA, 3, 1,6000"}, 0);
        row("minimum", paramLine(ign, "2000"), " --> OK", {"1,WPA, 3, 1,2000"}, 0);
        row("maximum", paramLine(ign, " 12000"), " --> OK", {"1,WPA, 3, 1,12000"}, 0);
        row("above maximum", paramLine(ign, "12000.5"), " --> ERROR: Range ( 2000...  12000)", {}, 1);
        // The first parameter of the first menu is a parameter like any
        // other, not the "nothing found" mark.
        row("menu 0, parameter 0", paramLine("RPM Minimum", "40000"), " --> OK",
            {"1,WPA, 0, 0,40000"}, 0);
        row("not found", paramLine("Afterburner", "1"), " --> ERROR: parameter name not found", {}, 1);
        row("empty value", paramLine(ign, ""), " --> ERROR: no value", {}, 1);
        row("no value separator", "'Ignition RPM' 6000", " --> ERROR: malformed line, no value", {}, 1);
        row("no closing apostrophe", "'Ignition RPM: 6000", " --> ERROR: malformed line", {}, 1);
        row("empty name", paramLine("", "6000"), " --> ERROR: malformed line", {}, 1);
        row("not a number", paramLine(ign, "6,000"), " --> ERROR: not a number", {}, 1);
        row("failed read", paramLine(ign, "?"), " --> ERROR: value was not read from the ECU", {}, 1);
        row("read-only", paramLine("FuelFlow ml/min", "5"), " --> read-only, not written", {}, 0);
        row("list exact", paramLine("Start Mode", "Manual"), " --> OK", {"1,WPA, 0, 3,1"}, 0);
        row("list containment", paramLine("Throttle Curve", "Sof"), " --> OK", {"1,WPA, 2, 0,2"}, 0);
        row("list ambiguous", paramLine("Test Mode", "l"),
            " --> ERROR: value ambiguous ('Glow', 'Valves', )", {}, 1);
        row("list not defined", paramLine("Start Mode", "Turbo"),
            " --> ERROR: value not defined ('Auto', 'Manual', 'Kero', )", {}, 1);
        // "Glow Power (V)" is also contained in an earlier name (menu 1).
        row("exact before containment", paramLine("Glow Power (V)", "3.5"), " --> OK",
            {"1,WPA, 3, 0,3.5"}, 0);
        row("menu line as a hint", "Menu : 6\r\n" + paramLine("Twin", "4"), " --> OK",
            {"1,WPA, 6, 5,4"}, 0);
        row("twin without a hint", paramLine("Twin", "4"), " --> OK", {"1,WPA, 2, 3,4"}, 0);
    }
    void writeBackLines()
    {
        QFETCH(QString, snapshot);
        QFETCH(QString, outcome);
        QFETCH(QStringList, writes);
        QFETCH(int, errors);
        sim::SimEcu::Options o;
        ControlFixture fx(o, 0.25, false);
        QList<sim::SimMenu> menus = fx.ecu->menus();
        sim::SimParam twin;
        twin.name = QStringLiteral("Twin");
        twin.value = QStringLiteral("1");
        twin.min = 0;
        twin.max = 9;
        menus[2].params << twin;
        menus[6].params << twin;
        sim::SimParam glow = menus[3].params[0];
        glow.name = QStringLiteral("Glow Power (V) 2");
        glow.min = 0;
        glow.max = 1;
        menus[1].params[0] = glow;
        fx.ecu->setMenus(menus);
        fx.open();
        SaveECU2Disk &w = *fx.w;
        w.InfoText->setPlainText(QString(snapshot).replace("\r\n", "\n"));
        fx.ecu->clearReceived();
        fx.click(w.Command4);

        const QStringList lines = snapshot.split("\r\n");
        QString expected;
        const QString last = lines.last();
        expected = last.leftJustified(42, ' ') + outcome + "\r\n----- DONE ------\r\n";
        QCOMPARE(w.results()->text(), expected);
        QCOMPARE(w.results()->ErrorLabel->text(),
                 (errors ? QStringLiteral("Warning: %1 Errors found !").arg(errors)
                         : QStringLiteral("No errors found")) + "    DONE !");
        QCOMPARE(fx.linesLike("1,WPA"), writes);
        QCOMPARE(fx.linesLike("1,WEE"), QStringList{"1,WEE,103"});
        // The menus were read first: the store is the ECU's.
        QVERIFY(fx.linesLike("1,RMI").size() == 9);
        QVERIFY(w.Command4->isEnabled());
        QVERIFY(w.results()->Command1->isEnabled());
        QCOMPARE(fx.ui.beeps, 1);
        if (!writes.isEmpty()) {
            // The ECU holds the value now.
            const QStringList f = writes[0].split(',');
            QCOMPARE(fx.ecu->menus()[f[2].trimmed().toInt()].params[f[3].trimmed().toInt()].value,
                     f[4] == "3.5" ? QStringLiteral("3.5") : f[4]);
        }
        fx.closeWindow();
    }

    // Writes the ECU refuses or does not answer are errors, reported on
    // their lines without a box per line; the store keeps the ECU's value.
    void writesTheEcuRefuses()
    {
        ControlFixture fx;
        SaveECU2Disk &w = *fx.w;
        // The store's range is wider than the ECU's.
        w.NoEnvRead->setChecked(true);
        fx.module->menus.menu(3).ParamMax[1] = 20000;
        fx.module->menus.menu(3).ParamMax[2] = 100;
        sim::SimReply silent;
        silent.silent = true;
        fx.ecu->setReply(QStringLiteral("1,WPA, 3, 2,90"), silent);
        const QString snapshot = paramLine("Ignition RPM", "15000") + "\n" + paramLine("Start Timeout (s)", "90")
            + "\n" + paramLine("Glow Power (V)", "2");
        w.InfoText->setPlainText(snapshot);
        fx.ecu->clearReceived();
        fx.ui.messages.clear();
        fx.click(w.Command4);
        QCOMPARE(fx.ui.messages.size(), 0);
        const QStringList results = w.results()->text().split("\r\n");
        QVERIFY(results[0].endsWith(" --> ERROR: not accepted by ECU"));
        QVERIFY(results[1].endsWith(" --> ERROR: not accepted by ECU"));
        QVERIFY(results[2].endsWith(" --> OK"));
        QCOMPARE(w.results()->ErrorLabel->text(), QStringLiteral("Warning: 2 Errors found !    DONE !"));
        QCOMPARE(fx.linesLike("1,RMI").size(), 0);
        QCOMPARE(fx.module->menus.menu(3).number(1), 5000.0);
        QCOMPARE(fx.ecu->menus()[3].params[1].value, QStringLiteral("5000"));
        QCOMPARE(fx.module->menus.menu(3).number(0), 2.0);
        // The results window stays until its own "Close".
        QPointer<WriteECUResults> resultsWindow = w.results();
        QTest::mouseClick(resultsWindow->Command1, Qt::LeftButton);
        QVERIFY(waitUntil([&] { return resultsWindow.isNull(); }));
        fx.closeWindow();
    }

    // Only the first 501 lines are looked at; the store line goes out even
    // when no line names a parameter, and the label says there was none.
    void lineLimitAndEmptySnapshots()
    {
        ControlFixture fx;
        SaveECU2Disk &w = *fx.w;
        w.NoEnvRead->setChecked(true);
        QStringList lines;
        for (int i = 0; i < 500; ++i)
            lines << QStringLiteral("filler %1").arg(i);
        lines << paramLine("Ignition RPM", "6000");   // line 501
        lines << paramLine("Ignition RPM", "7000");   // line 502
        while (lines.size() < 600)
            lines << paramLine("Ignition RPM", "8000");
        w.InfoText->setPlainText(lines.join('\n'));
        fx.ecu->clearReceived();
        fx.click(w.Command4);
        QCOMPARE(fx.ecu->commandLines(), (QStringList{"1,WPA, 3, 1,6000", "1,WEE,103"}));

        // A line named READ-ENVIRONMENT reads the menus again and writes
        // nothing.
        w.InfoText->setPlainText(QStringLiteral("'READ-ENVIRONMENT': now"));
        fx.ecu->clearReceived();
        fx.click(w.Command4);
        QCOMPARE(fx.linesLike("1,RMI").size(), 9);
        QCOMPARE(fx.linesLike("1,WPA").size(), 0);
        QCOMPARE(w.results()->text(), QStringLiteral("'READ-ENVIRONMENT': now").leftJustified(42, ' ')
                     + "\r\n----- DONE ------\r\n");
        QCOMPARE(w.results()->ErrorLabel->text(), QStringLiteral("No errors found    DONE !"));

        for (const QString &text : {QStringLiteral("---"), QStringLiteral("'-'  : 5"), QString()}) {
            w.InfoText->setPlainText(text);
            fx.ecu->clearReceived();
            fx.click(w.Command4);
            QCOMPARE(fx.ecu->commandLines(), QStringList{"1,WEE,103"});
            QCOMPARE(w.results()->text(), QStringLiteral("----- DONE ------\r\n"));
            QCOMPARE(w.results()->ErrorLabel->text(), QStringLiteral("No parameter line found    DONE !"));
        }
        fx.closeWindow();
    }

    // ---------------------------------------------------------------- service commands

    void serviceButtons_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("what");
        QTest::newRow("calibrate") << "Command6" << QStringList{"1,SER,0,21," + Guard} << "Calibrate";
        QTest::newRow("BossKey unlock") << "Command7" << QStringList{"1,SER,2,1," + Guard, "1,WEE,103"}
                                        << "BossKey unlock";
        QTest::newRow("BossKey lock") << "Command8" << QStringList{"1,SER,2,0," + Guard, "1,WEE,103"}
                                      << "BossKey lock";
        QTest::newRow("AccessKey unlock") << "Command9" << QStringList{"1,SER,3,1," + Guard, "1,WEE,103"}
                                          << "AccessKey unlock";
        QTest::newRow("AccessKey lock") << "Command10" << QStringList{"1,SER,3,0," + Guard, "1,WEE,103"}
                                        << "AccessKey lock";
        QTest::newRow("counter reset") << "Command11" << QStringList{"1,SER,1,0," + Guard} << "Reset OpCnt";
        QTest::newRow("RC learning") << "Command12" << QStringList{"1,SER,10,0," + Guard}
                                     << "Learn RC/ Cal.Temp";
    }
    // Each button's lines, its outcome when the ECU accepts and when it
    // refuses the first line, and nothing at all without the guard.
    void serviceButtons()
    {
        QFETCH(QString, button);
        QFETCH(QStringList, lines);
        QFETCH(QString, what);
        ControlFixture fx;
        SaveECU2Disk &w = *fx.w;
        QPushButton *target = nullptr;
        const QList<QPushButton *> buttons{w.Command6, w.Command7, w.Command8, w.Command9,
                                           w.Command10, w.Command11, w.Command12};
        const QStringList names{"Command6", "Command7", "Command8", "Command9",
                                "Command10", "Command11", "Command12"};
        target = buttons[names.indexOf(button)];

        fx.ecu->clearReceived();
        fx.click(target);
        QCOMPARE(fx.ecu->commandLines(), lines);
        QCOMPARE(w.ServiceResult->text(), what + ": done, the ECU accepted it.");

        sim::SimReply refused;
        refused.status = QStringLiteral("PA");
        fx.ecu->setReply(lines[0], refused);
        fx.ecu->clearReceived();
        fx.click(target);
        QCOMPARE(fx.ecu->commandLines(), lines);
        QString masked = lines[0];
        masked.replace(Guard, "****");
        QCOMPARE(w.ServiceResult->text(),
                 what + ": NOT done, the ECU refused \"" + masked + "\" (PA).");
        QVERIFY(!w.ServiceResult->text().contains(Guard));

        fx.settings.store().SaveSetting(QStringLiteral("Codes"), QStringLiteral("ServiceGuard"),
                                        QString());
        fx.ecu->clearReceived();
        fx.ui.messages.clear();
        fx.click(target);
        QCOMPARE(fx.ecu->commandLines(), QStringList());
        QCOMPARE(fx.ui.messages.size(), 1);
        QVERIFY(fx.ui.messages[0].text.contains("ServiceGuard"));
        QCOMPARE(w.ServiceResult->text(), what + ": NOT sent, the guard number is not set.");
        fx.closeWindow();
    }

    // The temperature goes out exactly as typed, or not at all.
    void calibrationTemperatures()
    {
        ControlFixture fx;
        SaveECU2Disk &w = *fx.w;
        for (const QString &typed : {QStringLiteral("2,1"), QStringLiteral("21 "), QStringLiteral("abc"),
                                     QStringLiteral("99"), QStringLiteral("-30.5"), QString(),
                                     QStringLiteral("2\r1"), QStringLiteral("1.2.3")}) {
            w.CalTemp->setText(typed);
            fx.ecu->clearReceived();
            fx.ui.messages.clear();
            fx.click(w.Command6);
            QVERIFY2(fx.ecu->commandLines().isEmpty(), qPrintable(typed));
            QCOMPARE(fx.ui.messages.size(), 1);
            QCOMPARE(w.ServiceResult->text(), QStringLiteral("Calibrate: NOT sent, no valid temperature."));
        }
        for (const QString &typed : {QStringLiteral("-30"), QStringLiteral("+60"), QStringLiteral("21.50"),
                                     QStringLiteral(".5")}) {
            w.CalTemp->setText(typed);
            fx.ecu->clearReceived();
            fx.click(w.Command6);
            QCOMPARE(fx.ecu->commandLines(), QStringList{"1,SER,0," + typed + "," + Guard});
            QCOMPARE(w.ServiceResult->text(), QStringLiteral("Calibrate: done, the ECU accepted it."));
        }
        fx.closeWindow();
    }

    // Nothing before "Yes"; then the reset line and the service-5 line in
    // this order, once each, though the reset's reply is slow.
    void resetToDefaults()
    {
        ControlFixture fx;
        SaveECU2Disk &w = *fx.w;
        fx.ecu->clearReceived();
        fx.ui.messages.clear();
        fx.click(w.Command15);
        QCOMPARE(fx.ui.messages.size(), 1);
        QVERIFY(fx.ui.messages[0].text.startsWith("Reset the ECU to its defaults?"));
        QCOMPARE(fx.ecu->commandLines(), QStringList());

        QList<sim::SimMenu> changed = fx.ecu->menus();
        changed[3].params[1].value = QStringLiteral("7000");
        fx.ecu->setMenus(changed);
        sim::SimEcu *ecu = fx.ecu.get();
        fx.ecu->setHandler(QStringLiteral("WDF"), [ecu](const QStringList &args) {
            std::this_thread::sleep_for(std::chrono::milliseconds(180));
            ecu->setHandler(QStringLiteral("WDF"), nullptr);
            sim::SimReply r;
            r.status = args.value(1) == ResetGuardNo ? "OK" : "PA";
            return r;
        });
        fx.ui.retryAnswers << true;
        fx.click(w.Command15);
        QCOMPARE(fx.ecu->commandLines(), (QStringList{"1,WDF,1," + ResetGuardNo, "1,SER,5,0," + Guard}));
        QCOMPARE(w.ServiceResult->text(), QStringLiteral("Reset ECU to defaults: done, the ECU accepted it."));

        // A reset line without an answer: the service-5 line still goes
        // out, and the window says the reset was not done.
        sim::SimReply silent;
        silent.silent = true;
        fx.ecu->setReply(QStringLiteral("WDF"), silent);
        fx.ecu->clearReceived();
        fx.ui.retryAnswers << true;
        fx.click(w.Command15);
        QCOMPARE(fx.ecu->commandLines().last(), "1,SER,5,0," + Guard);
        QCOMPARE(fx.linesLike("1,WDF").size(), 3);
        QCOMPARE(w.ServiceResult->text(),
                 QStringLiteral("Reset ECU to defaults: NOT done, no answer to \"1,WDF,1,****\"."));
        fx.ecu->clearReply(QStringLiteral("WDF"));

        // The simulated ECU's own reset puts the maker's values back.
        fx.ecu->setMenus(changed);
        fx.ui.retryAnswers << true;
        fx.click(w.Command15);
        QCOMPARE(fx.ecu->menus()[3].params[1].value, QStringLiteral("5000"));

        fx.settings.store().SaveSetting(QStringLiteral("Codes"), QStringLiteral("ResetGuard"), QString());
        fx.ecu->clearReceived();
        fx.ui.messages.clear();
        fx.click(w.Command15);
        QCOMPARE(fx.ecu->commandLines(), QStringList());
        QVERIFY(fx.ui.messages[0].text.contains("ResetGuard"));
        fx.closeWindow();
    }

    // The simulated ECU checks the keys with the same rule; a wrong secret
    // is refused, no answer to "1,RTY,1" sends no key, an unset secret
    // sends nothing.
    void unlockByKeyPair()
    {
        ControlFixture fx;
        SaveECU2Disk &w = *fx.w;
        fx.ecu->clearReceived();
        fx.click(w.Command13);
        QStringList lines = fx.ecu->commandLines();
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0], QStringLiteral("1,RTY,1"));
        QVERIFY(QRegularExpression("^1,SER,7, \\d+,2853$").match(lines[1]).hasMatch());
        QVERIFY(QRegularExpression("^1,SER,8, \\d+,2853$").match(lines[2]).hasMatch());
        QCOMPARE(w.ServiceResult->text(), QStringLiteral("Unlock via Keys1/Key2 Codes: done, the ECU accepted it."));

        fx.settings.store().SaveSetting(QStringLiteral("Codes"), QStringLiteral("UnlockSecret"), "12345");
        fx.click(w.Command13);
        QVERIFY(w.ServiceResult->text().startsWith(
            "Unlock via Keys1/Key2 Codes: NOT done, the ECU refused \"1,SER,8, "));

        fx.settings.store().SaveSetting(QStringLiteral("Codes"), QStringLiteral("UnlockSecret"),
                                        QString::number(sim::SimUnlockSecret));
        sim::SimReply silent;
        silent.silent = true;
        fx.ecu->setReply(QStringLiteral("1,RTY,1"), silent);
        fx.ecu->clearReceived();
        fx.click(w.Command13);
        QCOMPARE(fx.ecu->commandLines(), (QStringList{"1,RTY,1", "1,RTY,1", "1,RTY,1"}));
        QCOMPARE(w.ServiceResult->text(),
                 QStringLiteral("Unlock via Keys1/Key2 Codes: NOT sent, the ECU did not answer \"1,RTY,1\"."));
        fx.ecu->clearReply(QStringLiteral("1,RTY,1"));

        fx.settings.store().SaveSetting(QStringLiteral("Codes"), QStringLiteral("UnlockSecret"), QString());
        fx.ecu->clearReceived();
        fx.ui.messages.clear();
        fx.click(w.Command13);
        QCOMPARE(fx.ecu->commandLines(), QStringList());
        QVERIFY(fx.ui.messages[0].text.contains("UnlockSecret"));
        fx.closeWindow();
    }

    // ---------------------------------------------------------------- the rest of the window

    void hardwareTestAndPrint()
    {
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("snapshot.pdf"));
        PrinterService printer;
        printer.printer().setOutputFormat(QPrinter::PdfFormat);
        printer.printer().setOutputFileName(pdf);
        SetAppPrinter(&printer);
        struct Restore { ~Restore() { SetAppPrinter(nullptr); } } restore;

        ControlFixture fx;
        SaveECU2Disk &w = *fx.w;
        for (QPushButton *b : {w.Command21, w.Command6, w.Command12, w.Command13})
            QVERIFY(b->isEnabled());
        QVERIFY(!fx.window->Command4->isEnabled());
        // The hardware test opens over the hidden window and gives it back
        // when its own Close is pressed.
        QTest::mouseClick(w.Command21, Qt::LeftButton);
        QPointer<HardwareTest> hw;
        QVERIFY(waitUntil([&] {
            hw = w.findChild<HardwareTest *>();
            return hw && hw->isVisible();
        }, 20000));
        QVERIFY(!w.isVisible());
        QTest::mouseClick(hw->Command1, Qt::LeftButton);
        QVERIFY(fx.settle());
        QVERIFY(hw.isNull() || hw->isUnloaded());
        QVERIFY(w.isVisible());

        fx.ui.printerAnswer = false;
        w.Send2Printer->trigger();
        QVERIFY(fx.settle());
        QVERIFY(!QFile::exists(pdf));
        fx.ui.printerAnswer = true;
        w.Send2Printer->trigger();
        QVERIFY(fx.settle());
        QVERIFY(readFile(pdf).startsWith("%PDF"));
        fx.closeWindow();
        QVERIFY(fx.window->Command4->isEnabled());
    }

    // A close during the first exchange and during the read-out's menu read,
    // at real wire timing: the window goes within a second, no exchange
    // starts after it, the link is free.
    void closeAtTheWorstMoments_data()
    {
        QTest::addColumn<int>("moment");
        QTest::newRow("first exchange") << 0;
        QTest::newRow("read-out") << 1;
        QTest::newRow("write-back") << 2;
    }
    void closeAtTheWorstMoments()
    {
        QFETCH(int, moment);
        const bool firstExchange = moment == 0;
        sim::SimEcu::Options o;
        o.wireTime = true;
        ControlFixture fx(o, 1.0, false);
        fx.ecu->clearReceived();
        QTest::mouseClick(fx.window->Command4, Qt::LeftButton);
        fx.w = qobject_cast<SaveECU2Disk *>(fx.window->openChild());
        QVERIFY(fx.w);
        if (firstExchange) {
            QVERIFY(waitUntil([&] { return fx.ecu->commandLines().contains("1,RTY,1"); }));
        } else if (moment == 1) {
            QVERIFY(fx.settle());
            fx.w->Command1->click();
            QVERIFY(waitUntil([&] { return fx.linesLike("1,RPL, 2").size() > 0; }, 20000));
        } else {
            QVERIFY(fx.settle());
            fx.w->NoEnvRead->setChecked(true);
            QStringList lines;
            for (int i = 0; i < 200; ++i)
                lines << paramLine("Ignition RPM", QString::number(5000 + i));
            fx.w->InfoText->setPlainText(lines.join('\n'));
            fx.w->Command4->click();
            QVERIFY(waitUntil([&] { return fx.linesLike("1,WPA").size() > 0; }, 20000));
        }
        QElapsedTimer t;
        t.start();
        fx.w->close();
        QVERIFY(waitUntil([&] { return !fx.window->openChild() && fx.linkFree(); }, 5000));
        QVERIFY2(t.elapsed() < 1000, qPrintable(QString::number(t.elapsed())));
        QTest::qWait(1);
        QVERIFY(fx.w.isNull());
        const int sent = fx.ecu->commandLines().size();
        QTest::qWait(300);
        QCOMPARE(fx.ecu->commandLines().size(), sent);
        QCOMPARE(fx.linesLike("1,RPA").size(), 0);
        // A write-back cut short still has the ECU store what it took.
        QCOMPARE(fx.linesLike("1,WEE").size(), moment == 2 ? 1 : 0);
        if (moment == 2) {
            QCOMPARE(fx.ecu->commandLines().last(), QStringLiteral("1,WEE,103"));
            QVERIFY(fx.linesLike("1,WPA").size() < 20);
        }
        QCOMPARE(fx.module->link.UnleasedOperations(), 0);
        QVERIFY(fx.window->Command4->isEnabled());
    }
};

QTEST_MAIN(TstSystemControl)
#include "tst_systemcontrol.moc"
