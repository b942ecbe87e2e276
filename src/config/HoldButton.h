#pragma once
// A button that runs something while it is held down (a pump, a glow plug,
// the starter). It always lets go: besides the release of the mouse or the
// space key, a lost focus, a window that loses activation (a message box, a
// click into another program) and a button that is hidden or disabled end
// the hold, so an output never stays on because its release went elsewhere.

#include <QPushButton>

class HoldButton : public QPushButton
{
    Q_OBJECT
public:
    explicit HoldButton(const QString &text, QWidget *parent = nullptr);

    bool held() const { return held_; }

signals:
    void heldDown();
    void letGo();

protected:
    void focusOutEvent(QFocusEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void onPressed();
    void onReleased();
    void dropHold();

    bool held_ = false;
};
