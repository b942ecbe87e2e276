/*
 * Provides three factory functions that build the configuration windows on the given module. The
 * menu editor also receives the editor state that MenuEditStateOf keeps for that module.
 */
#include "ConfigWindows.h"

#include "config/MenuEdit.h"
#include "config/MenuEditState.h"
#include "config/SaveECU2Disk.h"
#include "config/Statistic.h"

PatternWindow *NewMenuEdit(MainModule &m)
{
    return new MenuEdit(m, MenuEditStateOf(m));
}

PatternWindow *NewStatistic(MainModule &m)
{
    return new Statistic(m);
}

PatternWindow *NewSaveECU2Disk(MainModule &m)
{
    return new SaveECU2Disk(m);
}
