#pragma once
// The real message boxes and dialogs for the rest of a test's scope (a
// test that must see a real window-modal box, or dismiss one), and the
// scripted ones again after it.

#include "ScriptedUi.h"
#include "platform/QtUi.h"

class RealUi
{
public:
    explicit RealUi(ScriptedUi &scripted) : scripted_(scripted) { SetUi(&real_); }
    ~RealUi() { SetUi(&scripted_); }
    RealUi(const RealUi &) = delete;
    RealUi &operator=(const RealUi &) = delete;

private:
    QtUi real_;
    ScriptedUi &scripted_;
};
