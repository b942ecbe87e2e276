#pragma once
// When the simulated ECU received a line, for tests whose point is the time
// on the wire: a line owed to the ECU goes again about once a second.

#include "simecu/SimEcu.h"

#include <QList>
#include <QString>
#include <QStringList>

// When the ECU received each copy of a line, from the record's index on.
inline QList<qint64> timesOf(const sim::SimEcu &ecu, const QString &line, qsizetype from = 0)
{
    QList<qint64> ms;
    const QList<sim::SimEcu::Line> got = ecu.received();
    for (qsizetype i = from; i < got.size(); ++i)
        if (got[i].text() == line)
            ms << got[i].ms;
    return ms;
}

// The gaps between the sends, and whether each is about a second.
inline QString gapsText(const QList<qint64> &ms)
{
    QStringList out;
    for (qsizetype i = 1; i < ms.size(); ++i)
        out << QString::number(ms[i] - ms[i - 1]);
    return out.join(QLatin1String(" ms, ")) + QLatin1String(" ms");
}
inline bool aboutASecondApart(const QList<qint64> &ms)
{
    for (qsizetype i = 1; i < ms.size(); ++i)
        if (ms[i] - ms[i - 1] < 700 || ms[i] - ms[i - 1] > 1500)
            return false;
    return true;
}
