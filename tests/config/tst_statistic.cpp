// The ECU data report against the simulated ECU: its text and the reads
// that build it, one rebuild at a time, the page layout through a recording
// canvas, a real PDF, Cancel in the printer choice, and closes at the worst
// moments.

#include "AppFixture.h"
#include "RecordingPrinter.h"
#include "config/EcuReport.h"
#include "config/ReportPrint.h"
#include "config/Statistic.h"
#include "platform/PrinterService.h"

#include <QAction>
#include <QCoro/QCoroTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QProcess>
#include <QStandardPaths>
#include <QRegularExpression>
#include <QtTest>
#include <optional>

namespace {

QString rpa(int m, int p)
{
    return QStringLiteral("1,RPA, %1, %2").arg(m).arg(p);
}

struct ReportFixture : AppFixture
{
    explicit ReportFixture(bool openNow = true)
    {
        started = startConnected();
        if (started && openNow)
            open();
    }

    // Opens the report by its button and waits until it is built; null,
    // with why() saying what did not happen, when it is not.
    Statistic *open()
    {
        report = nullptr;
        if (!started)
            return nullptr; // why() names the start-up
        ecu->clearReceived();
        window->Startup_Command3_Click();
        report = qobject_cast<Statistic *>(window->openChild());
        if (!report) {
            fail("the report window did not open");
            return nullptr;
        }
        if (!settle()) {
            fail("the report was not built");
            return nullptr;
        }
        return report;
    }

    bool settle()
    {
        return waitUntil([this] { return report && !report->busy(); });
    }

    // Closes the report by its Close button; true once it has gone and the
    // link is free.
    bool closeReport()
    {
        if (report)
            report->Command2->click();
        if (!waitUntil([this] { return report.isNull() && !window->openChild() && linkFree(); }))
            return fail("the report did not go and give the link back");
        return true;
    }

    bool started = false;
    QPointer<Statistic> report;
};

QString line(const QString &name, const QString &value)
{
    return name.leftJustified(20, QLatin1Char(' ')) + QStringLiteral(": ") + value
        + QStringLiteral("\r\n");
}

// A text of n numbered lines, with the limits heading before line limitsAt.
QString longText(int n, int limitsAt)
{
    QString text;
    for (int i = 0; i < n; ++i) {
        if (i == limitsAt)
            text += EcuReport::Heading(3) + QStringLiteral("\r\n");
        text += QStringLiteral("line %1\r\n").arg(i);
    }
    return text;
}

} // namespace

class TstStatistic : public QObject
{
    Q_OBJECT

private slots:
    void reportReadsItsFourMenusLive()
    {
        ReportFixture fx(false);
        // An empty min/max menu, and a list value of 2 in the limits menu.
        fx.module->menus.menu(2).ParamCount = 0;
        QList<sim::SimMenu> menus = fx.ecu->menus();
        menus[3].params[0].isList = true;
        menus[3].params[0].max = 2;
        menus[3].params[0].items = QStringList{"Low", "Mid", "High"};
        menus[3].params[0].value = QStringLiteral("2");
        menus[5].params[1].value = QStringLiteral("1.50");
        fx.ecu->setMenus(menus);
        MenuRecord &limits = fx.module->menus.menu(3);
        limits.ParamIsList[0] = true;
        limits.ParamMax[0] = 2;
        limits.ItemName[0][0] = QStringLiteral("Low");
        limits.ItemName[0][1] = QStringLiteral("Mid");
        limits.ItemName[0][2] = QStringLiteral("High");
        QVERIFY2(fx.open(), fx.why());
        Statistic &w = *fx.report;
        QCOMPARE(w.windowTitle(), QStringLiteral("ECU Data"));
        QCOMPARE(fx.ecu->commandLines(),
                 (QStringList{rpa(5, 0), rpa(5, 1), rpa(5, 2), rpa(5, 3), rpa(7, 0), rpa(7, 1),
                              rpa(3, 0), rpa(3, 1), rpa(3, 2)}));
        const QString expected = QStringLiteral("---------- INFO Menu ----------\r\n")
            + line("FailSafe Count", "0") + line("FailSafeTime (s)", "1.50")
            + line("FailSafe Mode", "Idle") + line("Low Battery (V)", "6.4")
            + QStringLiteral("\r\n\r\n-------- MIN/MAX Menu -------\r\n")
            + QStringLiteral("\r\n\r\n-------- STATISTICS Menu -------\r\n")
            + line("Telemetry", "On") + line("Air Speed Unit", "km/h")
            + QStringLiteral("\r\n\r\n-------- LIMITS Menu -------\r\n")
            + line("Glow Power (V)", "High") + line("Ignition RPM", "5000")
            + line("Start Timeout (s)", "30");
        QCOMPARE(w.reportText(), expected);
        QCOMPARE(w.InfoText->toPlainText(), QString(expected).replace("\r\n", "\n"));
        QCOMPARE(EcuReport::Text(fx.module->menus), expected);

        // "Update" reads every value again; a failed read keeps the last
        // good value.
        fx.ecu->clearReceived();
        sim::SimReply silent;
        silent.silent = true;
        fx.ecu->setReply(rpa(5, 3), silent);
        menus[5].params[0].value = QStringLiteral("3");
        fx.ecu->setMenus(menus);
        w.Command1->click();
        QVERIFY(fx.settle());
        QCOMPARE(fx.ecu->commandLines().count(rpa(5, 0)), 1);
        QVERIFY(w.reportText().contains(line("FailSafe Count", "3")));
        QVERIFY(w.reportText().contains(line("Low Battery (V)", "6.4")));
        QVERIFY2(fx.closeReport(), fx.why());
    }

    void namesAndListValuesAtTheirLimits()
    {
        MenuRecord rec;
        rec.ParamName[0] = QStringLiteral("A name of more than twenty");
        rec.ParamIsList[0] = true;
        rec.ParamMax[0] = 1;
        rec.ItemName[0][0] = QStringLiteral("No");
        rec.ItemName[0][1] = QStringLiteral("Yes");
        rec.ParamValue[0] = 1.0;
        QCOMPARE(EcuReport::ParamHead(rec.ParamName[0]), rec.ParamName[0] + QStringLiteral(": "));
        QCOMPARE(EcuReport::ParamHead(QStringLiteral("Seven77")), QStringLiteral("Seven77             : "));
        QCOMPARE(EcuReport::ValueText(rec, 0), QStringLiteral("Yes"));
        for (double outside : {-1.0, 2.0, 81.0, 1e12}) {
            rec.ParamValue[0] = outside;
            rec.ParamValueText[0] = QString::number(outside);
            QCOMPARE(EcuReport::ValueText(rec, 0), QString::number(outside));
        }
        rec.ParamValueText[0].clear();
        rec.ParamValue[0] = 5.0;
        QCOMPARE(EcuReport::ValueText(rec, 0), QStringLiteral("5"));
    }

    void oneRebuildAtATime()
    {
        ReportFixture fx(false);
        QVERIFY2(fx.started, fx.why());
        // Slow replies, inside the real reply time: a try more would add reads.
        RealTiming real(fx.module->link);
        fx.ecu->setReplyDelayMs(60);
        fx.window->Startup_Command3_Click();
        fx.report = qobject_cast<Statistic *>(fx.window->openChild());
        QVERIFY(fx.report);
        QVERIFY2(waitUntil([&] {
                     return fx.ecu->commandLines().contains(rpa(5, 1)) && !fx.report->isLoaded();
                 }),
                 "the report's first build was never seen under way");
        fx.report->Command1->click(); // during the first build: nothing
        QVERIFY(fx.settle());
        fx.report->Command1->click();
        fx.report->Command1->click(); // queued behind the first: nothing more
        QVERIFY(fx.settle());
        QCOMPARE(fx.ecu->commandLines().count(rpa(3, 2)), 2);
        QCOMPARE(fx.ecu->commandLines().count(rpa(5, 0)), 2);
        QVERIFY2(fx.closeReport(), fx.why());
    }

    void pageLayout()
    {
        const QDateTime when(QDate(2026, 3, 7), QTime(9, 5, 3));
        const QString text = EcuReport::Heading(0) + "\r\n" + line("A", "1")
            + "\r\n\r\n" + EcuReport::Heading(3) + "\r\n" + line("B", "2");
        RecordingPrinter rec(4.5, 280);
        ReportPage::Draw(rec, text, QStringLiteral("KS25-GD"), when);

        const auto *date = rec.find(QLocale().toString(when.date(), QLocale::ShortFormat)
                                    + QStringLiteral(" , 09:05:03"));
        QVERIFY(date);
        QCOMPARE(QPointF(date->x, date->y), QPointF(150, 5));
        QCOMPARE(date->font, QStringLiteral("Arial"));
        QCOMPARE(date->size, 8.0);
        const auto *title = rec.find(QStringLiteral("Quellmar KS25-GD Turbine-data"));
        QVERIFY(title);
        QCOMPARE(QPointF(title->x, title->y), QPointF(70, 15));
        QCOMPARE(title->size, 20.0);

        QList<RecordingPrinter::Op> lines, pictures;
        for (const auto &op : rec.ops) {
            if (op.kind == RecordingPrinter::Op::Kind::Line)
                lines << op;
            if (op.kind == RecordingPrinter::Op::Kind::Picture)
                pictures << op;
        }
        QCOMPARE(lines.size(), 1);
        QCOMPARE(QLineF(lines[0].x, lines[0].y, lines[0].x2, lines[0].y2), QLineF(15, 40, 200, 40));
        QCOMPARE(pictures.size(), 1);
        QCOMPARE(QPointF(pictures[0].x, pictures[0].y), QPointF(10, 10));

        const auto *info = rec.find(EcuReport::Heading(0));
        QCOMPARE(QPointF(info->x, info->y), QPointF(20, 45));
        QCOMPARE(info->font, QStringLiteral("Courier"));
        QCOMPARE(info->size, 10.0);
        const auto *a = rec.find(line("A", "1").chopped(2));
        QCOMPARE(QPointF(a->x, a->y), QPointF(20, 49.5));
        const auto *limits = rec.find(EcuReport::Heading(3));
        QCOMPARE(QPointF(limits->x, limits->y), QPointF(115, 45));
        const auto *b = rec.find(line("B", "2").chopped(2));
        QCOMPARE(QPointF(b->x, b->y), QPointF(115, 49.5));
        // The two empty lines and the empty line after the last line end.
        QCOMPARE(rec.texts().size(), 2 + 7);
        QCOMPARE(rec.page, 0);

        // No photo for an engine none of the tests names.
        RecordingPrinter plain;
        ReportPage::Draw(plain, text, QStringLiteral("KJ80"), when);
        for (const auto &op : plain.ops)
            QVERIFY(op.kind != RecordingPrinter::Op::Kind::Picture);
    }

    void photoTests_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("row");
        QTest::newRow("whole name") << "JETLITE" << 13;
        QTest::newRow("whole name only") << "JETLITE2" << -1;
        QTest::newRow("one of three") << "KJ120" << 3;
        QTest::newRow("first four") << "NOVA-180" << 11;
        QTest::newRow("first four of a shaft") << "KP10x" << 21;
        QTest::newRow("case matters") << "nova" << -1;
        QTest::newRow("empty") << "" << -1;
    }
    void photoTests()
    {
        QFETCH(QString, type);
        QFETCH(int, row);
        QCOMPARE(ReportPage::PhotoRow(type), row);
    }

    // Every line is printed: a long left column goes on to a second page,
    // and so does the limits column, each at the top of its own column.
    void longTextsGoOnToFurtherPages()
    {
        RecordingPrinter rec(5, 100); // 11 lines from 45 mm, 17 from 15 mm
        const QString text = longText(60, 20);
        ReportPage::Draw(rec, text, QString(), QDateTime::currentDateTime());
        const auto *l10 = rec.find("line 10");
        QCOMPARE(l10->page, 0);
        QCOMPARE(QPointF(l10->x, l10->y), QPointF(20, 95));
        const auto *l11 = rec.find("line 11");
        QCOMPARE(l11->page, 1);
        QCOMPARE(QPointF(l11->x, l11->y), QPointF(20, 15));
        const auto *limits = rec.find(EcuReport::Heading(3));
        QCOMPARE(limits->page, 0);
        QCOMPARE(QPointF(limits->x, limits->y), QPointF(115, 45));
        const auto *l30 = rec.find("line 30");
        QCOMPARE(l30->page, 1);
        QCOMPARE(QPointF(l30->x, l30->y), QPointF(115, 15));
        const auto *l47 = rec.find("line 47");
        QCOMPARE(l47->page, 2);
        QCOMPARE(QPointF(l47->x, l47->y), QPointF(115, 15));
        QCOMPARE(rec.page, 2);
        // Each line once, the last empty one included; the pages in order.
        QCOMPARE(rec.texts().size(), 2 + 61 + 1);
        int page = 0;
        for (const auto &op : rec.ops) {
            QVERIFY(op.page >= page);
            page = op.page;
            if (op.kind == RecordingPrinter::Op::Kind::Text && op.page > 0)
                QCOMPARE(op.font, QStringLiteral("Courier"));
        }

        // More than 201 lines: none is lost.
        const QList<ReportPage::PlacedLine> placed =
            ReportPage::Place(ReportPage::Lines(longText(400, 400)), 4.2, 280);
        QCOMPARE(placed.size(), 401);
        QCOMPARE(placed.last().text, QString());
        QVERIFY(placed.last().page >= 1);
    }

    void printsOnThePrinterChosen()
    {
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
        PrinterService printer;
        printer.printer().setOutputFormat(QPrinter::PdfFormat);
        printer.printer().setOutputFileName(pdf);
        SetAppPrinter(&printer);
        struct Restore { ~Restore() { SetAppPrinter(nullptr); } } restore;

        ReportFixture fx;

        QVERIFY2(fx.report, fx.why());
        fx.module->identity.EngineType = QStringLiteral("NOVA-180");
        // Cancel in the printer choice prints nothing.
        fx.ui.printerAnswer = false;
        fx.report->Print->trigger();
        QVERIFY(fx.settle());
        QVERIFY(!QFile::exists(pdf));
        QVERIFY(!printer.HasDocument());

        fx.ui.printerAnswer = true;
        const QStringList shown = fx.report->InfoText->toPlainText().split(QLatin1Char('\n'));
        fx.report->Print->trigger();
        QVERIFY(fx.settle());
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.startsWith("%PDF"));
        QVERIFY(!printer.HasDocument());
        QVERIFY2(fx.closeReport(), fx.why());

        // What is on paper, as text: every entry of the report, readable (a
        // line height of 0 or a lost page would garble or drop entries).
        const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        if (pdftotext.isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed");
        QProcess p;
        p.start(pdftotext, {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        QVERIFY(p.waitForFinished(10000));
        const QString printed = QString::fromUtf8(p.readAllStandardOutput());
        QCOMPARE(int(printed.count(QLatin1Char('\f'))), 1); // one page
        QVERIFY(printed.contains(QLatin1String("NOVA-180 Turbine-data")));
        int entries = 0;
        for (const QString &l : shown) {
            const QString entry = l.trimmed();
            if (entry.isEmpty())
                continue;
            ++entries;
            QVERIFY2(printed.contains(entry), qPrintable(entry));
        }
        QVERIFY(entries >= 10);
    }

    void closeWaitsForAPrint()
    {
        ReportFixture fx;
        QVERIFY2(fx.report, fx.why());
        // The print's printer choice is still open when the window is closed.
        struct SlowUi : ScriptedUi
        {
            QCoro::Task<bool> ShowPrinter(QWidget *, QPrinter &) override
            {
                co_await QCoro::sleepFor(std::chrono::milliseconds(300));
                co_return false;
            }
        } slow;
        fx.report->Print->trigger();
        QVERIFY(fx.report->printing());
        fx.report->Command2->click();
        QVERIFY2(waitUntil([&] { return fx.report.isNull() && !fx.window->openChild() && fx.linkFree(); }),
                 "the report did not go once its print had ended");
    }

    void closeDuringAnExchange_data()
    {
        QTest::addColumn<bool>("firstExchange");
        QTest::newRow("first exchange") << true;
        QTest::newRow("longest wait") << false;
    }
    void closeDuringAnExchange()
    {
        QFETCH(bool, firstExchange);
        ReportFixture fx(false);
        QVERIFY2(fx.started, fx.why());
        std::optional<RealTiming> real;
        if (firstExchange) {
            // A reply that is on its way for long, inside the real reply time.
            real.emplace(fx.module->link);
            fx.ecu->setReplyDelayMs(600);
        } else {
            sim::SimReply silent;
            silent.silent = true;
            fx.ecu->setReply(QStringLiteral("RPA"), silent);
        }
        fx.ecu->clearReceived();
        fx.window->Startup_Command3_Click();
        QPointer<Statistic> w = qobject_cast<Statistic *>(fx.window->openChild());
        QVERIFY(w);
        // The first read is out and unanswered (in its second try, for the
        // longest wait); nothing moves on until the close below.
        const int tries = firstExchange ? 1 : 2;
        QVERIFY2(waitUntil([&] {
                     const QStringList lines = fx.ecu->commandLines();
                     return lines.count(rpa(5, 0)) >= tries && !lines.contains(rpa(5, 1));
                 }),
                 "the report's first read was never seen waiting for its answer");
        w->Command2->click();
        w->close();
        QVERIFY(!fx.window->Command3->isEnabled());
        QVERIFY2(waitUntil([&] { return w.isNull() && !fx.window->openChild() && fx.linkFree(); }),
                 "the report did not go and give the link back");
        QVERIFY(fx.window->Command3->isEnabled());
        // The rebuild ended after the read under way.
        const QStringList lines = fx.ecu->commandLines();
        QCOMPARE(QSet<QString>(lines.begin(), lines.end()), QSet<QString>{rpa(5, 0)});
        QCOMPARE(fx.module->link.UnleasedOperations(), 0);
    }
};

QTEST_MAIN(TstStatistic)
#include "tst_statistic.moc"
