/*
 * A base for working windows that runs each subclass's Form_Unload when it is asked to close. A
 * false result keeps the window open. An accepted close deletes the window and sends unloaded at
 * most once. PlaceholderWindow is a simple window with a caption and a Close button.
 */
#include "PatternWindow.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

PatternWindow::PatternWindow(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setAttribute(Qt::WA_DeleteOnClose);
}

void PatternWindow::closeEvent(QCloseEvent *event)
{
    if (!Form_Unload()) {
        event->ignore();
        return;
    }
    event->accept();
    // The flag stops a second accepted close event from sending unloaded again.
    if (!unloadedOnce_) {
        unloadedOnce_ = true;
        emit unloaded();
    }
}

PlaceholderWindow::PlaceholderWindow(const QString &caption, QWidget *parent)
    : PatternWindow(parent)
{
    setWindowTitle(caption);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("This window is not available in this version."), this));
    auto *close = new QPushButton(QStringLiteral("Close"), this);
    // The button goes through closeEvent like the window frame does.
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    layout->addWidget(close);
}
