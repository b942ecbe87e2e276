// The real message boxes and file dialogs: a box is wide enough for the
// window manager to show its whole title, and a Save As belongs to a window
// on screen, so that it is stacked with it, never behind the main window.

#include "platform/QtUi.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFontMetrics>
#include <QMessageBox>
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
};

QTEST_MAIN(TstQtUiDialogs)
#include "tst_qtuidialogs.moc"
