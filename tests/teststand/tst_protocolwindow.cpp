// The protocol window and the held lines written together: one heading per
// protocol, "Clear", a text emptied by hand, a close by the frame, the save
// with its proposed name and its exact bytes, and the full table.

#include "ScriptedUi.h"
#include "teststand/ProtocolBook.h"
#include "teststand/Protocoll.h"

#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace ProtocolFormat;

namespace {

HeadingInfo heading()
{
    HeadingInfo h;
    h.now = QDateTime(QDate(2026, 12, 14), QTime(9, 5, 7));
    h.EngineType = QStringLiteral("KJ80");
    h.SerialNumberText = QStringLiteral("4711");
    h.AmbientTempText = QStringLiteral("21");
    h.AmbientPressureText = QStringLiteral("997");
    h.TestStand_CorrFakt_Text = QStringLiteral("1,072");
    h.TotalFaktor_Text = QStringLiteral(" 1.072");
    return h;
}

LineValues line(float setRpm)
{
    LineValues v;
    v.EcuSetRpm = setRpm;
    return v;
}

const ColumnSelection None{};
const QTime At(9, 5, 8);

int count(const QString &text, const QString &what)
{
    return int(text.count(what));
}

} // namespace

class TstProtocolWindow : public QObject
{
    Q_OBJECT

private slots:
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void cleanupTestCase() { QLocale::setDefault(QLocale::c()); }

    void oneHeadingPerProtocol()
    {
        ProtocolBook book;
        book.Start();
        Protocoll &w = book.Window();
        QVERIFY(!w.isVisible());
        QCOMPARE(w.windowTitle(), QStringLiteral("Test Protocoll "));
        book.WriteData2Protocol(heading(), None, line(45000), At);
        book.WriteData2Protocol(heading(), None, line(46000), At);
        QCOMPARE(count(w.Text(), QStringLiteral("Quellmar Engine Testprotocol")), 1);
        QVERIFY(w.Text().endsWith(QStringLiteral("S_Rpm1\t\n45000 \t\n46000 \t\n")));
        QCOMPARE(book.store.ProtocolLineCount(), 2);

        // Emptied by hand: a new heading, the held lines go on counting.
        w.ProtocollText->selectAll();
        QTest::keyClick(w.ProtocollText, Qt::Key_Delete);
        book.WriteData2Protocol(heading(), None, line(47000), At);
        QCOMPARE(count(w.Text(), QStringLiteral("Quellmar Engine Testprotocol")), 1);
        QVERIFY(w.Text().startsWith(QStringLiteral("Quellmar")));
        QCOMPARE(book.store.ProtocolLineCount(), 3);

        // "Clear": text and held lines both start again.
        QTest::mouseClick(w.Command3, Qt::LeftButton);
        QVERIFY(w.TextIsEmpty());
        QCOMPARE(book.store.ProtocolLineCount(), 0);
        book.WriteData2Protocol(heading(), None, line(48000), At);
        QCOMPARE(book.store.ProtocolLine(0), QStringLiteral("48000 \t"));
    }

    // Closed by its frame or its button the window only hides: the heading,
    // the only copy, stays and is not written twice.
    void closeKeepsText()
    {
        ProtocolBook book;
        book.Start();
        Protocoll &w = book.Window();
        w.show();
        book.WriteData2Protocol(heading(), None, line(45000), At);
        QVERIFY(w.close());
        QVERIFY(book.HasWindow());
        QVERIFY(!w.isVisible());
        w.show();
        QTest::mouseClick(w.Command1, Qt::LeftButton);
        QVERIFY(!w.isVisible());
        book.WriteData2Protocol(heading(), None, line(46000), At);
        QCOMPARE(count(w.Text(), QStringLiteral("Quellmar")), 1);
        QCOMPARE(count(w.Text(), QStringLiteral("\t\n")), 3);
    }

    void saveWritesTheTextAsItStands()
    {
        ScriptedUi ui;
        QTemporaryDir dir;
        ProtocolBook book;
        book.Start();
        Protocoll &w = book.Window();
        book.WriteData2Protocol(heading(), None, line(45000), At);
        const QString path = dir.filePath(QStringLiteral("run1"));
        ui.fileAnswers << path;
        QSignalSpy done(&w, &Protocoll::saveFinished);
        QTest::mouseClick(w.Command4, Qt::LeftButton);
        QVERIFY(done.size() == 1 || done.wait(5000));
        QCOMPARE(done.at(0).at(0).toBool(), true);
        QCOMPARE(ui.fileDialogProposals.size(), 1);
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{6}_\\d{6}$"))
                    .match(ui.fileDialogProposals[0]).hasMatch());
        QCOMPARE(w.CMDialog.filter, QStringLiteral("Log-files|*.log"));
        QFile f(path); // no extension added
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QVERIFY(bytes.startsWith("Quellmar Engine Testprotocol\r\n\r\nDate:\t"));
        QVERIFY(bytes.contains("Air Temperature: \t21 \xB0" "C\r\n"));
        QVERIFY(bytes.endsWith("\r\nS_Rpm1\t\r\n45000 \t\r\n\r\n"));
        QCOMPARE(bytes.count('\n'), bytes.count("\r\n"));

        // Cancel writes nothing.
        QFile::remove(path);
        QTest::mouseClick(w.Command4, Qt::LeftButton);
        QVERIFY(done.size() == 2 || done.wait(5000));
        QCOMPARE(done.at(1).at(0).toBool(), false);
        QVERIFY(!QFile::exists(path));
    }

    // An empty protocol saves as a single CR LF.
    void saveEmptyProtocol()
    {
        ScriptedUi ui;
        QTemporaryDir dir;
        ProtocolBook book;
        book.Start();
        Protocoll &w = book.Window();
        ui.fileAnswers << dir.filePath(QStringLiteral("empty.log"));
        QSignalSpy done(&w, &Protocoll::saveFinished);
        QTest::mouseClick(w.Command4, Qt::LeftButton);
        QVERIFY(done.size() == 1 || done.wait(5000));
        QFile f(dir.filePath(QStringLiteral("empty.log")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("\r\n"));
    }

    // The 1002nd line: the table stops at 1001 lines with one warning, the
    // window's text keeps every line.
    void fullTable()
    {
        ProtocolBook book;
        book.Start();
        int warnings = 0;
        for (int i = 0; i < 1003; ++i) {
            if (!book.WriteData2Protocol(heading(), None, line(float(i)), At))
                ++warnings;
        }
        QCOMPARE(warnings, 1);
        QCOMPARE(book.store.ProtocolLineCount(), 1001);
        QCOMPARE(book.store.ProtocolLine(1000), QStringLiteral("1000  \t"));
        const QString text = book.Window().Text();
        QVERIFY(text.endsWith(QStringLiteral("1001  \t\n1002  \t\n")));
    }
};

QTEST_MAIN(TstProtocolWindow)
#include "tst_protocolwindow.moc"
