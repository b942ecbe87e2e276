/*
 * Runs a dialog's single exchange through the link's idle hook and defers the dialog's deletion.
 * Whichever comes last, the end of the exchange or the close, deletes it.
 */
#include "LinkDialog.h"

#include "app/Startup.h"
#include "link/MainModule.h"

#include <QCloseEvent>
#include <QPointer>

LinkDialog::LinkDialog(Startup &main, QWidget *parent)
    : QWidget(parent, Qt::Window), main_(main), m_(main.module())
{
}

bool LinkDialog::runExchange(std::function<void()> work)
{
    if (running_ || closing_)
        return false;
    setRunning(true);
    QPointer<LinkDialog> self(this);
    m_.link.RunWhenIdle([self, work = std::move(work)] {
        // Only the main window's end takes a dialog away while its exchange
        // waits to run.
        if (!self)
            return;
        work();
        // self is checked again, because work may run for longer while the dialog's fate changes.
        if (self)
            self->setRunning(false);
    });
    return true;
}

void LinkDialog::setRunning(bool running)
{
    running_ = running;
    setExchangeRunning(running);
    if (!running && closing_)
        deleteLater();
}

void LinkDialog::closeEvent(QCloseEvent *event)
{
    event->accept();
    // A second close event, such as close() followed by the frame, changes nothing, so onUnload
    // runs once.
    if (closing_)
        return;
    closing_ = true;
    onUnload();
    emit unloaded();
    if (!running_)
        deleteLater();
}
