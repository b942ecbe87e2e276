#pragma once
// Toggle switch: a lever up (Value true) or down (Value false), with a text
// for each position beside it and an optional legend above. A click flips
// the lever, then switched() is raised; setting Value from code raises
// nothing.

#include <QString>
#include "platform/instruments/InstrumentStyle.h"

#include <QWidget>

class Toggle : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool Value READ Value WRITE setValue)
    Q_PROPERTY(QString TrueText READ TrueText WRITE setTrueText)
    Q_PROPERTY(QString FalseText READ FalseText WRITE setFalseText)
    Q_PROPERTY(QString Legend READ Legend WRITE setLegend)

public:
    explicit Toggle(QWidget *parent = nullptr);

    bool Value() const { return value_; }
    void setValue(bool on);

    // Texts of the up (true) and the down (false) position.
    QString TrueText() const { return trueText_; }
    void setTrueText(const QString &text);
    QString FalseText() const { return falseText_; }
    void setFalseText(const QString &text);
    void setTexts(const QString &trueText, const QString &falseText);
    QString Legend() const { return legend_; }
    void setLegend(const QString &text);

    // Where the lever's base plate sits; its knob is in the upper half for
    // true and in the lower half for false.
    QRectF plateRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The user flipped the switch; Value already holds the new position.
    void switched();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    double legendHeight() const;

    bool value_ = false;
    QString trueText_ = QStringLiteral("On");
    QString falseText_ = QStringLiteral("Off");
    QString legend_;
    Instruments::ClickGesture click_;
};
