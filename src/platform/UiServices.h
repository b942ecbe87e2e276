#pragma once
// Every modal interaction and every sound goes through here, so that tests
// replace it with a scripted one and never wait on a modal window.
//
// Nothing here runs a nested event loop: a box or dialog is opened window-
// modal and its answer is awaited, so the caller (often a procedure that
// holds the ECU link) returns to the main loop while the user decides. A
// caller that does not need the answer may drop the task; the box still
// shows. A box of an engine window (see EngineControls.h) blocks nothing
// and stands clear of its engine controls.

#include <QCoro/QCoroTask>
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
    virtual QCoro::Task<> MsgBox(QWidget *parent, const QString &text, const QString &title) = 0;
    // A Retry/Cancel question; true for Retry.
    virtual QCoro::Task<bool> AskRetryCancel(QWidget *parent, const QString &text,
                                             const QString &title) = 0;
    // A Yes/No question before something that cannot be undone; true for
    // Yes. Services without a question of their own ask Retry/Cancel.
    virtual QCoro::Task<bool> AskYesNo(QWidget *parent, const QString &text, const QString &title)
    {
        const bool yes = co_await AskRetryCancel(parent, text, title);
        co_return yes;
    }
    virtual void Beep() = 0;

    // File dialogs: true after OK with state.fileName holding the chosen
    // path; false on Cancel, with nothing else changed.
    // The state and the printer must outlive the awaited task.
    virtual QCoro::Task<bool> ShowOpen(QWidget *parent, FileDialogState &state) = 0;
    virtual QCoro::Task<bool> ShowSave(QWidget *parent, FileDialogState &state) = 0;

    // Printer choice before a print; false on Cancel (nothing is printed).
    // Without a printer (PDF output whose file the print asks for at its
    // end) there is nothing to choose: true at once, no dialog.
    virtual QCoro::Task<bool> ShowPrinter(QWidget *parent, QPrinter &printer) = 0;
    // Printer setup of the main window's menu: the printer, then its page;
    // failures are silent. Without a printer nothing shows.
    virtual QCoro::Task<> ShowPrinterSetup(QWidget *parent, QPrinter &printer) = 0;

    // Starts a program without a shell and without waiting for it.
    virtual bool StartProgram(const QString &path, const QStringList &arguments) = 0;
};

// The services the program uses: the real ones unless a test set others.
UiServices &Ui();
void SetUi(UiServices *services);
