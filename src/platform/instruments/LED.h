#pragma once
// Round indicator lamp with an optional legend to its right. Value true lights
// it; a read returns what was set (blinking lamps read it and set the
// opposite). The lamp raises no notification.

#include <QColor>
#include <QString>
#include <QWidget>

class LED : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool Value READ Value WRITE setValue)
    Q_PROPERTY(QColor Colour READ Colour WRITE setColour)
    Q_PROPERTY(QString Legend READ Legend WRITE setLegend)

public:
    explicit LED(QWidget *parent = nullptr);

    bool Value() const { return value_; }
    // Any non-zero number lights it: setValue(1) and setValue(true) alike.
    void setValue(bool lit);

    QColor Colour() const { return colour_; }
    void setColour(const QColor &colour);
    QString Legend() const { return legend_; }
    void setLegend(const QString &text);

    QPointF lampCentre() const;
    double lampRadius() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool value_ = false;
    QColor colour_ = QColor(0x30, 0xe8, 0x40);
    QString legend_;
};
