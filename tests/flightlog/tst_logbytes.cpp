// The log window keeps the ECU's bytes: a dump with windows-1252 bytes saved
// byte for byte, a file loaded and saved again unchanged, a dump without a
// header, and the header's columns standing over the data's. Driven from the
// main window's "Log Data Screen" button.

#include "AppFixture.h"
#include "flightlog/FlightData.h"
#include "flightlog/HeldLog.h"
#include "flightlog/LogTextBoxes.h"

#include <QAction>
#include <QFile>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QtTest>

namespace {

struct Fx : AppFixture
{
    QTemporaryDir dir;
    QPointer<FlightData> log;

    // The log window opened by its button and loaded (its identity read);
    // null, with why() saying what did not happen, when it is not.
    FlightData *openLog()
    {
        if (!startConnected())
            return nullptr;
        window->show();
        QTest::mouseClick(window->Command1, Qt::LeftButton);
        log = qobject_cast<FlightData *>(window->openChild());
        if (!log) {
            fail("the log window did not open");
            return nullptr;
        }
        if (!waitUntil([&] { return log && log->isLoaded() && !log->busy(); })) {
            fail("the log window did not load");
            return nullptr;
        }
        return log;
    }
    bool click(QPushButton *button)
    {
        QTest::mouseClick(button, Qt::LeftButton);
        return waitUntil([&] { return !log->busy(); });
    }
    bool trigger(QAction *action)
    {
        action->trigger();
        return waitUntil([&] { return !log->busy(); });
    }
    QString path(const QString &name) const { return dir.filePath(name); }
    QByteArray read(const QString &name) const
    {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    void write(const QString &name, const QByteArray &bytes)
    {
        QFile f(path(name));
        if (f.open(QIODevice::WriteOnly))
            f.write(bytes);
    }
};

// The x where text position pos of a box's first line is drawn, in window
// coordinates.
int columnX(QPlainTextEdit *box, int pos)
{
    QTextCursor c(box->document()->firstBlock());
    c.setPosition(pos);
    return box->viewport()->mapTo(box->window(), box->cursorRect(c).topLeft()).x();
}

QList<int> tabStarts(const QString &line)
{
    QList<int> starts{0};
    for (int i = 0; i < line.size(); ++i)
        if (line[i] == QLatin1Char('\t'))
            starts << i + 1;
    return starts;
}

} // namespace

class TstLogBytes : public QObject
{
    Q_OBJECT

private slots:
    void dumpSavedByteForByte();
    void loadThenSaveUnchanged();
    void dumpWithoutHeader();
    void headerStandsOverItsColumns();
};

void TstLogBytes::dumpSavedByteForByte()
{
    Fx fx;
    // Every byte from 0x80 to 0xA0, in the header and in a data line.
    QByteArray high;
    for (int b = 0x80; b <= 0xA0; ++b)
        high += char(b);
    const QByteArray header = "T\tRpm \xE9\x80\x96\x92\xA0\xB0";
    const QByteArray data1 = "1\t2\xA0" "3\t" + high;
    const QByteArray data2 = "2\t\x81\x8D\x8F\x90\x9D";
    const QByteArray data3 = "3\t4";
    fx.ecu->setLogDump(QStringLiteral("1,XLO,1"),
                       {QStringLiteral("Run"), QStringLiteral("Log"), QString::fromLatin1(header),
                        QString::fromLatin1(data1), QString::fromLatin1(data2),
                        QString::fromLatin1(data3)});
    FlightData *w = fx.openLog();
    QVERIFY2(w, fx.why());
    QVERIFY(fx.click(w->Command2));
    QCOMPARE(fx.module->link.LogLineCount, 7);
    // Shown as the characters those bytes are, not as empty boxes.
    QVERIFY(w->FlightDataTop->text().contains(QStringLiteral("é€–’\u00A0°")));

    fx.ui.fileAnswers << fx.path(QStringLiteral("dump.log"));
    QVERIFY(fx.trigger(w->Speichern));
    QCOMPARE(w->LogNotSaved, 0);
    QCOMPARE(fx.read(QStringLiteral("dump.log")),
             header + "\r\n" + data1 + "\r\n" + data2 + "\r\n" + data3 + "\r\n\r\n");
    QVERIFY(fx.ui.messages.isEmpty());
}

void TstLogBytes::loadThenSaveUnchanged()
{
    Fx fx;
    const QByteArray file = "T\tRpm\xA0(1/min)\r\n0\t31\xA0" "000\t\x80\r\n1\t\x81\xA0 x\r\n\r\n";
    fx.write(QStringLiteral("in.log"), file);
    FlightData *w = fx.openLog();
    QVERIFY2(w, fx.why());
    fx.ui.fileAnswers << fx.path(QStringLiteral("in.log")) << fx.path(QStringLiteral("out.log"));
    QVERIFY(fx.trigger(w->Laden));
    QCOMPARE(fx.module->link.LogLineCount, 6);
    QVERIFY(fx.trigger(w->Speichern));
    QCOMPARE(fx.read(QStringLiteral("out.log")), file);

    // What the user types is saved too, its no-break spaces kept.
    QTextCursor end(w->FlightDataText->document());
    end.movePosition(QTextCursor::End);
    w->FlightDataText->setTextCursor(end);
    w->FlightDataText->setFocus();
    QTest::keyClicks(w->FlightDataText, QStringLiteral("2\t9"));
    fx.ui.fileAnswers << fx.path(QStringLiteral("typed.log"));
    QVERIFY(fx.trigger(w->Speichern));
    QCOMPARE(fx.read(QStringLiteral("typed.log")),
             QByteArray("T\tRpm\xA0(1/min)\r\n0\t31\xA0" "000\t\x80\r\n1\t\x81\xA0 x\r\n2\t9\r\n"));
}

void TstLogBytes::dumpWithoutHeader()
{
    Fx fx;
    fx.ecu->setLogDump(QStringLiteral("1,XLO,1"), {QStringLiteral("Run"), QStringLiteral("Log")});
    FlightData *w = fx.openLog();
    QVERIFY2(w, fx.why());
    QVERIFY(fx.click(w->Command2));
    QCOMPARE(fx.module->link.LogLineCount, 4);
    QCOMPARE(w->FlightDataTop->text(), QString());
    QCOMPARE(HeldLog::Header(fx.module->link), QString());
    fx.ui.fileAnswers << fx.path(QStringLiteral("empty.log"));
    QVERIFY(fx.trigger(w->Speichern));
    QCOMPARE(fx.read(QStringLiteral("empty.log")), QByteArray("\r\n\r\n"));
}

void TstLogBytes::headerStandsOverItsColumns()
{
    Fx fx;
    fx.ecu->setLogDumpDataLines(40);
    FlightData *w = fx.openLog();
    QVERIFY2(w, fx.why());
    QVERIFY(fx.click(w->Command2));
    QVERIFY(QTest::qWaitForWindowExposed(w));
    const QString header = w->FlightDataTop->text();
    const QString first = HeldLog::DataLines(fx.module->link).first();
    QCOMPARE(tabStarts(header).size(), 11);
    QCOMPARE(tabStarts(first).size(), 11);
    // Both from their start, one tab width: every column's name starts where
    // its values start.
    const QList<int> h = tabStarts(header);
    const QList<int> d = tabStarts(first);
    for (int c = 0; c < 11; ++c)
        QVERIFY2(qAbs(columnX(w->FlightDataTop, h[c]) - columnX(w->FlightDataText, d[c])) <= 1,
                 qPrintable(QStringLiteral("column %1").arg(c)));
    // Every column is in sight at the window's own size.
    const int lastEnd = columnX(w->FlightDataText, int(first.size()));
    QVERIFY2(lastEnd < w->FlightDataText->viewport()->mapTo(w, QPoint(w->FlightDataText->viewport()->width(), 0)).x(),
             qPrintable(QString::number(lastEnd)));
    QCOMPARE(w->FlightDataTop->horizontalScrollBar()->value(), 0);

    // Scrolled sideways, the header goes along.
    w->resize(300, w->height());
    QVERIFY(waitUntil([&] { return w->FlightDataText->horizontalScrollBar()->maximum() > 0; }));
    w->FlightDataText->horizontalScrollBar()->setValue(120);
    QCOMPARE(columnX(w->FlightDataTop, h[3]), columnX(w->FlightDataText, d[3]));
}

QTEST_MAIN(TstLogBytes)
#include "tst_logbytes.moc"
