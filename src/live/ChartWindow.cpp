/*
 * Holds the top-level helper windows beside the live window and the live chart. SatelliteWindow
 * makes the Close button and a hidden "no data" mark. Each subclass builds its own content layout
 * and passes it to setContent. ShowDataCurrent shows or hides the mark and hands the subclass's
 * ecuValues() list to ShowValuesCurrent. ChartWindow wraps one Strip. RestartLiveStrip and
 * AddLivePoint are free functions so that other windows' strips get the same span and axis
 * fitting.
 */
#include "ChartWindow.h"

#include "live/SatelliteFigures.h"
#include "platform/instruments/Strip.h"
#include "window/PatternWindow.h"
#include "window/ValueMarks.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

SatelliteWindow::SatelliteWindow(const QString &caption, QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setWindowTitle(caption);
    Command1 = new QPushButton(QStringLiteral("Close"), this);
    connect(Command1, &QPushButton::clicked, this, &QWidget::close);
    NoData_Label = new QLabel(QStringLiteral("no data from ECU"), this);
    NoData_Label->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    NoData_Label->hide();
}

void SatelliteWindow::ShowDataCurrent(bool current)
{
    // Leaving early on an unchanged state means a caller may report the state on every poll
    // without redoing the greying each time.
    if (current == dataCurrent_)
        return;
    dataCurrent_ = current;
    NoData_Label->setVisible(!current);
    ShowValuesCurrent(ecuValues(), current);
}

void SatelliteWindow::setContent(QLayout *content)
{
    // Passing this installs the layout as the window's own. A widget takes only one layout, so
    // this is called once, from the subclass constructor.
    auto *root = new QVBoxLayout(this);
    root->addLayout(content, 1);
    auto *buttons = new QHBoxLayout;
    // Beside "Close": the mark takes no room of its own, so nothing moves.
    buttons->addWidget(NoData_Label);
    buttons->addStretch(1);
    buttons->addWidget(Command1);
    root->addLayout(buttons);
}

void SatelliteWindow::place(const QRect &frame, const QMargins &frameMargins)
{
    placed_ = true;
    // Example: a 400x300 frame with margins 8, 30, 8, 8 (left, top, right, bottom) gives a 384x262
    // client area.
    resize(frame.size().shrunkBy(frameMargins));
    PlaceFrame(this, frame.topLeft());
}

void SatelliteWindow::closeEvent(QCloseEvent *event)
{
    // Only hidden: the live loop keeps feeding it and the live window's exit
    // removes it.
    event->accept();
    emit closedByUser();
}

void RestartLiveStrip(Strip *strip)
{
    strip->StripClearAxis(0);
    strip->StripSetXRange(ChartWindow::SpanSeconds, 0);
    // Hours of live data stay small: the chart holds the span it shows.
    strip->setKeepSpan(ChartWindow::SpanSeconds);
}

void AddLivePoint(Strip *strip, double x, double value)
{
    strip->StripAddPoint(0, x, value);
    // The axis is refitted from the strip's tracked maximum and minimum after every point, so it
    // follows whatever the strip still holds.
    const ChartAxis axis = ChartAxisFor(strip->StripTrackMax(0), strip->StripTrackMin(0));
    // Axis 0 is made current first, so the top and bottom set next apply to it.
    strip->setStripCurrentAxis(0);
    strip->setStripAxisTop(axis.top);
    strip->setStripAxisBottom(axis.bottom);
}

ChartWindow::ChartWindow(const QString &caption, const QString &stripName, bool withSummary,
                         QWidget *parent)
    : SatelliteWindow(caption, parent)
{
    auto *content = new QVBoxLayout;
    strip = new Strip(this);
    strip->setObjectName(stripName);
    strip->setMinimumSize(480, 240);
    content->addWidget(strip, 1);
    // Without a summary Label1 stays null, so callers must check it before using it.
    if (withSummary) {
        Label1 = new QLabel(this);
        content->addWidget(Label1);
    }
    setContent(content);
    // Restart runs last, once the strip exists, so a new chart starts empty with its span set.
    Restart();
}

void ChartWindow::AddPoint(double x, double value)
{
    AddLivePoint(strip, x, value);
}

void ChartWindow::Restart()
{
    RestartLiveStrip(strip);
}
