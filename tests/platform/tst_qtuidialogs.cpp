// The real message boxes and file dialogs: a box is wide enough for the
// window manager to show its whole title, and a Save As belongs to a window
// on screen, so that it is stacked with it, never behind the main window.

#include "platform/PrinterService.h"
#include "platform/QtUi.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QtTest>

namespace {

template <class Dialog>
Dialog *waitForDialog()
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 5000) {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<Dialog *>(w); d && d->isVisible())
                return d;
        QTest::qWait(5);
    }
    return nullptr;
}

} // namespace

class TstQtUiDialogs : public QObject
{
    Q_OBJECT

private slots:
    void messageBoxRoomForTitle_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("message") << 0;
        QTest::newRow("retry or cancel") << 1;
        QTest::newRow("yes or no") << 2;
    }
    // A short text under a longer title: Qt alone sizes the box for the
    // text, and the window manager cuts the title to "Suc…s !".
    void messageBoxRoomForTitle()
    {
        QFETCH(int, kind);
        QtUi ui;
        QWidget owner;
        owner.show();
        const QString title = QStringLiteral("Serial number written to the ECU !");
        QCoro::Task<> msg;
        QCoro::Task<bool> ask;
        if (kind == 0)
            msg = ui.MsgBox(&owner, QStringLiteral("OK."), title);
        else if (kind == 1)
            ask = ui.AskRetryCancel(&owner, QStringLiteral("OK?"), title);
        else
            ask = ui.AskYesNo(&owner, QStringLiteral("OK?"), title);
        QMessageBox *box = waitForDialog<QMessageBox>();
        QVERIFY2(box, "no message box came up");
        QFont bold = QApplication::font("QMdiSubWindowTitleBar");
        bold.setBold(true);
        const QFontMetrics metrics(bold);
        // The title in bold, with room for an icon and three buttons beside it.
        const int needed = metrics.horizontalAdvance(title) + 4 * metrics.height();
        QVERIFY2(box->width() >= needed,
                 qPrintable(QStringLiteral("%1 px for a title that needs %2").arg(box->width()).arg(needed)));
        box->reject();
        if (kind == 0)
            QCoro::waitFor(std::move(msg));
        else
            QCoro::waitFor(std::move(ask));
    }

    // Asked for by a window that is no longer on screen (hidden, as the
    // system-control window is behind the hardware test): the dialog goes
    // with the window the user works in.
    void saveAsBelongsToAWindowOnScreen()
    {
        QtUi ui;
        QWidget working;
        working.show();
        QVERIFY(QTest::qWaitForWindowExposed(&working));
        QApplication::setActiveWindow(&working);
        QWidget hidden;
        FileDialogState state;
        state.filter = QStringLiteral("Log-files|*.log");
        QCoro::Task<bool> save = ui.ShowSave(&hidden, state);
        QFileDialog *dialog = waitForDialog<QFileDialog>();
        QVERIFY2(dialog, "no Save As came up with the window on screen");
        QCOMPARE(dialog->parentWidget(), &working);
        dialog->reject();
        QVERIFY(!QCoro::waitFor(std::move(save)));
    }

    // Without a printer the print asks for a PDF file: the real dialog opens
    // in a folder that exists with a name of the print's own kind, and a
    // file that is there already is replaced only after a Yes.
    void pdfDialogAsksBeforeReplacing()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString folder = dir.filePath(QStringLiteral("Documents"));
        const QString report = dir.filePath(QStringLiteral("report1.pdf"));
        QFile old(report);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("the report");
        old.close();
        QWidget working;
        working.show();
        QVERIFY(QTest::qWaitForWindowExposed(&working));
        PrinterService printer;
        printer.PrintToPdfFile();
        printer.SetPdfFolder(folder);
        printer.PrinterPrintLine(QStringLiteral("chart"));
        QCoro::Task<bool> print = printer.PrinterEndDocument(&working, QStringLiteral("Log_Chart"));

        QFileDialog *dialog = waitForDialog<QFileDialog>();
        QVERIFY2(dialog, "no PDF file dialog came up");
        QCOMPARE(dialog->directory().absolutePath(), folder);
        QCOMPARE(dialog->selectedFiles(), QStringList{QDir(folder).filePath("Log_Chart.pdf")});
        dialog->selectFile(report);
        static_cast<QDialog *>(dialog)->accept(); // as the Save button does
        QMessageBox *question = waitForDialog<QMessageBox>();
        QVERIFY2(question, "no question before replacing the file");
        QVERIFY2(question->text().contains(QDir::toNativeSeparators(report)), qPrintable(question->text()));
        question->button(QMessageBox::No)->click();
        dialog = waitForDialog<QFileDialog>();
        QVERIFY2(dialog, "No did not bring the file dialog back");
        dialog->reject();
        QVERIFY(!QCoro::waitFor(std::move(print)));
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("the report"));
    }
};

QTEST_MAIN(TstQtUiDialogs)
#include "tst_qtuidialogs.moc"
