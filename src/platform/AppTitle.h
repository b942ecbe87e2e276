#pragma once
#include <QString>

// The application title: the title of every plain message box and of the
// About box.
inline QString AppTitle()
{
    return QStringLiteral("DELMORA");
}
