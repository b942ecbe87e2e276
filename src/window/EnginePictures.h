#pragma once
// The engine pictures of the main window: one drawing per row of the engine
// model table, made for this program (a side view of the engine).

#include <QPixmap>

QPixmap EnginePicture(int row, const QSize &size = QSize(220, 110));
