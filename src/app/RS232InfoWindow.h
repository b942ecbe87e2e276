#pragma once
// The byte counters and last texts of the ECU link's traffic.

#include <QWidget>

class EcuLink;
class QLabel;
class QLineEdit;

class RS232InfoWindow : public QWidget
{
    Q_OBJECT
public:
    RS232InfoWindow(EcuLink &link, QWidget *parent = nullptr);

    QLabel *BytesSent = nullptr;
    QLabel *BytesRec = nullptr;
    QLineEdit *Sent = nullptr;
    QLineEdit *Received = nullptr;

    void refresh();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    EcuLink &link_;
};
