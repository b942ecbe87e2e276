#include "LiveSession.h"

#include "live/IstWerte.h"

LiveSession::LiveSession(MainModule &m, QObject *parent) : QObject(parent), m_(m) {}

IstWerte *LiveSession::NewWindow()
{
    auto *w = new IstWerte(m_, state_, *satellites_);
    window_ = w;
    emit started(w);
    return w;
}
