/*
 * Qt implementation of UiServices that Ui() returns unless SetUi replaced it; each prompt is a
 * coroutine awaiting the dialog's finished signal instead of a nested event loop.
 */
#pragma once
// The real modal interactions: Qt message boxes, file and printer dialogs,
// the system beep and starting programs.

#include "UiServices.h"

class QtUi : public UiServices
{
public:
    QCoro::Task<> MsgBox(QWidget *parent, const QString &text, const QString &title) override;
    QCoro::Task<bool> AskRetryCancel(QWidget *parent, const QString &text,
                                     const QString &title) override;
    QCoro::Task<bool> AskYesNo(QWidget *parent, const QString &text, const QString &title) override;
    void Beep() override;
    QCoro::Task<bool> ShowOpen(QWidget *parent, FileDialogState &state) override;
    QCoro::Task<bool> ShowSave(QWidget *parent, FileDialogState &state) override;
    // Accepts at once, without a dialog, a printer that asks for its PDF file when the document
    // ends.
    QCoro::Task<bool> ShowPrinter(QWidget *parent, QPrinter &printer) override;
    QCoro::Task<> ShowPrinterSetup(QWidget *parent, QPrinter &printer) override;
    bool StartProgram(const QString &path, const QStringList &arguments) override;
};
