// The file dialogs' decisions, driven without a dialog: the filter, the
// start folder, which names are usable, and the show-again loop.

#include "platform/FileDialogLogic.h"

#include <QCoro/QCoroTask>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

using namespace FileDialogLogic;

namespace {
// Blocks until the coroutine finishes, using QCoro::waitFor, which keeps an event loop running.
// This lets each test drive Run as an ordinary call and read its bool result.
template <typename T>
T run(QCoro::Task<T> &&task)
{
    return QCoro::waitFor(std::move(task));
}
} // namespace

// Each dialog showing is replaced by a ShowFn lambda. The lambda records the name proposed to the
// dialog and returns a scripted answer, where a string is a chosen path and nullopt is Cancel.
class TstFileDialogLogic : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void qtNameFilter_data();
    void qtNameFilter();
    void startFolder();
    void acceptableChoice_data();
    void acceptableChoice();
    void runShowsAgainAfterUnusableNames();
    void runCancelChangesNothing();

private:
    // Shared by every slot for the whole test case, together with the empty flight.log that
    // initTestCase makes in it.
    QTemporaryDir dir_;
    QString existing_;
};

// Creates existing_ as an empty file, so the open-mode checks have a file that really exists. The
// QFile closes when it leaves scope.
void TstFileDialogLogic::initTestCase()
{
    QVERIFY(dir_.isValid());
    existing_ = dir_.filePath(QStringLiteral("flight.log"));
    QFile f(existing_);
    QVERIFY(f.open(QIODevice::WriteOnly));
}

void TstFileDialogLogic::qtNameFilter_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("expected");
    // Each "name|pattern" pair becomes "name (pattern)", several pairs are joined by ";;",
    // patterns split by ';' become space-separated, and an empty filter gives an empty string.
    QTest::newRow("log") << "Log-files|*.log" << "Log-files (*.log)";
    QTest::newRow("ecu") << "ECU-files|*.ecu" << "ECU-files (*.ecu)";
    QTest::newRow("two pairs") << "Log-files|*.log|All|*.*" << "Log-files (*.log);;All (*.*)";
    QTest::newRow("several patterns") << "Texts|*.txt;*.log" << "Texts (*.txt *.log)";
    QTest::newRow("none") << "" << "";
}

void TstFileDialogLogic::qtNameFilter()
{
    QFETCH(QString, filter);
    QFETCH(QString, expected);
    QCOMPARE(QtNameFilter(filter), expected);
}

void TstFileDialogLogic::startFolder()
{
    // An empty folder falls back to the application's directory, and an existing writable folder
    // is returned unchanged.
    QCOMPARE(StartFolder(QString()), QCoreApplication::applicationDirPath());
    QCOMPARE(StartFolder(dir_.path()), dir_.path());
    // A folder no file can be made in: the user's documents instead.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // A path that does not exist and a path naming a file both count as folders no file can be
    // made in.
    QCOMPARE(StartFolder(dir_.filePath(QStringLiteral("gone"))), documents);
    QCOMPARE(StartFolder(existing_), documents);
    // No file matching .write-probe* may be left in the folder after the calls above.
    QVERIFY(QDir(dir_.path()).entryList(QStringList{QStringLiteral(".write-probe*")},
                                        QDir::Files | QDir::Hidden).isEmpty());
#ifdef Q_OS_UNIX
    // Root can create files in a folder whatever its permission bits, so the locked-folder case
    // only holds for other users.
    if (::geteuid() != 0) { // root writes anywhere
        const QString locked = dir_.filePath(QStringLiteral("locked"));
        QVERIFY(QDir().mkdir(locked));
        // Owner may read and enter but not write, so the folder exists yet refuses new files.
        QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
        QCOMPARE(StartFolder(locked), documents);
        // Write permission is given back so QTemporaryDir can delete the folder on destruction.
        QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
#endif
}

void TstFileDialogLogic::acceptableChoice_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("open");
    QTest::addColumn<bool>("save");
    const QString d = dir_.path();
    // Open needs a file that exists. Save also takes a new name in an existing folder. Every other
    // row is refused by both kinds.
    QTest::newRow("existing file") << existing_ << true << true;
    QTest::newRow("new name") << d + "/141226_150709" << false << true;
    QTest::newRow("empty") << "" << false << false;
    QTest::newRow("NUL inside") << d + QStringLiteral("/a") + QChar(0) + "b.log" << false << false;
    QTest::newRow("a folder") << d << false << false;
    QTest::newRow("ends in a slash") << d + "/new/" << false << false;
    QTest::newRow("folder missing") << d + "/missing/x.log" << false << false;
    // A single name component of 256 characters, one more than the 255 many file systems allow.
    QTest::newRow("name too long") << d + "/" + QString(256, 'x') << false << false;
}

void TstFileDialogLogic::acceptableChoice()
{
    QFETCH(QString, path);
    QFETCH(bool, open);
    QFETCH(bool, save);
    QCOMPARE(IsAcceptableChoice(path, Kind::Open), open);
    QCOMPARE(IsAcceptableChoice(path, Kind::Save), save);
}

// Two scripted answers: first the folder itself, which Save must refuse, then a new file name in
// it.
void TstFileDialogLogic::runShowsAgainAfterUnusableNames()
{
    // The proposal lies under a "missing" folder that does not exist below the start folder, so it
    // cannot be used.
    FileDialogState state{QStringLiteral("missing/141226_150709"),
                          QStringLiteral("Log-files|*.log"), dir_.path()};
    QStringList proposals;
    QStringList answers = {dir_.path(), dir_.filePath("new.log")};
    // Each showing takes the next scripted answer. The list holds exactly two, matching the two
    // showings the test expects.
    const ShowFn answer = [&](QString proposal) -> QCoro::Task<std::optional<QString>> {
        proposals.append(proposal);
        co_return answers.takeFirst();
    };
    // Run returns true once an answer is accepted and writes that path into state.fileName.
    const bool ok = run(Run(state, Kind::Save, answer));
    QVERIFY(ok);
    // The unusable proposal is cleared before the first showing, and a
    // folder chosen as the file brings the dialog back with an empty name.
    QCOMPARE(proposals, QStringList({QString(), QString()}));
    QCOMPARE(state.fileName, dir_.filePath("new.log"));

    // A usable proposal, relative to the start folder, is kept.
    state.fileName = QStringLiteral("141226_150709");
    proposals.clear();
    const ShowFn chooseExisting = [&](QString proposal) -> QCoro::Task<std::optional<QString>> {
        proposals.append(proposal);
        // A copy: GCC 12 moves from a member named in co_return.
        co_return std::optional<QString>(existing_);
    };
    // The existing file is acceptable for Open at once, so the dialog shows only one time.
    const bool opened = run(Run(state, Kind::Open, chooseExisting));
    QVERIFY(opened);
    QCOMPARE(proposals, QStringList({QStringLiteral("141226_150709")}));
    QCOMPARE(state.fileName, existing_);
}

void TstFileDialogLogic::runCancelChangesNothing()
{
    FileDialogState state{QStringLiteral("proposed"), QStringLiteral("ECU-files|*.ecu"),
                          dir_.path()};
    // Counts showings. The first answer names a file that does not exist, which Open refuses; the
    // second is Cancel.
    int shown = 0;
    // A new name in an open dialog is refused; the Cancel that follows ends it.
    const ShowFn newNameThenCancel = [&](QString) -> QCoro::Task<std::optional<QString>> {
        if (++shown == 1)
            co_return dir_.filePath("new.ecu");
        co_return std::nullopt;
    };
    // Cancel makes Run return false and leaves both fileName and initDir exactly as they were
    // before.
    const bool ok = run(Run(state, Kind::Open, newNameThenCancel));
    QVERIFY(!ok);
    QCOMPARE(shown, 2);
    QCOMPARE(state.fileName, QStringLiteral("proposed"));
    QCOMPARE(state.initDir, dir_.path());
}

// No dialog is ever shown, so a GUI-less application is enough.
QTEST_GUILESS_MAIN(TstFileDialogLogic)
#include "tst_filedialoglogic.moc"
