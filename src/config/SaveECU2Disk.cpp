/*
 * The ECU system-control window reads every offered menu into a CR LF text snapshot, saves and
 * loads that snapshot as a file, prints it, and writes a snapshot back into the ECU one parameter
 * line at a time. It also sends guarded service commands. Every button handler except Close only
 * posts a coroutine step. snapshot_ is the authoritative text, and InfoText shows it with LF line
 * breaks; the updating_ counter tells the program's own changes from the user's edits.
 * storeOnClose_ ties a write-back cut short by a close to ClosingSteps, which then asks the ECU to
 * store what it already took.
 */
#include "SaveECU2Disk.h"

#include "config/EcuSnapshot.h"
#include "config/HardwareTestEntry.h"
#include "config/KeyPairRule.h"
#include "config/ReportPrint.h"
#include "config/ServiceCommands.h"
#include "config/WriteBack.h"
#include "config/WriteECUResults.h"
#include "link/AccessCodes.h"
#include "link/MainModule.h"
#include "link/Secrets.h"
#include "platform/AnsiFile.h"
#include "platform/AppTitle.h"
#include "platform/FileDialogLogic.h"
#include "platform/NumberText.h"
#include "platform/TextLines.h"
#include "window/ReportBox.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTextCursor>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// The snapshot keeps CR LF; the text box is given LF, and the textChanged handler turns LF back
// into CR LF.
QString shown(const QString &text)
{
    return QString(text).replace(CrLf, QStringLiteral("\n"));
}

// While it lives a "PR" reply shows no box of its own: the results window
// reports every refusal on its line.
struct RangeBoxesOff
{
    // Keeps the flag's previous value so the destructor restores exactly that, even when the
    // coroutine that owns it returns early.
    explicit RangeBoxesOff(EcuLink &link) : link_(link), before_(link.RangeBoxSuppressed)
    {
        link_.RangeBoxSuppressed = true;
    }
    ~RangeBoxesOff() { link_.RangeBoxSuppressed = before_; }
    EcuLink &link_;
    bool before_;
};
} // namespace

// clock_ supplies the time for the snapshot header.
SaveECU2Disk::SaveECU2Disk(MainModule &m, QWidget *parent)
    : PatternWindow(&m.link, parent), m_(m), clock_([] { return QDateTime::currentDateTime(); })
{
    setWindowTitle(QStringLiteral("ECU System Control"));
    buildUi();
    placeAtTopLeft();
    // Until something is read or loaded, the snapshot is a single "---" line.
    snapshot_ = QStringLiteral("---") + CrLf;
    setSnapshot(snapshot_);

    // Connected only after the first setSnapshot, so that initial text never reaches this handler.
    connect(InfoText, &QPlainTextEdit::textChanged, this, [this] {
        // The user's own edits become the snapshot; the program's changes
        // keep the text exactly as built or loaded.
        if (updating_ == 0)
            snapshot_ = InfoText->toPlainText().replace(QLatin1Char('\n'), CrLf);
    });
    // Every click handler but Command2's posts a step; the work itself runs in the posted
    // coroutine.
    connect(Command1, &QPushButton::clicked, this, &SaveECU2Disk::SaveECU2Disk_Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &SaveECU2Disk::SaveECU2Disk_Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &SaveECU2Disk::SaveECU2Disk_Command3_Click);
    connect(Command4, &QPushButton::clicked, this, &SaveECU2Disk::SaveECU2Disk_Command4_Click);
    connect(Command5, &QPushButton::clicked, this, &SaveECU2Disk::SaveECU2Disk_Command5_Click);
    connect(Command6, &QPushButton::clicked, this, &SaveECU2Disk::SaveECU2Disk_Command6_Click);
    connect(Command7, &QPushButton::clicked, this, &SaveECU2Disk::SaveECU2Disk_Command7_Click);
    connect(Command8, &QPushButton::clicked, this, &SaveECU2Disk::SaveECU2Disk_Command8_Click);
    connect(Command9, &QPushButton::clicked, this, &SaveECU2Disk::SaveECU2Disk_Command9_Click);
    connect(Command10, &QPushButton::clicked, this, &SaveECU2Disk::SaveECU2Disk_Command10_Click);
    connect(Command11, &QPushButton::clicked, this, &SaveECU2Disk::SaveECU2Disk_Command11_Click);
    connect(Command12, &QPushButton::clicked, this, &SaveECU2Disk::SaveECU2Disk_Command12_Click);
    connect(Command13, &QPushButton::clicked, this, &SaveECU2Disk::SaveECU2Disk_Command13_Click);
    connect(Command15, &QPushButton::clicked, this, &SaveECU2Disk::SaveECU2Disk_Command15_Click);
    connect(Command21, &QPushButton::clicked, this, &SaveECU2Disk::SaveECU2Disk_Command21_Click);
    connect(Send2Printer, &QAction::triggered, this, &SaveECU2Disk::SaveECU2Disk_Send2Printer_Click);
}

void SaveECU2Disk::buildUi()
{
    auto *layout = new QVBoxLayout(this);
    MenuBar = new QMenuBar(this);
    Print = MenuBar->addMenu(QStringLiteral("Print"));
    Send2Printer = Print->addAction(QStringLiteral("Send to Printer"));
    // setMenuBar puts the bar above every item of the vertical layout instead of making it one of
    // them.
    layout->setMenuBar(MenuBar);

    InfoText = new QPlainTextEdit(this);
    SetUpReportBox(InfoText);
    InfoText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(InfoText, 1);

    auto *checks = new QHBoxLayout;
    ReadOnlyCheck = new QCheckBox(QStringLiteral("Save read-only values"), this);
    SystemSettingsCheck = new QCheckBox(QStringLiteral("Save System settings"), this);
    NoEnvRead = new QCheckBox(QStringLiteral("supress environment reading"), this);
    checks->addWidget(ReadOnlyCheck);
    checks->addWidget(SystemSettingsCheck);
    checks->addWidget(NoEnvRead);
    layout->addLayout(checks);

    auto *files = new QHBoxLayout;
    Command1 = new QPushButton(QStringLiteral("Readout ECU"), this);
    Command3 = new QPushButton(QStringLiteral("Save data to file"), this);
    Command5 = new QPushButton(QStringLiteral("Load file"), this);
    Command4 = new QPushButton(QStringLiteral("Write to ECU"), this);
    // Row order on screen: read-out, save, load, write.
    for (QPushButton *b : {Command1, Command3, Command5, Command4})
        files->addWidget(b);
    layout->addLayout(files);

    auto *grid = new QGridLayout;
    int row = 0;
    // Both helpers capture row by reference, so each call places its widget in the current row,
    // and the ++row lines move on to the next.
    auto label = [this, grid, &row](const QString &text) {
        grid->addWidget(new QLabel(text, this), row, 0);
    };
    auto button = [this, grid, &row](const QString &text, int column) {
        auto *b = new QPushButton(text, this);
        grid->addWidget(b, row, column);
        return b;
    };
    label(QStringLiteral("Calibrate"));
    CalTemp = new QLineEdit(QStringLiteral("21"), this);
    grid->addWidget(CalTemp, row, 1);
    grid->addWidget(new QLabel(QStringLiteral("\u00B0C"), this), row, 2);
    Command6 = button(QStringLiteral("Execute"), 3);
    ++row;
    label(QStringLiteral("BossKey"));
    Command7 = button(QStringLiteral("unlock"), 1);
    Command8 = button(QStringLiteral("lock"), 3);
    ++row;
    label(QStringLiteral("AccessKey"));
    Command9 = button(QStringLiteral("unlock"), 1);
    Command10 = button(QStringLiteral("lock"), 3);
    ++row;
    label(QStringLiteral("Reset OpCnt"));
    Command11 = button(QStringLiteral("Execute"), 3);
    ++row;
    label(QStringLiteral("Ask \"Learn RC/ Cal.Temp\""));
    Command12 = button(QStringLiteral("Execute"), 3);
    ++row;
    label(QStringLiteral("Unlock via Keys1/Key2 Codes"));
    Command13 = button(QStringLiteral("Execute"), 3);
    ++row;
    Command15 = new QPushButton(QStringLiteral("Reset ECU to defaults"), this);
    // The two bottom buttons span all four grid columns.
    grid->addWidget(Command15, row, 0, 1, 4);
    ++row;
    Command21 = new QPushButton(QStringLiteral("Hardware Test"), this);
    grid->addWidget(Command21, row, 0, 1, 4);
    // The labels take the window's spare width; the row buttons share the
    // width of the widest, and the temperature box fits in their column.
    grid->setColumnStretch(0, 1);
    const QList<QPushButton *> rowButtons{Command6, Command7, Command8, Command9,
                                          Command10, Command11, Command12, Command13};
    int rowWidth = 0;
    // The widths come from sizeHint before any layout pass, so the longest caption decides the
    // common width.
    for (QPushButton *b : rowButtons)
        rowWidth = std::max(rowWidth, b->sizeHint().width());
    for (QPushButton *b : rowButtons)
        b->setFixedWidth(rowWidth);
    CalTemp->setFixedWidth(rowWidth);
    layout->addLayout(grid);

    ServiceResult = new QLabel(this);
    ServiceResult->setWordWrap(true);
    layout->addWidget(ServiceResult);
    Command2 = new QPushButton(QStringLiteral("Close"), this);
    layout->addWidget(Command2);
    // Enabled by the load steps when the ECU supports them.
    for (QPushButton *b : {Command21, Command6, Command12, Command13})
        b->setEnabled(false);
    resize(620, 760);
}

// Reads the ECU identity, then enables the hardware test, calibration, learn and key-unlock
// buttons only if the identity reports hardware-test support.
QCoro::Task<> SaveECU2Disk::LoadSteps()
{
    co_await m_.identity.ReadEcuIdentity();
    const bool supported = m_.identity.HardwareTestSupported;
    for (QPushButton *b : {Command21, Command6, Command12, Command13})
        b->setEnabled(supported);
}

// ---------------------------------------------------------------- the snapshot text

void SaveECU2Disk::setSnapshot(const QString &text)
{
    snapshot_ = text;
    // With updating_ raised, the textChanged handler leaves snapshot_ alone. Otherwise a loaded
    // text holding a lone LF would come back with CR LF and no longer match the file.
    ++updating_;
    InfoText->setPlainText(shown(text));
    --updating_;
}

void SaveECU2Disk::appendSnapshot(const QString &piece)
{
    snapshot_ += piece;
    ++updating_;
    // Inserting at the document's end converts and adds only the new piece instead of resetting
    // the whole text.
    QTextCursor end(InfoText->document());
    end.movePosition(QTextCursor::End);
    end.insertText(shown(piece));
    --updating_;
}

QCoro::Task<> SaveECU2Disk::readEnvironment()
{
    emit m_.menus.progressShowRequested();
    // ReadAllMenus stops as soon as a close is requested, and the progress-unload signal is
    // emitted either way.
    auto stop = [this] { return closeRequested(); };
    co_await m_.menus.ReadAllMenus(stop);
    emit m_.menus.progressUnloadRequested();
}

// readoutQueued_ is cleared only after ReadECU2File returns, whichever co_return it takes, so at
// most one read-out waits at a time.
void SaveECU2Disk::SaveECU2Disk_Command1_Click()
{
    // A read-out asked for while one waits adds nothing.
    if (readoutQueued_)
        return;
    readoutQueued_ = true;
    post([this]() -> QCoro::Task<> {
        co_await ReadECU2File();
        readoutQueued_ = false;
    });
}

QCoro::Task<> SaveECU2Disk::ReadECU2File()
{
    // The old snapshot is cleared and the box made read-only for the whole read-out, so user edits
    // cannot mix into the text being built.
    setSnapshot(QString());
    InfoText->setReadOnly(true);
    struct Editable
    {
        QPlainTextEdit *box;
        // Runs at every co_return, so the box becomes editable again even after a read-out that a
        // close cut short.
        ~Editable() { box->setReadOnly(false); }
    } editable{InfoText};

    // PrivilegeCode is reloaded only when system settings are to be saved, and is 0 otherwise.
    m_.modes.PrivilegeCode = SystemSettingsCheck->isChecked() ? AccessCodes::reloadPrivileged() : 0;
    co_await readEnvironment();
    // Every await is followed by a close check, so a closing window stops the read-out at the next
    // step.
    if (closeRequested())
        co_return;
    co_await m_.identity.ReadSerialAndPilot();
    if (closeRequested())
        co_return;
    appendSnapshot(EcuSnapshot::Header(clock_(), m_.identity));

    const bool readOnly = ReadOnlyCheck->isChecked();
    const bool system = SystemSettingsCheck->isChecked();
    MenuStore &store = m_.menus;
    // MenuCount is used as the index of the last menu and the loop includes it. A negative count
    // still visits menu 0, and a count past the store is cut to MaxMenus - 1.
    const int last = std::clamp(store.MenuCount, 0, MenuStore::MaxMenus - 1);
    for (int i = 0; i <= last; ++i) {
        if (!EcuSnapshot::MenuIncluded(i, readOnly, system))
            continue;
        MenuRecord &rec = store.menu(i);
        appendSnapshot(EcuSnapshot::MenuHead(i, rec.MenuTitle));
        // A parameter count outside 0 to MaxParams is held to that range before it indexes the
        // record's arrays.
        const int count = std::clamp(rec.ParamCount, 0, MenuRecord::MaxParams);
        for (int j = 0; j < count; ++j) {
            appendSnapshot(EcuSnapshot::ParamHead(rec.ParamName[j]));
            const bool read = co_await store.ReadParamValue(i, j);
            if (closeRequested())
                co_return;
            if (!read) {
                // The stored value may be old: it must not be written back.
                appendSnapshot(EcuSnapshot::NotRead + CrLf);
                continue;
            }
            // A value read outside its range is set to the limit in both the numeric value and the
            // text. The maximum is tested last, so with min 10, max 5 and a read value 3, the
            // value first becomes 10 and then 5.
            if (rec.number(j) < rec.ParamMin[j]) {
                rec.ParamValue[j] = rec.ParamMin[j];
                rec.ParamValueText[j] = NumText(rec.ParamMin[j]);
            }
            if (rec.number(j) > rec.ParamMax[j]) {
                rec.ParamValue[j] = rec.ParamMax[j];
                rec.ParamValueText[j] = NumText(rec.ParamMax[j]);
            }
            appendSnapshot(EcuSnapshot::ValueText(rec, j) + CrLf);
        }
    }
    appendSnapshot(EcuSnapshot::DataEnd);
}

// ---------------------------------------------------------------- files

QString SaveECU2Disk::chosenPath() const
{
    // absoluteFilePath joins fileName to the start folder, but an absolute fileName is returned as
    // it is.
    return QDir(FileDialogLogic::StartFolder(CMDialog.initDir)).absoluteFilePath(CMDialog.fileName);
}

QCoro::Task<bool> SaveECU2Disk::askFile(bool save)
{
    const auto kind = save ? FileDialogLogic::Kind::Save : FileDialogLogic::Kind::Open;
    // Filter and start folder are set again on every call, so the save and load dialogs always
    // start from the program's folder.
    CMDialog.filter = QStringLiteral("ECU-files|*.ecu");
    CMDialog.initDir = QCoreApplication::applicationDirPath();
    for (;;) {
        // A name the system cannot take is cleared and the dialog shown
        // again, whether it was proposed or chosen.
        if (!CMDialog.fileName.isEmpty() && !FileDialogLogic::IsUsableName(chosenPath()))
            CMDialog.fileName.clear();
        bool chosen = false;
        if (save)
            chosen = co_await Ui().ShowSave(this, CMDialog);
        else
            chosen = co_await Ui().ShowOpen(this, CMDialog);
        // Cancelling, or closing the dialog with an empty name, returns false and leaves the
        // caller with nothing to do.
        if (!chosen || CMDialog.fileName.isEmpty())
            co_return false;
        if (FileDialogLogic::IsAcceptableChoice(chosenPath(), kind))
            co_return true;
        // A choice that IsAcceptableChoice refuses is cleared, and the loop shows the dialog
        // again.
        CMDialog.fileName.clear();
    }
}

void SaveECU2Disk::SaveECU2Disk_Command3_Click()
{
    post([this] { return saveToFile(); });
}

QCoro::Task<> SaveECU2Disk::saveToFile()
{
    const EcuIdentity &id = m_.identity;
    // The proposed name is built from the pilot name, engine type and serial read into the
    // identity.
    CMDialog.fileName = EcuSnapshot::ProposedFileName(id.EcuPilotName, id.EngineType, id.SerNo);
    const bool chosen = co_await askFile(true);
    if (!chosen)
        co_return;
    QString path = chosenPath();
    // A name typed without an extension gets the one the load dialog looks
    // for. A dot inside a pilot's name ("J. Doe_...") is no extension.
    static const QRegularExpression extension(QStringLiteral("\\.[A-Za-z0-9]{1,4}$"));
    // The extension test looks only at the file name, not the folder. For example, "data.ecu" is
    // kept, while "data.backup" has five letters after its dot and becomes "data.backup.ecu".
    if (!extension.match(QFileInfo(path).fileName()).hasMatch())
        path += QStringLiteral(".ecu");
    // Asked after the extension is added, so the question names the file that would really be
    // replaced.
    if (QFileInfo::exists(path)) {
        const bool replace = co_await Ui().AskYesNo(
            this, QStringLiteral("The file %1 exists already. Replace it?").arg(path), AppTitle());
        if (!replace)
            co_return;
    }
    QString error;
    const QByteArray bytes = EcuSnapshot::FileBytes(snapshot_);
    // On failure the message carries the error text that SaveAtomically reports.
    if (!AnsiFile::SaveAtomically(path, bytes, &error)) {
        co_await Ui().MsgBox(this, QStringLiteral("Snapshot not saved: %1").arg(error), AppTitle());
        co_return;
    }
    // The file's code page has no room for some characters a user may type:
    // say so rather than let them turn into "?" unnoticed.
    if (AnsiFile::DecodeAnsi(bytes) != snapshot_ + CrLf) {
        const QString text = QStringLiteral("Saved, but some characters of the snapshot have no "
                                            "place in the file's code page and were written as "
                                            "\"?\".");
        co_await Ui().MsgBox(this, text, AppTitle());
    }
}

void SaveECU2Disk::SaveECU2Disk_Command5_Click()
{
    post([this] { return loadFromFile(); });
}

QCoro::Task<> SaveECU2Disk::loadFromFile()
{
    // Clearing the name makes the open dialog start without a proposal; the save's proposed name
    // is not carried over.
    CMDialog.fileName.clear();
    const bool chosen = co_await askFile(false);
    if (!chosen)
        co_return;
    // The whole file first: a file that cannot be read leaves the snapshot
    // as it was.
    QFile file(chosenPath());
    QString error;
    QByteArray bytes;
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
    } else if (file.size() > EcuSnapshot::MaxFileBytes) {
        error = QStringLiteral("the file is too large for an ECU snapshot");
    } else {
        bytes = file.readAll();
        // A read error after a successful open is reported, and the snapshot is left unchanged.
        if (file.error() != QFileDevice::NoError)
            error = file.errorString();
    }
    if (!error.isEmpty()) {
        co_await Ui().MsgBox(this, QStringLiteral("File not loaded: %1").arg(error), AppTitle());
        co_return;
    }
    setSnapshot(EcuSnapshot::TextOfFile(bytes));
}

// ---------------------------------------------------------------- write-back

void SaveECU2Disk::SaveECU2Disk_Command4_Click()
{
    // The write button stays disabled until the write-back step ends on any path, so no second
    // write-back can be queued behind it.
    Command4->setEnabled(false);
    post([this]() -> QCoro::Task<> {
        co_await WriteFile2ECU();
        Command4->setEnabled(true);
    });
}

QCoro::Task<> SaveECU2Disk::WriteFile2ECU()
{
    // Unlike the read-out, the write-back always reloads the privileged code, whatever the
    // checkboxes say.
    m_.modes.PrivilegeCode = AccessCodes::reloadPrivileged();
    // With environment reading suppressed, the decisions below rely on whatever the menu store and
    // identity already hold from an earlier read.
    if (!NoEnvRead->isChecked()) {
        co_await readEnvironment();
        if (closeRequested())
            co_return;
        co_await m_.identity.ReadSerialAndPilot();
        if (closeRequested())
            co_return;
    }
    // The results window is created once as a child of this window and reused; each run clears its
    // text.
    if (!results_)
        results_ = new WriteECUResults(this);
    WriteECUResults &results = *results_; // cannot close while running
    results.setRunning(true);
    results.show();
    results.raise();
    results.clearText();

    // Lives until the coroutine ends, so the range boxes come back on every return, including the
    // early ones.
    RangeBoxesOff quiet(m_.link);
    MenuStore &store = m_.menus;
    const QStringList lines = WriteBack::Lines(snapshot_);
    WriteBack::Walk walk;
    int errors = 0;
    int paramLines = 0;
    for (const QString &line : lines) {
        if (closeRequested())
            break;
        // Every line goes through walk.next, headings included, so the place it returns knows
        // which menu the following parameter lines belong to.
        const WriteBack::Place place = walk.next(line);
        // Only parameter lines are echoed and counted; paramLines tells an empty or foreign file
        // from one that merely had errors.
        if (WriteBack::IsParamLine(line)) {
            ++paramLines;
            results.append(WriteBack::Echo(line));
            const WriteBack::Decision d = WriteBack::Decide(line, place, store);
            switch (d.kind) {
            // This decision re-reads every menu in the middle of the walk before the following
            // lines are decided.
            case WriteBack::Decision::Kind::ReadEnvironment:
                co_await readEnvironment();
                results.append(CrLf);
                break;
            case WriteBack::Decision::Kind::ReadOnly:
                results.append(d.text + CrLf);
                break;
            case WriteBack::Decision::Kind::Error:
                results.append(d.text + CrLf);
                ++errors;
                break;
            case WriteBack::Decision::Kind::Write: {
                MenuRecord &rec = store.menu(d.menu);
                // The earlier value is kept so that a refused write can put it back.
                const QVariant before = rec.ParamValue[d.param];
                rec.ParamValue[d.param] = d.value;
                // From here on a close still has the ECU store what it took.
                storeOnClose_ = true;
                const bool accepted = co_await store.WriteParamValue(d.menu, d.param);
                if (accepted) {
                    // The value text changes only once the ECU accepted the write, so the text
                    // never shows a value the ECU refused.
                    rec.ParamValueText[d.param] = MenuStore::WireValue(d.value);
                    results.append(WriteBack::OkText + CrLf);
                } else {
                    // The store keeps what the ECU still holds.
                    rec.ParamValue[d.param] = before;
                    // A write that a close cut short is no fault of the ECU.
                    if (closeRequested())
                        co_return;
                    results.append(WriteBack::NotAcceptedText + CrLf);
                    ++errors;
                }
                break;
            }
            }
        }
        // The error count is shown after every line, so a long write-back shows its progress.
        results.ErrorLabel->setText(WriteBack::ErrorLabel(errors));
    }
    if (closeRequested())
        co_return; // the closing steps store what was written
    // The written values last only once the ECU has stored them.
    const bool stored = co_await m_.link.QueryOk(ServiceCommands::StoreLine);
    if (!stored && closeRequested())
        co_return; // the closing steps send it once more
    // From here the store has been asked, so ClosingSteps has nothing left to store, whether the
    // ECU accepted or not.
    storeOnClose_ = false;
    if (!stored) {
        results.append(WriteBack::Echo(ServiceCommands::StoreLine) + WriteBack::NotAcceptedText + CrLf);
        ++errors;
    }
    results.append(WriteBack::DoneLine + CrLf);
    Ui().Beep();
    // A snapshot with no parameter line at all says so, instead of reporting zero errors.
    const QString verdict = paramLines == 0 ? QStringLiteral("No parameter line found")
                                            : WriteBack::ErrorLabel(errors);
    results.ErrorLabel->setText(verdict + QStringLiteral("    DONE !"));
    results.setRunning(false);
}

// Sends the store line only when a write-back left storeOnClose_ set; otherwise closing sends
// nothing.
QCoro::Task<> SaveECU2Disk::ClosingSteps()
{
    // A write-back cut short by the close: what the ECU took lasts only once
    // it has stored it.
    if (!storeOnClose_)
        co_return;
    // Cleared before the query, so the store is asked at most once per cut-short write-back.
    storeOnClose_ = false;
    co_await m_.link.QueryOk(ServiceCommands::StoreLine);
}

// ---------------------------------------------------------------- printing

void SaveECU2Disk::SaveECU2Disk_Send2Printer_Click()
{
    post([this] { return printSnapshot(); });
}

QCoro::Task<> SaveECU2Disk::printSnapshot()
{
    // The distinct document name tells this configuration print from the data report.
    co_await PrintReportText(this, snapshot_, m_.identity.EngineType,
                             QStringLiteral("ECU_Configuration"));
}

// ---------------------------------------------------------------- service commands

void SaveECU2Disk::showServiceResult(const QString &text, bool done)
{
    ServiceResult->setText(text);
    // A command that was not done shows in dark red, and a done one goes back to the default
    // style.
    ServiceResult->setStyleSheet(done ? QString() : QStringLiteral("color: #b00000;"));
}

void SaveECU2Disk::postService(const QString &what, LineMaker lines)
{
    // what and lines are captured by value, so the posted step keeps them after this call returns.
    post([this, what, lines] { return runService(what, lines); });
}

QCoro::Task<> SaveECU2Disk::runService(QString what, LineMaker lines)
{
    // Without a guard number nothing is sent: the result line says so first, then a message box
    // explains.
    const QString guard = ServiceGuard();
    if (guard.isEmpty()) {
        showServiceResult(ServiceCommands::NotSentText(what, QStringLiteral("the guard number is not set")),
                          false);
        co_await Ui().MsgBox(this, ServiceGuardMissingText(), AppTitle());
        co_return;
    }
    // The lines are built only now, from the guard read at the moment the step runs.
    const QStringList toSend = lines(guard);
    const ServiceCommands::Outcome outcome = co_await ServiceCommands::Send(m_.link, what, toSend);
    showServiceResult(outcome.text, outcome.done);
}

void SaveECU2Disk::SaveECU2Disk_Command6_Click()
{
    // The temperature as it stands when the button is pressed.
    const QString typed = CalTemp->text();
    post([this, typed] { return calibrate(typed); });
}

QCoro::Task<> SaveECU2Disk::calibrate(QString typed)
{
    const QString what = QStringLiteral("Calibrate");
    // A refused temperature gets a "not sent" result line and a message box with the refusal text,
    // and nothing reaches the ECU.
    const std::optional<QString> refusal = ServiceCommands::CalibrationRefusal(typed);
    if (refusal) {
        showServiceResult(ServiceCommands::NotSentText(what, QStringLiteral("no valid temperature")),
                          false);
        co_await Ui().MsgBox(this, *refusal, AppTitle());
        co_return;
    }
    // The calibration line is service 0, carrying the temperature text exactly as typed.
    LineMaker line = [typed](const QString &g) {
        return QStringList{ServiceCommands::SerLine(0, typed, g)};
    };
    co_await runService(what, line);
}

namespace {
// Builds the two lines of a key command: the service line carrying value, then the store line so
// the change lasts.
std::function<QStringList(const QString &)> keyLock(int service, int value)
{
    return [service, value](const QString &g) {
        return QStringList{ServiceCommands::SerLine(service, QString::number(value), g),
                           ServiceCommands::StoreLine};
    };
}
} // namespace

void SaveECU2Disk::SaveECU2Disk_Command7_Click()
{
    // BossKey uses service 2 and AccessKey service 3; value 1 unlocks and value 0 locks.
    postService(QStringLiteral("BossKey unlock"), keyLock(2, 1));
}

void SaveECU2Disk::SaveECU2Disk_Command8_Click()
{
    postService(QStringLiteral("BossKey lock"), keyLock(2, 0));
}

void SaveECU2Disk::SaveECU2Disk_Command9_Click()
{
    postService(QStringLiteral("AccessKey unlock"), keyLock(3, 1));
}

void SaveECU2Disk::SaveECU2Disk_Command10_Click()
{
    postService(QStringLiteral("AccessKey lock"), keyLock(3, 0));
}

void SaveECU2Disk::SaveECU2Disk_Command11_Click()
{
    // A single service-1 line with value 0, with no store line after it.
    postService(QStringLiteral("Reset OpCnt"), [](const QString &g) {
        return QStringList{ServiceCommands::SerLine(1, QStringLiteral("0"), g)};
    });
}

void SaveECU2Disk::SaveECU2Disk_Command12_Click()
{
    postService(QStringLiteral("Learn RC/ Cal.Temp"), [](const QString &g) {
        return QStringList{ServiceCommands::SerLine(10, QStringLiteral("0"), g)};
    });
}

void SaveECU2Disk::SaveECU2Disk_Command13_Click()
{
    post([this] { return unlockByKeys(); });
}

QCoro::Task<> SaveECU2Disk::unlockByKeys()
{
    const QString what = QStringLiteral("Unlock via Keys1/Key2 Codes");
    const QString guard = ServiceGuard();
    const std::optional<quint32> secret = UnlockSecret();
    if (guard.isEmpty() || !secret) {
        showServiceResult(ServiceCommands::NotSentText(what, QStringLiteral("a setting is missing")),
                          false);
        const QString text = guard.isEmpty() ? ServiceGuardMissingText() : UnlockSecretMissingText();
        co_await Ui().MsgBox(this, text, AppTitle());
        co_return;
    }
    // bounded excludes its upper end, so key 1 lies in 1 to 65535.
    const quint32 key1 = QRandomGenerator::global()->bounded(1u, 65536u);
    // Key 2 comes from the operating time of this very reply; another
    // reply's numbers would give a key the ECU refuses.
    const bool answered = co_await m_.link.QueryOk(QStringLiteral("1,RTY,1"), 7);
    if (!answered) {
        showServiceResult(ServiceCommands::NotSentText(
                              what, QStringLiteral("the ECU did not answer \"1,RTY,1\"")),
                          false);
        co_return;
    }
    // The seventh value of the reply just received feeds key 2, together with key 1 and the
    // secret.
    const quint32 key2 = UnlockKey2(key1, m_.link.Reply.ReplyValues[6], *secret);
    // Key 1 goes out as service 7 and key 2 as service 8, both under the service guard.
    const QStringList lines{ServiceCommands::SerLine(7, NumText(key1), guard),
                            ServiceCommands::SerLine(8, NumText(key2), guard)};
    const ServiceCommands::Outcome outcome = co_await ServiceCommands::Send(m_.link, what, lines);
    showServiceResult(outcome.text, outcome.done);
}

void SaveECU2Disk::SaveECU2Disk_Command15_Click()
{
    post([this] { return resetToDefaults(); });
}

QCoro::Task<> SaveECU2Disk::resetToDefaults()
{
    const QString what = QStringLiteral("Reset ECU to defaults");
    const QString service = ServiceGuard();
    const QString reset = ResetGuard();
    // Both guard numbers are needed. When both are missing, the message names the reset guard.
    if (service.isEmpty() || reset.isEmpty()) {
        showServiceResult(ServiceCommands::NotSentText(what, QStringLiteral("the guard number is not set")),
                          false);
        const QString text = reset.isEmpty() ? ResetGuardMissingText() : ServiceGuardMissingText();
        co_await Ui().MsgBox(this, text, AppTitle());
        co_return;
    }
    const bool confirmed = co_await Ui().AskYesNo(
        this,
        QStringLiteral("Reset the ECU to its defaults? Every setting of the ECU is replaced by the "
                       "maker's value."),
        AppTitle());
    // A cancelled reset is shown as not sent, so the result line does not keep an earlier
    // command's outcome.
    if (!confirmed) {
        showServiceResult(ServiceCommands::NotSentText(what, QStringLiteral("cancelled")), false);
        co_return;
    }
    // Both lines, in this order, whatever the first one's reply: the second
    // switches the glow plug off.
    const QStringList lines{ServiceCommands::ResetLine(reset),
                            ServiceCommands::SerLine(5, QStringLiteral("0"), service)};
    const ServiceCommands::Outcome outcome = co_await ServiceCommands::Send(m_.link, what, lines);
    showServiceResult(outcome.text, outcome.done);
}

// ---------------------------------------------------------------- hardware test and closing

void SaveECU2Disk::SaveECU2Disk_Command21_Click()
{
    post([this] { return hardwareTest(); });
}

QCoro::Task<> SaveECU2Disk::hardwareTest()
{
    // The window is hidden during the test and shown again afterwards, unless a close was
    // requested meanwhile.
    hide();
    co_await RunHardwareTest(m_, *this);
    if (!closeRequested()) {
        show();
        raise();
    }
}

void SaveECU2Disk::SaveECU2Disk_Command2_Click()
{
    close();
}
