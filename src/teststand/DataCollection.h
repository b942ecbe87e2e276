#pragma once
// The three data collections of the test stand: idle and maximum rpm, one
// throttle percentage then one step up, and a sweep of percentages to 100.
// Each waits for the engine to reach its set point, takes a sample series
// and moves on. It decides on every tick of its timer; what it reads and sets
// of the window goes through CollectionHost.

#include <QString>

class CollectionHost
{
public:
    virtual ~CollectionHost() = default;

    virtual float EcuSetRpm() const = 0;
    virtual void ClearEcuSetRpm() = 0;
    virtual float ActualRpm() const = 0;
    virtual QString IdleRpmText() const = 0;
    virtual QString MaxRpmText() const = 0;
    virtual QString RpmPercText() const = 0;

    // RpmSetText = text, and the "1,WRP," line requested.
    virtual void RequestSetRpm(const QString &text) = 0;
    // The collection's last request has not ended yet (not sent and
    // answered, nor ended otherwise).
    virtual bool SetRpmPending() const = 0;
    // The "1,WPE," line requested with the current percentage.
    virtual void RequestSetPercent() = 0;
    virtual bool SetPercentPending() const = 0;
    // The "+" and "0%" buttons' actions.
    virtual void PercentUp() = 0;
    virtual void PercentZero() = 0;
    virtual void RequestEcuLimits() = 0;

    // "Take Samples" checked: a series starts; it is done when unchecked.
    virtual void StartSeries() = 0;
    virtual bool SeriesRunning() const = 0;

    virtual void SetInterval(int ms) = 0;
    // The timer stops and the mode's button is enabled again.
    virtual void StopCollection(int mode) = 0;
};

class DataCollection
{
public:
    enum Mode : qint16 { None = 0, IdleMax = 1, CollectIncr = 2, Sweep = 3 };

    qint16 CollectMode = None;
    qint16 CollectStep = 0;
    // The collection's timer runs.
    bool Active = false;

    void Start(qint16 mode)
    {
        CollectMode = mode;
        CollectStep = 0;
        Active = true;
    }
    // Stopped by its own end, "0%", "100%", a close or a lost link.
    void Stop() { Active = false; }

    // One tick of the collection's timer.
    void Tick(CollectionHost &host);

    // |actual - set| below set x share, both sides as 32-bit floats.
    static bool Reached(float ecuSetRpm, float actualRpm, double share);
};
