/*
 * Steps a collection run forward on each Tick. CollectMode picks the sequence and CollectStep the
 * place in it. Each step either sends requests to the host and moves on, or waits for the set
 * point to be reached, meaning no request is pending and the actual rpm is within a share of the
 * ECU set rpm. Other steps wait for the running series to end. A run ends by clearing Active and
 * calling StopCollection with its mode.
 */
#include "DataCollection.h"

#include "platform/NumberText.h"

#include <cmath>

bool DataCollection::Reached(float ecuSetRpm, float actualRpm, double share)
{
    // Example: set 10000 with share 0.03 gives a band of 300; actual 9750 is 250 off, so it counts
    // as reached. The test is strict, so a set rpm of 0 is never reached.
    const float band = float(double(ecuSetRpm) * share);
    const float off = float(std::fabs(double(actualRpm) - double(ecuSetRpm)));
    return band > off;
}

void DataCollection::Tick(CollectionHost &host)
{
    if (!Active)
        return;
    auto startSeries = [&] {
        host.StartSeries();
        // Each series runs at interval 100, whatever interval the step before had set.
        host.SetInterval(100);
    };
    auto reached = [&](double share, bool pending) {
        return !pending && Reached(host.EcuSetRpm(), host.ActualRpm(), share);
    };
    auto stop = [&](int mode) {
        Active = false;
        host.StopCollection(mode);
    };

    switch (CollectMode) {
    case IdleMax:
        switch (CollectStep) {
        case 0:
            host.RequestSetRpm(host.IdleRpmText());
            host.SetInterval(1000);
            CollectStep = 1;
            break;
        case 1:
            if (reached(0.03, host.SetRpmPending())) {
                startSeries();
                CollectStep = 2;
            }
            break;
        case 2:
            if (!host.SeriesRunning())
                CollectStep = 3;
            break;
        case 3:
            host.RequestSetRpm(host.MaxRpmText());
            host.SetInterval(1000);
            // Wait for a set rpm the ECU gives after the new set point.
            host.ClearEcuSetRpm();
            CollectStep = 4;
            break;
        case 4:
            if (reached(0.01, host.SetRpmPending())) {
                startSeries();
                CollectStep = 5;
            }
            break;
        case 5:
            if (!host.SeriesRunning()) {
                host.RequestSetRpm(host.IdleRpmText());
                stop(IdleMax);
                host.RequestEcuLimits();
            }
            break;
        }
        break;
    case CollectIncr:
        switch (CollectStep) {
        case 0:
            host.SetInterval(100);
            host.RequestSetPercent();
            CollectStep = 1;
            break;
        case 1:
            if (reached(0.02, host.SetPercentPending())) {
                startSeries();
                CollectStep = 2;
            }
            break;
        case 2:
            if (!host.SeriesRunning()) {
                host.PercentUp();
                stop(CollectIncr);
            }
            break;
        }
        break;
    case Sweep:
        switch (CollectStep) {
        case 0:
            host.SetInterval(500);
            host.RequestSetPercent();
            CollectStep = 1;
            break;
        case 1:
            if (reached(0.01, host.SetPercentPending())) {
                startSeries();
                CollectStep = 2;
            }
            break;
        case 2:
            if (!host.SeriesRunning()) {
                // The sweep raises the percentage each round until the rpm percentage text reads
                // exactly 100, then sets it to zero and stops; otherwise it goes back to step 0
                // for the next set point.
                if (LeadValue(host.RpmPercText()) == 100) {
                    host.PercentZero();
                    stop(Sweep);
                } else {
                    host.PercentUp();
                    CollectStep = 0;
                }
            }
            break;
        }
        break;
    // For any other mode Tick does nothing and Active stays set.
    default:
        break;
    }
}
