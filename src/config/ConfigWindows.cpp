#include "ConfigWindows.h"

#include "app/PatternWindow.h"

PatternWindow *NewMenuEdit(MainModule &)
{
    return new PlaceholderWindow(QStringLiteral("Menu Editor"));
}

PatternWindow *NewStatistic(MainModule &)
{
    return new PlaceholderWindow(QStringLiteral("ECU Data"));
}
