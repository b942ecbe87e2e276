#include "FlightData.h"

#include "flightlog/Graphics.h"
#include "flightlog/HeldLog.h"
#include "flightlog/LogFile.h"
#include "flightlog/LogTextBoxes.h"
#include "link/MainModule.h"
#include "platform/AppTitle.h"
#include "platform/NumberText.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {
const QString kRunning = QStringLiteral("Command not allowed, Turbine is running !");
}

FlightData::FlightData(MainModule &m, QWidget *parent) : PatternWindow(&m.link, parent), m_(m)
{
    setWindowTitle(QStringLiteral("ECU Turbine Log data"));
    auto *layout = new QVBoxLayout(this);
    auto *menuBar = new QMenuBar(this);
    Datei = menuBar->addMenu(QStringLiteral("File"));
    Laden = Datei->addAction(QStringLiteral("Load Flight Data"));
    Speichern = Datei->addAction(QStringLiteral("Save Flight Data"));
    layout->setMenuBar(menuBar);

    FlightDataTop = new LogHeaderBox(this);
    layout->addWidget(FlightDataTop);
    FlightDataText = new QPlainTextEdit(this);
    SetUpLogDataBox(FlightDataText);
    FlightDataTop->followScrolling(FlightDataText);
    layout->addWidget(FlightDataText, 1);

    auto *buttons = new QHBoxLayout;
    Command2 = new QPushButton(QStringLiteral("Read LogData From ECU"), this);
    Command3 = new QPushButton(QStringLiteral("Read ShutDown Data"), this);
    Command1 = new QPushButton(QStringLiteral("Show Graphics"), this);
    buttons->addWidget(Command2);
    buttons->addWidget(Command3);
    buttons->addWidget(Command1);
    layout->addLayout(buttons);
    resize(720, 480);

    connect(Command1, &QPushButton::clicked, this, &FlightData::FlightData_Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &FlightData::FlightData_Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &FlightData::FlightData_Command3_Click);
    connect(Laden, &QAction::triggered, this, &FlightData::FlightData_Laden_Click);
    connect(Speichern, &QAction::triggered, this, &FlightData::FlightData_Speichern_Click);

    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().topLeft());

    CMDialog.filter = QStringLiteral("Log-files|*.log");
    CMDialog.initDir = QCoreApplication::applicationDirPath();
    // Opened from the main window: the log still held from the last dump or
    // load, under a fresh date-stamp name.
    CMDialog.fileName = DateStampName(QDateTime::currentDateTime());
    showHeldLog();
    m_.link.UnloadRS232Info();
    Command3->setVisible(m_.identity.OvxSupported);
    // A close during a transfer is served at once: the dump stops at the
    // read in progress and the link reads the rest away later.
    connect(this, &PatternWindow::closeAsked, &m_.link, &EcuLink::CancelLogDump);
}

FlightData::~FlightData() = default;

QCoro::Task<> FlightData::LoadSteps()
{
    LogNotSaved = 1;
    co_await m_.identity.ReadEcuIdentity();
    Command3->setVisible(m_.identity.OvxSupported);
}

QCoro::Task<> FlightData::ClosingSteps()
{
    // The program is ending (EXIT): nothing is asked on the way out.
    if (property(ProgramEndingProperty).toBool())
        co_return;
    if (LogNotSaved == 1)
        co_await SaveLogData();
}

void FlightData::showHeldLog()
{
    FlightDataTop->setText(HeldLog::Header(m_.link));
    QString text;
    for (const QString &line : HeldLog::DataLines(m_.link))
        text += line + QLatin1Char('\n');
    FlightDataText->setPlainText(text);
    FlightDataText->document()->setModified(false);
    FlightDataText->moveCursor(QTextCursor::Start);
}

QCoro::Task<> FlightData::say(QString text)
{
    co_await Ui().MsgBox(this, text, AppTitle());
}

// ---------------------------------------------------------------- handlers

void FlightData::setBusy(bool busy)
{
    busy_ = busy;
    for (QPushButton *b : {Command1, Command2, Command3})
        b->setEnabled(!busy);
    Laden->setEnabled(!busy);
    Speichern->setEnabled(!busy);
}

void FlightData::postWork(Step work)
{
    if (busy_ || closeRequested())
        return;
    setBusy(true);
    post([this, work = std::move(work)]() -> QCoro::Task<> {
        co_await work();
        setBusy(false);
    });
}

void FlightData::FlightData_Command2_Click()
{
    postWork([this]() { return ReadLogFromECU(); });
}

void FlightData::FlightData_Command3_Click()
{
    if (!m_.identity.OvxSupported)
        return;
    postWork([this]() { return ReadShutDownFromECU(); });
}

void FlightData::FlightData_Laden_Click()
{
    postWork([this]() -> QCoro::Task<> { co_await LoadLogData(); });
}

void FlightData::FlightData_Speichern_Click()
{
    postWork([this]() -> QCoro::Task<> { co_await SaveLogData(); });
}

void FlightData::FlightData_Command1_Click()
{
    if (busy_ || m_.link.LogLineCount < 7)
        return;
    Graphics *chart = Graphics::Instance(m_);
    chart->show();
    chart->raise();
    chart->activateWindow();
    chart->request(Graphics::Plot::ShowGraphics);
}

void FlightData::GraphShowRpms(int sel)
{
    Graphics::Instance(m_)->request(Graphics::Plot::Rpms, sel);
}

void FlightData::GraphShowEGT(int sel)
{
    Graphics::Instance(m_)->request(Graphics::Plot::EGT, sel);
}

void FlightData::GraphShowAirSpeed(int sel)
{
    Graphics::Instance(m_)->request(Graphics::Plot::AirSpeed, sel);
}

void FlightData::GraphShowVoltage(int sel)
{
    Graphics::Instance(m_)->request(Graphics::Plot::Voltage, sel);
}

void FlightData::GraphShowRC(int sel)
{
    Graphics::Instance(m_)->request(Graphics::Plot::RC, sel);
}

// ---------------------------------------------------------------- transfer

QCoro::Task<> FlightData::ReadLogFromECU()
{
    co_await transfer(QStringLiteral("1,XLO,1"));
}

QCoro::Task<> FlightData::ReadShutDownFromECU()
{
    co_await transfer(QStringLiteral("1,SLO,1"));
}

QCoro::Task<> FlightData::transfer(QString dumpCommand)
{
    EcuLink &link = m_.link;
    QString reply = co_await link.SendEcuCommand(QStringLiteral("1,RAC,1"));
    // Closed meanwhile: nobody waits for an answer, or for a word about it.
    if (closeRequested())
        co_return;
    link.ParseEcuReply(reply);
    // A time-out leaves an earlier reply's numbers in place: the engine
    // state must come from a real answer before the ECU is asked to dump.
    if (!link.LastAnswered()) {
        co_await say(HeldLog::NoAnswerText());
        co_return;
    }
    if (link.Reply.ReplyStatus == 0) {
        std::optional<qint32> state;
        if (link.Reply.ReplyValueCount >= 4) // the state is field 6
            state = RoundInt(link.Reply.ReplyValues[6]);
        if (!state) {
            co_await say(HeldLog::NoAnswerText());
            co_return;
        }
        if (*state != 0 && *state != 8) {
            co_await say(kRunning);
            co_return;
        }
    }

    const int result = co_await link.ReadEcuLogLines(dumpCommand);
    if (link.LastLogDump.cancelled) {
        // Closed during the transfer: the held log stays as it was, and
        // nothing is said about a dump nobody waits for any more.
        link.UnloadRS232Info();
        co_return;
    }
    const HeldLog::DumpOutcome outcome = HeldLog::CommitDump(link, result);
    if (outcome.committed) {
        CMDialog.fileName = DateStampName(QDateTime::currentDateTime());
        showHeldLog();
        // A new log from the ECU is in no file yet.
        LogNotSaved = 1;
    }
    link.UnloadRS232Info();
    for (const QString &message : outcome.messages)
        co_await say(message);
}

// ---------------------------------------------------------------- files

QString FlightData::chosenPath() const
{
    return QDir(FileDialogLogic::StartFolder(CMDialog.initDir)).absoluteFilePath(CMDialog.fileName);
}

QCoro::Task<bool> FlightData::askFile(FileDialogLogic::Kind kind)
{
    CMDialog.filter = QStringLiteral("Log-files|*.log");
    CMDialog.initDir = QCoreApplication::applicationDirPath();
    for (;;) {
        // A name the system cannot take is cleared and the dialog shown
        // again, whether it was proposed or chosen.
        if (!CMDialog.fileName.isEmpty() && !FileDialogLogic::IsUsableName(chosenPath()))
            CMDialog.fileName.clear();
        bool chosen = false;
        if (kind == FileDialogLogic::Kind::Save)
            chosen = co_await Ui().ShowSave(this, CMDialog);
        else
            chosen = co_await Ui().ShowOpen(this, CMDialog);
        if (!chosen || CMDialog.fileName.isEmpty())
            co_return false;
        if (FileDialogLogic::IsAcceptableChoice(chosenPath(), kind))
            co_return true;
        CMDialog.fileName.clear();
    }
}

QCoro::Task<bool> FlightData::SaveLogData()
{
    const bool chosen = co_await askFile(FileDialogLogic::Kind::Save);
    if (!chosen)
        co_return false;
    // The held lines are the ECU's (or the file's) exactly; what the user
    // typed into a box is saved as typed.
    const bool edited = FlightDataTop->isModified() || FlightDataText->document()->isModified();
    const QByteArray bytes = edited
        ? LogFile::Compose(FlightDataTop->text(), LogTextBoxes::RawText(*FlightDataText))
        : LogFile::Compose(HeldLog::Header(m_.link), HeldLog::DataText(m_.link));
    QString error;
    if (!LogFile::SaveAtomically(chosenPath(), bytes, &error)) {
        co_await say(QStringLiteral("log not saved: %1").arg(error));
        co_return false;
    }
    LogNotSaved = 0;
    co_return true;
}

QCoro::Task<bool> FlightData::LoadLogData()
{
    const bool chosen = co_await askFile(FileDialogLogic::Kind::Open);
    if (!chosen)
        co_return false;
    // The whole file is read and checked before anything held changes.
    QByteArray bytes;
    QString error;
    if (!LogFile::ReadWhole(chosenPath(), &bytes, &error)) {
        co_await say(QStringLiteral("log not loaded: %1").arg(error));
        co_return false;
    }
    const LogFile::Content content = LogFile::Parse(bytes, HeldLog::MaxDataLines);
    if (!content.hasHeader) {
        co_await say(QStringLiteral("log not loaded: the file holds no log"));
        co_return false;
    }
    HeldLog::CommitLoad(m_.link, content);
    showHeldLog();
    LogNotSaved = 0;
    if (content.droppedLines > 0)
        co_await say(HeldLog::CutText(HeldLog::MaxDataLines));
    co_return true;
}
