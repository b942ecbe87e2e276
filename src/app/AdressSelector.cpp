#include "AdressSelector.h"

#include "link/MainModule.h"
#include "window/PatternWindow.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

AdressSelector::AdressSelector(MainModule &m, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::Tool), m_(m)
{
    setWindowTitle(QStringLiteral("Adress Selector"));
    auto *grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Select Turbine Adress"), this), 0, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("actual adress:"), this), 1, 0);
    Adress = new QLabel(QStringLiteral("1"), this);
    QFont big = Adress->font();
    big.setPointSize(big.pointSize() + 6);
    big.setBold(true);
    Adress->setFont(big);
    grid->addWidget(Adress, 1, 1);
    Left_Command = new QPushButton(QStringLiteral("Left (1)"), this);
    Right_Command = new QPushButton(QStringLiteral("Right (2)"), this);
    grid->addWidget(Left_Command, 2, 0);
    grid->addWidget(Right_Command, 2, 1);
    // Wide enough for its title bar to show the title whole.
    setMinimumWidth(TitleBarWidth(this));
    connect(Left_Command, &QPushButton::clicked, this,
            &AdressSelector::AdressSelector_Left_Command_Click);
    connect(Right_Command, &QPushButton::clicked, this,
            &AdressSelector::AdressSelector_Right_Command_Click);
}

void AdressSelector::DockBeside(const QWidget *window)
{
    if (!window)
        return;
    const QScreen *screen = window->screen();
    const double dpi = screen ? screen->logicalDotsPerInchX() : 96.0;
    const int tenTwips = std::max(1, int(10.0 * dpi / 1440.0 + 0.5));
    const QRect frame = window->frameGeometry();
    const QPoint wanted(frame.left() + frame.width() + tenTwips, frame.top());
    // Sized before it is placed, as the working windows are (see PlaceFrame):
    // sized at its show, it would go there with its title bar above the
    // screen.
    if (!testAttribute(Qt::WA_Resized))
        adjustSize();
    if (!screen) {
        move(wanted);
        return;
    }
    // Beside a window as wide as the screen it stays on the screen, over the
    // window's edge: off the screen nobody could step the address.
    const QMargins margins = FrameOf(this);
    move(FrameInside(screen->availableGeometry(), size(), margins, wanted));
}

void AdressSelector::AdressSelector_Left_Command_Click()
{
    int &adr = m_.link.MultiModeAdr;
    adr = adr - 1 < 1 ? 1 : adr - 1;
    Adress->setText(QString::number(adr));
}

void AdressSelector::AdressSelector_Right_Command_Click()
{
    int &adr = m_.link.MultiModeAdr;
    adr = adr + 1 > m_.modes.MaxSlaves ? m_.modes.MaxSlaves : adr + 1;
    Adress->setText(QString::number(adr));
}
