/*
 * A progress window for reading the ECU environment. It has a caption label and a horizontal gauge
 * whose pointer is set through setProgress.
 */
#include "ReadEnvironment.h"

#include "platform/instruments/LGauge.h"

#include <QLabel>
#include <QVBoxLayout>

ReadEnvironment::ReadEnvironment(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle(QStringLiteral("Reading ECU Environment"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Progress..."), this));
    Progress = new LGauge(this);
    Progress->setOrientation(Qt::Horizontal);
    Progress->setPointerMouseControl(0);
    Progress->setMinimumSize(320, 48);
    layout->addWidget(Progress);
}

void ReadEnvironment::setProgress(double value)
{
    // The value is passed straight to the gauge.
    Progress->setPointerValue(value);
}
