#include "Startup.h"

#include "app/AboutBox.h"
#include "app/AdressSelector.h"
#include "window/EnginePictures.h"
#include "window/PatternWindow.h"
#include "app/PilotForm.h"
#include "app/RS232Setup.h"
#include "app/RS232InfoWindow.h"
#include "app/ReadEnvironment.h"
#include "app/SetWireless.h"
#include "app/StartupSettings.h"
#include "config/ConfigWindows.h"
#include "flightlog/FlightData.h"
#include "flightlog/FlightLogWindows.h"
#include "link/MainModule.h"
#include "platform/NumberText.h"
#include "platform/PrinterService.h"
#include "platform/AppTitle.h"
#include "platform/SettingsStore.h"
#include "platform/UiServices.h"
#include "teststand/TestStandWindows.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QTimer>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A label that reports clicks (the logo opens the About box).
class ClickLabel : public QLabel
{
public:
    using QLabel::QLabel;
    std::function<void()> onClick;

protected:
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (e->button() == Qt::LeftButton && onClick)
            onClick();
    }
};

QPixmap logo()
{
    QPixmap pm(96, 96);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(20, 60, 120));
    p.setPen(Qt::NoPen);
    p.drawEllipse(4, 4, 88, 88);
    p.setBrush(QColor(240, 170, 30));
    QPolygonF blade;
    blade << QPointF(48, 48) << QPointF(48, 12) << QPointF(62, 20);
    for (int i = 0; i < 6; ++i) {
        p.save();
        p.translate(48, 48);
        p.rotate(60 * i);
        p.translate(-48, -48);
        p.drawPolygon(blade);
        p.restore();
    }
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(48, 48), 8, 8);
    return pm;
}

} // namespace

Startup::Startup(MainModule &m, QWidget *parent) : QMainWindow(parent), m_(m)
{
    buildUi();
    // The top-left corner is set before the window is first shown: a move
    // made only after showing is too late for the window manager, which
    // would already have placed (centred) the window itself.
    move(0, 0);
    selector_ = new AdressSelector(m_, this);
    // Another address may answer differently: the connection labels say
    // what is known of the one now in use.
    for (QPushButton *step : {selector_->Left_Command, selector_->Right_Command})
        connect(step, &QPushButton::clicked, this, &Startup::refreshConnection);

    connect(&m_.link, &EcuLink::displaysChanged, this, &Startup::refreshLinkLabels);
    connect(&m_.identity, &EcuIdentity::displayChanged, this, &Startup::refreshConnection);
    connect(&m_.link, &EcuLink::trafficInfoShowRequested, this, [this] {
        if (!rs232Info_)
            rs232Info_ = new RS232InfoWindow(m_.link, this);
        rs232Info_->show();
        rs232Info_->raise();
    });
    connect(&m_.link, &EcuLink::trafficInfoUnloaded, this, [this] {
        if (rs232Info_)
            rs232Info_->deleteLater();
    });
    connect(&m_.menus, &MenuStore::progressShowRequested, this, [this] {
        if (!readEnvironment_)
            readEnvironment_ = new ReadEnvironment(this);
        readEnvironment_->setProgress(m_.menus.progress());
        readEnvironment_->show();
        readEnvironment_->raise();
    });
    connect(&m_.menus, &MenuStore::progressChanged, this, [this](double v) {
        if (readEnvironment_)
            readEnvironment_->setProgress(v);
    });
    connect(&m_.menus, &MenuStore::progressUnloadRequested, this, [this] {
        if (readEnvironment_)
            readEnvironment_->deleteLater();
    });
    connect(&m_.menus, &MenuStore::mainWindowRaiseRequested, this, [this] {
        show();
        raise();
    });
    // A window that has gone may leave a warning the user must still see.
    connect(&m_, &MainModule::warningLeft, this, [this](const QString &text) {
        // During EXIT the program shows it once the windows have gone, and
        // ends only when the user has read it.
        if (exitRequested_)
            exitWarnings_.append(text);
        else
            Ui().MsgBox(this, text, AppTitle());
    });

    // Said once, plainly, when the settings cannot be written: every start
    // would otherwise read all menus again without anybody knowing why.
    SettingsStore::SetSaveFailureHandler([this](const QString &file) {
        Ui().MsgBox(this,
                    QStringLiteral("The settings cannot be saved to %1: %2. Until then the ECU's "
                                   "menus are read again at every start.")
                        .arg(QDir::toNativeSeparators(file), AppSettings().FailureCause()),
                    AppTitle());
    });

    // The idle check runs from the window's creation, also during start-up.
    Timer1.setInterval(2000);
    connect(&Timer1, &QTimer::timeout, this, &Startup::Startup_Timer1_Timer);
    Timer1.start();
}

Startup::~Startup()
{
    SettingsStore::SetSaveFailureHandler(nullptr);
}

void Startup::buildUi()
{
    setWindowTitle(QStringLiteral("Korvanta for Windows"));
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);

    auto *top = new QHBoxLayout;
    auto *image = new ClickLabel(central);
    image->setPixmap(logo());
    image->setCursor(Qt::PointingHandCursor);
    image->onClick = [this] { Startup_About_Click(); };
    Image1 = image;
    top->addWidget(Image1);

    auto *buttons = new QGridLayout;
    Command1 = new QPushButton(QStringLiteral("Log Data Screen"), central);
    Command2 = new QPushButton(QStringLiteral("ECU Parameter Edit"), central);
    Command3 = new QPushButton(QStringLiteral("Show ECU Settings"), central);
    Command4 = new QPushButton(QStringLiteral("ECU System Control"), central);
    Command5 = new QPushButton(QStringLiteral("TestRun"), central);
    Test = new QPushButton(QStringLiteral("Show Real Values"), central);
    QFont bold = Test->font();
    bold.setBold(true);
    Test->setFont(bold);
    Test->setMinimumHeight(48);
    buttons->addWidget(Test, 0, 0, 1, 2);
    buttons->addWidget(Command1, 1, 0);
    buttons->addWidget(Command2, 1, 1);
    buttons->addWidget(Command3, 2, 0);
    buttons->addWidget(Command4, 2, 1);
    buttons->addWidget(Command5, 3, 0);
    // The mode buttons keep their places while hidden, so switching a mode
    // moves nothing and the window keeps its size.
    for (QPushButton *b : {Command4, Command5}) {
        QSizePolicy policy = b->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        b->setSizePolicy(policy);
    }
    top->addLayout(buttons, 1);
    layout->addLayout(top);

    connect(Command1, &QPushButton::clicked, this, &Startup::Startup_Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &Startup::Startup_Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &Startup::Startup_Command3_Click);
    connect(Command4, &QPushButton::clicked, this, &Startup::Startup_Command4_Click);
    connect(Command5, &QPushButton::clicked, this, &Startup::Startup_Command5_Click);
    connect(Test, &QPushButton::clicked, this, &Startup::Startup_Test_Click);

    ECU_Found = new QLabel(QStringLiteral("ECU_FOUND"), central);
    QFont big = ECU_Found->font();
    big.setBold(true);
    big.setPointSize(big.pointSize() + 2);
    ECU_Found->setFont(big);
    ECUInfo = new QLabel(QStringLiteral("Info:"), central);
    ECUInfo->setWordWrap(true);
    ECUInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Room for the whole identity line, so a longer line never squeezes
    // the buttons (a wrapping label's height is not part of the window's
    // minimum size).
    ECUInfo->setFixedHeight(3 * ECUInfo->fontMetrics().lineSpacing() + 2);
    PilotName = new QLabel(QStringLiteral("----"), central);
    layout->addWidget(ECU_Found);
    layout->addWidget(ECUInfo);
    layout->addWidget(PilotName);

    // The engine pictures share one row of a fixed height: showing or
    // hiding one changes nothing else.
    auto *pictureRow = new QWidget(central);
    auto *pictures = new QHBoxLayout(pictureRow);
    pictures->setContentsMargins(0, 0, 0, 0);
    int pictureHeight = 0;
    for (int i = 0; i < EngineModelCount; ++i) {
        EngineModelPictures[i] = new QLabel(pictureRow);
        EngineModelPictures[i]->setPixmap(EnginePicture(i));
        EngineModelPictures[i]->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        EngineModelPictures[i]->setVisible(false);
        pictureHeight = std::max(pictureHeight, EngineModelPictures[i]->sizeHint().height());
        pictures->addWidget(EngineModelPictures[i]);
    }
    pictures->addStretch(1);
    pictureRow->setFixedHeight(pictureHeight);
    layout->addWidget(pictureRow);

    RS232InfoL = new QLabel(QStringLiteral("----"), central);
    RS232_S_Txt = new QLabel(QStringLiteral("S:"), central);
    RS232_R_Txt = new QLabel(QStringLiteral("R:"), central);
    for (QLabel *l : {RS232InfoL, RS232_S_Txt, RS232_R_Txt}) {
        l->setTextFormat(Qt::PlainText);
        layout->addWidget(l);
    }
    setCentralWidget(central);

    QMenu *datei = menuBar()->addMenu(QStringLiteral("File"));
    Drucken = datei->addAction(QStringLiteral("Setup Printer"), this, &Startup::Startup_Drucken_Click);
    EXIT = datei->addAction(QStringLiteral("EXIT"), this, &Startup::Startup_EXIT_Click);
    QMenu *einstellungen = menuBar()->addMenu(QStringLiteral("Settings"));
    COM_Einstellungen = einstellungen->addAction(QStringLiteral("COM-Settings"), this,
                                                 &Startup::Startup_COM_Einstellungen_Click);
    Pilot_Name = einstellungen->addAction(QStringLiteral("Set Pilot name"), this,
                                          &Startup::Startup_Pilot_Name_Click);
    SetWirelessAdress = einstellungen->addAction(QStringLiteral("Set Wavlon adress"), this,
                                                 &Startup::Startup_SetWirelessAdress_Click);
    About = menuBar()->addAction(QStringLiteral("About"), this, &Startup::Startup_About_Click);

    // Every label's room is reserved above: the size the window starts with
    // holds all it will show.
    resize(sizeHint().expandedTo(minimumSizeHint()));
}

QList<QPushButton *> Startup::sixButtons() const
{
    return {Command1, Command2, Command3, Command4, Command5, Test};
}

void Startup::refreshLinkLabels()
{
    RS232InfoL->setText(childClosing_ ? QString::fromUtf8(ClosingText) : m_.link.RS232InfoL());
    RS232_S_Txt->setText(m_.link.RS232_S_Txt());
    RS232_R_Txt->setText(m_.link.RS232_R_Txt());
}

void Startup::refreshConnection()
{
    const EcuIdentity &id = m_.identity;
    // The probe hears any ECU on the line, whatever its address; the
    // address in use said nothing at its last check, so nothing is
    // connected for the user.
    if (silentAddress_ == addressInUse() && id.ECU_Found.startsWith(QLatin1String("ECU con"))) {
        ECU_Found->setText(QLatin1String("ECU not found on COM") + NumText(m_.link.ComPort)
                           + QLatin1String(" !"));
        ECUInfo->clear();
        PilotName->clear();
        for (QLabel *picture : EngineModelPictures)
            picture->setVisible(false);
        return;
    }
    ECU_Found->setText(id.ECU_Found);
    ECUInfo->setText(id.ECUInfo);
    PilotName->setText(id.PilotName);
    for (int i = 0; i < EngineModelCount; ++i)
        EngineModelPictures[i]->setVisible(id.EngineModelPictures[i]);
}

void Startup::DockSelectorBesideMain()
{
    selector_->DockBeside(this);
}

// ---------------------------------------------------------------- start-up

QPixmap Startup::logoPixmap() const
{
    return Image1->pixmap();
}

void Startup::SetIdleCheck(bool on)
{
    if (on)
        Timer1.start();
    else
        Timer1.stop();
}

void Startup::ShowMasterButton(bool visible)
{
    Command4->setVisible(visible);
}

void Startup::ShowTestRunButton(bool visible)
{
    Command5->setVisible(visible);
}

QCoro::Task<> Startup::Startup_Form_Load()
{
    move(0, 0);
    DockSelectorBesideMain();

    m_.link.MultiMode = 0;
    m_.link.MultiModeAdr = 1;
    m_.link.clearTrafficLabels();
    m_.link.ShowSerialTraffic = false;
    m_.modes.ParamEditLocked = 1;

    LoadModesAndPorts(m_);
    if (m_.link.MultiMode != 0)
        selector_->show();
    Command4->setVisible(m_.modes.MasterMode & 1);
    Command5->setVisible(m_.modes.MasterMode & 2);

    m_.menus.SetDefaultStore();
    m_.FillEngineStateNames();
    m_.EcuFound = false;
    m_.menus.LoadMenusFromRegistry();

    checking_ = true;
    {
        LinkLease lease = co_await m_.link.lease();
        if (!exitRequested_) {
            co_await checkConnection();
            if (m_.link.MultiMode != 0)
                m_.link.SendEcuLine(QStringLiteral("0,WSA,1"));
        }
    }
    checking_ = false;
    emit formLoaded();
}

void Startup::Startup_Timer1_Timer()
{
    // A tick while the link is taken (the start-up sequence, a dialog's
    // exchange, a window) or still wanted by someone waits for the next one.
    if (checking_ || child_ || finishing_ || exitRequested_)
        return;
    std::optional<LinkLease> lease = m_.link.tryLease();
    if (!lease)
        return;
    idleCheck(std::move(*lease));
}

QCoro::Task<> Startup::idleCheck(LinkLease lease)
{
    checking_ = true;
    co_await checkConnection();
    lease.release();
    checking_ = false;
    emit checkFinished();
}

std::pair<int, int> Startup::addressInUse() const
{
    // Outside Multiadress mode the identity reads go with their own
    // address, 1.
    return {m_.link.ComPort, m_.link.MultiMode == 1 ? m_.link.MultiModeAdr : 1};
}

QCoro::Task<> Startup::checkConnection()
{
    // What comes back from the probe's verdict on is the address in use
    // answering the identity reads (an echo is enough: it has the line).
    const std::pair<int, int> address = addressInUse();
    std::optional<qint64> receivedAfterProbe;
    const QMetaObject::Connection probed =
        connect(&m_.identity, &EcuIdentity::displayChanged, this, [this, &receivedAfterProbe] {
            if (!receivedAfterProbe)
                receivedAfterProbe = m_.link.RS232Info().BytesRec;
        });
    co_await m_.ConnectionCheck();
    disconnect(probed);
    // A check cut short, or one during which the user stepped the address,
    // tells nothing about the address now in use.
    if (!m_.EcuFound || !receivedAfterProbe || m_.link.LastCancelled() || exitRequested_
        || addressInUse() != address)
        co_return;
    const bool answered = m_.link.RS232Info().BytesRec != *receivedAfterProbe;
    if (answered && silentAddress_ == address)
        silentAddress_.reset();
    else if (!answered)
        silentAddress_ = address;
    refreshConnection();
}

// ---------------------------------------------------------------- the window pattern

QList<QAction *> Startup::ecuMenuEntries() const
{
    return {COM_Einstellungen, Pilot_Name, SetWirelessAdress, About};
}

void Startup::SetButtonsEnabled(bool enabled)
{
    for (QPushButton *b : sixButtons())
        b->setEnabled(enabled);
    // While a window holds the link nothing else may reach the ECU.
    for (QAction *a : ecuMenuEntries())
        a->setEnabled(enabled);
}

void Startup::OpenPatternWindow(PatternWindow *window, bool loadFirst)
{
    Timer1.stop();
    if (!loadFirst)
        SetButtonsEnabled(false);
    child_ = window;
    connect(window, &PatternWindow::unloaded, this, &Startup::RestoreAfterChild);
    connect(window, &PatternWindow::dockSelector, selector_, &AdressSelector::DockBeside);
    connect(window, &PatternWindow::closeAsked, this, [this] {
        // The window has gone; the controls stay off until its closing
        // lines are out, and the status line says why.
        childClosing_ = true;
        refreshLinkLabels();
    });
    window->show();
    window->raise();
    selector_->DockBeside(window);
    if (loadFirst)
        SetButtonsEnabled(false);
    window->start();
}

void Startup::RestoreAfterChild()
{
    child_ = nullptr;
    childClosing_ = false;
    refreshLinkLabels();
    DockSelectorBesideMain();
    // While the program ends the controls stay off, also behind a warning
    // the user still has to read.
    if (exitRequested_)
        return;
    if (m_.link.LogTransferUnfinished()) {
        // A log window closed during its transfer: the ECU is still sending.
        // The controls come back once the link has read the rest.
        finishLogTransfer();
        return;
    }
    SetButtonsEnabled(true);
    Timer1.start();
}

QCoro::Task<> Startup::finishLogTransfer()
{
    finishing_ = true;
    {
        LinkLease lease = co_await m_.link.lease();
        if (!exitRequested_)
            co_await m_.link.FinishLogTransfer();
    }
    finishing_ = false;
    if (exitRequested_)
        co_return;
    SetButtonsEnabled(true);
    Timer1.start();
}

void Startup::openByButton(int button, bool loadFirst)
{
    if (child_ || finishing_ || exitRequested_)
        return;
    PatternWindow *window = nullptr;
    switch (button) {
    case 1:
        window = NewFlightData(m_);
        break;
    case 2:
        window = NewMenuEdit(m_);
        break;
    case 3:
        window = NewStatistic(m_);
        break;
    case 4:
        window = NewSaveECU2Disk(m_);
        break;
    case 5:
        window = NewTestRun(m_);
        break;
    case 6:
        if (liveFactory_)
            window = liveFactory_();
        break;
    default:
        break;
    }
    if (!window) {
        static const char *captions[] = {"", "ECU Turbine Log data", "ECU Parameter Edit",
                                         "ECU Settings", "ECU System Control", "TestRun",
                                         "Korvanta ECU Real Time Data Display"};
        // The working windows of these buttons come in later versions.
        window = new PlaceholderWindow(QLatin1String(captions[button]));
    }
    OpenPatternWindow(window, loadFirst);
}

void Startup::Startup_Command1_Click()
{
    openByButton(1, false);
}

void Startup::Startup_Command2_Click()
{
    openByButton(2, false);
}

void Startup::Startup_Command3_Click()
{
    openByButton(3, true);
}

void Startup::Startup_Command4_Click()
{
    openByButton(4, true);
}

void Startup::Startup_Command5_Click()
{
    openByButton(5, false);
}

void Startup::Startup_Test_Click()
{
    openByButton(6, false);
}

// ---------------------------------------------------------------- menus

void Startup::Startup_Drucken_Click()
{
    Ui().ShowPrinterSetup(this, AppPrinter().printer());
}

void Startup::Startup_EXIT_Click()
{
    if (exitRequested_)
        return;
    exitRequested_ = true;
    exitProgram();
}

QCoro::Task<> Startup::exitProgram()
{
    // Ends the program; a working window that talks to the ECU is asked to
    // finish and send its closing lines first (the engine must be left in a
    // safe state), and a running check ends at its next step.
    Timer1.stop();
    SetButtonsEnabled(false);
    // Whatever holds the link now stops at once (a check, a window's
    // exchange); a window's closing lines then go out once each within the
    // budget, and nothing needs to reach the ECU after a dump.
    m_.link.BeginProgramEnd(ExitBudgetMs);
    if (child_) {
        child_->setProperty(ProgramEndingProperty, true);
        child_->close();
    }
    // A question or message still up (a range refusal, a dialog of the
    // main window) goes as if cancelled: nobody is left to answer it.
    const QList<QWidget *> windows = QApplication::topLevelWidgets();
    for (QWidget *w : windows) {
        if (auto *dialog = qobject_cast<QDialog *>(w); dialog && dialog->isVisible())
            dialog->close();
    }
    const int limit = std::max(1, int(ExitLimitMs * m_.link.TimeScale()));
    QTimer::singleShot(limit, this, [this] {
        if (exitEmitted_ || exitWarningUp_)
            return;
        qWarning("EXIT: the link was not given back in time; the program ends anyway");
        exitForced_ = true;
        exitEmitted_ = true;
        emit exitReady();
    });
    {
        LinkLease lease = co_await m_.link.lease();
    }
    if (!exitEmitted_ && !exitWarnings_.isEmpty()) {
        // A stop or an off line the ECU never confirmed: the engine or an
        // output may still run, and the user must know before the program
        // goes.
        exitWarningUp_ = true;
        const QString text = exitWarnings_.join(QStringLiteral("\n\n"));
        co_await Ui().MsgBox(this, text, AppTitle());
    }
    // The program's main() ends its loop on this.
    if (!exitEmitted_) {
        exitEmitted_ = true;
        emit exitReady();
    }
}

void Startup::closeEvent(QCloseEvent *event)
{
    event->ignore();
    Startup_EXIT_Click();
}

void Startup::Startup_About_Click()
{
    if (child_ || finishing_ || exitRequested_)
        return;
    OpenAboutBox(m_, *this);
}

void Startup::Startup_Pilot_Name_Click()
{
    if (child_ || finishing_ || exitRequested_)
        return;
    OpenPilotForm(m_, *this);
}

void Startup::Startup_SetWirelessAdress_Click()
{
    if (child_ || finishing_ || exitRequested_)
        return;
    OpenSetWireless(m_, *this);
}

void Startup::Startup_COM_Einstellungen_Click()
{
    if (child_ || finishing_ || exitRequested_)
        return;
    OpenComSettings(m_, *this);
}
