/*
 * Turns a list parameter's stored maximum and value into item indexes, checking both before either
 * is used as an index.
 */
#include "ListItems.h"

#include "link/MenuStore.h"
#include "platform/NumberText.h"

#include <algorithm>

int LastItemIndex(const MenuRecord &menu, int param)
{
    if (param < 0 || param >= MenuRecord::MaxParams)
        return -1;
    const auto last = RoundInt(menu.ParamMax[param], -1, 1000000);
    if (!last)
        return -1;
    // The cap keeps a large maximum, such as 1000000, from indexing past the store's item slots.
    return std::min(*last, MenuRecord::MaxItems - 1);
}

std::optional<int> ListIndex(const MenuRecord &menu, int param)
{
    const int last = LastItemIndex(menu, param);
    if (last < 0)
        return std::nullopt;
    // The value is bounded by the checked last index, so any index returned names an existing
    // item.
    const auto index = RoundInt(menu.number(param), 0, last);
    if (!index)
        return std::nullopt;
    return int(*index);
}
