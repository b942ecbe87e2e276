/*
 * Keeps one MenuEditState per MainModule in a holder QObject among the module's children, so every
 * later call finds the same state.
 */
#include "MenuEditState.h"

#include "link/MainModule.h"

namespace {
class StateHolder : public QObject
{
public:
    using QObject::QObject;
    MenuEditState state;
};
} // namespace

MenuEditState &MenuEditStateOf(MainModule &m)
{
    for (QObject *child : m.children())
        if (auto *holder = dynamic_cast<StateHolder *>(child))
            return holder->state;
    // The first call makes the holder a child of the module, so the module's destruction frees it.
    return (new StateHolder(&m))->state;
}
