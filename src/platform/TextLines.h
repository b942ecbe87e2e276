#pragma once

#include <QString>

// The line end of every text this program writes into files and multi-line
// boxes, as the ECU's own files and the Windows controls have it.
inline const QString CrLf = QStringLiteral("\r\n");
