// "Setup Printer" shows the printer choice as a setup: its own title and an
// OK button, nothing that reads "Print".

#include "platform/QtUi.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QtTest>

class TstPrinterSetup : public QObject
{
    Q_OBJECT

private slots:
    void setupFormNotPrint()
    {
#ifdef Q_OS_WIN
        QSKIP("Windows shows its own print dialog, run by the system, which a test cannot answer");
#endif
        QtUi ui;
        // A printer the dialog serves (without any, nothing shows).
        QPrinter printer;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QDir::temp().filePath(QStringLiteral("printersetup.pdf")));
        QWidget parent;
        QCoro::Task<> setup = ui.ShowPrinterSetup(&parent, printer);
        QPrintDialog *dialog = nullptr;
        QElapsedTimer t;
        t.start();
        while (!dialog && t.elapsed() < 5000) {
            dialog = parent.findChild<QPrintDialog *>();
            QTest::qWait(5);
        }
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Printer Setup"));
        QStringList texts;
        for (QAbstractButton *b : dialog->findChildren<QAbstractButton *>())
            if (b->isVisibleTo(dialog))
                texts << b->text();
        QVERIFY2(texts.contains(QStringLiteral("OK")), qPrintable(texts.join(QLatin1Char('|'))));
        for (const QString &text : std::as_const(texts))
            QVERIFY2(!QString(text).remove(QLatin1Char('&')).contains(QLatin1String("Print")), qPrintable(text));
        // Cancel: no page setup follows.
        dialog->reject();
        QCoro::waitFor(std::move(setup));
        QVERIFY(!parent.findChild<QPageSetupDialog *>());
    }
};

QTEST_MAIN(TstPrinterSetup)
#include "tst_printersetup.moc"
