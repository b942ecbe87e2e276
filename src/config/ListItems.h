#pragma once
// The item names a list parameter has in the store. The ECU and the cache
// give the last item's index (the parameter's maximum) and the value as
// numbers; neither is used as an index before it is checked here.

#include <optional>

struct MenuRecord;

// The index of the parameter's last item: its maximum as a whole number, at
// most the store's last item slot; -1 when the list has no item.
int LastItemIndex(const MenuRecord &menu, int param);
// The parameter's value as an item index, when such an item exists.
std::optional<int> ListIndex(const MenuRecord &menu, int param);
