/*
 * Turns Qt's pressed and released signals into exactly one heldDown and one letGo per hold, with
 * held_ set in between so that a second press or release emits nothing. Every other way a hold can
 * end goes through dropHold, which acts as a real release would.
 */
#include "HoldButton.h"

#include <QEvent>

HoldButton::HoldButton(const QString &text, QWidget *parent) : QPushButton(text, parent)
{
    connect(this, &QPushButton::pressed, this, &HoldButton::onPressed);
    connect(this, &QPushButton::released, this, &HoldButton::onReleased);
}

void HoldButton::onPressed()
{
    if (held_)
        return;
    held_ = true;
    emit heldDown();
}

void HoldButton::onReleased()
{
    if (!held_)
        return;
    held_ = false;
    emit letGo();
}

void HoldButton::dropHold()
{
    if (!held_)
        return;
    // Qt forgets the press on a focus loss without a released signal.
    setDown(false);
    onReleased();
}

void HoldButton::focusOutEvent(QFocusEvent *event)
{
    QPushButton::focusOutEvent(event);
    dropHold();
}

void HoldButton::hideEvent(QHideEvent *event)
{
    QPushButton::hideEvent(event);
    dropHold();
}

void HoldButton::changeEvent(QEvent *event)
{
    QPushButton::changeEvent(event);
    // Only losing activation or becoming disabled ends the hold; gaining either leaves it as it
    // is.
    if ((event->type() == QEvent::ActivationChange && !isActiveWindow())
        || (event->type() == QEvent::EnabledChange && !isEnabled()))
        dropHold();
}
