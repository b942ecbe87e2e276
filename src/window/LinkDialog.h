#pragma once
// The small dialogs of the main window that talk to the ECU. Each exchange
// of a dialog takes the link's lease for its length, so it waits for a
// running check or window instead of nesting in it; a request that arrives
// while the dialog's own exchange runs or waits is refused. A dialog closed
// during its exchange disappears at once but lives on, hidden, until the
// exchange is over, so the exchange never ends half-way (a modem left in
// command mode) and never touches a deleted window.

#include <QCoro/QCoroTask>
#include <QWidget>
#include <functional>

class DialogHost;
class MainModule;

class LinkDialog : public QWidget
{
    Q_OBJECT
public:
    LinkDialog(MainModule &m, DialogHost &host);

    bool exchangeRunning() const { return running_; }
    // True from the moment the dialog was closed.
    bool isClosing() const { return closing_; }

signals:
    void unloaded();
    // The dialog's exchange has ended (tests wait for it).
    void exchangeFinished();

protected:
    using Work = std::function<QCoro::Task<>()>;
    // Runs work as this dialog's exchange under the link's lease. False
    // (nothing done) while one of this dialog's exchanges runs or waits to
    // run, or once the dialog is closing.
    bool runExchange(Work work);

    // The window's unload handler: runs once, for the program's close() and
    // for the window frame alike.
    virtual void onUnload() {}
    // While an exchange runs the controls that could start another one are
    // disabled.
    virtual void setExchangeRunning(bool running) { Q_UNUSED(running); }

    void closeEvent(QCloseEvent *event) override;

    MainModule &m_;
    DialogHost &host_;

private:
    QCoro::Task<> exchange(Work work);
    void setRunning(bool running);

    bool running_ = false;
    bool closing_ = false;
};

// The dialog of this kind that the window has open, if any; one that is
// closing (hidden, its exchange still ending) does not count.
template <class T>
T *FindOpenDialog(const QObject &owner)
{
    for (T *dialog : owner.findChildren<T *>(Qt::FindDirectChildrenOnly)) {
        if (!dialog->isClosing())
            return dialog;
    }
    return nullptr;
}

// Brings the open dialog of this kind to the front; false when there is none.
template <class T>
bool RaiseOpenDialog(const QObject &owner)
{
    T *open = FindOpenDialog<T>(owner);
    if (!open)
        return false;
    open->show();
    open->raise();
    open->activateWindow();
    return true;
}
