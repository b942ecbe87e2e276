// The settings store stands in for the registry: texts come back exactly as
// written, reach the disk at once, and a copy of the file read by a second
// store (a later run of the program) sees the same texts.

#include "platform/SettingsStore.h"
#include "support/TestSettings.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

class TstSettingsStore : public QObject
{
    Q_OBJECT

private slots:
    void storedExactly_data();
    void storedExactly();
    void defaultsWhenMissing();
    void writtenToDiskAtOnce();
    void batchDefersToItsEnd();
    void handEditedValuesReadAsText_data();
    void handEditedValuesReadAsText();
    void unsavableSettingsAreSaidOnce();
    void handWrittenLinesDoNotUndoSaves_data();
    void handWrittenLinesDoNotUndoSaves();

private:
    // What a fresh process would read from the file as it is on disk now.
    // A copy under another name keeps QSettings' per-file cache out of it.
    QString readFromDisk(const TestSettings &ts, const QString &section, const QString &key);
    QTemporaryDir scratch_;
    int copies_ = 0;
};

QString TstSettingsStore::readFromDisk(const TestSettings &ts, const QString &section,
                                       const QString &key)
{
    const QString copy = scratch_.filePath(QStringLiteral("copy%1.ini").arg(++copies_));
    if (!QFile::copy(ts.iniPath(), copy))
        return QStringLiteral("<no file>");
    SettingsStore other(copy);
    return other.GetSetting(section, key, QStringLiteral("<missing>"));
}

void TstSettingsStore::storedExactly_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::newRow("leading blank") << "RS232" << "Baudrate" << " 9600";
    QTest::newRow("flag True") << "MEN_0" << "P_3_CHEN" << "True";
    QTest::newRow("flag False with blank") << "MEN_0" << "P_3_ITSEL" << " False";
    QTest::newRow("fraction") << "MEN_1" << "P_0_MIN" << " .05";
    QTest::newRow("commas") << "MEN_2" << "P_1_NAM" << "Pump, start,stop";
    QTest::newRow("comma list") << "RS232" << "Line" << "9600,N,8,1";
    QTest::newRow("equals, semicolon") << "MEN_2" << "P_2_NAM" << "a=b;c # d";
    QTest::newRow("quotes") << "MEN_2" << "P_3_NAM" << "say \"hi\" 'x'";
    QTest::newRow("blanks both ends") << "MEN_2" << "P_4_NAM" << "  padded  ";
    QTest::newRow("umlauts") << "Settings" << "Pilot" << "Jörg Müßig ÄÖÜ";
    QTest::newRow("backslashes") << "Settings" << "Path" << "C:\\Temp\\a.log";
    QTest::newRow("at sign first") << "Settings" << "At" << "@Variant(x)";
    QTest::newRow("line break") << "Settings" << "Two" << "a\r\nb";
    QTest::newRow("empty text") << "Settings" << "SerNo" << "";
    QTest::newRow("blanks in names") << "My Section" << "My Key" << "v";
}

void TstSettingsStore::storedExactly()
{
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    TestSettings ts;
    ts.store().SaveSetting(section, key, value);
    QCOMPARE(ts.store().GetSetting(section, key, QStringLiteral("<default>")), value);
    QVERIFY(ts.store().HasSetting(section, key));
    QCOMPARE(readFromDisk(ts, section, key), value);
    ts.reopen();
    QCOMPARE(ts.store().GetSetting(section, key, QStringLiteral("<default>")), value);
}

void TstSettingsStore::defaultsWhenMissing()
{
    TestSettings ts;
    QCOMPARE(ts.store().GetSetting("Settings", "SerNo", "---"), QStringLiteral("---"));
    QVERIFY(!ts.store().HasSetting("Settings", "SerNo"));
    ts.store().SaveSetting("Settings", "AnzMenus", " 8");
    // The same key in another section, and the section name as a key, stay missing.
    QCOMPARE(ts.store().GetSetting("Modes", "AnzMenus", "8"), QStringLiteral("8"));
    QCOMPARE(ts.store().GetSetting("Settings", "Settings", "x"), QStringLiteral("x"));
    QVERIFY(!ts.store().HasSetting("Modes", "AnzMenus"));
}

void TstSettingsStore::writtenToDiskAtOnce()
{
    TestSettings ts;
    ts.store().SaveSetting("Settings", "SerNo", "A1B2");
    QCOMPARE(readFromDisk(ts, "Settings", "SerNo"), QStringLiteral("A1B2"));
    ts.store().SaveSetting("Settings", "SerNo", "C3");
    QCOMPARE(readFromDisk(ts, "Settings", "SerNo"), QStringLiteral("C3"));
}

void TstSettingsStore::batchDefersToItsEnd()
{
    TestSettings ts;
    ts.store().SaveSetting("Settings", "SerNo", "old");
    {
        SettingsStore::Batch outer(ts.store());
        ts.store().SaveSetting("Settings", "SerNo", "new");
        {
            SettingsStore::Batch inner(ts.store());
            ts.store().SaveSetting("MEN_0", "MenName", "Engine");
        }
        // The store itself answers with what it was given...
        QCOMPARE(ts.store().GetSetting("Settings", "SerNo", ""), QStringLiteral("new"));
        // ...but neither the inner batch's end nor the writes reached the disk.
        QCOMPARE(readFromDisk(ts, "Settings", "SerNo"), QStringLiteral("old"));
        QCOMPARE(readFromDisk(ts, "MEN_0", "MenName"), QStringLiteral("<missing>"));
    }
    QCOMPARE(readFromDisk(ts, "Settings", "SerNo"), QStringLiteral("new"));
    QCOMPARE(readFromDisk(ts, "MEN_0", "MenName"), QStringLiteral("Engine"));
}

void TstSettingsStore::handEditedValuesReadAsText_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("expected");
    QTest::newRow("false stays text") << QByteArray("Flag=false") << "false";
    QTest::newRow("number stays text") << QByteArray("Flag=0010") << "0010";
    QTest::newRow("unquoted comma list") << QByteArray("Flag=9600,N,8,1") << "9600,N,8,1";
    QTest::newRow("quoted blank") << QByteArray("Flag=\" False\"") << " False";
    QTest::newRow("empty") << QByteArray("Flag=") << "";
}

void TstSettingsStore::handEditedValuesReadAsText()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("hand.ini"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[Modes]\r\n" + line + "\r\n");
    f.close();
    SettingsStore store(path);
    QCOMPARE(store.GetSetting("Modes", "Flag", "<default>"), expected);
}

// A store whose file cannot be written (its folder is a regular file: not
// even root writes below that) reports every failed save, but tells the
// user only once; a healthy store never does.
void TstSettingsStore::unsavableSettingsAreSaidOnce()
{
    QStringList told;
    SettingsStore::SetSaveFailureHandler([&told](const QString &file) { told << file; });

    TestSettings healthy;
    QVERIFY(healthy.store().Writable());
    QVERIFY(healthy.store().SaveSetting(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("v")));
    {
        SettingsStore::Batch batch(healthy.store());
        healthy.store().SaveSetting(QStringLiteral("S"), QStringLiteral("K2"), QStringLiteral("w"));
        QVERIFY(batch.end());
        QVERIFY(batch.end()); // ended once only
    }
    QCOMPARE(told, QStringList());

    const QString blocker = scratch_.filePath(QStringLiteral("not-a-folder"));
    {
        QFile f(blocker);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    const QString path = blocker + QStringLiteral("/Korvanta.ini");
    SettingsStore store(path);
    QVERIFY(!store.Writable());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("settings cannot be saved to .*")));
    QVERIFY(!store.SaveSetting(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("v")));
    QVERIFY(!store.SaveSetting(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("w")));
    {
        SettingsStore::Batch batch(store);
        QVERIFY(store.SaveSetting(QStringLiteral("S"), QStringLiteral("K3"), QStringLiteral("x")));
        QVERIFY(!batch.end());
    }
    store.ReportSaveFailure();
    SettingsStore::SetSaveFailureHandler(nullptr);
    QCOMPARE(told, QStringList{path});
    QVERIFY(!QFileInfo::exists(path));
}

// A line of the file that QSettings cannot read (no "=", a section without
// "]") is a complaint about the old file, not a failed write: the save goes
// ahead, reaches the disk, and nobody is told the disk may be full.
void TstSettingsStore::handWrittenLinesDoNotUndoSaves_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::newRow("line without =") << QByteArray("[Ports]\nCOM1=/dev/ttyUSB0\njust words\n");
    QTest::newRow("section without ]") << QByteArray("[Ports\nCOM1=/dev/ttyUSB0\n[RS232]\nBaudrate= 9600\n");
}

void TstSettingsStore::handWrittenLinesDoNotUndoSaves()
{
    QFETCH(QByteArray, file);
    QStringList told;
    SettingsStore::SetSaveFailureHandler([&told](const QString &f) { told << f; });
    TestSettings ts;
    ts.writeRaw(file);
    ts.reopen();
    QVERIFY(ts.store().SaveSetting(QStringLiteral("Settings"), QStringLiteral("SerNo"), QStringLiteral("1234")));
    QVERIFY(ts.store().SaveSetting(QStringLiteral("Settings"), QStringLiteral("SerNo"), QStringLiteral("5678")));
    SettingsStore::SetSaveFailureHandler(nullptr);
    QCOMPARE(told, QStringList());
    QCOMPARE(readFromDisk(ts, QStringLiteral("Settings"), QStringLiteral("SerNo")), QStringLiteral("5678"));
    QCOMPARE(ts.store().FailureCause(), QString());
}

QTEST_GUILESS_MAIN(TstSettingsStore)
#include "tst_settingsstore.moc"
