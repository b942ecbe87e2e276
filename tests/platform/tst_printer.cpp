// The printer service prints into PDF files here: what a page holds is seen
// through the current position, and what reached the "printer" through the
// file and its page count.

#include "platform/PrinterService.h"
#include "support/RunTask.h"
#include "support/ScriptedUi.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

// Each test gets an empty temporary folder from init, prints into it through printInto, and judges
// the result with pageCount and contents; path is only meaningful after init has run.
class TstPrinter : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init before every test function, so no test sees another's files and a check
    // that a file does not exist means this test wrote nothing.
    void init();
    void positionFollowsTextAndLines();
    void abandonedPrintSendsNothing_data();
    void abandonedPrintSendsNothing();
    void endDocumentStartsAFreshOne();
    void windowImageGetsAPageOfItsOwn_data();
    void windowImageGetsAPageOfItsOwn();
    void withoutPrinterAsksForAPdfFile();
    void pdfFileOfAnotherPrintIsReplacedOnlyOnYes_data();
    void pdfFileOfAnotherPrintIsReplacedOnlyOnYes();
    void pdfDialogOpensInAFolderThatExists_data();
    void pdfDialogOpensInAFolderThatExists();

private:
    QString path(const QString &name) const { return dir_->filePath(name); }
    // Sets the format before the file name so the printer writes PDF into that file;
    // endDocumentStartsAFreshOne calls it again between prints to send the second document
    // elsewhere.
    static void printInto(PrinterService &service, const QString &file);
    // Pages of a PDF file; -1 when there is no PDF.
    static int pageCount(const QString &file);
    static QByteArray contents(const QString &file);

    std::unique_ptr<QTemporaryDir> dir_;
};

void TstPrinter::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
}

void TstPrinter::printInto(PrinterService &service, const QString &file)
{
    service.printer().setOutputFormat(QPrinter::PdfFormat);
    service.printer().setOutputFileName(file);
}

// Reads the whole file, requires the "%PDF" header, then counts "/Type /Page" objects; the
// lookahead skips the "/Type /Pages" tree node, so a one-page file holding one of each counts 1.
// Latin-1 keeps one character per byte, so binary streams cannot break the decoding.
int TstPrinter::pageCount(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray pdf = f.readAll();
    if (!pdf.startsWith("%PDF"))
        return -1;
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?!s)"));
    return int(QString::fromLatin1(pdf).count(page));
}

// A missing or unreadable file gives an empty array, so a comparison with earlier contents fails
// instead of crashing.
QByteArray TstPrinter::contents(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void TstPrinter::positionFollowsTextAndLines()
{
    PrinterService service;
    printInto(service, path("page.pdf"));
    service.PrinterUseMillimetres();
    service.PrinterSetFontName("Arial");
    service.PrinterSetFontSize(10);
    service.PrinterSetX(20);
    service.PrinterSetY(30);
    service.PrinterPrintLine("Engine data");
    // Printing a line returns X to the left edge even though it was set to 20 before.
    QCOMPARE(service.PrinterGetX(), 0.0);
    const double step10 = service.PrinterGetY() - 30;
    // 10 pt is 3.5 mm; a line is a little more.
    QVERIFY2(step10 > 3.5 && step10 < 6, qPrintable(QString::number(step10)));

    service.PrinterSetFontSize(20);
    const double before = service.PrinterGetY();
    service.PrinterPrintLine(); // only moves down
    const double step20 = service.PrinterGetY() - before;
    // Doubling the font size should roughly double the line step; the 1.6 to 2.4 band allows for
    // font metrics, e.g. step10 = 4.2 accepts step20 from 6.72 to 10.08.
    QVERIFY2(step20 > 1.6 * step10 && step20 < 2.4 * step10, qPrintable(QString::number(step20)));

    // A drawn line leaves the current position at its end point, not its start.
    service.PrinterDrawLine(10, 40, 150, 55);
    QCOMPARE(service.PrinterGetX(), 150.0);
    QCOMPARE(service.PrinterGetY(), 55.0);

    QImage picture(120, 80, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    // Pictures, from a QImage and from a QPixmap alike, are placed by their own coordinates and
    // leave the current position where the line left it.
    service.PrinterDrawPicture(picture, 5, 5);
    service.PrinterDrawPicture(QPixmap::fromImage(picture), 100, 5);
    QCOMPARE(service.PrinterGetX(), 150.0);
    QCOMPARE(service.PrinterGetY(), 55.0);

    QVERIFY(!QFile::exists(path("page.pdf"))); // nothing before the end
    const bool sent = run(service.PrinterEndDocument());
    QVERIFY(sent);
    QCOMPARE(pageCount(path("page.pdf")), 1);
}

void TstPrinter::abandonedPrintSendsNothing_data()
{
    // When destroy is true, the service is destroyed while its document is unfinished; otherwise
    // it is abandoned and then ended.
    QTest::addColumn<bool>("destroy");
    QTest::newRow("Abandon, then EndDocument") << false;
    QTest::newRow("service destroyed") << true;
}

void TstPrinter::abandonedPrintSendsNothing()
{
    QFETCH(bool, destroy);
    auto service = std::make_unique<PrinterService>();
    printInto(*service, path("abandoned.pdf"));
    service->PrinterPrintLine("half a report");
    service->PrinterDrawLine(0, 10, 100, 10);
    // Drawing anything creates a document; only then is there something an abandon could drop.
    QVERIFY(service->HasDocument());
    if (destroy) {
        service.reset();
    } else {
        service->Abandon();
        QVERIFY(!service->HasDocument());
        // Abandon also resets the vertical position to the top.
        QCOMPARE(service->PrinterGetY(), 0.0);
        const bool done = run(service->PrinterEndDocument());
        // Ending after an abandon still reports success, yet no file is written.
        QVERIFY(done);
    }
    QVERIFY(!QFile::exists(path("abandoned.pdf")));
}

void TstPrinter::endDocumentStartsAFreshOne()
{
    PrinterService service;
    printInto(service, path("first.pdf"));
    service.PrinterPrintLine("first");
    const bool first = run(service.PrinterEndDocument());
    QVERIFY(first);
    // Ending a document resets the position, so the next document starts at the top.
    QCOMPARE(service.PrinterGetY(), 0.0);

    printInto(service, path("second.pdf"));
    // An end with nothing drawn since the last end succeeds without writing the new file.
    const bool empty = run(service.PrinterEndDocument());
    QVERIFY(empty); // nothing drawn: nothing sent
    QVERIFY(!QFile::exists(path("second.pdf")));

    service.PrinterPrintLine("second");
    const bool second = run(service.PrinterEndDocument());
    QVERIFY(second);
    QCOMPARE(pageCount(path("second.pdf")), 1); // the first page is not sent again
    QCOMPARE(pageCount(path("first.pdf")), 1);
}

void TstPrinter::windowImageGetsAPageOfItsOwn_data()
{
    // A window image always takes a page of its own, so text before it and text after it each add
    // a page: between texts gives 1 + 1 + 1 = 3.
    QTest::addColumn<bool>("textBefore");
    QTest::addColumn<bool>("textAfter");
    QTest::addColumn<int>("pages");
    QTest::newRow("alone") << false << false << 1;
    QTest::newRow("after text") << true << false << 2;
    QTest::newRow("before text") << false << true << 2;
    QTest::newRow("between texts") << true << true << 3;
}

void TstPrinter::windowImageGetsAPageOfItsOwn()
{
    QFETCH(bool, textBefore);
    QFETCH(bool, textAfter);
    QFETCH(int, pages);
    QLabel window(QStringLiteral("chart"));
    window.resize(900, 500); // wider than the page at its own size
    PrinterService service;
    printInto(service, path("window.pdf"));
    if (textBefore)
        service.PrinterPrintLine("before");
    service.PrintWindowImage(&window);
    if (textAfter)
        service.PrinterPrintLine("after");
    const bool sent = run(service.PrinterEndDocument());
    QVERIFY(sent);
    QCOMPARE(pageCount(path("window.pdf")), pages);
}

void TstPrinter::withoutPrinterAsksForAPdfFile()
{
    ScriptedUi ui;
    // The first dialog is answered with an empty name, which cancels; the second with a name that
    // has no extension.
    ui.fileAnswers = {QString(), path("chosen")};
    PrinterService service;
    // With PDF output chosen, each end of a document asks for a file instead of using a printer.
    service.PrintToPdfFile();
    service.SetPdfFolder(dir_->path());

    service.PrinterPrintLine("cancelled");
    const bool cancelled = run(service.PrinterEndDocument());
    // A cancelled file dialog makes the end return false and drops the document, so the folder
    // stays empty.
    QVERIFY(!cancelled);
    QVERIFY(!service.HasDocument());
    QVERIFY(QDir(dir_->path()).isEmpty());

    service.PrinterPrintLine("printed");
    const bool printed = run(service.PrinterEndDocument());
    QVERIFY(printed);
    // Used exactly as chosen: no extension added.
    QCOMPARE(pageCount(path("chosen")), 1);
    // One proposal is recorded per dialog shown, so two ends mean two dialogs.
    QCOMPARE(ui.fileDialogProposals.size(), 2);
    // The next print asks again instead of overwriting the file.
    QVERIFY(service.printer().outputFileName().isEmpty());
    QCOMPARE(service.printer().outputFormat(), QPrinter::PdfFormat);
}

// The report went into "report1"; the chart's print then proposes a name of
// its own, and a choice of the report's file asks before it replaces it.
void TstPrinter::pdfFileOfAnotherPrintIsReplacedOnlyOnYes_data()
{
    QTest::addColumn<bool>("replace");
    QTest::newRow("No keeps the report") << false;
    QTest::newRow("Yes replaces it") << true;
}

void TstPrinter::pdfFileOfAnotherPrintIsReplacedOnlyOnYes()
{
    QFETCH(bool, replace);
    ScriptedUi ui;
    PrinterService service;
    service.PrintToPdfFile();
    service.SetPdfFolder(dir_->path());
    const QString report = path("report1");
    // Both prints answer with the same file name; retryAnswers is the scripted reply to the
    // replace question that only the second print raises.
    ui.fileAnswers = {report, report};
    ui.retryAnswers = {replace};

    service.PrinterPrintLine("ECU report");
    const bool reported = run(service.PrinterEndDocument(nullptr, QStringLiteral("ECU_Data")));
    QVERIFY(reported);
    const QByteArray before = contents(report);
    QVERIFY(before.startsWith("%PDF"));
    QVERIFY(ui.messages.isEmpty()); // a new file: no question

    QLabel chart(QStringLiteral("chart"));
    chart.resize(300, 200);
    service.PrintWindowImage(&chart);
    const bool charted = run(service.PrinterEndDocument(nullptr, QStringLiteral("Log_Chart")));
    // The chart's print succeeds only when the replace question is answered Yes.
    QCOMPARE(charted, replace);
    QCOMPARE(ui.messageTexts(),
             QStringList{QDir::toNativeSeparators(report)
                         + QStringLiteral(" already exists.\nDo you want to replace it?")});
    // Each print proposes its own kind, in the folder the last file went to;
    // after No the dialog comes again with the name refused.
    QStringList proposals{path("ECU_Data.pdf"), path("Log_Chart.pdf")};
    if (!replace)
        proposals << report;
    // After No, the scripted answers are used up, so the repeated dialog ends the print without
    // writing.
    QCOMPARE(ui.fileDialogProposals, proposals);
    if (replace) {
        QVERIFY(contents(report).startsWith("%PDF"));
        QVERIFY(contents(report) != before);
    } else {
        QCOMPARE(contents(report), before);
    }
    // Either way the folder holds just the report's file, so no second file or added extension was
    // made.
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files), QStringList{"report1"});
}

// A fresh machine has no documents folder: the dialog's proposal lies in one
// that exists, never in the working folder.
void TstPrinter::pdfDialogOpensInAFolderThatExists_data()
{
    // In the first row the missing folder must be created; in the second its parent is a regular
    // file, so the proposal falls back to the home folder.
    QTest::addColumn<QString>("pdfFolder");
    QTest::addColumn<QString>("expected");
    QTest::newRow("missing: made") << "Documents" << "Documents";
    QTest::newRow("cannot be made: home") << "plain/Documents" << QDir::homePath();
}

void TstPrinter::pdfDialogOpensInAFolderThatExists()
{
    QFETCH(QString, pdfFolder);
    QFETCH(QString, expected);
    // This regular file named "plain" makes "plain/Documents" impossible to create.
    QFile plain(path("plain"));
    QVERIFY(plain.open(QIODevice::WriteOnly)); // a file where a folder would have to be
    plain.close();
    // A relative expected name means a folder inside the temporary directory; an absolute one is
    // used as it is.
    const QString wanted = QDir::isAbsolutePath(expected) ? expected : path(expected);
    ScriptedUi ui;
    PrinterService service;
    service.PrintToPdfFile();
    service.SetPdfFolder(path(pdfFolder));

    service.PrinterPrintLine("chart");
    const bool sent = run(service.PrinterEndDocument(nullptr, QStringLiteral("Log_Chart")));
    // No file answers are scripted, so the dialog is cancelled and only its proposal is checked.
    QVERIFY(!sent); // cancelled
    QCOMPARE(ui.fileDialogProposals.size(), 1);
    const QFileInfo proposal(ui.fileDialogProposals.constFirst());
    QCOMPARE(proposal.fileName(), QStringLiteral("Log_Chart.pdf"));
    QCOMPARE(proposal.absolutePath(), wanted);
    // The proposed folder must exist afterwards: made by the service in the first row, the
    // existing home folder in the second.
    QVERIFY(QFileInfo(wanted).isDir());
}

// QTEST_MAIN creates the application object that QLabel and the printer need before any test runs.
QTEST_MAIN(TstPrinter)
#include "tst_printer.moc"
