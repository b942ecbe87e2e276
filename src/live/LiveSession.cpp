/*
 * Builds live windows on one shared LiveState and satellite feed, and keeps the newest.
 */
#include "LiveSession.h"

#include "live/IstWerte.h"
#include "live/SatelliteWindows.h"

LiveSession::LiveSession(MainModule &m, QObject *parent)
    : QObject(parent), m_(m), windows_(new SatelliteWindows(m, state_, this)), satellites_(windows_)
{
}

IstWerte *LiveSession::NewWindow()
{
    auto *w = new IstWerte(m_, state_, *satellites_);
    window_ = w;
    // Attached only while no other feed was set.
    if (satellites_ == windows_)
        windows_->attach(w);
    emit started(w);
    return w;
}
