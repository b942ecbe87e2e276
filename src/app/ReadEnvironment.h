#pragma once
// Shows the progress of a full read-out of the ECU's menus.

#include <QWidget>

class LGauge;

class ReadEnvironment : public QWidget
{
    Q_OBJECT
public:
    explicit ReadEnvironment(QWidget *parent = nullptr);
    LGauge *Progress = nullptr;
    void setProgress(double value);
};
