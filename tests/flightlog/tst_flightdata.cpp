// The log window and the log chart against the simulated ECU: the engine
// check before a dump, whole and broken dumps, the ".log" file both ways,
// the file dialogs, the chart's plots and print, and closes at the worst
// moments.

#include "AppFixture.h"
#include "flightlog/FlightData.h"
#include "flightlog/FlightLogWindows.h"
#include "flightlog/Graphics.h"
#include "flightlog/HeldLog.h"
#include "link/MainModule.h"
#include "platform/NumberText.h"
#include "platform/PrinterService.h"
#include "platform/instruments/Strip.h"

#include <QAction>
#include <QElapsedTimer>
#include <QLabel>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <optional>

using sim::SimReply;

namespace {

// Message text the window reports when the engine check refuses a dump; the "running 7" row of
// engineGate expects exactly this text.
const QString kRunning = QStringLiteral("Command not allowed, Turbine is running !");

// Per-test fixture on top of LinkFixture, whose `ecu` (the simulated ECU) and `ui` (queued dialog
// answers and recorded messages) the tests use. The destructor body runs before the members are
// destroyed, so a window still open is closed while `module` and its link are still alive.
struct Fx : LinkFixture
{
    // Scales the link's timing by 0.25 for every test built on this fixture; tests that need the
    // real reply or line times wrap the link in RealTiming for their span.
    Fx() { module.link.SetTimeScale(0.25); }
    ~Fx()
    {
        // The QPointer is null once the window has deleted itself, and closeWindow dereferences
        // it, so only a live window is closed here.
        if (window)
            closeWindow();
    }

    // Declared first so it is destroyed last, after `dir` and `window`.
    MainModule module;
    QTemporaryDir dir;
    // A guarded pointer that clears itself when the window deletes itself on close; closeWindow
    // waits for exactly that.
    QPointer<FlightData> window;
    EcuLink &link() { return module.link; }

    // The log window, loaded; null when it does not load.
    FlightData *open()
    {
        // The factory returns a base pointer; the cast assumes the window it builds is a
        // FlightData.
        window = static_cast<FlightData *>(NewFlightData(module));
        bool loaded = false;
        // The connection's context is the window, so the connection goes when the window does;
        // `loaded` flips when the window's first exchange with the ECU has finished.
        QObject::connect(window, &PatternWindow::loaded, window, [&loaded] { loaded = true; });
        window->show();
        // show() alone does not load; start() begins the first exchange, which sends "1,RTY,1"
        // (see closeDuringFirstExchange).
        window->start();
        // Returns null on a time-out, so callers check the result with QVERIFY2 before any use.
        if (!waitUntil([&] { return loaded; }))
            return nullptr;
        // Forgets the commands sent while loading, so later commandLines() comparisons hold only
        // what the step under test put on the wire, e.g. {"1,RAC,1", "1,XLO,1"}.
        ecu->clearReceived();
        return window;
    }

    // Clicks and waits until the step it posted has ended.
    bool run(void (FlightData::*handler)(), int timeoutMs = 30000)
    {
        (window->*handler)();
        // The handler has already been called synchronously and posted its step; the wait ends
        // when busy() clears, or returns false after timeoutMs (30 s unless given).
        return waitUntil([&] { return !window->busy(); }, timeoutMs);
    }

    bool closeWindow()
    {
        // Closing can raise the save dialog; an answer queued in ui.fileAnswers is used, and with
        // none queued the dialog reads as Cancel, which still closes the window.
        window->close();
        // True only once the window has deleted itself, which nulls the QPointer.
        return waitUntil([&] { return window.isNull(); });
    }

    // Every file a test writes or reads lives in the per-test temporary directory, removed with
    // the fixture.
    QString path(const QString &name) const { return dir.filePath(name); }
    bool writeFile(const QString &name, const QByteArray &bytes)
    {
        QFile f(path(name));
        // True only when the file opened and every byte was written.
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    }
    QByteArray readFile(const QString &name) const
    {
        QFile f(path(name));
        // An unreadable or absent file yields the marker "<missing>", so a comparison against
        // expected content fails visibly instead of matching an empty file.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    QStringList shownData() const
    {
        // Splits the shown log text into lines; text "a\nb\n" gives {"a", "b", ""}.
        QStringList lines = window->FlightDataText->toPlainText().split(QLatin1Char('\n'));
        // Drops the one empty element a trailing line feed leaves; for empty text, {""} becomes
        // {}, which is why brokenDumps can compare the size against count - 4 down to zero.
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }

    // A held log as a file load leaves it.
    void holdLog(const QString &header, const QStringList &data)
    {
        LogFile::Content c;
        c.hasHeader = true;
        c.header = header;
        c.data = data;
        // Puts the content into the link's held log the way a file load would; the held log then
        // counts its data lines plus 4, e.g. two data lines give a LogLineCount of 6.
        HeldLog::CommitLoad(module.link, c);
    }

    // Builds the chart when none exists; Graphics::Instance(module, false) only looks one up and
    // returns null when there is none, which several tests use to prove no chart was made.
    Graphics *chart() { return Graphics::Instance(module); }
    bool plotsDone()
    {
        Graphics *g = Graphics::Instance(module, false);
        // With no chart there is nothing to wait for; otherwise waits until the chart has drawn
        // everything queued.
        return !g || waitUntil([g] { return !g->plotting(); });
    }
};

SimReply racReply(const QString &status, const QStringList &fields)
{
    // The simulated ECU's answer to "1,RAC,1": a status and its fields; the engine-check rows put
    // the engine state in the fourth field, after "0", "20", "0".
    SimReply r;
    r.status = status;
    r.fields = fields;
    return r;
}

// The chart's menu entry as the user finds it: menu bar, menu, caption.
QAction *chartEntry(Graphics *g, const QString &menu, const QString &caption)
{
    // Looks for a top-level menu bar entry with this text that carries a submenu, then for the
    // caption inside it, as a user would navigate.
    for (QAction *top : g->menuBar()->actions()) {
        if (top->text() != menu || !top->menu())
            continue;
        for (QAction *a : top->menu()->actions())
            if (a->text() == caption)
                return a;
    }
    // Warns with the path it searched and returns null, so a renamed entry shows up by name rather
    // than as a bare failure.
    qWarning("no chart entry %s > %s", qPrintable(menu), qPrintable(caption));
    return nullptr;
}

QStringList dataOf(const QStringList &dump)
{
    // Drops a dump's first three lines (the two before the header and the header itself), leaving
    // the data lines the window shows; LogDumpLines(3) yields its three data lines.
    return dump.mid(3);
}

} // namespace

// A fresh Fx per test via init/cleanup gives every test its own module, link, simulated ECU and
// temporary directory.
class TstFlightData : public QObject
{
    Q_OBJECT

    std::unique_ptr<Fx> fx;

private slots:
    void init() { fx = std::make_unique<Fx>(); }
    void cleanup() { fx.reset(); }

    void opensWithTheHeldLog();
    void logDataScreenFromTheMainWindow();
    // Supplies the rows for engineGate; QtTest runs engineGate once per row, with fresh fixtures
    // each time.
    void engineGate_data();
    void engineGate();
    void dumpSaveAndReload();
    void brokenDumps_data();
    void brokenDumps();
    void failingLoadLeavesTheOldLog();
    void fileNamesShownAgain();
    void failedSaveKeepsTheOldFile();
    void closeAfterTransferAsksToSave();
    void oneTransferAtATime();
    void showGraphics();
    void trackMenus();
    void trackMenuEntriesDrawTheirOwnPair_data();
    void trackMenuEntriesDrawTheirOwnPair();
    void pairAxisThroughTheMenu_data();
    void pairAxisThroughTheMenu();
    void shortLinesAreSkipped();
    void printGraphics();
    void closeDuringFirstExchange();
    void closeDuringLongestWait();
    void closeBeforeTheDump();
    void closeDuringALongDumpAtWirePace();
};

void TstFlightData::opensWithTheHeldLog()
{
    // One header and two data lines, held before the window exists, so it must show them as it
    // loads.
    fx->holdLog(QStringLiteral("H"), {QStringLiteral("a"), QStringLiteral("b")});
    FlightData *w = fx->open();
    QVERIFY2(w, "the log window did not load");
    QCOMPARE(w->windowTitle(), QStringLiteral("ECU Turbine Log data"));
    QCOMPARE(w->FlightDataTop->text(), QStringLiteral("H"));
    QCOMPARE(fx->shownData(), (QStringList{"a", "b"}));
    // The window proposes a file name at once; it carries no ".log" suffix, being a date-stamp
    // name like the one dumpSaveAndReload checks.
    QVERIFY(!w->CMDialog.fileName.isEmpty());
    QVERIFY(!w->CMDialog.fileName.endsWith(QLatin1String(".log")));
    // A fresh window counts its log as unsaved even though it came from the held log.
    QCOMPARE(w->LogNotSaved, 1);
    QVERIFY(w->Command3->isVisibleTo(w));
    // The open window holds the link's lease; it must be given back when the window closes.
    QVERIFY(fx->link().Leased());
    // A fresh window asks to save at its close; Cancel still closes it.
    QVERIFY(fx->closeWindow());
    // The closing save dialog was shown exactly once and, with no answer queued, cancelled.
    QCOMPARE(fx->ui.fileDialogProposals.size(), 1);
    QVERIFY(!fx->link().Leased());
}

void TstFlightData::logDataScreenFromTheMainWindow()
{
    // Drops the per-test fixture so only this application fixture's ECU and link are in play.
    fx.reset();
    AppFixture app;
    QVERIFY2(app.startConnected(), app.why());
    // Opens the log window the way the main window's button does.
    app.window->Startup_Command1_Click();
    auto *w = qobject_cast<FlightData *>(app.window->openChild());
    QVERIFY(w);
    QPointer<FlightData> p(w);
    // The main window's button stays off for as long as its log window is open.
    QVERIFY(!app.window->Command1->isEnabled());
    // The window's load is under way once the simulated ECU has seen "1,RSN,1".
    QVERIFY(waitUntil([&] { return app.ecu->commandLines().contains(QStringLiteral("1,RSN,1")); }));
    // Right after start-up: an empty log under a date-stamp name.
    QCOMPARE(w->FlightDataTop->text(), QString());
    QCOMPARE(w->FlightDataText->toPlainText(), QString());
    QVERIFY(!w->CMDialog.fileName.isEmpty());
    // An empty answer cancels the closing save dialog.
    app.ui.fileAnswers << QString();
    w->close();
    QVERIFY(waitUntil([&] { return p.isNull(); }));
    QCOMPARE(app.ui.fileDialogProposals.size(), 1);
    // The button is back on once the log window has gone, and the link is no longer held.
    QVERIFY(app.window->Command1->isEnabled());
    QVERIFY(app.linkFree());
}

void TstFlightData::engineGate_data()
{
    // The reply the ECU gives to the engine check.
    QTest::addColumn<SimReply>("rac");
    // True to use the shut-down-record button (Command3), which dumps with "1,SLO,1" instead of
    // "1,XLO,1".
    QTest::addColumn<bool>("shutDown");
    // Every command the ECU receives, in order; only rows with two lines reach a dump.
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("messages");
    // A passed check: the engine query, then the dump command.
    const QStringList dumped{"1,RAC,1", "1,XLO,1"};
    const QStringList fields{"0", "20", "0"};
    // The fifth field is the engine state; state 0 and, in the next two rows, state 8 let the dump
    // go ahead.
    QTest::newRow("off") << racReply("OK", fields + QStringList{"0", "0"}) << false << dumped
                         << QStringList{};
    QTest::newRow("slow-down 8") << racReply("OK", fields + QStringList{"8", "0"}) << false
                                 << dumped << QStringList{};
    QTest::newRow("8, shut-down record") << racReply("OK", fields + QStringList{"8", "0"}) << true
                                         << QStringList{"1,RAC,1", "1,SLO,1"} << QStringList{};
    // State 7 refuses the dump with kRunning and sends nothing after the check.
    QTest::newRow("running 7") << racReply("OK", fields + QStringList{"7", "0"}) << false
                               << QStringList{"1,RAC,1"} << QStringList{kRunning};
    // A fractional state is rounded, so 7.6 counts as 8 and the dump goes ahead.
    QTest::newRow("7.6 rounds to 8") << racReply("OK", fields + QStringList{"7.6", "0"}) << false
                                     << dumped << QStringList{};
    // A reply with status "NA" carries no state and the dump runs without a check.
    QTest::newRow("status NA skips the check") << racReply("NA", {}) << false << dumped
                                               << QStringList{};
    // A reply lacking the state field, or with a state too big for a number, is read as no answer.
    QTest::newRow("no state field") << racReply("OK", fields) << false << QStringList{"1,RAC,1"}
                                    << QStringList{"no answer"};
    QTest::newRow("state beyond any number") << racReply("OK", fields + QStringList{"99999999999"})
                                             << false << QStringList{"1,RAC,1"}
                                             << QStringList{"no answer"};
    SimReply silent;
    silent.silent = true;
    // With no reply at all the check is sent three times in total before "no answer" is reported.
    QTest::newRow("no answer") << silent << false
                               << QStringList{"1,RAC,1", "1,RAC,1", "1,RAC,1"}
                               << QStringList{"no answer"};
}

void TstFlightData::engineGate()
{
    QFETCH(SimReply, rac);
    QFETCH(bool, shutDown);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, messages);
    // An earlier answer said "running": a time-out must not reuse it.
    fx->holdLog(QStringLiteral("OLD"), {QStringLiteral("o1"), QStringLiteral("o2")});
    FlightData *w = fx->open();
    QVERIFY2(w, "the log window did not load");
    // First run with state 7: the refusal's answer is left behind before the row's reply takes
    // over.
    fx->ecu->setReply(QStringLiteral("1,RAC,1"), racReply("OK", {"0", "20", "0", "7", "0"}));
    QVERIFY(fx->run(&FlightData::FlightData_Command2_Click));
    // Clears the first run's message and commands so only the row's run is compared.
    fx->ui.messages.clear();
    fx->ecu->clearReceived();

    fx->ecu->setReply(QStringLiteral("1,RAC,1"), rac);
    // Command3 for the shut-down rows, Command2 otherwise.
    QVERIFY(fx->run(shutDown ? &FlightData::FlightData_Command3_Click
                             : &FlightData::FlightData_Command2_Click));
    QCOMPARE(fx->ecu->commandLines(), lines);
    QCOMPARE(fx->ui.messageTexts(), messages);
    // Exactly two commands mean the check passed and the dump was sent.
    const bool dumped = lines.size() == 2;
    if (dumped) {
        // The default simulated dump has three data lines; header at index 2.
        const QStringList dump = sim::SimEcu::LogDumpLines(3, shutDown);
        QCOMPARE(w->FlightDataTop->text(), dump[2]);
        // Three data lines plus 4 make 7.
        QCOMPARE(fx->link().LogLineCount, 7);
    } else {
        QCOMPARE(w->FlightDataTop->text(), QStringLiteral("OLD"));
        // The refused or failed check leaves the held log as it was: "OLD" with two data lines, 2
        // + 4 = 6.
        QCOMPARE(fx->link().LogLineCount, 6);
    }
}

void TstFlightData::dumpSaveAndReload()
{
    FlightData *w = fx->open();
    QVERIFY2(w, "the log window did not load");
    // No answer queued, so the save dialog reads as Cancel and the log stays unsaved.
    QVERIFY(fx->run(&FlightData::FlightData_Speichern_Click)); // Cancel: nothing written
    QCOMPARE(w->LogNotSaved, 1);

    // The lines the simulated ECU sends for its default dump of three data lines.
    const QStringList dump = sim::SimEcu::LogDumpLines(3);
    QVERIFY(fx->run(&FlightData::FlightData_Command2_Click));
    QCOMPARE(fx->link().LogLineCount, 7);
    // The held log starts with the dump's first raw line and ends, at index 6, with the closing
    // "1,HS,OK".
    QCOMPARE(fx->link().LogLines[0], dump[0]);
    QCOMPARE(fx->link().LogLines[6], QStringLiteral("1,HS,OK"));
    QCOMPARE(w->FlightDataTop->text(), dump[2]);
    QCOMPARE(fx->shownData(), dataOf(dump));
    QVERIFY(fx->ui.messages.isEmpty());

    fx->ui.fileAnswers << fx->path(QStringLiteral("run.log"));
    QVERIFY(fx->run(&FlightData::FlightData_Speichern_Click));
    QCOMPARE(w->LogNotSaved, 0);
    // The file holds the header and the data lines, each ended by CR LF, then one more CR LF; the
    // two lines before the header and "1,HS,OK" are not written.
    const QByteArray expected = dump[2].toLatin1() + "\r\n" + dump[3].toLatin1() + "\r\n"
        + dump[4].toLatin1() + "\r\n" + dump[5].toLatin1() + "\r\n\r\n";
    QCOMPARE(fx->readFile(QStringLiteral("run.log")), expected);

    // Another log in between, then the file back.
    fx->ecu->setLogDumpDataLines(5);
    QVERIFY(fx->run(&FlightData::FlightData_Command2_Click));
    // Five data lines plus 4 make 9, and the new dump counts as unsaved.
    QCOMPARE(fx->link().LogLineCount, 9);
    QCOMPARE(w->LogNotSaved, 1);
    fx->ui.fileAnswers << fx->path(QStringLiteral("run.log"));
    QVERIFY(fx->run(&FlightData::FlightData_Laden_Click));
    // Loading the saved file brings back the three-line log (7) and counts it as saved.
    QCOMPARE(fx->link().LogLineCount, 7);
    QCOMPARE(HeldLog::Header(fx->link()), dump[2]);
    QCOMPARE(HeldLog::DataLines(fx->link()), dataOf(dump));
    QCOMPARE(w->FlightDataTop->text(), dump[2]);
    QCOMPARE(fx->shownData(), dataOf(dump));
    QCOMPARE(w->LogNotSaved, 0);

    // Blank lines and stray line feeds read as nothing.
    QByteArray messy = "\r\n\n" + expected;
    // Every CR LF becomes LF CR LF CR LF, so "H\r\n" turns into "H\n\r\n\r\n": each line gains a
    // stray line feed and a blank line, and the load must still yield the same seven lines.
    messy.replace("\r\n", "\n\r\n\r\n");
    QVERIFY(fx->writeFile(QStringLiteral("messy.log"), messy));
    fx->ui.fileAnswers << fx->path(QStringLiteral("messy.log"));
    QVERIFY(fx->run(&FlightData::FlightData_Laden_Click));
    QCOMPARE(fx->link().LogLineCount, 7);
    QCOMPARE(fx->shownData(), dataOf(dump));

    // A header alone.
    QVERIFY(fx->writeFile(QStringLiteral("header.log"), "H\r\n\r\n"));
    fx->ui.fileAnswers << fx->path(QStringLiteral("header.log"));
    QVERIFY(fx->run(&FlightData::FlightData_Laden_Click));
    // A header with no data lines is a valid log of 4 lines with an empty text and no message.
    QCOMPARE(fx->link().LogLineCount, 4);
    QCOMPARE(w->FlightDataText->toPlainText(), QString());
    QVERIFY(fx->ui.messages.isEmpty());

    // A new log from the ECU is proposed under a fresh date stamp, not under
    // the name of the file loaded before it.
    const QString stampBefore = DateStampName(QDateTime::currentDateTime());
    QVERIFY(fx->run(&FlightData::FlightData_Command2_Click));
    // Stamps taken before and after the dump, so a stamp that changes while it runs still matches
    // one of them.
    const QString stampAfter = DateStampName(QDateTime::currentDateTime());
    QVERIFY(fx->run(&FlightData::FlightData_Speichern_Click)); // Cancel
    const QString proposed = fx->ui.fileDialogProposals.last();
    // The proposal is whatever the save dialog was opened with, recorded by the fixture's ui.
    QVERIFY2(proposed == stampBefore || proposed == stampAfter, qPrintable(proposed));
}

// A close while the engine state is asked: the dump command never goes out.
void TstFlightData::closeBeforeTheDump()
{
    FlightData *w = fx->open();
    QVERIFY2(w, "the log window did not load");
    // A reply that is on its way for long, inside the real reply time.
    RealTiming real(fx->link());
    // Each reply arrives 600 ms after its command, a delay within the real reply time.
    fx->ecu->setReplyDelayMs(600);
    w->Command2->click();
    // The check is under way: the query has gone out and its reply is still on its way, so the
    // dump command has not been sent yet.
    QVERIFY2(waitUntil([&] {
                 const QStringList lines = fx->ecu->commandLines();
                 return lines.contains(QStringLiteral("1,RAC,1")) && !lines.contains(QStringLiteral("1,XLO,1"));
             }),
             "the engine state was never seen asked");
    QVERIFY(fx->closeWindow());
    // The window's procedure has ended: the last line it put on the wire.
    QCOMPARE(fx->link().RS232Info().Sent, QStringLiteral("1,RAC,1"));
    QCOMPARE(fx->ecu->commandLines(), QStringList{"1,RAC,1"});
    QVERIFY(fx->ui.messages.isEmpty());
    // No dump was started, so the link owes nothing of a transfer.
    QVERIFY(!fx->link().LogTransferUnfinished());
}

void TstFlightData::brokenDumps_data()
{
    // Which misbehaviour the simulated ECU is given for the dump.
    QTest::addColumn<QString>("fault");
    // LogLineCount after the broken dump; the shown data has count - 4 lines.
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("header");
    QTest::addColumn<QStringList>("messages");
    // How many times "1,XLO,1" is sent; only the missing echo makes the window send it twice.
    QTest::addColumn<int>("dumpSends");
    // The simulated dump's header line, taken at index 2 of a dump without data lines.
    const QString header = sim::SimEcu::LogDumpLines(0)[2];
    // The three complete data lines are kept, count 3 + 4 = 7, and a message reports the
    // incomplete log.
    QTest::newRow("no end line") << "noEnd" << 7 << header
                                 << QStringList{"log incomplete: 3 lines"} << 1;
    QTest::newRow("stops mid-line") << "midLine" << 7 << header
                                    << QStringList{"log incomplete: 3 lines"} << 1;
    // Only one line before any header arrives: an empty log of 4 lines with an empty header.
    QTest::newRow("stops before the header") << "oneLine" << 4 << ""
                                             << QStringList{"log incomplete: 0 lines"} << 1;
    // No echo of the command: the old log (two data lines, count 6) stays, after a second try.
    QTest::newRow("no echo") << "noEcho" << 6 << "OLD" << QStringList{"no answer"} << 2;
    // 1300 data lines are sent; 1197 are kept, 1197 + 4 = 1201.
    QTest::newRow("longer than the store") << "oversize" << 1201 << header
                                           << QStringList{"log too long: cut to 1197 data lines"}
                                           << 1;
}

void TstFlightData::brokenDumps()
{
    QFETCH(QString, fault);
    QFETCH(int, count);
    QFETCH(QString, header);
    QFETCH(QStringList, messages);
    QFETCH(int, dumpSends);
    fx->holdLog(QStringLiteral("OLD"), {QStringLiteral("o1"), QStringLiteral("o2")});
    FlightData *w = fx->open();
    QVERIFY2(w, "the log window did not load");
    if (fault == QLatin1String("noEnd")) {
        fx->ecu->setDumpWithoutEnd(true);
    } else if (fault == QLatin1String("midLine")) {
        fx->ecu->setDumpStopMidLine(12);
    } else if (fault == QLatin1String("oneLine")) {
        // Replaces the dump with a single line "first" and no end, so no header ever arrives.
        fx->ecu->setLogDump(QStringLiteral("1,XLO,1"), {QStringLiteral("first")});
        fx->ecu->setDumpWithoutEnd(true);
    } else if (fault == QLatin1String("noEcho")) {
        fx->ecu->setDumpNoEcho(true);
    } else {
        // The "oversize" row: more data lines than the held log can take.
        fx->ecu->setLogDumpDataLines(1300);
    }
    QVERIFY(fx->run(&FlightData::FlightData_Command2_Click));
    // Counts only the dump commands among everything the ECU received.
    QCOMPARE(fx->ecu->commandLines().count(QStringLiteral("1,XLO,1")), dumpSends);
    QCOMPARE(fx->ui.messageTexts(), messages);
    QCOMPARE(fx->link().LogLineCount, count);
    QCOMPARE(w->FlightDataTop->text(), header);
    // e.g. 7 gives 3 data lines, 4 gives none, 6 gives the old log's two.
    QCOMPARE(fx->shownData().size(), count - 4);
    if (fault == QLatin1String("noEcho")) {
        QCOMPARE(fx->shownData(), (QStringList{"o1", "o2"}));
    } else if (count == 7) {
        // Every complete line is kept; the cut one is not a line.
        QCOMPARE(fx->shownData(), dataOf(sim::SimEcu::LogDumpLines(3)));
        // Index 6 is where a complete dump has "1,HS,OK"; a broken dump leaves it empty.
        QVERIFY(fx->link().LogLines[6].isEmpty());
        QCOMPARE(w->LogNotSaved, 1);
    } else if (count == 1202) {
        QCOMPARE(fx->shownData().last(), sim::SimEcu::LogDumpLines(1197).last());
    }

    // The link stays in step: the next exchange is answered.
    fx->ecu->setDumpWithoutEnd(false);
    fx->ecu->setDumpStopMidLine(-1);
    fx->ecu->setDumpNoEcho(false);
    fx->ecu->setLogDump(QStringLiteral("1,XLO,1"), sim::SimEcu::LogDumpLines(2));
    fx->ui.messages.clear();
    QVERIFY(fx->run(&FlightData::FlightData_Command2_Click));
    QVERIFY(fx->ui.messages.isEmpty());
    QCOMPARE(fx->link().LogLineCount, 6);
}

void TstFlightData::failingLoadLeavesTheOldLog()
{
    FlightData *w = fx->open();
    QVERIFY2(w, "the log window did not load");
    // A good dump first, whose header, text and lines must survive both failed loads.
    QVERIFY(fx->run(&FlightData::FlightData_Command2_Click));
    const QString top = w->FlightDataTop->text();
    const QString text = w->FlightDataText->toPlainText();
    const auto lines = fx->link().LogLines;

    // A file of line ends only, which holds no log.
    QVERIFY(fx->writeFile(QStringLiteral("blank.log"), "\r\n\n\r\n"));
    QVERIFY(fx->writeFile(QStringLiteral("huge.log"), "H\r\n"));
    {
        QFile huge(fx->path(QStringLiteral("huge.log")));
        QVERIFY(huge.open(QIODevice::ReadWrite));
        // One byte past LogFile::MaxFileBytes, so the file is refused by size.
        QVERIFY(huge.resize(LogFile::MaxFileBytes + 1));
    }
    // Two answers queued; each load takes one.
    fx->ui.fileAnswers << fx->path(QStringLiteral("blank.log"))
                       << fx->path(QStringLiteral("huge.log"));
    QVERIFY(fx->run(&FlightData::FlightData_Laden_Click));
    QVERIFY(fx->run(&FlightData::FlightData_Laden_Click));
    QCOMPARE(fx->ui.messageTexts().size(), 2);
    QVERIFY(fx->ui.messageTexts().at(0).startsWith(QLatin1String("log not loaded: ")));
    QVERIFY(fx->ui.messageTexts().at(1).startsWith(QLatin1String("log not loaded: ")));
    // Neither refused file touched the held log or the window, and the log stays unsaved.
    QCOMPARE(fx->link().LogLineCount, 7);
    QVERIFY(fx->link().LogLines == lines);
    QCOMPARE(w->FlightDataTop->text(), top);
    QCOMPARE(w->FlightDataText->toPlainText(), text);
    QCOMPARE(w->LogNotSaved, 1);

    // A file with more data lines than the store holds is cut, and says so.
    QByteArray big = "H\r\n";
    // Data lines "0" to "1204", 1205 in all, more than the store takes.
    for (int i = 0; i < 1205; ++i)
        big += QByteArray::number(i) + "\r\n";
    QVERIFY(fx->writeFile(QStringLiteral("big.log"), big));
    fx->ui.fileAnswers << fx->path(QStringLiteral("big.log"));
    fx->ui.messages.clear();
    QVERIFY(fx->run(&FlightData::FlightData_Laden_Click));
    QCOMPARE(fx->ui.messageTexts(), QStringList{"log too long: cut to 1198 data lines"});
    QCOMPARE(fx->link().LogLineCount, 1198 + 4);
    // Data line i sits at index i + 3, after the two leading lines and the header, so the last
    // kept one of 1198, "1197", is at index 1200.
    QCOMPARE(fx->link().LogLines[1200], QStringLiteral("1197"));
}

void TstFlightData::fileNamesShownAgain()
{
    fx->holdLog(QStringLiteral("H"), {});
    FlightData *w = fx->open();
    QVERIFY2(w, "the log window did not load");
    // A proposal the system cannot take is cleared before the dialog shows.
    w->CMDialog.fileName = QStringLiteral("no/such/folder/141226_18:05");
    fx->ui.fileAnswers << QString();
    QVERIFY(fx->run(&FlightData::FlightData_Speichern_Click));
    // The dialog opened with an empty name instead of the bad proposal, and the empty answer
    // cancelled it.
    QCOMPARE(fx->ui.fileDialogProposals, QStringList{QString()});

    // A typed name it rejects: cleared, the dialog again.
    const QString good = fx->path(QStringLiteral("good.log"));
    // First a name in a folder that does not exist, then a good one.
    fx->ui.fileAnswers << fx->path(QStringLiteral("missing/x.log")) << good;
    fx->ui.fileDialogProposals.clear();
    QVERIFY(fx->run(&FlightData::FlightData_Speichern_Click));
    // The rejected name brought the dialog back, this time with an empty proposal, and the good
    // name was saved.
    QCOMPARE(fx->ui.fileDialogProposals.size(), 2);
    QCOMPARE(fx->ui.fileDialogProposals.at(1), QString());
    QVERIFY(QFile::exists(good));
    QCOMPARE(w->LogNotSaved, 0);

    // The same for loading: a file that is not there.
    fx->ui.fileAnswers << fx->path(QStringLiteral("absent.log")) << good;
    fx->ui.fileDialogProposals.clear();
    QVERIFY(fx->run(&FlightData::FlightData_Laden_Click));
    // The load dialog proposes the name last saved; after the absent file it comes back empty.
    QCOMPARE(fx->ui.fileDialogProposals, (QStringList{good, QString()}));
    // The file saved above held only the header "H", so the load gives 4 lines, and the absent
    // file raised no message.
    QCOMPARE(fx->link().LogLineCount, 4);
    QVERIFY(fx->ui.messages.isEmpty());
}

void TstFlightData::failedSaveKeepsTheOldFile()
{
    FlightData *w = fx->open();
    QVERIFY2(w, "the log window did not load");
    QVERIFY(fx->run(&FlightData::FlightData_Command2_Click));
    // No temporary file fits beside a name this long, so the save fails.
    const QString name = QString(250, QLatin1Char('L'));
    // Existing content that a failed save must leave in place.
    QVERIFY(fx->writeFile(name, "old\r\n"));
    fx->ui.fileAnswers << fx->path(name);
    QVERIFY(fx->run(&FlightData::FlightData_Speichern_Click));
    // The file still holds its old bytes, and a message reports the failed save.
    QCOMPARE(fx->readFile(name), QByteArray("old\r\n"));
    QCOMPARE(fx->ui.messageTexts().size(), 1);
    QVERIFY(fx->ui.messageTexts().at(0).startsWith(QLatin1String("log not saved: ")));
    // The log still counts as unsaved after the failed save.
    QCOMPARE(w->LogNotSaved, 1);
}

void TstFlightData::closeAfterTransferAsksToSave()
{
    FlightData *w = fx->open();
    QVERIFY2(w, "the log window did not load");
    QVERIFY(fx->writeFile(QStringLiteral("a.log"), "H\r\nd\r\n"));
    fx->ui.fileAnswers << fx->path(QStringLiteral("a.log"));
    QVERIFY(fx->run(&FlightData::FlightData_Laden_Click));
    // A log loaded from a file counts as saved.
    QCOMPARE(w->LogNotSaved, 0);
    QVERIFY(fx->run(&FlightData::FlightData_Command2_Click));
    // A dump after it makes the log unsaved again, so the close must ask.
    QCOMPARE(w->LogNotSaved, 1);
    fx->ui.fileDialogProposals.clear();
    fx->ui.fileAnswers << fx->path(QStringLiteral("b.log"));
    QVERIFY(fx->closeWindow());
    QCOMPARE(fx->ui.fileDialogProposals.size(), 1);
    // The file begins with the dump's header line, whose first four bytes are compared here.
    QCOMPARE(fx->readFile(QStringLiteral("b.log")).left(4), QByteArray("T\tRp"));
    QVERIFY(!fx->link().Leased());
}

void TstFlightData::oneTransferAtATime()
{
    FlightData *w = fx->open();
    QVERIFY2(w, "the log window did not load");
    // Called directly: the step is posted and the window turns busy at once, before the event loop
    // runs.
    w->FlightData_Command2_Click();
    QVERIFY(w->busy());
    // While busy, every button that could start a transfer, a file dialog or the chart is off.
    for (QPushButton *b : {w->Command1, w->Command2, w->Command3})
        QVERIFY(!b->isEnabled());
    QVERIFY(!w->Laden->isEnabled());
    QVERIFY(!w->Speichern->isEnabled());
    // Calls made while busy are dropped: no second check or dump, no file dialog, no chart.
    w->FlightData_Command2_Click();
    w->FlightData_Command3_Click();
    w->FlightData_Laden_Click();
    w->FlightData_Command1_Click();
    QVERIFY(waitUntil([&] { return !w->busy(); }));
    QVERIFY(w->Command2->isEnabled() && w->Laden->isEnabled());
    // One check and one dump, nothing from the dropped calls.
    QCOMPARE(fx->ecu->commandLines(), (QStringList{"1,RAC,1", "1,XLO,1"}));
    QVERIFY(fx->ui.fileDialogProposals.isEmpty());
    QVERIFY(!Graphics::Instance(fx->module, false));
}

void TstFlightData::showGraphics()
{
    FlightData *w = fx->open();
    QVERIFY2(w, "the log window did not load");
    // Six lines (two data lines): nothing at all.
    fx->ecu->setLogDumpDataLines(2);
    QVERIFY(fx->run(&FlightData::FlightData_Command2_Click));
    // Two data lines plus 4 make 6.
    QCOMPARE(fx->link().LogLineCount, 6);
    w->FlightData_Command1_Click();
    // Command1 makes no chart from fewer than seven held lines.
    QVERIFY(!Graphics::Instance(fx->module, false));

    // Seven lines: two points per track at x 0 and 1.
    fx->holdLog(QStringLiteral("H"), {"0\t100\t50\t500", "1\t300\t400\t700", "2\t9\t9\t9"});
    // Three data lines make seven held lines, but the last data line gives no point, so each track
    // has two.
    w->FlightData_Command1_Click();
    Graphics *g = fx->chart();
    QVERIFY(g->isVisible());
    QCOMPARE(g->windowTitle(), QStringLiteral("Graphical Flight Data Diplay"));
    QVERIFY(fx->plotsDone());
    // The chart's data for its four tracks; this is the same object read again after later plots.
    const StripData &d = g->Strip1->data();
    for (int t = 0; t < 3; ++t) {
        QCOMPARE(d.pointCount(t), 2);
        QCOMPARE(d.points(t)[0].x(), 0.0);
        QCOMPARE(d.points(t)[1].x(), 1.0);
    }
    QCOMPARE(d.pointCount(3), 0);
    // Axis 0: top from the higher track, bottom from track 0 alone.
    QCOMPARE(d.axisTop(0), 420.0);
    QCOMPARE(d.axisBottom(0), 90.0);
    // 735 is 700 × 1.05 and 450 is 500 × 0.9 from the second pair.
    QCOMPARE(d.axisTop(1), 735.0);
    QCOMPARE(d.axisBottom(1), 450.0);
    QCOMPARE(d.xSpan(), 1.0);
    QCOMPARE(g->Strip1->trackCaption(2), QStringLiteral("EGT (°C)"));

    // The chart stays when the log window closes, and its menus still plot.
    QVERIFY(fx->closeWindow());
    QVERIFY(g->isVisible());
    // The menu entry still plots with the log window gone, filling the second pair of tracks.
    g->Graphics_Rpm2Track2_Click();
    QVERIFY(fx->plotsDone());
    QCOMPARE(d.pointCount(2), 2);
    QCOMPARE(d.pointCount(3), 2);
}

void TstFlightData::trackMenus()
{
    // Eleven fields per data line, enough for every entry of the menus; the last line gives no
    // point.
    fx->holdLog(QStringLiteral("H"),
                {"0\t100\t110\t500\t1.5\t0\t20\t50\t12.5\t120\t130",
                 "1\t200\t210\t600\t1.7\t0\t40\t51\t12.1\t140\t150", "2\t0\t0\t0"});
    Graphics *g = fx->chart();
    const StripData &d = g->Strip1->data();

    chartEntry(g, "Track 1", "EGT")->trigger();
    QVERIFY(fx->plotsDone());
    QCOMPARE(g->Strip1->trackCaption(0), QStringLiteral("EGT"));
    // EGT draws on one track only; the pair's second track is captioned "---" and stays empty.
    QCOMPARE(g->Strip1->trackCaption(1), QStringLiteral("---"));
    QCOMPARE(d.pointCount(0), 2);
    QCOMPARE(d.pointCount(1), 0);
    // 630 is 600 × 1.05 and 450 is 500 × 0.9 from the two EGT values.
    QCOMPARE(d.axisTop(0), 630.0);
    QCOMPARE(d.axisBottom(0), 450.0);

    // Chosen while a plot pauses: drawn after it, in order.
    chartEntry(g, "Track 2", "Pump/Battery Voltage")->trigger();
    chartEntry(g, "Track 2", "RC-Positions")->trigger();
    // The first plot is still running when both entries are chosen; they are queued and drawn
    // after it.
    QVERIFY(g->plotting());
    QVERIFY(fx->plotsDone());
    QCOMPARE(g->Strip1->trackCaption(2), QStringLiteral("Throttle Pos"));
    QCOMPARE(g->Strip1->trackCaption(3), QStringLiteral("Aux Position"));
    // Both y values are the second data line's fields for throttle and aux, 40 and 51.
    QCOMPARE(d.points(2)[1].y(), 40.0);
    QCOMPARE(d.points(3)[1].y(), 51.0);
    // The other pair stays as drawn.
    QCOMPARE(d.pointCount(0), 2);

    chartEntry(g, "Track 1", "Set/Real AirSpeed")->trigger();
    QVERIFY(fx->plotsDone());
    QCOMPARE(g->Strip1->trackCaption(0), QStringLiteral("TrueAirSpeed"));
    // The first data line's last field, 130, on the pair's second track.
    QCOMPARE(d.points(1)[0].y(), 130.0);
    chartEntry(g, "Track 1", "Pump/Battery Voltage")->trigger();
    QVERIFY(fx->plotsDone());
    QCOMPARE(g->Strip1->trackCaption(1), QStringLiteral("Battery Voltage"));
    QCOMPARE(d.points(0)[1].y(), 1.7);
    // The top comes from the higher battery value, the bottom from the lower pump value, across
    // both tracks of the pair.
    QCOMPARE(d.axisTop(0), 12.5 * 1.05);
    QCOMPARE(d.axisBottom(0), 1.5 * 0.9);

    // "Show Graphics" clears all four tracks but keeps the menus' captions.
    FlightData *w = fx->open();
    QVERIFY2(w, "the log window did not load");
    // Redraws with the window's own defaults: track 0 now holds 200 from the second data line, and
    // track 3 is empty.
    w->FlightData_Command1_Click();
    QVERIFY(fx->plotsDone());
    QCOMPARE(g->Strip1->trackCaption(0), QStringLiteral("Pump Voltage"));
    QCOMPARE(d.pointCount(3), 0);
    QCOMPARE(d.points(0)[1].y(), 200.0);
}

// Every entry of the two track menus, through its real menu action: it
// draws into its own pair of tracks (Track 1: tracks 0 and 1, Track 2:
// tracks 2 and 3) and leaves the other pair empty.
void TstFlightData::trackMenuEntriesDrawTheirOwnPair_data()
{
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("caption");
    // The caption the chosen entry gives to the first track of its pair.
    QTest::addColumn<QString>("firstCaption"); // of the pair's first track
    for (const char *menu : {"Track 1", "Track 2"}) {
        for (auto [caption, first] : {std::pair{"Set/Real Rpm", "Rpm"},
                                      std::pair{"Set/Real AirSpeed", "TrueAirSpeed"},
                                      std::pair{"EGT", "EGT"},
                                      std::pair{"Pump/Battery Voltage", "Pump Voltage"},
                                      std::pair{"RC-Positions", "Throttle Pos"}})
            QTest::newRow(QByteArray(menu) + " > " + caption) << menu << caption << first;
    }
}

void TstFlightData::trackMenuEntriesDrawTheirOwnPair()
{
    QFETCH(QString, menu);
    QFETCH(QString, caption);
    QFETCH(QString, firstCaption);
    fx->holdLog(QStringLiteral("H"),
                {"0\t100\t110\t500\t1.5\t0\t20\t50\t12.5\t120\t130",
                 "1\t200\t210\t600\t1.7\t0\t40\t51\t12.1\t140\t150", "2\t0\t0\t0"});
    Graphics *g = fx->chart();
    const StripData &d = g->Strip1->data();
    QAction *entry = chartEntry(g, menu, caption);
    QVERIFY(entry);
    entry->trigger();
    QVERIFY(fx->plotsDone());
    // Track 1 draws on tracks 0 and 1, Track 2 on tracks 2 and 3.
    const int first = menu == QLatin1String("Track 1") ? 0 : 2;
    // The first track of the other pair: 0 gives 2, 2 gives 0.
    const int other = 2 - first;
    QVERIFY(d.pointCount(first) > 0);
    QCOMPARE(g->Strip1->trackCaption(first), firstCaption);
    QCOMPARE(d.pointCount(other), 0);
    QCOMPARE(d.pointCount(other + 1), 0);
}

void TstFlightData::pairAxisThroughTheMenu_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<double>("top");
    QTest::addColumn<double>("bottom");
    QTest::newRow("A 100..1000, B 50..1200")
        << QStringList{"0\t100\t1200", "1\t1000\t50", "2\t500\t500", "3\t0\t0"} << 1260.0 << 47.5;
    // All values zero: the axis still gets a top of 0.1 above a bottom of 0.
    QTest::newRow("all zero") << QStringList{"0\t0\t0", "1\t0\t0", "2\t0\t0"} << 0.1 << 0.0;
}

void TstFlightData::pairAxisThroughTheMenu()
{
    QFETCH(QStringList, lines);
    QFETCH(double, top);
    QFETCH(double, bottom);
    fx->holdLog(QStringLiteral("H"), lines);
    Graphics *g = fx->chart();
    // Through the slot rather than the menu, which trackMenuEntriesDrawTheirOwnPair covers.
    g->Graphics_Rpm2Track1_Click();
    QVERIFY(fx->plotsDone());
    QCOMPARE(g->Strip1->data().axisTop(0), top);
    QCOMPARE(g->Strip1->data().axisBottom(0), bottom);
    // The last held line gives no point, so x runs from 0 to lines - 2, e.g. 2 for four lines.
    QCOMPARE(g->Strip1->data().xSpan(), double(lines.size() - 2));
    QCOMPARE(g->Strip1->trackCaption(0), QStringLiteral("Rpm"));
    QCOMPARE(g->Strip1->trackCaption(1), QStringLiteral("SetRpm"));
}

void TstFlightData::shortLinesAreSkipped()
{
    // Lines with 3, 2, 1 and 11 fields, then a last line, which gives no point.
    fx->holdLog(QStringLiteral("H"), {"0\t100\t110", "1\t200", "2", "3\t1\t1\t1\t1\t1\t1\t1\t1\t1\t1", "x"});
    Graphics *g = fx->chart();
    const StripData &d = g->Strip1->data();
    g->Graphics_Rpm2Track1_Click();
    g->Graphics_AirSpeed2Track2_Click();
    QVERIFY(fx->plotsDone());
    // A line lacking a field the pair reads gives that track no point: the Rpm pair gets three
    // points on one track and two on the other.
    QCOMPARE(d.pointCount(0), 3);
    QCOMPARE(d.pointCount(1), 2);
    // Only the line with eleven fields feeds the airspeed pair, at x 3.
    QCOMPARE(d.pointCount(2), 1);
    QCOMPARE(d.points(2)[0].x(), 3.0);

    // A held log of fewer than seven lines: the menus draw what there is.
    fx->holdLog(QStringLiteral("H"), {});
    // Header only: nothing to plot.
    g->Graphics_EGT2Track1_Click();
    QVERIFY(fx->plotsDone());
    QCOMPARE(d.pointCount(0), 0);
    // An empty track gets the same 0.1 top as the all-zero row.
    QCOMPARE(d.axisTop(0), 0.1);
}

void TstFlightData::printGraphics()
{
    PrinterService service;
    // Registers the service as the application's printer for the chart, and is cleared again
    // before the service goes out of scope.
    SetAppPrinter(&service);
    const QString pdf = fx->path(QStringLiteral("chart.pdf"));
    // Prints to a PDF file so the output can be checked on disk.
    service.printer().setOutputFormat(QPrinter::PdfFormat);
    service.printer().setOutputFileName(pdf);
    Graphics *g = fx->chart();
    g->show();

    // The print dialog is declined: no file and no document.
    fx->ui.printerAnswer = false;
    g->Graphics_Print_Graph_Click();
    QVERIFY(waitUntil([g] { return !g->printing(); }));
    QVERIFY(!QFile::exists(pdf));
    QVERIFY(!service.HasDocument());

    // Accepted: the chart is printed into a non-empty PDF.
    fx->ui.printerAnswer = true;
    g->Graphics_Print_Graph_Click();
    QVERIFY(waitUntil([g] { return !g->printing(); }));
    QVERIFY(QFileInfo(pdf).size() > 0);
    SetAppPrinter(nullptr);
}

void TstFlightData::closeDuringFirstExchange()
{
    // A reply that is on its way for long, inside the real reply time.
    std::optional<RealTiming> real(std::in_place, fx->link());
    fx->ecu->setReplyDelayMs(600);
    // Created without Fx::open, so the close can land while the window still loads; fx->window
    // stays unset and the fixture does not close it again.
    auto *w = static_cast<FlightData *>(NewFlightData(fx->module));
    QPointer<FlightData> p(w);
    w->show();
    w->start();
    // The load's first command has gone out and its delayed reply has not yet come.
    QVERIFY2(waitUntil([&] {
                 return fx->ecu->commandLines().contains(QStringLiteral("1,RTY,1")) && !w->isLoaded();
             }),
             "the window's first exchange was never seen under way");
    w->close();
    // A second close while the first is pending; it must not raise a second save dialog.
    w->close();
    QVERIFY(w->closeRequested());
    QVERIFY(waitUntil([&] { return p.isNull(); }));
    QCOMPARE(fx->ui.fileDialogProposals.size(), 1); // the closing save dialog, once
    QVERIFY(!fx->link().Leased());
    QCOMPARE(fx->link().UnleasedOperations(), 0);

    // The link is free: the next comer gets it at once and is answered.
    fx->ecu->setReplyDelayMs(0);
    // Ends the real timing before the next exchange, which std::optional allows in mid-function.
    real.reset();
    // The lease is free at once; no operation is left waiting for it.
    std::optional<LinkLease> lease = fx->link().tryLease();
    QVERIFY(lease.has_value());
    // The global run(), not Fx::run, drives the query to its answer.
    QVERIFY(::run(fx->link().Query(QStringLiteral("1,RAC,1"))));
}

void TstFlightData::closeDuringLongestWait()
{
    // The log that must survive the abandoned dump: two data lines, 6 held lines.
    fx->holdLog(QStringLiteral("OLD"), {"1\t2", "3\t4"});
    FlightData *w = fx->open();
    QVERIFY2(w, "the log window did not load");
    // The line time-out at its real 5 s, far longer than a close takes.
    RealTiming real(fx->link());
    // The dump never sends its end line, so the transport waits out its line time-out after the
    // last line.
    fx->ecu->setDumpWithoutEnd(true);
    w->FlightData_Command2_Click();
    // The dump's last line is in; the transport now waits out its line
    // time-out.
    const QString lastLine = sim::SimEcu::LogDumpLines(3).last();
    // The last data line has come in; from here only the time-out would end the dump.
    QVERIFY2(waitUntil([&] { return fx->link().RS232Info().Received == lastLine; }),
             "the dump's last line never came in");
    QVERIFY(w->busy());
    // The close asks to save the held log; this answer saves it.
    fx->ui.fileAnswers << fx->path(QStringLiteral("closing.log"));
    QElapsedTimer t;
    t.start();
    // The close is timed to show it did not wait for the 5 s time-out.
    QVERIFY(fx->closeWindow());
    // Served at once, not after the line time-out.
    QVERIFY2(t.elapsed() < 2500, qPrintable(QString::number(t.elapsed())));
    // The held log is the one from before the transfer, and nobody is told
    // about a dump that was given up.
    QCOMPARE(fx->link().LogLineCount, 6);
    // The header is at index 2, so the old log is what is held and saved.
    QCOMPARE(fx->link().LogLines[2], QStringLiteral("OLD"));
    QVERIFY(fx->ui.messageTexts().isEmpty());
    QCOMPARE(fx->ui.fileDialogProposals.size(), 1);
    // The saved file is the old log in the window's format: header and data lines, each ended by
    // CR LF, then one more.
    QCOMPARE(fx->readFile(QStringLiteral("closing.log")), QByteArray("OLD\r\n1\t2\r\n3\t4\r\n\r\n"));
    QVERIFY(!fx->link().Leased());
    QCOMPARE(fx->link().UnleasedOperations(), 0);
    // The link still owes the rest of the dump after the window gave it up.
    QVERIFY(fx->link().LogTransferUnfinished());
}

// A run log at the real pace of 9600 baud (about ten seconds), closed
// while it comes from the main window's log window: the window goes long
// before the rest could have come; the main window says the link finishes
// the transfer and keeps its controls off until the rest has been read; the
// next exchange then finds a clean line.
void TstFlightData::closeDuringALongDumpAtWirePace()
{
    fx.reset();
    sim::SimEcu::Options o;
    o.wireTime = true;
    // The simulated ECU sends at wire pace; the fixture's second argument keeps timing real.
    AppFixture app(o, 1.0);
    app.settings.store().SaveSetting(QStringLiteral("Settings"), QStringLiteral("SerNo"),
                                     QStringLiteral("4711"));
    QVERIFY2(app.startConnected(), app.why());
    Startup &main = *app.window;
    LogFile::Content before;
    before.hasHeader = true;
    before.header = QStringLiteral("OLD");
    before.data = QStringList{"1\t2", "3\t4"};
    // The old log the link must still hold after the window gives up the dump: two data lines, 6
    // held lines.
    HeldLog::CommitLoad(app.module->link, before);
    constexpr int dataLines = 200;
    app.ecu->setLogDumpDataLines(dataLines);
    // Closed once this data line is in; what follows it takes its wire time.
    constexpr int closeAfter = 20;
    // The whole dump as sent, closed by "1,HS,OK".
    const QStringList dump = sim::SimEcu::LogDumpLines(dataLines) << QStringLiteral("1,HS,OK");
    qint64 restBytes = 0;
    // Counts each line after the close point, from index 3 + 20 + 1 = 24 to the end, as its length
    // plus one line end.
    for (int i = 3 + closeAfter + 1; i < dump.size(); ++i)
        restBytes += dump[i].size() + 1;
    // Ten bit times per byte at 9600 baud: e.g. 960 bytes take 960 × 10 × 1000 / 9600 = 1000 ms.
    const qint64 restMs = restBytes * 10 * 1000 / 9600;

    main.Command1->click();
    QPointer<FlightData> w = qobject_cast<FlightData *>(main.openChild());
    QVERIFY(w);
    QVERIFY2(waitUntil([&] { return w->isLoaded(); }), "the log window did not load");
    w->Command2->click();
    QVERIFY2(waitUntil([&] { return app.module->link.RS232Info().Received == dump[3 + closeAfter]; }),
             "the dump never got to its line to close at");
    QVERIFY(w->busy());
    // The commands sent so far; the link's finishing of the dump must send none.
    const int sentBefore = int(app.ecu->commandLines().size());
    QElapsedTimer t;
    t.start();
    w->close();
    QVERIFY2(waitUntil([&] { return w.isNull(); }), "the log window did not go");
    // The window went in under a quarter of the time the rest of the dump takes.
    QVERIFY2(t.elapsed() < restMs / 4, qPrintable(QStringLiteral("gone after %1 ms; the rest takes %2 ms")
                                                      .arg(t.elapsed())
                                                      .arg(restMs)));
    // The old log is kept, and no message tells of the abandoned dump.
    QCOMPARE(app.module->link.LogLineCount, 6);
    QCOMPARE(app.module->link.LogLines[2], QStringLiteral("OLD"));
    QVERIFY(app.ui.messageTexts().isEmpty());

    QVERIFY2(waitUntil([&] { return main.RS232InfoL->text() == QLatin1String("finishing the log transfer"); }),
             "the main window never said it finishes the transfer");
    // While the link finishes the transfer, the main window's buttons are off and its timer
    // stopped.
    for (QPushButton *b : main.sixButtons())
        QVERIFY(!b->isEnabled());
    QVERIFY(!main.Timer1.isActive());
    // Allows three times the computed rest plus 30 s before giving up.
    QVERIFY2(waitUntil([&] { return main.Command1->isEnabled(); }, int(3 * restMs) + 30000),
             "the main window's controls never came back");
    // The rest of the dump took its wire time: it was read, not flushed.
    QVERIFY2(t.elapsed() > restMs * 7 / 10, qPrintable(QStringLiteral("finished after %1 ms; the rest takes %2 ms")
                                                           .arg(t.elapsed())
                                                           .arg(restMs)));
    QCOMPARE(main.RS232InfoL->text(), QString());
    // Nothing was sent while the link finished the transfer.
    QCOMPARE(int(app.ecu->commandLines().size()), sentBefore);
    app.quietIdleCheck();
    // The next idle check runs on a clean line: the main window shows the ECU connected, and the
    // last command, "1,RSN,1", was answered.
    QVERIFY2(app.idleCheck(), app.why());
    QCOMPARE(main.RS232InfoL->text(), QString());
    QCOMPARE(main.ECU_Found->text(), QStringLiteral("ECU connected on COM 1 --> OK"));
    QCOMPARE(app.module->link.LastCommand(), QStringLiteral("1,RSN,1"));
    QVERIFY(app.module->link.LastAnswered());
}

QTEST_MAIN(TstFlightData)
#include "tst_flightdata.moc"
