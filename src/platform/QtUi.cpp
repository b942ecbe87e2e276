#include "QtUi.h"

#include "FileDialogLogic.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QProcess>

namespace {
UiServices *g_ui = nullptr;
}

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

void QtUi::MsgBox(QWidget *parent, const QString &text, const QString &title)
{
    QMessageBox::information(parent, title, text, QMessageBox::Ok);
}

bool QtUi::AskRetryCancel(QWidget *parent, const QString &text, const QString &title)
{
    return QMessageBox::question(parent, title, text, QMessageBox::Retry | QMessageBox::Cancel)
        == QMessageBox::Retry;
}

void QtUi::Beep()
{
    QApplication::beep();
}

namespace {

bool showFileDialog(QWidget *parent, FileDialogState &state, FileDialogLogic::Kind kind)
{
    const bool open = kind == FileDialogLogic::Kind::Open;
    const QString folder = FileDialogLogic::StartFolder(state.initDir);
    const QString filter = FileDialogLogic::QtNameFilter(state.filter);
    auto show = [&](const QString &proposal) -> std::optional<QString> {
        QFileDialog dialog(parent);
        dialog.setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
        dialog.setFileMode(open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
        // A save over an existing file goes ahead without a question.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, !open);
        if (!filter.isEmpty())
            dialog.setNameFilter(filter);
        dialog.setDirectory(folder);
        if (!proposal.isEmpty())
            dialog.selectFile(proposal);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().constFirst();
    };
    return FileDialogLogic::Run(state, kind, show);
}

} // namespace

bool QtUi::ShowOpen(QWidget *parent, FileDialogState &state)
{
    return showFileDialog(parent, state, FileDialogLogic::Kind::Open);
}

bool QtUi::ShowSave(QWidget *parent, FileDialogState &state)
{
    return showFileDialog(parent, state, FileDialogLogic::Kind::Save);
}

bool QtUi::ShowPrinter(QWidget *parent, QPrinter &printer)
{
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

void QtUi::ShowPrinterSetup(QWidget *parent, QPrinter &printer)
{
    QPageSetupDialog dialog(&printer, parent);
    dialog.exec();
}

bool QtUi::StartProgram(const QString &path, const QStringList &arguments)
{
    return QProcess::startDetached(path, arguments);
}
