/*
 * Builds the About box and runs its actions. At load it turns the idle check off, shows the
 * version and the serial number already known, then reads the ECU's identity as one exchange and
 * shows the serial again. OK applies the two code boxes as mode codes in a second exchange, shows
 * each resulting step's message and applies its effect in order, saves the modes and closes the
 * box. The unload handler stores the ShowCom box in the link's serial-traffic switch. The other
 * two buttons start outside programs: the firmware loader beside this program, and the system
 * information program found through the machine registry.
 */
#include "AboutBox.h"

#include "app/AdressSelector.h"
#include "app/MachineRegistry.h"
#include "app/ModeCodes.h"
#include "window/DialogHost.h"
#include "app/StartupSettings.h"
#include "link/MainModule.h"
#include "platform/AppTitle.h"
#include "platform/UiServices.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

frmAbout::frmAbout(MainModule &m, DialogHost &host) : LinkDialog(m, host)
{
    buildUi();
}

void frmAbout::buildUi()
{
    setWindowTitle(QStringLiteral("Info zu ") + AppTitle());
    auto *layout = new QGridLayout(this);

    picIcon = new QLabel(this);
    picIcon->setPixmap(host_.logoPixmap());
    // The icon spans rows 0 to 2 of column 0, kept at the top.
    layout->addWidget(picIcon, 0, 0, 3, 1, Qt::AlignTop);

    lblTitle = new QLabel(AppTitle(), this);
    QFont big = lblTitle->font();
    big.setPointSize(big.pointSize() + 6);
    big.setBold(true);
    lblTitle->setFont(big);
    lblVersion = new QLabel(QStringLiteral("Version"), this);
    lblDescription = new QLabel(QStringLiteral("Korvanta  ECU  Control"), this);
    Label1 = new QLabel(QStringLiteral("SN:"), this);
    // Plain text so that characters in the title or the ECU's serial number are shown as they are,
    // never read as markup.
    for (QLabel *l : {lblTitle, lblVersion, lblDescription, Label1})
        l->setTextFormat(Qt::PlainText);
    layout->addWidget(lblTitle, 0, 1, 1, 2);
    layout->addWidget(lblVersion, 1, 1, 1, 2);
    layout->addWidget(lblDescription, 2, 1, 1, 2);
    layout->addWidget(Label1, 3, 1, 1, 2);

    Text1 = new QLineEdit(this);
    Text2 = new QLineEdit(this);
    Text1->setMaximumWidth(120);
    Text2->setMaximumWidth(120);
    auto *codes = new QHBoxLayout;
    codes->addWidget(Text1);
    codes->addWidget(Text2);
    codes->addStretch(1);
    // The stretch keeps both code boxes at the left of row 4.
    layout->addLayout(codes, 4, 1, 1, 2);

    Image1 = new QLabel(this);
    layout->addWidget(Image1, 5, 0);
    lblDisclaimer = new QLabel(
        QStringLiteral("Warning: this program changes the settings of a turbine engine's "
                       "control unit. Wrong settings can destroy the engine. Run engines "
                       "only as the engine's manual allows, and at your own risk."),
        this);
    lblDisclaimer->setWordWrap(true);
    layout->addWidget(lblDisclaimer, 5, 1, 1, 2);

    ShowCom = new QCheckBox(QStringLiteral("ShowCom"), this);
    layout->addWidget(ShowCom, 6, 0);

    auto *buttons = new QVBoxLayout;
    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdSysInfo = new QPushButton(QStringLiteral("&Systeminfo..."), this);
    Command1 = new QPushButton(QStringLiteral("Command1"), this);
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdSysInfo);
    buttons->addWidget(Command1);
    // The button column spans all seven rows, to the right of everything else.
    layout->addLayout(buttons, 0, 3, 7, 1, Qt::AlignTop);
    cmdOK->setDefault(true);

    connect(cmdOK, &QPushButton::clicked, this, &frmAbout::frmAbout_cmdOK_Click);
    connect(cmdSysInfo, &QPushButton::clicked, this, &frmAbout::frmAbout_cmdSysInfo_Click);
    connect(Command1, &QPushButton::clicked, this, &frmAbout::frmAbout_Command1_Click);
}

void frmAbout::setExchangeRunning(bool running)
{
    // Only OK is disabled, because only OK starts an exchange. The system information and firmware
    // loader buttons do not use the link.
    cmdOK->setEnabled(!running);
}

void frmAbout::frmAbout_Form_Load()
{
    // The box leaves the idle check off; the next working window or the COM
    // dialog's Close switches it on again.
    host_.SetIdleCheck(false);
    setWindowTitle(QStringLiteral("Info zu ") + AppTitle());
    lblVersion->setText(QStringLiteral("Version %1.%2.%3")
                            .arg(DELMORA_VERSION_MAJOR)
                            .arg(DELMORA_VERSION_MINOR)
                            .arg(DELMORA_VERSION_PATCH));
    lblTitle->setText(AppTitle());
    // Shows the serial number already known, so the label is filled while the identity read waits
    // for the link.
    Label1->setText(QStringLiteral("SN:") + m_.identity.SerNo);
    runExchange([this]() -> QCoro::Task<> {
        co_await m_.identity.ReadEcuIdentity();
        Label1->setText(QStringLiteral("SN:") + m_.identity.SerNo);
    });
}

void frmAbout::frmAbout_cmdOK_Click()
{
    runExchange([this]() -> QCoro::Task<> {
        // The code boxes are read when the exchange runs, not when OK was clicked.
        const ModeCodeOutcome outcome = co_await ApplyModeCodes(Text1->text(), Text2->text(), m_);
        for (const ModeStep &step : outcome.steps) {
            // Each message is awaited before its step takes effect, so the user sees every step in
            // order.
            co_await Ui().MsgBox(this, step.message, AppTitle());
            switch (step.kind) {
            case ModeStep::Kind::MultiOn:
                // The selector exists already; it is shown at the next start.
                break;
            case ModeStep::Kind::StandardOn: {
                // Gone at once; whoever shows it again sees a fresh one.
                AdressSelector *selector = host_.adressSelector();
                selector->hide();
                selector->Adress->setText(QStringLiteral("1"));
                break;
            }
            case ModeStep::Kind::MasterOn:
            case ModeStep::Kind::MasterOff:
                // Both cases share one call: MasterOn shows the button and MasterOff hides it. The
                // test-run pair below works the same way.
                host_.ShowMasterButton(step.kind == ModeStep::Kind::MasterOn);
                break;
            case ModeStep::Kind::TestOn:
            case ModeStep::Kind::TestOff:
                host_.ShowTestRunButton(step.kind == ModeStep::Kind::TestOn);
                break;
            }
        }
        // Saved once, after every step has taken effect. close() then runs the unload handler,
        // which stores the ShowCom box.
        SaveModes(m_);
        close();
    });
}

void frmAbout::frmAbout_Form_Unload()
{
    // The check box is read only here, so a change takes effect when the box closes, by OK or by
    // its frame.
    m_.link.ShowSerialTraffic = ShowCom->isChecked();
}

QString frmAbout::FirmwareLoaderPath()
{
#ifdef Q_OS_WIN
    const QString name = QStringLiteral("vorblink.exe");
#else
    const QString name = QStringLiteral("vorblink");
#endif
    // Uses '/' on every platform; native separators appear only in the failure message.
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
}

void frmAbout::frmAbout_Command1_Click()
{
    const QString path = FirmwareLoaderPath();
    if (!Ui().StartProgram(path, {}))
        Ui().MsgBox(this,
                    QStringLiteral("The firmware loader could not be started:\n")
                        + QDir::toNativeSeparators(path),
                    AppTitle());
}

void frmAbout::frmAbout_cmdSysInfo_Click()
{
    StartSysInfo();
}

void frmAbout::StartSysInfo()
{
    QString path;
    bool started = false;
    // The PATH value is tried first, as the program's full path. Only if it cannot be read is the
    // folder under "Shared Tools Location" used, with MSINFO32.EXE added and started only if that
    // file exists. Where neither value can be read, as on every platform without a registry,
    // started stays false and the message is shown.
    if (GetKeyValue(MachineRegistry::LocalMachine,
                    QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools\\MSINFO"),
                    QStringLiteral("PATH"), path)) {
        started = Ui().StartProgram(path, {});
    } else if (GetKeyValue(MachineRegistry::LocalMachine,
                           QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools Location"),
                           QStringLiteral("MSINFO"), path)) {
        const QString file = path + QStringLiteral("\\MSINFO32.EXE");
        started = QFileInfo::exists(file) && Ui().StartProgram(file, {});
    }
    if (!started)
        Ui().MsgBox(this, QStringLiteral("Systeminformationen sind momentan nicht verfügbar"),
                    AppTitle());
}

bool frmAbout::GetKeyValue(quint32 keyRoot, const QString &keyName, const QString &subKeyRef,
                           QString &keyVal)
{
    const auto value = MachineRegistry::Read(keyRoot, keyName, subKeyRef);
    if (!value) {
        keyVal.clear();
        return false;
    }
    // keyVal goes in as the fallback, so for a value of another type the caller's earlier text
    // stays as it was.
    keyVal = MachineRegistry::ValueText(*value, keyVal);
    return true;
}

void OpenAboutBox(MainModule &m, DialogHost &host)
{
    // When a box is already open, no second one is made.
    if (RaiseOpenDialog<frmAbout>(*host.hostWindow()))
        return;
    auto *box = new frmAbout(m, host);
    box->show();
    // Loaded after show, so its exchange starts with the box on screen.
    box->frmAbout_Form_Load();
}
