#pragma once
// The small dialogs of the main window that talk to the ECU. Each runs one
// exchange at a time and never inside another exchange of the link: a
// request that arrives while the link waits is put off until it is free,
// and one that arrives while the dialog's own exchange runs is refused.
// A dialog closed during its exchange disappears at once but lives on,
// hidden, until the exchange is over, so the exchange never ends half-way
// (a modem left in command mode) and never touches a deleted window.

#include <QWidget>
#include <functional>

class Startup;
class MainModule;

class LinkDialog : public QWidget
{
    Q_OBJECT
public:
    LinkDialog(Startup &main, QWidget *parent);

    bool exchangeRunning() const { return running_; }
    // True from the moment the dialog was closed.
    bool isClosing() const { return closing_; }

signals:
    void unloaded();

protected:
    // Runs work as this dialog's exchange: at once when the link is free,
    // else as soon as the running exchange has ended. False (nothing done)
    // while one of this dialog's exchanges runs or waits to run, or once
    // the dialog is closing.
    bool runExchange(std::function<void()> work);

    // The window's unload handler: runs once, for the program's close() and
    // for the window frame alike.
    virtual void onUnload() {}
    // While an exchange runs the controls that could start another one are
    // disabled.
    virtual void setExchangeRunning(bool running) { Q_UNUSED(running); }

    void closeEvent(QCloseEvent *event) override;

    Startup &main_;
    MainModule &m_;

private:
    void setRunning(bool running);

    bool running_ = false;
    bool closing_ = false;
};

// The dialog of this kind that the main window has open, if any; one that
// is closing (hidden, its exchange still ending) does not count.
template <class T>
T *FindOpenDialog(const QObject &owner)
{
    for (T *dialog : owner.findChildren<T *>(Qt::FindDirectChildrenOnly)) {
        if (!dialog->isClosing())
            return dialog;
    }
    return nullptr;
}
