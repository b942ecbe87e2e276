/*
 * Runs each of a dialog's exchanges under the link's lease and deletes the dialog only after both
 * its close and its exchange have ended.
 */
#include "LinkDialog.h"

#include "window/DialogHost.h"
#include "link/MainModule.h"

#include <QCloseEvent>

LinkDialog::LinkDialog(MainModule &m, DialogHost &host)
    : QWidget(host.hostWindow(), Qt::Window), m_(m), host_(host)
{
}

bool LinkDialog::runExchange(Work work)
{
    if (running_ || closing_)
        return false;
    setRunning(true);
    exchange(std::move(work));
    return true;
}

QCoro::Task<> LinkDialog::exchange(Work work)
{
    {
        LinkLease lease = co_await m_.link.lease();
        co_await work();
    }
    setRunning(false);
}

void LinkDialog::setRunning(bool running)
{
    running_ = running;
    setExchangeRunning(running);
    if (!running) {
        emit exchangeFinished();
        // An exchange that ends after a close deletes the dialog here; a close with no exchange
        // running deletes it in closeEvent instead.
        if (closing_)
            deleteLater();
    }
}

void LinkDialog::closeEvent(QCloseEvent *event)
{
    event->accept();
    if (closing_)
        return;
    closing_ = true;
    onUnload();
    emit unloaded();
    if (!running_)
        deleteLater();
}
