/*
 * Builds the GPS window as one grid. Captions sit in column 0 and the values to their right. Show
 * copies a whole GpsShown snapshot into the labels and digit displays, one field per widget, with
 * the texts already formatted by the caller. ecuValues() lists every one of those widgets, so
 * ShowDataCurrent greys them as a group when data goes stale. The window reads nothing itself: the
 * live loop fills it.
 */
#include "GpsWindow.h"

#include "live/SatelliteFigures.h"
#include "platform/instruments/NumLED.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

GpsWindow::GpsWindow(QWidget *parent) : SatelliteWindow(QStringLiteral("GPS-Data Display"), parent)
{
    // Every widget these helpers make is a child of the window, so it is deleted with it. The
    // object names let it be found by name.
    auto label = [this](const char *name) {
        auto *l = new QLabel(this);
        l->setObjectName(QLatin1String(name));
        l->setMinimumWidth(80);
        return l;
    };
    auto led = [this](const char *name) {
        auto *d = new NumLED(this);
        d->setObjectName(QLatin1String(name));
        d->setMinimumSize(140, 40);
        return d;
    };
    auto caption = [this](const char *text) { return new QLabel(QLatin1String(text), this); };

    auto *grid = new QGridLayout;
    LatiLabel = label("LatiLabel");
    LongiLabel = label("LongiLabel");
    SatLabel = label("SatLabel");
    FixLabel = label("FixLabel");
    TimeLabel = label("TimeLabel");
    grid->addWidget(caption("Position:"), 0, 0);
    grid->addWidget(LatiLabel, 0, 1);
    grid->addWidget(LongiLabel, 0, 2);
    grid->addWidget(caption("Sat:"), 1, 0);
    grid->addWidget(SatLabel, 1, 1);
    grid->addWidget(caption("Fix"), 1, 2);
    grid->addWidget(FixLabel, 1, 3);
    grid->addWidget(caption("Time"), 2, 0);
    grid->addWidget(TimeLabel, 2, 1, 1, 3);

    GroundSpeedNumLED = led("GroundSpeedNumLED");
    AltitudeNumLED = led("AltitudeNumLED");
    AltitudeNumLED->setToolTip(QStringLiteral("Click to reset minimum and maximum"));
    CourseNumLED = led("CourseNumLED");
    DistanceNumLED = led("DistanceNumLED");
    MaxRadNumLED = led("MaxRadNumLED");
    GForceNumLED = led("GForceNumLED");
    // Rows 0 to 2 hold position, satellites with fix, and time. The displays start at row 3, and
    // each addDisplay call puts caption, display and an optional extra widget in columns 0 to 2,
    // then moves down one row.
    int row = 3;
    auto addDisplay = [&](const char *text, NumLED *d, QWidget *extra) {
        grid->addWidget(caption(text), row, 0);
        grid->addWidget(d, row, 1);
        if (extra)
            grid->addWidget(extra, row, 2);
        ++row;
    };
    addDisplay("Ground Speed", GroundSpeedNumLED, caption("km/h"));
    addDisplay("Altitude", AltitudeNumLED, nullptr);
    GpsAltMinLabel = label("GpsAltMinLabel");
    GpsAltMaxLabel = label("GpsAltMaxLabel");
    GpsAltDeltaLabel = label("GpsAltDeltaLabel");
    auto *range = new QGridLayout;
    range->addWidget(caption("Min"), 0, 0);
    range->addWidget(GpsAltMinLabel, 0, 1);
    range->addWidget(caption("Max"), 1, 0);
    range->addWidget(GpsAltMaxLabel, 1, 1);
    range->addWidget(GpsAltDeltaLabel, 2, 1);
    // row - 1 is the altitude row just added. Example: ground speed takes row 3 and altitude row
    // 4, leaving row at 5, so the min/max/delta block lands in row 4, spanning columns 2 and 3.
    grid->addLayout(range, row - 1, 2, 1, 2);
    addDisplay("Course", CourseNumLED, nullptr);
    addDisplay("Distance", DistanceNumLED, nullptr);
    addDisplay("Max-Radius", MaxRadNumLED, nullptr);
    MaxGLabel = label("MaxGLabel");
    // MaxGLabel is the extra widget, so the peak value sits beside the live G-force display.
    addDisplay("G-force", GForceNumLED, MaxGLabel);
    setContent(grid);
}

// A widget added to this window that shows ECU data must also be listed here, or it will not grey
// out when the data goes stale.
QList<QWidget *> GpsWindow::ecuValues() const
{
    return {LatiLabel,         LongiLabel,     SatLabel,       FixLabel,       TimeLabel,
            MaxGLabel,         GpsAltMinLabel, GpsAltMaxLabel, GpsAltDeltaLabel,
            GroundSpeedNumLED, AltitudeNumLED, CourseNumLED,   DistanceNumLED, MaxRadNumLED,
            GForceNumLED};
}

// Every field is set on each call, so no widget keeps a value from an older snapshot.
void GpsWindow::Show(const GpsShown &s)
{
    LatiLabel->setText(s.LatiLabel);
    LongiLabel->setText(s.LongiLabel);
    SatLabel->setText(s.SatLabel);
    FixLabel->setText(s.FixLabel);
    TimeLabel->setText(s.TimeLabel);
    MaxGLabel->setText(s.MaxGLabel);
    GpsAltMinLabel->setText(s.GpsAltMinLabel);
    GpsAltMaxLabel->setText(s.GpsAltMaxLabel);
    GpsAltDeltaLabel->setText(s.GpsAltDeltaLabel);
    GroundSpeedNumLED->setValue(s.GroundSpeed);
    AltitudeNumLED->setValue(s.Altitude);
    CourseNumLED->setValue(s.Course);
    DistanceNumLED->setValue(s.Distance);
    MaxRadNumLED->setValue(s.MaxRad);
    GForceNumLED->setValue(s.GForce);
}
