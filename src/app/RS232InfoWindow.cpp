/*
 * A window showing the link's sent and received byte counts and the last text in each direction.
 * It fills itself from the link when it is built and again on every trafficInfoChanged signal.
 * Closing is always accepted, and the link is told the window is gone.
 */
#include "RS232InfoWindow.h"

#include "link/EcuLink.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

RS232InfoWindow::RS232InfoWindow(EcuLink &link, QWidget *parent)
    : QWidget(parent, Qt::Window), link_(link)
{
    setWindowTitle(QStringLiteral("RS232 Info"));
    auto *layout = new QVBoxLayout(this);
    // Builds one group with a caption, a counter label and a read-only text line. The new widgets
    // are handed back through the reference parameters.
    auto frame = [this, layout](const QString &title, const QString &label, QLabel *&counter,
                                QLineEdit *&text) {
        auto *box = new QGroupBox(title, this);
        auto *grid = new QGridLayout(box);
        grid->addWidget(new QLabel(label, box), 0, 0);
        counter = new QLabel(box);
        grid->addWidget(counter, 0, 1);
        text = new QLineEdit(box);
        text->setReadOnly(true);
        grid->addWidget(text, 1, 0, 1, 2);
        layout->addWidget(box);
    };
    frame(QStringLiteral("Sending"), QStringLiteral("Bytes sent"), BytesSent, Sent);
    frame(QStringLiteral("Receiving"), QStringLiteral("Bytes received"), BytesRec, Received);
    // The window closes by its frame; the button has no action of its own.
    layout->addWidget(new QPushButton(QStringLiteral("Close"), this));
    // The connection has this window as its context, so it ends when the window is destroyed.
    connect(&link_, &EcuLink::trafficInfoChanged, this, &RS232InfoWindow::refresh);
    // Fills the fields now rather than waiting for the next traffic change.
    refresh();
}

void RS232InfoWindow::refresh()
{
    const auto &info = link_.RS232Info();
    BytesSent->setText(QString::number(info.BytesSent));
    BytesRec->setText(QString::number(info.BytesRec));
    Sent->setText(info.Sent);
    Received->setText(info.Received);
}

void RS232InfoWindow::closeEvent(QCloseEvent *event)
{
    event->accept();
    // The close is never refused, so the link is always told.
    link_.UnloadRS232Info();
}
