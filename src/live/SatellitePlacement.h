#pragma once
// Where a satellite of the live window opens. The pilot steers the engine
// from the live window's "Turbine Control" column and ends the live display
// with its "Close": a window that opens over either must be moved before the
// engine can be stopped. So a satellite opens beside the live window where
// there is room for it, else over the live window's gauges, at worst made
// smaller down to its least size; never over the engine controls, and on
// the screen.

#include <QList>
#include <QMargins>
#include <QRect>
#include <QSize>

struct SatelliteRoom
{
    QRect available;       // the screen's available geometry
    QMargins frame;        // what the window manager puts around a client area
    QRect live;            // the live window's frame
    QList<QRect> controls; // what no satellite may cover: the control column, "Close"
};

// The satellite's frame (global), for a client area that would like to be
// `wanted` and can be no smaller than `minimum`. Satellites with another
// `slot` open a title bar's height lower, so that one opened over another
// still shows its title.
QRect SatelliteFrame(const SatelliteRoom &room, QSize wanted, QSize minimum, int slot = 0);

// The largest rectangles inside `space` that meet none of `obstacles`.
QList<QRect> FreeAreas(const QRect &space, const QList<QRect> &obstacles);
