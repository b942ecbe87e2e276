// The test-stand window's controls and their connections.

#include "TestRun.h"

#include "platform/EngineControls.h"

#include "platform/instruments/LED.h"
#include "platform/instruments/NumLED.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QWindow>
#include <QVBoxLayout>

// ---------------------------------------------------------------- controls

void TestRun::buildUi()
{
    setWindowTitle(QStringLiteral("Test Run"));
    // The window's own layout holds, from top to bottom, the menu bar, the scroll area with all
    // the groups, the row of protocol and exit buttons, and the status line. Only the content
    // inside the scroll area scrolls.
    auto *window = new QVBoxLayout(this);
    MenuBar = new QMenuBar(this);
    QMenu *settings = MenuBar->addMenu(QStringLiteral("Settings"));
    ComPortSetupForce = settings->addAction(QStringLiteral("Setup ComPort ForceMeter"));
    window->setMenuBar(MenuBar);
    // Resizable, so the content widget follows the scroll area's width. wholeSize and fitContent
    // decide how much of that content the window shows.
    Scroll = new QScrollArea(this);
    Scroll->setWidgetResizable(true);
    Scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(Scroll);
    auto *root = new QVBoxLayout(content);
    root->setContentsMargins(0, 0, 0, 0);

    // Each edit is capped at 110 pixels wide, and the design text is its starting value.
    auto edit = [this](const QString &design) {
        auto *e = new QLineEdit(design, this);
        e->setMaximumWidth(110);
        return e;
    };
    // Six digits unless more are asked for; the two rpm displays take seven.
    auto led = [this](int digits = 6) {
        auto *n = new NumLED(this);
        n->setDigitCount(digits);
        return n;
    };
    auto button = [this](const QString &caption) { return new QPushButton(caption, this); };

    // Identity and date.
    auto *top = new QHBoxLayout;
    ECUInfo = new QLabel(QStringLiteral("ECU"), this);
    EngineType_Label = new QLabel(QStringLiteral("Engine Type"), this);
    DateLabel = new QLabel(this);
    top->addWidget(ECUInfo, 2);
    top->addWidget(EngineType_Label, 1);
    top->addWidget(DateLabel, 2);
    root->addLayout(top);

    // Engine values with their peaks.
    auto *values = new QGroupBox(QStringLiteral("Engine"), this);
    auto *vg = new QGridLayout(values);
    RPMNumLED = led(7);
    EGTNumLED = led();
    PumpNumLED = led();
    FlowNumLED = led();
    PropNumLED = led();
    MaxRpmNumLED = led(7);
    MaxEGTNumLED = led();
    MaxPumpNumLED = led();
    MaxFlowNumLED = led();
    Command3 = button(QStringLiteral("Reset"));
    Command4 = button(QStringLiteral("Reset"));
    Command9 = button(QStringLiteral("Reset"));
    Command5 = button(QStringLiteral("Reset"));
    // Shared with valueRow by reference. The "Max" heading takes row 0, so the RPM row lands on
    // row 1, and each later call fills one grid row and moves the counter on.
    int row = 0;
    auto valueRow = [&](const QString &name, NumLED *now, NumLED *peak, QPushButton *reset) {
        vg->addWidget(new QLabel(name, values), row, 0);
        vg->addWidget(now, row, 1);
        if (peak)
            vg->addWidget(peak, row, 2);
        if (reset)
            vg->addWidget(reset, row, 3);
        ++row;
    };
    vg->addWidget(new QLabel(QStringLiteral("Max"), values), row++, 2);
    valueRow(QStringLiteral("RPM"), RPMNumLED, MaxRpmNumLED, Command3);
    valueRow(QStringLiteral("EGT"), EGTNumLED, MaxEGTNumLED, Command4);
    valueRow(QStringLiteral("Pump"), PumpNumLED, MaxPumpNumLED, Command9);
    valueRow(QStringLiteral("Flow"), FlowNumLED, MaxFlowNumLED, Command5);
    // The second shaft's rpm has no peak display and no reset button. Both null pointers leave
    // columns 2 and 3 of its row empty.
    valueRow(QStringLiteral("RPM 2"), PropNumLED, nullptr, nullptr);
    TurbineStateLabel = new QLabel(QStringLiteral("NA"), values);
    // Spans all four columns on the row after the last value.
    vg->addWidget(TurbineStateLabel, row++, 0, 1, 4);

    // Bench instruments.
    auto *bench = new QGroupBox(QStringLiteral("Test stand"), this);
    auto *bg = new QGridLayout(bench);
    ForceNumLED = led();
    TorqueNumLED = led();
    PressureNumLED = led();
    MaxThrustNumLED = led();
    MaxPressureNumLED = led();
    Command2 = button(QStringLiteral("Reset"));
    Command7 = button(QStringLiteral("Reset"));
    UseForceMeter_Check = new QCheckBox(QStringLiteral("Use Force Meter"), bench);
    UseNewForceMeter_Check = new QCheckBox(QStringLiteral("new"), bench);
    UseTorqueSens_Check = new QCheckBox(QStringLiteral("Use Torque Sensor"), bench);
    UsePressureMeter_Check = new QCheckBox(QStringLiteral("Use Pressure Meter"), bench);
    ForceCom_Text = edit(QStringLiteral("2"));
    TorqueCom_Text = edit(QStringLiteral("4"));
    PressureCom_Text = edit(QStringLiteral("3"));
    // ForceLED[1] is flipped at each display refresh, so it blinks while refreshes go on.
    ForceLED[0] = new LED(bench);
    ForceLED[1] = new LED(bench);
    bg->addWidget(new QLabel(QStringLiteral("Force (N)"), bench), 0, 0);
    bg->addWidget(ForceNumLED, 0, 1);
    bg->addWidget(MaxThrustNumLED, 0, 2);
    bg->addWidget(Command2, 0, 3);
    bg->addWidget(ForceLED[0], 0, 4);
    bg->addWidget(ForceLED[1], 0, 5);
    bg->addWidget(new QLabel(QStringLiteral("Torque (Nm)"), bench), 1, 0);
    bg->addWidget(TorqueNumLED, 1, 1);
    bg->addWidget(new QLabel(QStringLiteral("Pressure (mbar)"), bench), 2, 0);
    bg->addWidget(PressureNumLED, 2, 1);
    bg->addWidget(MaxPressureNumLED, 2, 2);
    bg->addWidget(Command7, 2, 3);
    bg->addWidget(UseForceMeter_Check, 3, 0);
    bg->addWidget(UseNewForceMeter_Check, 3, 1);
    bg->addWidget(new QLabel(QStringLiteral("COM"), bench), 3, 2);
    bg->addWidget(ForceCom_Text, 3, 3);
    bg->addWidget(UseTorqueSens_Check, 4, 0);
    bg->addWidget(new QLabel(QStringLiteral("COM"), bench), 4, 2);
    bg->addWidget(TorqueCom_Text, 4, 3);
    bg->addWidget(UsePressureMeter_Check, 5, 0);
    bg->addWidget(new QLabel(QStringLiteral("COM"), bench), 5, 2);
    bg->addWidget(PressureCom_Text, 5, 3);

    auto *middle = new QHBoxLayout;
    middle->addWidget(values);
    middle->addWidget(bench);
    root->addLayout(middle);

    // Engine control.
    auto *control = new QGroupBox(QStringLiteral("Engine control"), this);
    auto *cg = new QGridLayout(control);
    RpmSetText = edit(QStringLiteral("75000"));
    RpmPercText = edit(QStringLiteral("30"));
    IncrPerc_Text = edit(QStringLiteral("5"));
    DecrPerc_Text = edit(QStringLiteral("10"));
    Command14 = button(QStringLiteral("Set Rpm"));
    Command12 = button(QStringLiteral("Set %"));
    Command10 = button(QStringLiteral("+"));
    Command11 = button(QStringLiteral("-"));
    // The step buttons keep their natural size: stretched to the width of
    // their grid columns they came out of unequal widths.
    for (QPushButton *b : {Command10, Command11})
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    Command16 = button(QStringLiteral("0%"));
    Command17 = button(QStringLiteral("100%"));
    Command15 = button(QStringLiteral("Start Engine"));
    Command13 = button(QStringLiteral("Stop Engine"));
    Command6 = button(QStringLiteral("Reset"));
    cg->addWidget(RpmSetText, 0, 0);
    cg->addWidget(Command14, 0, 1);
    cg->addWidget(RpmPercText, 1, 0);
    cg->addWidget(Command12, 1, 1);
    cg->addWidget(Command10, 1, 2);
    cg->addWidget(IncrPerc_Text, 1, 3);
    cg->addWidget(Command11, 1, 4);
    cg->addWidget(DecrPerc_Text, 1, 5);
    cg->addWidget(Command16, 2, 0);
    cg->addWidget(Command17, 2, 1);
    cg->addWidget(Command15, 3, 0);
    cg->addWidget(Command13, 3, 1);
    cg->addWidget(new QLabel(QStringLiteral("All peaks"), control), 3, 4);
    cg->addWidget(Command6, 3, 5);
    root->addWidget(control);
    // "ECU-Disconnected" and the other boxes come up while the loop goes
    // on: the stop and the set points stay usable and in view meanwhile.
    KeepEngineControlsFree(this, control);

    // Test run and serial number.
    auto *run = new QGroupBox(QStringLiteral("Test run"), this);
    auto *rg = new QGridLayout(run);
    IdleRpmText = edit(QStringLiteral("50000"));
    MaxRpmText = edit(QStringLiteral("125000"));
    IdleTimeText = edit(QStringLiteral("2"));
    MaxRpmTimeText = edit(QStringLiteral("2"));
    CyclesText = edit(QStringLiteral("0"));
    TestCyclesText = edit(QStringLiteral("1"));
    RatedThrust_Text = edit(QString());
    SerialNumberText = edit(QString());
    Command8 = button(QStringLiteral("Start TestRun"));
    Collect2PointData_Command = button(QStringLiteral("Collect Idle/Max Data"));
    CollDataIncr_Command = button(QStringLiteral("Collect data and Incr"));
    Sweep_Command = button(QStringLiteral("Sweep"));
    Command23 = button(QStringLiteral("Read"));
    Command22 = button(QStringLiteral("Set"));
    // Only Read is held at its natural size; Set beside it takes its column's width.
    Command23->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    Command19 = button(QStringLiteral("Log Data now"));
    Command18 = button(QStringLiteral("Show Protocoll"));
    Command20 = button(QStringLiteral("Print"));
    Command21 = button(QStringLiteral("DymoPrint"));
    Command1 = button(QStringLiteral("Exit"));
    rg->addWidget(new QLabel(QStringLiteral("Idle RPM"), run), 0, 0);
    rg->addWidget(IdleRpmText, 0, 1);
    rg->addWidget(new QLabel(QStringLiteral("Time"), run), 0, 2);
    rg->addWidget(IdleTimeText, 0, 3);
    rg->addWidget(new QLabel(QStringLiteral("Max RPM"), run), 1, 0);
    rg->addWidget(MaxRpmText, 1, 1);
    rg->addWidget(new QLabel(QStringLiteral("Time"), run), 1, 2);
    rg->addWidget(MaxRpmTimeText, 1, 3);
    rg->addWidget(new QLabel(QStringLiteral("Cycles"), run), 2, 0);
    rg->addWidget(CyclesText, 2, 1);
    rg->addWidget(TestCyclesText, 2, 3);
    rg->addWidget(new QLabel(QStringLiteral("Rated thrust"), run), 3, 0);
    rg->addWidget(RatedThrust_Text, 3, 1);
    rg->addWidget(Command8, 0, 4);
    rg->addWidget(Collect2PointData_Command, 1, 4);
    rg->addWidget(CollDataIncr_Command, 2, 4);
    rg->addWidget(Sweep_Command, 3, 4);
    rg->addWidget(new QLabel(QStringLiteral("Serial number"), run), 4, 0);
    rg->addWidget(SerialNumberText, 4, 1);
    rg->addWidget(Command23, 4, 2);
    rg->addWidget(Command22, 4, 3);
    root->addWidget(run);

    // An empty column at the end of the scrolled content. Panels added to it later enlarge the
    // content, and the event filter notices that.
    FeatureArea = new QVBoxLayout;
    root->addLayout(FeatureArea);
    Scroll->setWidget(content);
    // Lets eventFilter see the content's layout requests, so the window can grow with the content.
    content->installEventFilter(this);
    window->addWidget(Scroll, 1);

    // Kept outside the scroll area, so logging, protocol, print and exit stay in view however far
    // the content is scrolled.
    auto *bottom = new QHBoxLayout;
    for (QPushButton *b : {Command19, Command18, Command20, Command21})
        bottom->addWidget(b);
    bottom->addStretch();
    bottom->addWidget(Command1);
    window->addLayout(bottom);
    StatusLabel = new QLabel(this);
    StatusLabel->setWordWrap(true);
    // The stop warnings take two lines at the window's narrowest: their room
    // is kept, so the buttons above never move when one appears.
    StatusLabel->setMinimumHeight(2 * StatusLabel->fontMetrics().lineSpacing());
    StatusLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    window->addWidget(StatusLabel);
}

// Measures the window with all of its content in view. For a moment the scroll area is held at
// least as large as the content, so the window's hints include that content; then the scroll area
// may shrink again. With least set it uses minimum hints only. Otherwise it uses the preferred
// size, never below the minimum.
QSize TestRun::wholeSize(bool least)
{
    // A scroll area asks for little room; the window as it stands on a large
    // screen is as large as all it holds.
    QWidget *content = Scroll->widget();
    Scroll->setMinimumSize(least ? content->minimumSizeHint()
                                 : content->sizeHint().expandedTo(content->minimumSizeHint()));
    // The new minimum is taken into the layout at once, so the hints read next already reflect it.
    layout()->invalidate();
    layout()->activate();
    const QSize whole = least ? minimumSizeHint() : sizeHint().expandedTo(minimumSizeHint());
    // The minimum goes back to none, or the window could never be made smaller than its content.
    Scroll->setMinimumSize(0, 0);
    // The window's own least size follows, before it is fitted to the
    // screen.
    layout()->invalidate();
    layout()->activate();
    return whole;
}

// Resizes the window toward the wanted client size. The size is cut to what fits between the
// window's position and the far corner of the screen's available area, but never falls below the
// window's minimum size.
void TestRun::fitContent(QSize wanted)
{
    const QScreen *s = screen();
    // With no screen there is nothing to fit against, so the wanted size is used as it is.
    if (!s) {
        resize(wanted);
        return;
    }
    // Until the window manager has framed the window its frame is the
    // expected one, never none: the window's client area as high as the
    // screen would put its title bar above it.
    const QMargins frame = FrameOf(this);
    const QRect available = s->availableGeometry();
    // A shown window is measured from where FrameInside places its frame within the available
    // area. A window not yet shown is measured from the available area's top-left corner.
    const QPoint at = isVisible() ? FrameInside(available, QSize(1, 1), frame, frameGeometry().topLeft())
                                  : available.topLeft();
    // The room runs from that point to the far edges of the area, less the frame. Example: an
    // available area of 0..1919 by 0..1079, the point at (0,0), and a frame of 1 left, 1 right, 30
    // top and 1 bottom give a room of 1918 by 1049.
    const QSize room(available.right() + 1 - at.x() - frame.left() - frame.right(),
                     available.bottom() + 1 - at.y() - frame.top() - frame.bottom());
    // Lower than that, the content scrolls, and its scroll bar takes width
    // from it.
    if (wanted.height() > room.height())
        wanted.rwidth() += style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, Scroll);
    // When the minimum size is larger than the room, the minimum wins and the window reaches past
    // the available area.
    const QSize size = wanted.boundedTo(room).expandedTo(minimumSize());
    // Skipped when the size is unchanged, so no needless resize is made.
    if (size != this->size())
        ResizeFrame(this, size);
}

void TestRun::setVisible(bool visible)
{
    // Fitted only while Qt::WA_Resized is unset, that is, before any resize has given the window a
    // size. A size set earlier is kept.
    if (visible && !testAttribute(Qt::WA_Resized))
        fitContent(wholeSize(false));
    // The fit comes before the base class shows the window, so the window appears at its fitted
    // size.
    PatternWindow::setVisible(visible);
}

bool TestRun::eventFilter(QObject *watched, QEvent *event)
{
    // The features' panels come with the load, after the first show: the
    // window grows with them as far as the screen lets it, as a window
    // without a scroll area would. Labels changing their text ask for a new
    // layout every tick: only a content that needs more room than before
    // makes the window grow.
    if (Scroll && watched == Scroll->widget() && event->type() == QEvent::LayoutRequest
        && isVisible() && !fitting_) {
        const QSize least = Scroll->widget()->minimumSizeHint();
        // contentLeast_ holds the least size seen at the previous fit. Only a change from it leads
        // to a refit.
        if (least != contentLeast_) {
            contentLeast_ = least;
            // fitting_ keeps this filter from starting a second fit while one is running, since
            // wholeSize lays the window out again.
            fitting_ = true;
            // The current size, grown to at least the least whole size. Here the window only grows
            // and never shrinks, so any larger size the user has given it stays.
            fitContent(size().expandedTo(wholeSize(true)));
            fitting_ = false;
        }
    }
    // The event always goes on to the base class; this filter never consumes it.
    return PatternWindow::eventFilter(watched, event);
}

// Wires every button, the check boxes, the menu action and the four timers to their handlers. It
// needs buildUi to have run first, because each connect reads pointers that buildUi creates.
void TestRun::connectHandlers()
{
    connect(Command1, &QPushButton::clicked, this, &TestRun::TestRun_Command1_Click);
    connect(Command14, &QPushButton::clicked, this, &TestRun::TestRun_Command14_Click);
    connect(Command12, &QPushButton::clicked, this, &TestRun::TestRun_Command12_Click);
    connect(Command10, &QPushButton::clicked, this, &TestRun::TestRun_Command10_Click);
    connect(Command11, &QPushButton::clicked, this, &TestRun::TestRun_Command11_Click);
    connect(Command16, &QPushButton::clicked, this, &TestRun::TestRun_Command16_Click);
    connect(Command17, &QPushButton::clicked, this, &TestRun::TestRun_Command17_Click);
    connect(Command15, &QPushButton::clicked, this, &TestRun::TestRun_Command15_Click);
    connect(Command13, &QPushButton::clicked, this, &TestRun::TestRun_Command13_Click);
    connect(Command23, &QPushButton::clicked, this, &TestRun::TestRun_Command23_Click);
    connect(Command22, &QPushButton::clicked, this, &TestRun::TestRun_Command22_Click);
    connect(Command19, &QPushButton::clicked, this, &TestRun::TestRun_Command19_Click);
    // Each reset zeroes one peak. The next refresh raises the peak again from the current reading.
    connect(Command2, &QPushButton::clicked, this, [this] { st_.PeakThrust = 0; });
    connect(Command3, &QPushButton::clicked, this, [this] { st_.PeakRpm = 0; });
    connect(Command4, &QPushButton::clicked, this, [this] { st_.PeakEgt = 0; });
    connect(Command9, &QPushButton::clicked, this, [this] { st_.PeakPump = 0; });
    connect(Command5, &QPushButton::clicked, this, [this] { st_.PeakFlow = 0; });
    connect(Command7, &QPushButton::clicked, this, [this] { st_.PeakPressure = 0; });
    // Command6, the "All peaks" button, clears all six peaks at once.
    connect(Command6, &QPushButton::clicked, this, [this] {
        st_.PeakThrust = st_.PeakRpm = st_.PeakEgt = st_.PeakPump = 0;
        st_.PeakFlow = st_.PeakPressure = 0;
    });
    // Builds a slot from a pointer to one of the steps' handlers. The handler is looked up at each
    // click, so one assigned after this connect still runs, and an empty one makes the click do
    // nothing.
    auto handler = [this](const TestStandSteps::Handler TestStandSteps::*member) {
        return [this, member] {
            if (steps.*member)
                (steps.*member)(*this);
        };
    };
    connect(Command18, &QPushButton::clicked, this, handler(&TestStandSteps::showProtocol));
    connect(Command8, &QPushButton::clicked, this, handler(&TestStandSteps::startTestRun));
    connect(Collect2PointData_Command, &QPushButton::clicked, this,
            handler(&TestStandSteps::collect2PointData));
    connect(CollDataIncr_Command, &QPushButton::clicked, this,
            handler(&TestStandSteps::collectDataIncr));
    connect(Sweep_Command, &QPushButton::clicked, this, handler(&TestStandSteps::sweep));
    // The prints wait on their own dialogs; they run beside the loop.
    connect(Command20, &QPushButton::clicked, this, [this] {
        if (steps.print)
            steps.print(*this);
    });
    connect(Command21, &QPushButton::clicked, this, [this] {
        if (steps.dymoPrint)
            steps.dymoPrint(*this);
    });
    connect(UseForceMeter_Check, &QCheckBox::toggled, this,
            &TestRun::TestRun_UseForceMeter_Check_Click);
    connect(UseTorqueSens_Check, &QCheckBox::toggled, this,
            &TestRun::TestRun_UseTorqueSens_Check_Click);
    connect(UsePressureMeter_Check, &QCheckBox::toggled, this,
            &TestRun::TestRun_UsePressureMeter_Check_Click);
    connect(ComPortSetupForce, &QAction::triggered, this, &TestRun::TestRun_ComPortSetupForce_Click);
    // The tick does not run here. The timer only marks the tick as due and emits wakeUp.
    connect(&ProcessTimer, &QTimer::timeout, this, [this] {
        tickDue_ = true;
        emit wakeUp();
    });
    connect(&TurbineUpdateTimer, &QTimer::timeout, this, &TestRun::TestRun_TurbineUpdateTimer_Timer);
    connect(&SekundenTimer, &QTimer::timeout, this, &TestRun::TestRun_SekundenTimer_Timer);
    // The 0% and 100% buttons stop this timer, which ends these collection ticks.
    connect(&DataCollectionTimer, &QTimer::timeout, this, [this] {
        if (steps.dataCollectionTick)
            steps.dataCollectionTick(*this);
    });
}

