#pragma once
// An engine window (test stand, live window, hardware test) goes on with its
// procedure while it shows a box, and its engine controls must stay usable
// meanwhile: a stop goes out whatever the window is doing. Such a window
// marks itself; the boxes it opens are then not modal and stand clear of
// the marked controls.

#include <QPoint>

class QRect;
class QSize;
class QWidget;

// Marks `window` as an engine window whose `controls` (a group of its own)
// no box may block or cover.
void KeepEngineControlsFree(QWidget *window, QWidget *controls);

// The marked controls of the window `widget` belongs to; nullptr when that
// window is no engine window (or `widget` is null).
QWidget *EngineControlsOf(const QWidget *widget);

// Where a box's frame of `boxFrame` size stands so that it does not cover
// `controls` (global): beside `window`'s frame, else inside it above, below
// or beside the controls, always within `available`. Where nothing clears
// the controls, the place that covers least of them.
QPoint PlaceClearOf(const QRect &available, const QRect &window, const QRect &controls,
                    const QSize &boxFrame);
