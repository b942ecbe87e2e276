// The real print, page-setup and file dialogs behind the program's waits,
// answered the way a system's native dialogs answer: inside show(), before
// open() has returned (Windows runs its print and page-setup dialogs so), or
// later, from the event loop. Every wait ends, with the dialog's answer.

#include "platform/QtUi.h"
#include "support/RunTask.h"

#include <QDialog>
#include <QFileDialog>
#include <QPageSetupDialog>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// Ends every dialog that shows, with the given answer, either inside its
// show() or one turn of the event loop later; records which dialogs showed.
class DialogAnswerer : public QObject
{
public:
    DialogAnswerer(bool insideShow, int answer) : insideShow_(insideShow), answer_(answer)
    {
        qApp->installEventFilter(this);
    }
    ~DialogAnswerer() override { qApp->removeEventFilter(this); }

    QStringList shown;

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        auto *dialog = qobject_cast<QDialog *>(object);
        if (event->type() != QEvent::Show || !dialog || answered_.contains(dialog))
            return false;
        answered_.append(dialog);
        shown.append(QString::fromLatin1(dialog->metaObject()->className()));
        if (insideShow_) {
            dialog->done(answer_);
        } else {
            QPointer<QDialog> later(dialog);
            const int answer = answer_;
            QTimer::singleShot(0, this, [later, answer] {
                if (later)
                    later->done(answer);
            });
        }
        return false;
    }

private:
    bool insideShow_;
    int answer_;
    QList<QPointer<QDialog>> answered_;
};

// The task's result, or nothing when its wait did not end within the time.
template <typename T>
std::optional<T> endsWithin(QCoro::Task<T> &&task, int ms = 5000)
{
    std::optional<T> result;
    auto body = [](QCoro::Task<T> t, std::optional<T> *out) -> QCoro::Task<> {
        T value = co_await std::move(t);
        out->emplace(std::move(value));
    };
    QCoro::Task<> waiter = body(std::move(task), &result);
    waitUntil([&result] { return result.has_value(); }, ms);
    return result;
}

bool endsWithin(QCoro::Task<> &&task, int ms = 5000)
{
    auto wrapped = [](QCoro::Task<> t) -> QCoro::Task<bool> {
        co_await std::move(t);
        co_return true;
    };
    return endsWithin(wrapped(std::move(task)), ms).has_value();
}

} // namespace

class TstDialogWaits : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        // A printer the dialogs can serve: output into a file chosen before.
        printer_ = std::make_unique<QPrinter>();
        printer_->setOutputFormat(QPrinter::PdfFormat);
        printer_->setOutputFileName(dir_->filePath(QStringLiteral("chosen.pdf")));
    }

    void printerChoice_data()
    {
        QTest::addColumn<bool>("insideShow");
        QTest::addColumn<int>("answer");
        QTest::newRow("OK inside show()") << true << int(QDialog::Accepted);
        QTest::newRow("Cancel inside show()") << true << int(QDialog::Rejected);
        QTest::newRow("OK later") << false << int(QDialog::Accepted);
        QTest::newRow("Cancel later") << false << int(QDialog::Rejected);
    }
    void printerChoice()
    {
#ifdef Q_OS_WIN
        QSKIP("Windows shows its own print dialog, run by the system, which a test cannot answer");
#endif
        QFETCH(bool, insideShow);
        QFETCH(int, answer);
        QtUi ui;
        QWidget parent;
        DialogAnswerer answerer(insideShow, answer);
        const std::optional<bool> chosen = endsWithin(ui.ShowPrinter(&parent, *printer_));
        QVERIFY2(chosen, "the wait for the print dialog did not end");
        QCOMPARE(*chosen, answer == QDialog::Accepted);
        QCOMPARE(answerer.shown, QStringList{QStringLiteral("QPrintDialog")});
    }

    // "Setup Printer": the printer choice, then the page setup; Cancel in the
    // choice ends the setup without the page.
    void printerSetup_data() { printerChoice_data(); }
    void printerSetup()
    {
#ifdef Q_OS_WIN
        QSKIP("Windows shows its own print dialog, run by the system, which a test cannot answer");
#endif
        QFETCH(bool, insideShow);
        QFETCH(int, answer);
        QtUi ui;
        QWidget parent;
        DialogAnswerer answerer(insideShow, answer);
        QVERIFY2(endsWithin(ui.ShowPrinterSetup(&parent, *printer_)),
                 qPrintable(QStringLiteral("the printer setup did not end after ")
                            + answerer.shown.join(QLatin1Char(' '))));
        QStringList expected{QStringLiteral("QPrintDialog")};
        if (answer == QDialog::Accepted)
            expected.append(QStringLiteral("QPageSetupDialog"));
        QCOMPARE(answerer.shown, expected);
    }

    void fileDialogs_data()
    {
        QTest::addColumn<bool>("insideShow");
        QTest::addColumn<bool>("save");
        QTest::newRow("save, inside show()") << true << true;
        QTest::newRow("open, inside show()") << true << false;
        QTest::newRow("save, later") << false << true;
        QTest::newRow("open, later") << false << false;
    }
    void fileDialogs()
    {
        QFETCH(bool, insideShow);
        QFETCH(bool, save);
        const QString existing = dir_->filePath(QStringLiteral("flight.log"));
        QFile file(existing);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QtUi ui;
        QWidget parent;
        FileDialogState state{QStringLiteral("flight.log"), QStringLiteral("Log-files|*.log"),
                              dir_->path()};
        DialogAnswerer answerer(insideShow, QDialog::Accepted);
        QCoro::Task<bool> shown = save ? ui.ShowSave(&parent, state) : ui.ShowOpen(&parent, state);
        const std::optional<bool> chosen = endsWithin(std::move(shown));
        QVERIFY2(chosen, "the wait for the file dialog did not end");
        QVERIFY(*chosen);
        QCOMPARE(QFileInfo(state.fileName).canonicalFilePath(), QFileInfo(existing).canonicalFilePath());
        QCOMPARE(answerer.shown, QStringList{QStringLiteral("QFileDialog")});
    }

    // Without a printer the print asks for its PDF file at its end: no
    // printer dialog shows (a native one could not serve a PDF printer and
    // would never finish), and the choice counts as made.
    void noPrinterNoDialog()
    {
        printer_->setOutputFileName(QString());
        QCOMPARE(printer_->outputFormat(), QPrinter::PdfFormat);
        QtUi ui;
        QWidget parent;
        DialogAnswerer answerer(true, QDialog::Rejected);
        const std::optional<bool> chosen = endsWithin(ui.ShowPrinter(&parent, *printer_));
        QVERIFY(chosen);
        QVERIFY(*chosen);
        QVERIFY(endsWithin(ui.ShowPrinterSetup(&parent, *printer_)));
        QCOMPARE(answerer.shown, QStringList());
    }

private:
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<QPrinter> printer_;
};

QTEST_MAIN(TstDialogWaits)
#include "tst_dialogwaits.moc"
