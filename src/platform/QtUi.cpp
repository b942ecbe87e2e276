#include "QtUi.h"

#include "EngineControls.h"
#include "FileDialogLogic.h"

#include <QApplication>
#include "AwaitSignal.h"

#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPointer>
#include <QDialogButtonBox>
#include <QPrintDialog>
#include <QPushButton>
#include <QPrinter>
#include <QScreen>
#include <QSpacerItem>
#include <QTimer>
#include <QProcess>

#include <memory>
#include <optional>

namespace {
UiServices *g_ui = nullptr;

// The frame the window manager will put around `box`: the one its owner
// window has (one kind of frame for the program's windows), a usual title
// bar and border at least.
QMargins expectedFrame(const QWidget *box, const QWidget *owner)
{
    QMargins frame(8, 30, 8, 8);
    if (box->isVisible() && box->frameGeometry() != box->geometry())
        return {box->geometry().left() - box->frameGeometry().left(),
                box->geometry().top() - box->frameGeometry().top(),
                box->frameGeometry().right() - box->geometry().right(),
                box->frameGeometry().bottom() - box->geometry().bottom()};
    if (owner && owner->isVisible()) {
        const QRect f = owner->frameGeometry();
        const QRect g = owner->geometry();
        frame = QMargins(std::max(frame.left(), g.left() - f.left()),
                         std::max(frame.top(), g.top() - f.top()),
                         std::max(frame.right(), f.right() - g.right()),
                         std::max(frame.bottom(), f.bottom() - g.bottom()));
    }
    return frame;
}

// Puts the box of an engine window where it covers none of the window's
// engine controls; the frame's corner, so before the first show it is
// where the window manager puts the box.
void placeClearOfControls(QDialog *box, QWidget *controls)
{
    QWidget *owner = controls->window();
    if (!owner->isVisible())
        return;
    QScreen *screen = owner->screen();
    if (!screen)
        return;
    box->ensurePolished();
    if (!box->isVisible())
        box->adjustSize();
    const QMargins frame = expectedFrame(box, owner);
    const QSize frameSize = box->size().grownBy(frame);
    const QRect controlsAt(controls->mapToGlobal(QPoint(0, 0)), controls->size());
    const QPoint at = PlaceClearOf(screen->availableGeometry(), owner->frameGeometry(),
                                   controlsAt, frameSize);
    if (box->isVisible() && box->frameGeometry().topLeft() == at)
        return;
    box->move(at);
}

// Opens the dialog and waits for its end without a nested event loop. The
// caller reads what it needs and deletes the dialog. Listening starts
// before the dialog shows: a native dialog (Windows' print and page-setup
// dialogs) runs inside show() and has finished by the time open() returns,
// so a wait begun after open() would never end.
// A dialog is window-modal, except a box of an engine window: that window
// goes on with its procedure meanwhile and its stop, its switches and its
// close must stay usable, so the box blocks nothing and stands clear of
// the engine controls. Such a box ends as cancelled when its window closes
// (the window closes the dialogs it owns) or goes.
QCoro::Task<int> awaitDialog(QDialog *dialog, bool keepControlsFree = false)
{
    QPointer<QDialog> guard(dialog);
    auto result = std::make_shared<std::optional<int>>();
    QObject::connect(dialog, &QDialog::finished, dialog, [result](int r) {
        if (!*result)
            *result = r;
    });
    QPointer<QWidget> controls = keepControlsFree ? EngineControlsOf(dialog->parentWidget()) : nullptr;
    if (controls) {
        dialog->setWindowModality(Qt::NonModal);
        placeClearOfControls(dialog, controls);
        dialog->show();
        // A box sizes itself at its show, and the real frame is known
        // only once the window manager has framed it.
        QTimer::singleShot(0, dialog, [dialog, controls] {
            if (controls && dialog->isVisible())
                placeClearOfControls(dialog, controls);
        });
    } else {
        dialog->open();
    }
    if (!*result && guard) {
        AwaitSignal finished(dialog, &QDialog::finished);
        co_await finished;
    }
    co_return result->value_or(int(QDialog::Rejected));
}

// Output into a PDF file whose name is asked when the document ends (no
// printer on the machine): there is no printer to choose or set up, and a
// native dialog cannot serve such a printer (on Windows it neither shows nor
// finishes).
bool asksForPdfFile(const QPrinter &printer)
{
    return printer.outputFormat() == QPrinter::PdfFormat && printer.outputFileName().isEmpty();
}

// Deletes the dialog once its result has been read.
struct DialogOwner
{
    QPointer<QDialog> dialog;
    ~DialogOwner()
    {
        if (dialog)
            dialog->deleteLater();
    }
};
// Qt sizes a message box for its text and leaves the title little more
// than its own width; the window manager draws the title in a bold font
// beside its icon and buttons and cuts what does not fit ("Suc…s !").
void makeRoomForTitle(QMessageBox *box)
{
    auto *grid = qobject_cast<QGridLayout *>(box->layout());
    if (!grid)
        return;
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    const QFontMetrics metrics(font);
    const int width = metrics.horizontalAdvance(box->windowTitle()) + 8 * metrics.height();
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

// The window a box belongs to. A box of the link's own ("Parameter Range
// Error") comes with no owner, during the exchange of the window that holds
// the link: when that is an engine window on the screen the box is its own,
// so it blocks none of its controls and goes when the window closes.
QWidget *boxOwner(QWidget *parent)
{
    if (parent)
        return parent;
    QWidget *active = QApplication::activeWindow();
    if (active && EngineControlsOf(active))
        return active;
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->isVisible() && EngineControlsOf(top))
            return top;
    return nullptr;
}

} // namespace

UiServices &Ui()
{
    if (!g_ui) {
        static QtUi real;
        g_ui = &real;
    }
    return *g_ui;
}

void SetUi(UiServices *services)
{
    g_ui = services;
}

QCoro::Task<> QtUi::MsgBox(QWidget *parent, const QString &text, const QString &title)
{
    auto *box = new QMessageBox(QMessageBox::Information, title, text, QMessageBox::Ok,
                                boxOwner(parent));
    makeRoomForTitle(box);
    DialogOwner owner{box};
    co_await awaitDialog(box, true);
}

QCoro::Task<bool> QtUi::AskRetryCancel(QWidget *parent, const QString &text, const QString &title)
{
    auto *box = new QMessageBox(QMessageBox::Question, title, text,
                                QMessageBox::Retry | QMessageBox::Cancel, boxOwner(parent));
    makeRoomForTitle(box);
    DialogOwner owner{box};
    const int answer = co_await awaitDialog(box, true);
    co_return answer == QMessageBox::Retry;
}

QCoro::Task<bool> QtUi::AskYesNo(QWidget *parent, const QString &text, const QString &title)
{
    auto *box = new QMessageBox(QMessageBox::Question, title, text,
                                QMessageBox::Yes | QMessageBox::No, boxOwner(parent));
    makeRoomForTitle(box);
    box->setDefaultButton(QMessageBox::No);
    DialogOwner owner{box};
    const int answer = co_await awaitDialog(box, true);
    co_return answer == QMessageBox::Yes;
}

void QtUi::Beep()
{
    QApplication::beep();
}

namespace {

QCoro::Task<bool> showFileDialog(QWidget *parent, FileDialogState &state, FileDialogLogic::Kind kind)
{
    const bool open = kind == FileDialogLogic::Kind::Open;
    const QString folder = FileDialogLogic::StartFolder(state.initDir);
    const QString filter = FileDialogLogic::QtNameFilter(state.filter);
    // The dialog belongs to the window the user works in: a hidden or
    // missing owner would leave it to the window manager to stack it,
    // possibly behind the main window.
    if (!parent || !parent->window()->isVisible())
        parent = QApplication::activeWindow();
    QPointer<QWidget> owner(parent);
    auto show = [owner, open, folder, filter](const QString &proposal)
        -> QCoro::Task<std::optional<QString>> {
        auto *dialog = new QFileDialog(owner);
        dialog->setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
        dialog->setFileMode(open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
        // A save over an existing file goes ahead without a question.
        dialog->setOption(QFileDialog::DontConfirmOverwrite, !open);
        if (!filter.isEmpty())
            dialog->setNameFilter(filter);
        dialog->setDirectory(folder);
        if (!proposal.isEmpty())
            dialog->selectFile(proposal);
        QPointer<QFileDialog> guard(dialog);
        DialogOwner owner{dialog};
        // Once shown, on top and with the focus, whatever was raised meanwhile.
        QTimer::singleShot(0, dialog, [dialog] {
            dialog->raise();
            dialog->activateWindow();
        });
        const int result = co_await awaitDialog(dialog);
        if (result != QDialog::Accepted || !guard || guard->selectedFiles().isEmpty())
            co_return std::nullopt;
        co_return guard->selectedFiles().constFirst();
    };
    const bool ok = co_await FileDialogLogic::Run(state, kind, show);
    co_return ok;
}

} // namespace

QCoro::Task<bool> QtUi::ShowOpen(QWidget *parent, FileDialogState &state)
{
    return showFileDialog(parent, state, FileDialogLogic::Kind::Open);
}

QCoro::Task<bool> QtUi::ShowSave(QWidget *parent, FileDialogState &state)
{
    return showFileDialog(parent, state, FileDialogLogic::Kind::Save);
}

QCoro::Task<bool> QtUi::ShowPrinter(QWidget *parent, QPrinter &printer)
{
    if (asksForPdfFile(printer))
        co_return true;
    auto *dialog = new QPrintDialog(&printer, parent);
    DialogOwner owner{dialog};
    const int result = co_await awaitDialog(dialog);
    co_return result == QDialog::Accepted;
}

QCoro::Task<> QtUi::ShowPrinterSetup(QWidget *parent, QPrinter &printer)
{
    // The printer first, then its page, as a printer setup offers both. The
    // choice is a setup, not a print: its own title, "OK" in place of
    // "Print", and no page range to pick.
    if (asksForPdfFile(printer))
        co_return;
    auto *choice = new QPrintDialog(&printer, parent);
    choice->setWindowTitle(QStringLiteral("Printer Setup"));
    choice->setOptions(QAbstractPrintDialog::PrintShowPageSize);
    for (QDialogButtonBox *box : choice->findChildren<QDialogButtonBox *>())
        if (QPushButton *ok = box->button(QDialogButtonBox::Ok))
            ok->setText(QStringLiteral("OK"));
    DialogOwner choiceOwner{choice};
    const int chosen = co_await awaitDialog(choice);
    if (chosen != QDialog::Accepted)
        co_return;
    auto *page = new QPageSetupDialog(&printer, parent);
    DialogOwner pageOwner{page};
    co_await awaitDialog(page);
}

bool QtUi::StartProgram(const QString &path, const QStringList &arguments)
{
    return QProcess::startDetached(path, arguments);
}
