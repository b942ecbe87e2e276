#pragma once
// Every modal interaction and every sound goes through here, so that tests
// replace it with a scripted one and never wait on a modal window.

#include <QString>
#include <QStringList>

class QWidget;
class QPrinter;

// One file dialog per window keeps its last file name, filter and start
// folder between uses, as the windows expect.
struct FileDialogState
{
    QString fileName;   // proposed name before, chosen path after OK
    QString filter;     // "Log-files|*.log" or "ECU-files|*.ecu"
    QString initDir;    // the program's own folder by default
};

class UiServices
{
public:
    virtual ~UiServices() = default;

    // A plain message box with an OK button only.
    virtual void MsgBox(QWidget *parent, const QString &text, const QString &title) = 0;
    // A Retry/Cancel question; true for Retry.
    virtual bool AskRetryCancel(QWidget *parent, const QString &text, const QString &title) = 0;
    virtual void Beep() = 0;

    // File dialogs: true after OK with state.fileName holding the chosen
    // path; false on Cancel, with nothing else changed.
    virtual bool ShowOpen(QWidget *parent, FileDialogState &state) = 0;
    virtual bool ShowSave(QWidget *parent, FileDialogState &state) = 0;

    // Printer choice before a print; false on Cancel (nothing is printed).
    virtual bool ShowPrinter(QWidget *parent, QPrinter &printer) = 0;
    // Printer setup of the main window's menu; failures are silent.
    virtual void ShowPrinterSetup(QWidget *parent, QPrinter &printer) = 0;

    // Starts a program without a shell and without waiting for it.
    virtual bool StartProgram(const QString &path, const QStringList &arguments) = 0;
};

// The services the program uses: the real ones unless a test set others.
UiServices &Ui();
void SetUi(UiServices *services);
