/*
 * Serializes the stand's message boxes. Each caller awaits waitTurn, which sleeps on boxClosed
 * until no box is up. It then marks a box up, shows it and calls closed to wake the next caller.
 * Any await may outlive this object, so a QPointer is checked after each one.
 */
#include "StandMessages.h"

#include "platform/AppTitle.h"
#include "platform/AwaitSignal.h"
#include "platform/UiServices.h"
#include "window/PatternWindow.h"

#include <QPointer>

StandMessages::StandMessages(PatternWindow &window) : QObject(&window), w_(window)
{
    // A close drops what still waits for its turn.
    connect(&w_, &PatternWindow::closeAsked, this, &StandMessages::boxClosed);
}

QCoro::Task<bool> StandMessages::waitTurn()
{
    QPointer<StandMessages> self(this);
    // Re-checked after every wake: all waiters wake on one boxClosed, and one that finds another's
    // box already up sleeps again.
    while (up_ && !w_.closeRequested()) {
        AwaitSignal turn(this, &StandMessages::boxClosed);
        co_await turn;
        if (!self)
            co_return false;
    }
    co_return !w_.closeRequested();
}

void StandMessages::closed()
{
    up_ = false;
    emit boxClosed();
}

QCoro::Task<> StandMessages::Show(QString text)
{
    QPointer<StandMessages> self(this);
    // The same text already waiting says nothing new.
    if (waiting_.contains(text))
        co_return;
    waiting_.append(text);
    const bool turn = co_await waitTurn();
    if (!self)
        co_return;
    // Removed before the box goes up, so the same text may queue again while this one is showing.
    waiting_.removeOne(text);
    if (!turn)
        co_return;
    up_ = true;
    co_await Ui().MsgBox(&w_, text, AppTitle());
    if (self)
        closed();
}

void StandMessages::Post(const QString &text)
{
    Show(text);
}

QCoro::Task<bool> StandMessages::AskRetryCancel(QString text)
{
    QPointer<StandMessages> self(this);
    const bool turn = co_await waitTurn();
    if (!self || !turn)
        co_return false;
    up_ = true;
    const bool retry = co_await Ui().AskRetryCancel(&w_, text, AppTitle());
    if (self)
        closed();
    co_return retry;
}

QCoro::Task<> ShowMessage(QPointer<StandMessages> queue, QPointer<QWidget> parent, QString text)
{
    if (queue)
        co_await queue->Show(text);
    else
        co_await Ui().MsgBox(parent.data(), text, AppTitle());
}
