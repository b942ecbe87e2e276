#pragma once
// The real modal interactions: Qt message boxes, file and printer dialogs,
// the system beep and starting programs.

#include "UiServices.h"

class QtUi : public UiServices
{
public:
    void MsgBox(QWidget *parent, const QString &text, const QString &title) override;
    bool AskRetryCancel(QWidget *parent, const QString &text, const QString &title) override;
    void Beep() override;
    bool ShowOpen(QWidget *parent, FileDialogState &state) override;
    bool ShowSave(QWidget *parent, FileDialogState &state) override;
    bool ShowPrinter(QWidget *parent, QPrinter &printer) override;
    void ShowPrinterSetup(QWidget *parent, QPrinter &printer) override;
    bool StartProgram(const QString &path, const QStringList &arguments) override;
};
