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
#include "simecu/SimDefaults.h"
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

#include <csignal>
#include <sys/resource.h>
#include <thread>

Q_DECLARE_METATYPE(sim::SimParam)

namespace {

const QString Guard = QStringLiteral("2853");      // the simulated ECU's service guard
const QString ResetGuardNo = QStringLiteral("6170"); // and its reset guard

// Generous: the suite must hold on two busy cores.
constexpr int Bound = 60000;

// The real main window and the system-control window it opens. Every step
// that can fail says why in why(), and the test checks it where it
// calls the step: a window that did not open fails that test, never the
// whole program.
struct ControlFixture : AppFixture
{
    // lastMenu: the index of the store's last menu, as the settings hold it.
    explicit ControlFixture(const sim::SimEcu::Options &options = {}, double timeScale = 1.0,
                            int lastMenu = 8)
        : AppFixture(options, timeScale)
    {
        settings.store().SaveSetting(QStringLiteral("Modes"), QStringLiteral("MasterMode"),
                                     QStringLiteral(" 1"));
        settings.store().SaveSetting(QStringLiteral("Codes"), QStringLiteral("UnlockSecret"),
                                     QString::number(sim::SimUnlockSecret));
        if (lastMenu != 8)
            settings.store().SaveSetting(QStringLiteral("Settings"), QStringLiteral("AnzMenus"),
                                         QStringLiteral(" %1").arg(lastMenu));
        window->show(); // as the program shows it
        // The tests need the ECU's identity and menus in the store.
        started = startConnected();
    }

    // Opens the window by the main window's "ECU System Control" button;
    // loaded: and waits until its load steps are done.
    bool open(bool loaded = true)
    {
        if (!started)
            return false; // why() says why
        QPushButton *button = window->Command4;
        if (!waitUntil([&] { return button->isVisible() && button->isEnabled() && !window->openChild(); },
                       Bound))
            return fail(qPrintable(
                QStringLiteral("the main window's \"ECU System Control\" button never became usable "
                               "(shown %1, enabled %2, a window open %3, master mode %4; \"%5\")")
                    .arg(button->isVisible())
                    .arg(button->isEnabled())
                    .arg(window->openChild() != nullptr)
                    .arg(module->modes.MasterMode)
                    .arg(module->identity.ECU_Found)));
        ecu->clearReceived();
        QTest::mouseClick(button, Qt::LeftButton);
        w = qobject_cast<SaveECU2Disk *>(window->openChild());
        if (!w)
            return fail("\"ECU System Control\" opened no system-control window");
        return !loaded || settle();
    }

    // Waits until the window has loaded and ended every step asked of it.
    bool settle()
    {
        if (!waitUntil([this] { return w && w->idle(); }, Bound))
            return fail(w ? "the system-control window was still busy after a minute"
                          : "the system-control window closed unasked");
        return true;
    }

    bool click(QPushButton *button)
    {
        if (!w)
            return fail("no system-control window to click in");
        if (!button->isEnabled())
            return fail(qPrintable(QStringLiteral("\"%1\" is disabled").arg(button->text())));
        QTest::mouseClick(button, Qt::LeftButton);
        return settle();
    }

    // Closes the window by its own "Close" and waits until it has gone.
    bool closeWindow()
    {
        if (!w)
            return fail("no system-control window to close");
        QTest::mouseClick(w->Command2, Qt::LeftButton);
        if (!waitUntil([this] { return !window->openChild() && linkFree(); }, Bound))
            return fail("the window did not close and give the link back");
        if (!waitUntil([this] { return w.isNull(); }, Bound))
            return fail("the closed window was never deleted");
        return true;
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
    bool started = false;
};

sim::SimParam number(const QString &name, const QString &value, double min, double max)
{
    sim::SimParam p;
    p.name = name;
    p.value = value;
    p.min = min;
    p.max = max;
    return p;
}

sim::SimParam list(const QString &name, int value, const QStringList &items)
{
    sim::SimParam p;
    p.name = name;
    p.value = QString::number(value);
    p.max = items.size() - 1;
    p.isList = true;
    p.items = items;
    return p;
}

// The simulated ECU's menus with twelve menus in place of nine: menus 9 to
// 11 hold a parameter each.
QList<sim::SimMenu> twelveMenus(QList<sim::SimMenu> menus)
{
    for (int m = 9; m < 12; ++m) {
        sim::SimMenu extra;
        extra.params << number(QStringLiteral("Extra %1").arg(m), QStringLiteral("1"), 0, 99);
        menus << extra;
    }
    return menus;
}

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

// While it lives, no file of this process grows beyond the given size: a
// write past it fails as on a full disk.
struct FileSizeLimit
{
    explicit FileSizeLimit(rlim_t bytes) : signal_(std::signal(SIGXFSZ, SIG_IGN))
    {
        if (getrlimit(RLIMIT_FSIZE, &before_) != 0)
            return;
        rlimit limit = before_;
        limit.rlim_cur = bytes;
        set = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        if (set)
            setrlimit(RLIMIT_FSIZE, &before_);
        std::signal(SIGXFSZ, signal_);
    }
    bool set = false;

private:
    void (*signal_)(int);
    rlimit before_{};
};

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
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
        ControlFixture fx(o);
        QList<sim::SimMenu> menus = fx.ecu->menus();
        menus[3].params[0].value = QStringLiteral("0.5");                   // min 1
        menus[3].params[1].name = QStringLiteral("Ignition RPM (x1000)");   // 20 characters
        fx.ecu->setMenus(menus);
        sim::SimIdentity id = fx.ecu->identity();
        id.pilotName = QStringLiteral("J\u00F6rg");
        fx.ecu->setIdentity(id);
        QVERIFY2(fx.open(), fx.why());
        SaveECU2Disk &w = *fx.w;
        QCOMPARE(w.windowTitle(), QStringLiteral("ECU System Control"));
        QCOMPARE(w.snapshot(), QStringLiteral("---\r\n"));
        QCOMPARE(fx.module->menus.MenuCount, 8);
        w.setClock([] { return QDateTime(QDate(2026, 12, 14), QTime(22, 5, 9)); });
        sim::SimReply silent;
        silent.silent = true;
        fx.ecu->setReply(rpa(3, 2), silent);
        fx.ecu->clearReceived();
        QVERIFY2(fx.click(w.Command1), fx.why());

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
        QVERIFY2(fx.click(w.Command3), fx.why());
        QCOMPARE(fx.ui.fileDialogProposals.last(),
                 QStringLiteral("J\u00F6rg_KJ80_") + fx.module->identity.SerNo);
        QByteArray bytes = expected.toLatin1() + "\r\n";
        QCOMPARE(readFile(stem + QStringLiteral(".ecu")), bytes);
        QVERIFY(bytes.contains("J\xF6rg"));
        QVERIFY2(fx.closeWindow(), fx.why());
    }

    // The menus come by their index alone: 9 is a read-only menu, 10 and 11
    // are always saved, as an ECU with twelve menus shows.
    void menusChosenByTheTwoBoxes_data()
    {
        QTest::addColumn<int>("lastMenu");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<bool>("system");
        QTest::addColumn<QList<int>>("menus");
        QTest::newRow("neither") << 8 << false << false << QList<int>{3};
        QTest::newRow("read-only values") << 8 << true << false << QList<int>{0, 2, 3, 5, 6, 7, 8};
        QTest::newRow("system settings") << 8 << false << true << QList<int>{1, 3, 4};
        QTest::newRow("both") << 8 << true << true << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8};
        QTest::newRow("12 menus, neither") << 11 << false << false << QList<int>{3, 10, 11};
        QTest::newRow("12 menus, read-only values")
            << 11 << true << false << QList<int>{0, 2, 3, 5, 6, 7, 8, 9, 10, 11};
        QTest::newRow("12 menus, system settings") << 11 << false << true << QList<int>{1, 3, 4, 10, 11};
    }
    void menusChosenByTheTwoBoxes()
    {
        QFETCH(int, lastMenu);
        QFETCH(bool, readOnly);
        QFETCH(bool, system);
        QFETCH(QList<int>, menus);
        sim::SimEcu::Options o;
        if (lastMenu == 11)
            o.menus = twelveMenus(sim::defaultMenus());
        ControlFixture fx(o, 1.0, lastMenu);
        QVERIFY2(fx.open(), fx.why());
        QCOMPARE(fx.module->menus.MenuCount, lastMenu);
        fx.w->ReadOnlyCheck->setChecked(readOnly);
        fx.w->SystemSettingsCheck->setChecked(system);
        QVERIFY2(fx.click(fx.w->Command1), fx.why());
        QList<int> found;
        int params = 0;
        for (const QString &line : fx.w->snapshot().split("\r\n")) {
            if (line.startsWith("Menu :"))
                found << line.mid(6).trimmed().toInt();
            params += line.startsWith('\'') ? 1 : 0;
        }
        QCOMPARE(found, menus);
        QCOMPARE(fx.linesLike("1,RPA").size(), params);
        if (lastMenu == 11)
            QVERIFY(fx.w->snapshot().contains("\r\nMenu : 11\r\n'Extra 11'            : 1\r\n"));
        QVERIFY(fx.w->snapshot().endsWith("\r\n--- DATA END ---"));
        QVERIFY2(fx.closeWindow(), fx.why());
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
        QVERIFY2(fx.open(), fx.why());
        SaveECU2Disk &w = *fx.w;
        QTemporaryDir dir;
        const QString crlf = dir.filePath("crlf.ecu");
        const QByteArray original = "Date: x\r\n'Max. EGT'            : 750 \xB0" "C\r\n--- DATA END ---\r\n";
        QVERIFY(writeFile(crlf, original));
        fx.ui.fileAnswers << crlf;
        QVERIFY2(fx.click(w.Command5), fx.why());
        const QString text = QStringLiteral("Date: x\r\n'Max. EGT'            : 750 \u00B0C\r\n--- DATA END ---\r\n");
        QCOMPARE(w.snapshot(), text);
        QCOMPARE(w.InfoText->toPlainText(), QString(text).replace("\r\n", "\n"));

        const QString copy = dir.filePath("copy.ecu");
        fx.ui.fileAnswers << copy;
        QVERIFY2(fx.click(w.Command3), fx.why());
        QCOMPARE(readFile(copy), original + "\r\n");

        // Line feeds alone, and a last line without an end.
        const QString lf = dir.filePath("lf.ecu");
        QVERIFY(writeFile(lf, "A\nB\r\rC"));
        fx.ui.fileAnswers << lf;
        QVERIFY2(fx.click(w.Command5), fx.why());
        QCOMPARE(w.snapshot(), QStringLiteral("A\r\nB\r\n\r\nC\r\n"));

        // Cancel, and a file that vanished: the snapshot stays.
        fx.ui.fileAnswers << QString();
        QVERIFY2(fx.click(w.Command5), fx.why());
        QCOMPARE(w.snapshot(), QStringLiteral("A\r\nB\r\n\r\nC\r\n"));

        // An empty file gives an empty snapshot.
        const QString empty = dir.filePath("empty.ecu");
        QVERIFY(writeFile(empty, QByteArray()));
        fx.ui.fileAnswers << empty;
        QVERIFY2(fx.click(w.Command5), fx.why());
        QCOMPARE(w.snapshot(), QString());

        // Overwriting asks; "No" keeps the old file, "Yes" replaces it.
        w.InfoText->setPlainText(QStringLiteral("typed\nby hand"));
        QCOMPARE(w.snapshot(), QStringLiteral("typed\r\nby hand"));
        fx.ui.messages.clear();
        fx.ui.fileAnswers << copy;
        QVERIFY2(fx.click(w.Command3), fx.why());
        QCOMPARE(fx.ui.messages.size(), 1);
        QVERIFY(fx.ui.messages[0].text.contains(copy));
        QCOMPARE(readFile(copy), original + "\r\n");
        fx.ui.retryAnswers << true;
        fx.ui.fileAnswers << copy;
        QVERIFY2(fx.click(w.Command3), fx.why());
        QCOMPARE(readFile(copy), QByteArray("typed\r\nby hand\r\n"));
        QCOMPARE(fx.ui.messages.size(), 2);

        // A character the code page lacks is said, not silently lost.
        w.InfoText->setPlainText(QStringLiteral("'Start Mode' : A\u2192B \u20AC"));
        fx.ui.retryAnswers << true;
        fx.ui.fileAnswers << copy;
        QVERIFY2(fx.click(w.Command3), fx.why());
        QCOMPARE(readFile(copy), QByteArray("'Start Mode' : A?B \x80\r\n"));
        QCOMPARE(fx.ui.messages.size(), 4);
        QVERIFY(fx.ui.messages.last().text.contains("code page"));
        QVERIFY2(fx.closeWindow(), fx.why());
    }

    // A save that fails part way, as on a full disk, leaves the old file as
    // it was and no half file beside it, and says so; with room enough the
    // same save replaces the file.
    void failedSaveKeepsTheOldFile()
    {
        ControlFixture fx;
        QVERIFY2(fx.open(), fx.why());
        SaveECU2Disk &w = *fx.w;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("old.ecu"));
        const QByteArray old = "Date: before\r\n'Glow Power (V)'      : 3.2\r\n--- DATA END ---\r\n";
        QVERIFY(writeFile(path, old));
        w.InfoText->setPlainText(paramLine("Ignition RPM", "7000") + "\n" + paramLine("Glow Power (V)", "3.5")
                                 + "\n--- DATA END ---");
        fx.ui.messages.clear();
        fx.ui.retryAnswers << true; // replace it
        fx.ui.fileAnswers << path;
        bool limited = false;
        bool clicked = false;
        {
            // Nothing is said while it holds: the test's own log may be a
            // file.
            FileSizeLimit limit(16);
            limited = limit.set;
            clicked = limited && fx.click(w.Command3);
        }
        QVERIFY2(limited, "the file size limit could not be set");
        QVERIFY2(clicked, fx.why());
        QCOMPARE(readFile(path), old);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"old.ecu"});
        QCOMPARE(fx.ui.messages.size(), 2);
        QVERIFY2(fx.ui.messages[1].text.startsWith("Snapshot not saved: "), qPrintable(fx.ui.messages[1].text));

        fx.ui.retryAnswers << true;
        fx.ui.fileAnswers << path;
        QVERIFY2(fx.click(w.Command3), fx.why());
        QCOMPARE(readFile(path), EcuSnapshot::FileBytes(w.snapshot()));
        QVERIFY2(fx.closeWindow(), fx.why());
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
        // Two menus hold the name, and no block says which is meant.
        row("twin without a block", paramLine("Twin", "4"),
            " --> ERROR: parameter name ambiguous ('Twin' in menu 2, 'Twin' in menu 6, )", {}, 1);
        // Two parameters of one name in one menu: the n-th line of the block
        // is the n-th of them.
        const QString spares = "Menu : 4\r\n" + paramLine("Spare", "3") + "\r\n" + paramLine("Spare", "7");
        // The two go after the simulator's own parameters of menu 4.
        const int spare = int(sim::defaultMenus()[4].params.size());
        const QStringList spareWrites{QStringLiteral("1,WPA, 4, %1,3").arg(spare),
                                      QStringLiteral("1,WPA, 4, %1,7").arg(spare + 1)};
        row("twins in one menu", spares, " --> OK", spareWrites, 0);
        row("more lines than twins", spares + "\r\n" + paramLine("Spare", "8"),
            " --> ERROR: more lines of this name than parameters in menu 4", spareWrites, 1);
        // "Pilot" is a part of "Pilot Gain" too.
        row("apostrophe in a name", paramLine("Pilot's Trim", "5"), " --> OK", {"1,WPA, 0, 5,5"}, 0);
        row("': ' in a name", paramLine("Temp: max", "80"), " --> OK", {"1,WPA, 5, 4,80"}, 0);
        row("': ' in a name padded by hand", "'Temp: max' : 80", " --> OK", {"1,WPA, 5, 4,80"}, 0);
        row("': ' in a list item", paramLine("Mode", "Mode: B"), " --> OK", {"1,WPA, 5, 5,1"}, 0);
        row("list item inside an earlier item", paramLine("Damping", "Soft"), " --> OK",
            {"1,WPA, 7, 2,1"}, 0);
        row("part of one name", paramLine("Decel", "2"), " --> OK", {"1,WPA, 2, 2,2"}, 0);
        row("part of several names", paramLine("Pump M", "0.5"),
            " --> ERROR: parameter name ambiguous ('Pump Min (V)' in menu 4, 'Pump Max (V)' in menu 4, )",
            {}, 1);
    }
    void writeBackLines()
    {
        QFETCH(QString, snapshot);
        QFETCH(QString, outcome);
        QFETCH(QStringList, writes);
        QFETCH(int, errors);
        sim::SimEcu::Options o;
        ControlFixture fx(o);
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
        menus[0].params << number("Pilot Gain", "2", 0, 10) << number("Pilot's Trim", "1", 0, 10);
        menus[4].params << number("Spare", "0", 0, 9) << number("Spare", "0", 0, 9);
        menus[5].params << number("Temp: max", "500", 0, 1000) << list("Mode", 0, {"Mode: A", "Mode: B"});
        menus[7].params << list("Damping", 0, {"Soft+", "Soft"});
        fx.ecu->setMenus(menus);
        QVERIFY2(fx.open(), fx.why());
        SaveECU2Disk &w = *fx.w;
        w.InfoText->setPlainText(QString(snapshot).replace("\r\n", "\n"));
        fx.ecu->clearReceived();
        QVERIFY2(fx.click(w.Command4), fx.why());

        // One results line per parameter line, the last with the outcome.
        const QStringList lines = snapshot.split("\r\n");
        const QString last = lines.last();
        const QString results = w.results()->text();
        QVERIFY2(results.endsWith(last.leftJustified(42, ' ') + outcome + "\r\n----- DONE ------\r\n"),
                 qPrintable(QString(results).replace("\r\n", " | ")));
        QCOMPARE(results.count("\r\n"), int(lines.filter(QRegularExpression("^'")).size()) + 1);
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
        // The ECU holds the values now.
        for (const QString &write : writes) {
            const QStringList f = write.split(',');
            QCOMPARE(fx.ecu->menus()[f[2].trimmed().toInt()].params[f[3].trimmed().toInt()].value, f[4]);
        }
        QVERIFY2(fx.closeWindow(), fx.why());
    }

    // Writes the ECU refuses or does not answer are errors, reported on
    // their lines without a box per line; the store keeps the ECU's value.
    void writesTheEcuRefuses()
    {
        ControlFixture fx;
        QVERIFY2(fx.open(), fx.why());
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
        QVERIFY2(fx.click(w.Command4), fx.why());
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
        QVERIFY2(waitUntil([&] { return resultsWindow.isNull(); }, Bound),
                 "the results window did not close by its own \"Close\"");
        QVERIFY2(fx.closeWindow(), fx.why());
    }

    // An ECU that echoes a write well and then answers with another line's
    // reply (a late answer, another ECU): the write goes out once. Its own
    // reply behind the foreign one makes it written; with none, it is not
    // accepted, and it is not sent again (the ECU may have taken it).
    void foreignRepliesNeverSendAWriteTwice_data()
    {
        QTest::addColumn<bool>("ownReply");
        QTest::newRow("foreign reply, then its own") << true;
        QTest::newRow("foreign reply alone") << false;
    }
    void foreignRepliesNeverSendAWriteTwice()
    {
        QFETCH(bool, ownReply);
        ControlFixture fx;
        QVERIFY2(fx.open(), fx.why());
        SaveECU2Disk &w = *fx.w;
        w.NoEnvRead->setChecked(true);
        fx.ecu->setForeignBeforeReply("1,RAC,OK,0,20,0,0,0");
        if (!ownReply) {
            sim::SimReply silent;
            silent.silent = true;
            fx.ecu->setReply(QStringLiteral("WPA"), silent);
        }
        w.InfoText->setPlainText(paramLine("Glow Power (V)", "2"));
        fx.ecu->clearReceived();
        QVERIFY2(fx.click(w.Command4), fx.why());
        QCOMPARE(fx.linesLike("1,WPA").size(), 1);
        QCOMPARE(fx.linesLike("1,WEE,103").size(), 1);
        const QStringList results = w.results()->text().split("\r\n");
        QVERIFY2(results[0].endsWith(ownReply ? " --> OK" : " --> ERROR: not accepted by ECU"),
                 qPrintable(results[0]));
        QCOMPARE(w.results()->ErrorLabel->text(),
                 ownReply ? QStringLiteral("No errors found    DONE !")
                          : QStringLiteral("Warning: 1 Errors found !    DONE !"));
        if (ownReply)
            QCOMPARE(fx.ecu->menus()[3].params[0].value, QStringLiteral("2"));
        fx.ecu->setForeignBeforeReply({});
        QVERIFY2(fx.closeWindow(), fx.why());
    }

    // Only the first 501 lines are looked at; the store line goes out even
    // when no line names a parameter, and the label says there was none.
    void lineLimitAndEmptySnapshots()
    {
        ControlFixture fx;
        QVERIFY2(fx.open(), fx.why());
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
        QVERIFY2(fx.click(w.Command4), fx.why());
        QCOMPARE(fx.ecu->commandLines(), (QStringList{"1,WPA, 3, 1,6000", "1,WEE,103"}));

        // A line named READ-ENVIRONMENT reads the menus again and writes
        // nothing.
        w.InfoText->setPlainText(QStringLiteral("'READ-ENVIRONMENT': now"));
        fx.ecu->clearReceived();
        QVERIFY2(fx.click(w.Command4), fx.why());
        QCOMPARE(fx.linesLike("1,RMI").size(), 9);
        QCOMPARE(fx.linesLike("1,WPA").size(), 0);
        QCOMPARE(w.results()->text(), QStringLiteral("'READ-ENVIRONMENT': now").leftJustified(42, ' ')
                     + "\r\n----- DONE ------\r\n");
        QCOMPARE(w.results()->ErrorLabel->text(), QStringLiteral("No errors found    DONE !"));

        for (const QString &text : {QStringLiteral("---"), QStringLiteral("'-'  : 5"), QString()}) {
            w.InfoText->setPlainText(text);
            fx.ecu->clearReceived();
            QVERIFY2(fx.click(w.Command4), fx.why());
            QCOMPARE(fx.ecu->commandLines(), QStringList{"1,WEE,103"});
            QCOMPARE(w.results()->text(), QStringLiteral("----- DONE ------\r\n"));
            QCOMPARE(w.results()->ErrorLabel->text(), QStringLiteral("No parameter line found    DONE !"));
        }
        QVERIFY2(fx.closeWindow(), fx.why());
    }

    // Everything the read-out writes, the write-back finds again: read out
    // with both boxes ticked, saved, loaded into the window of a second
    // program and written into a fresh ECU of the same menus, whose every
    // value differed; afterwards it holds what the first one held.
    void roundTrip_data()
    {
        using Params = QList<sim::SimParam>;
        QTest::addColumn<int>("lastMenu");
        QTest::addColumn<int>("menu"); // where the row's parameters go
        QTest::addColumn<Params>("params");
        QTest::newRow("twins in one menu")
            << 8 << 4 << Params{number("Spare", "3", 0, 9), number("Spare", "7", 0, 9)};
        QTest::newRow("apostrophe in a name")
            << 8 << 0 << Params{number("Pilot Gain", "2", 0, 10), number("Pilot's Trim", "5", 0, 10)};
        QTest::newRow("': ' in a name")
            << 8 << 5 << Params{number("Temp: max", "80", 0, 1000), number("Temp", "20", 0, 1000)};
        QTest::newRow("': ' in a list item") << 8 << 5 << Params{list("Mode", 1, {"Mode: A", "Mode: B"})};
        QTest::newRow("list item inside an earlier item")
            << 8 << 7 << Params{list("Damping", 1, {"Soft+", "Soft"})};
        QTest::newRow("part of other names") << 8 << 6 << Params{number("RPM", "50000", 0, 160000)};
        QTest::newRow("20 characters and more")
            << 8 << 3
            << Params{number("Ignition RPM (x1000)", "7", 1, 20),
                      number("Exhaust Gas Temp Limit (C)", "800", 500, 900)};
        // Menu 0 has a parameter of the same name.
        QTest::newRow("12 menus") << 11 << 10 << Params{number("RPM Minimum", "45000", 20000, 60000)};
    }
    void roundTrip()
    {
        QFETCH(int, lastMenu);
        QFETCH(int, menu);
        QFETCH(QList<sim::SimParam>, params);
        QList<sim::SimMenu> source = sim::defaultMenus();
        if (lastMenu == 11)
            source = twelveMenus(source);
        source[menu].params << params;
        QList<sim::SimMenu> fresh = source;
        for (sim::SimMenu &m : fresh) {
            for (sim::SimParam &p : m.params) {
                if (!p.changeable)
                    continue;
                if (p.isList)
                    p.value = QString::number((p.value.toInt() + 1) % p.items.size());
                else
                    p.value = QString::number(p.value.toDouble() == p.min ? p.max : p.min);
            }
        }
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("roundtrip.ecu"));
        {
            sim::SimEcu::Options o;
            o.menus = source;
            ControlFixture fx(o, 1.0, lastMenu);
            QVERIFY2(fx.open(), fx.why());
            fx.w->ReadOnlyCheck->setChecked(true);
            fx.w->SystemSettingsCheck->setChecked(true);
            QVERIFY2(fx.click(fx.w->Command1), fx.why());
            fx.ui.fileAnswers << file;
            QVERIFY2(fx.click(fx.w->Command3), fx.why());
            QVERIFY2(fx.closeWindow(), fx.why());
        }
        QVERIFY2(QFile::exists(file), "the snapshot was not saved");

        sim::SimEcu::Options o;
        o.menus = fresh;
        ControlFixture fx(o, 1.0, lastMenu);
        QVERIFY2(fx.open(), fx.why());
        fx.ui.fileAnswers << file;
        QVERIFY2(fx.click(fx.w->Command5), fx.why());
        QVERIFY2(fx.click(fx.w->Command4), fx.why());
        QCOMPARE(fx.w->results()->ErrorLabel->text(), QStringLiteral("No errors found    DONE !"));
        const QList<sim::SimMenu> after = fx.ecu->menus();
        int compared = 0;
        for (int m = 0; m < source.size(); ++m) {
            for (int p = 0; p < source[m].params.size(); ++p) {
                const sim::SimParam &want = source[m].params[p];
                const QString held = after[m].params[p].value;
                const QString expected = want.changeable ? want.value : fresh[m].params[p].value;
                QVERIFY2(held.toDouble() == expected.toDouble(),
                         qPrintable(QStringLiteral("menu %1, '%2': %3 in place of %4")
                                        .arg(m).arg(want.name, held, expected)));
                ++compared;
            }
        }
        QVERIFY(compared > 30);
        QVERIFY2(fx.closeWindow(), fx.why());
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
        QVERIFY2(fx.open(), fx.why());
        SaveECU2Disk &w = *fx.w;
        QPushButton *target = nullptr;
        const QList<QPushButton *> buttons{w.Command6, w.Command7, w.Command8, w.Command9,
                                           w.Command10, w.Command11, w.Command12};
        const QStringList names{"Command6", "Command7", "Command8", "Command9",
                                "Command10", "Command11", "Command12"};
        target = buttons[names.indexOf(button)];

        fx.ecu->clearReceived();
        QVERIFY2(fx.click(target), fx.why());
        QCOMPARE(fx.ecu->commandLines(), lines);
        QCOMPARE(w.ServiceResult->text(), what + ": done, the ECU accepted it.");

        sim::SimReply refused;
        refused.status = QStringLiteral("PA");
        fx.ecu->setReply(lines[0], refused);
        fx.ecu->clearReceived();
        QVERIFY2(fx.click(target), fx.why());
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
        QVERIFY2(fx.click(target), fx.why());
        QCOMPARE(fx.ecu->commandLines(), QStringList());
        QCOMPARE(fx.ui.messages.size(), 1);
        QVERIFY(fx.ui.messages[0].text.contains("ServiceGuard"));
        QCOMPARE(w.ServiceResult->text(), what + ": NOT sent, the guard number is not set.");
        QVERIFY2(fx.closeWindow(), fx.why());
    }

    // The temperature goes out exactly as typed, or not at all.
    void calibrationTemperatures()
    {
        ControlFixture fx;
        QVERIFY2(fx.open(), fx.why());
        SaveECU2Disk &w = *fx.w;
        for (const QString &typed : {QStringLiteral("2,1"), QStringLiteral("21 "), QStringLiteral("abc"),
                                     QStringLiteral("99"), QStringLiteral("-30.5"), QString(),
                                     QStringLiteral("2\r1"), QStringLiteral("1.2.3")}) {
            w.CalTemp->setText(typed);
            fx.ecu->clearReceived();
            fx.ui.messages.clear();
            QVERIFY2(fx.click(w.Command6), fx.why());
            QVERIFY2(fx.ecu->commandLines().isEmpty(), qPrintable(typed));
            QCOMPARE(fx.ui.messages.size(), 1);
            QCOMPARE(w.ServiceResult->text(), QStringLiteral("Calibrate: NOT sent, no valid temperature."));
        }
        for (const QString &typed : {QStringLiteral("-30"), QStringLiteral("+60"), QStringLiteral("21.50"),
                                     QStringLiteral(".5")}) {
            w.CalTemp->setText(typed);
            fx.ecu->clearReceived();
            QVERIFY2(fx.click(w.Command6), fx.why());
            QCOMPARE(fx.ecu->commandLines(), QStringList{"1,SER,0," + typed + "," + Guard});
            QCOMPARE(w.ServiceResult->text(), QStringLiteral("Calibrate: done, the ECU accepted it."));
        }
        QVERIFY2(fx.closeWindow(), fx.why());
    }

    // Nothing before "Yes"; then the reset line and the service-5 line in
    // this order, once each, though the reset's reply is slow.
    void resetToDefaults()
    {
        ControlFixture fx;
        QVERIFY2(fx.open(), fx.why());
        SaveECU2Disk &w = *fx.w;
        fx.ecu->clearReceived();
        fx.ui.messages.clear();
        QVERIFY2(fx.click(w.Command15), fx.why());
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
        QVERIFY2(fx.click(w.Command15), fx.why());
        QCOMPARE(fx.ecu->commandLines(), (QStringList{"1,WDF,1," + ResetGuardNo, "1,SER,5,0," + Guard}));
        QCOMPARE(w.ServiceResult->text(), QStringLiteral("Reset ECU to defaults: done, the ECU accepted it."));

        // A reset line without an answer: the service-5 line still goes
        // out, and the window says the reset was not done.
        sim::SimReply silent;
        silent.silent = true;
        fx.ecu->setReply(QStringLiteral("WDF"), silent);
        fx.ecu->clearReceived();
        fx.ui.retryAnswers << true;
        QVERIFY2(fx.click(w.Command15), fx.why());
        QCOMPARE(fx.ecu->commandLines().last(), "1,SER,5,0," + Guard);
        QCOMPARE(fx.linesLike("1,WDF").size(), 3);
        QCOMPARE(w.ServiceResult->text(),
                 QStringLiteral("Reset ECU to defaults: NOT done, no answer to \"1,WDF,1,****\"."));
        fx.ecu->clearReply(QStringLiteral("WDF"));

        // The simulated ECU's own reset puts the maker's values back.
        fx.ecu->setMenus(changed);
        fx.ui.retryAnswers << true;
        QVERIFY2(fx.click(w.Command15), fx.why());
        QCOMPARE(fx.ecu->menus()[3].params[1].value, QStringLiteral("5000"));

        fx.settings.store().SaveSetting(QStringLiteral("Codes"), QStringLiteral("ResetGuard"), QString());
        fx.ecu->clearReceived();
        fx.ui.messages.clear();
        QVERIFY2(fx.click(w.Command15), fx.why());
        QCOMPARE(fx.ecu->commandLines(), QStringList());
        QVERIFY(fx.ui.messages[0].text.contains("ResetGuard"));
        QVERIFY2(fx.closeWindow(), fx.why());
    }

    // The simulated ECU checks the keys with the same rule; a wrong secret
    // is refused, no answer to "1,RTY,1" sends no key, an unset secret
    // sends nothing.
    void unlockByKeyPair()
    {
        ControlFixture fx;
        QVERIFY2(fx.open(), fx.why());
        SaveECU2Disk &w = *fx.w;
        fx.ecu->clearReceived();
        QVERIFY2(fx.click(w.Command13), fx.why());
        QStringList lines = fx.ecu->commandLines();
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0], QStringLiteral("1,RTY,1"));
        QVERIFY(QRegularExpression("^1,SER,7, \\d+,2853$").match(lines[1]).hasMatch());
        QVERIFY(QRegularExpression("^1,SER,8, \\d+,2853$").match(lines[2]).hasMatch());
        QCOMPARE(w.ServiceResult->text(), QStringLiteral("Unlock via Keys1/Key2 Codes: done, the ECU accepted it."));

        fx.settings.store().SaveSetting(QStringLiteral("Codes"), QStringLiteral("UnlockSecret"), "12345");
        QVERIFY2(fx.click(w.Command13), fx.why());
        QVERIFY(w.ServiceResult->text().startsWith(
            "Unlock via Keys1/Key2 Codes: NOT done, the ECU refused \"1,SER,8, "));

        fx.settings.store().SaveSetting(QStringLiteral("Codes"), QStringLiteral("UnlockSecret"),
                                        QString::number(sim::SimUnlockSecret));
        sim::SimReply silent;
        silent.silent = true;
        fx.ecu->setReply(QStringLiteral("1,RTY,1"), silent);
        fx.ecu->clearReceived();
        QVERIFY2(fx.click(w.Command13), fx.why());
        QCOMPARE(fx.ecu->commandLines(), (QStringList{"1,RTY,1", "1,RTY,1", "1,RTY,1"}));
        QCOMPARE(w.ServiceResult->text(),
                 QStringLiteral("Unlock via Keys1/Key2 Codes: NOT sent, the ECU did not answer \"1,RTY,1\"."));
        fx.ecu->clearReply(QStringLiteral("1,RTY,1"));

        fx.settings.store().SaveSetting(QStringLiteral("Codes"), QStringLiteral("UnlockSecret"), QString());
        fx.ecu->clearReceived();
        fx.ui.messages.clear();
        QVERIFY2(fx.click(w.Command13), fx.why());
        QCOMPARE(fx.ecu->commandLines(), QStringList());
        QVERIFY(fx.ui.messages[0].text.contains("UnlockSecret"));
        QVERIFY2(fx.closeWindow(), fx.why());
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
        QVERIFY2(fx.open(), fx.why());
        SaveECU2Disk &w = *fx.w;
        for (QPushButton *b : {w.Command21, w.Command6, w.Command12, w.Command13})
            QVERIFY(b->isEnabled());
        QVERIFY(!fx.window->Command4->isEnabled());
        // The hardware test opens over the hidden window and gives it back
        // when its own Close is pressed.
        QTest::mouseClick(w.Command21, Qt::LeftButton);
        QPointer<HardwareTest> hw;
        QVERIFY2(waitUntil([&] {
            hw = w.findChild<HardwareTest *>();
            return hw && hw->isVisible();
        }, Bound), "the hardware test never showed");
        QVERIFY(!w.isVisible());
        QTest::mouseClick(hw->Command1, Qt::LeftButton);
        QVERIFY2(fx.settle(), fx.why());
        QVERIFY(hw.isNull() || hw->isUnloaded());
        QVERIFY(w.isVisible());

        fx.ui.printerAnswer = false;
        w.Send2Printer->trigger();
        QVERIFY2(fx.settle(), fx.why());
        QVERIFY(!QFile::exists(pdf));
        fx.ui.printerAnswer = true;
        w.Send2Printer->trigger();
        QVERIFY2(fx.settle(), fx.why());
        QVERIFY(readFile(pdf).startsWith("%PDF"));
        QVERIFY2(fx.closeWindow(), fx.why());
        QVERIFY(fx.window->Command4->isEnabled());
    }

    // A close during the first exchange and during the read-out's menu read,
    // at real wire timing: the window goes at once, no exchange starts after
    // it, the link is free.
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
        ControlFixture fx(o, 1.0);
        QVERIFY2(fx.open(false), fx.why());
        if (firstExchange) {
            QVERIFY2(waitUntil([&] { return fx.ecu->commandLines().contains("1,RTY,1"); }, Bound),
                     "the window's first exchange never went out");
        } else if (moment == 1) {
            QVERIFY2(fx.settle(), fx.why());
            fx.w->Command1->click();
            QVERIFY2(waitUntil([&] { return fx.linesLike("1,RPL, 2").size() > 0; }, Bound),
                     "the read-out never reached menu 2");
        } else {
            QVERIFY2(fx.settle(), fx.why());
            fx.w->NoEnvRead->setChecked(true);
            QStringList lines;
            for (int i = 0; i < 200; ++i)
                lines << paramLine("Ignition RPM", QString::number(5000 + i));
            fx.w->InfoText->setPlainText(lines.join('\n'));
            fx.w->Command4->click();
            QVERIFY2(waitUntil([&] { return fx.linesLike("1,WPA").size() > 0; }, Bound),
                     "the write-back never wrote");
        }
        QElapsedTimer t;
        t.start();
        fx.w->close();
        QVERIFY2(waitUntil([&] { return !fx.window->openChild() && fx.linkFree(); }, Bound),
                 "the window did not close and give the link back");
        // A close waits for no read-out, write-back or retries: those take
        // many seconds at wire timing.
        QVERIFY2(t.elapsed() < 2000, qPrintable(QStringLiteral("closed after %1 ms").arg(t.elapsed())));
        QVERIFY2(waitUntil([&] { return fx.w.isNull(); }, Bound), "the closed window was never deleted");
        // Nothing of the window's goes out once it has gone: the next lines
        // are the main window's idle check.
        const QStringList untilGone = fx.ecu->commandLines();
        const int sent = untilGone.size();
        fx.idleCheck();
        const QStringList after = fx.ecu->commandLines().mid(sent);
        QVERIFY2(after.contains(QStringLiteral("1,RTY,1")), "the idle check did not run after the close");
        for (const QString &line : after)
            for (const char *own : {"1,RPA", "1,RPL", "1,RMI", "1,WPA", "1,WEE"})
                QVERIFY2(!line.startsWith(QLatin1String(own)), qPrintable("after the close: " + line));
        QCOMPARE(fx.linesLike("1,RPA").size(), 0);
        // A write-back cut short still has the ECU store what it took.
        QCOMPARE(fx.linesLike("1,WEE").size(), moment == 2 ? 1 : 0);
        if (moment == 2) {
            QCOMPARE(untilGone.last(), QStringLiteral("1,WEE,103"));
            QVERIFY(fx.linesLike("1,WPA").size() < 20);
        }
        QCOMPARE(fx.module->link.UnleasedOperations(), 0);
        QVERIFY(fx.window->Command4->isEnabled());
    }
};

QTEST_MAIN(TstSystemControl)
#include "tst_systemcontrol.moc"
