// The weather-source layer and the test stand's fetch: a station file or the
// settings give the ambient texts; a source that gives no number leaves the
// pressure at "0" and is said once, not at every refresh.

#include "TestSettings.h"
#include "platform/WeatherSource.h"
#include "teststand/WeatherFetch.h"

#include <QLocale>
#include <QTemporaryDir>
#include <QtTest>

class TstWeather : public QObject
{
    Q_OBJECT

private slots:
    // Each test starts under the US English locale, so the expected texts have a dot as the
    // decimal sign unless a test changes the locale.
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    // Clears any weather-source maker a test installed, so a scripted or empty source does not
    // reach the next test.
    void cleanup() { SetWeatherSourceMaker({}); }
    // Puts back the C locale once all tests have run.
    void cleanupTestCase() { QLocale::setDefault(QLocale::c()); }

    void stationFile()
    {
        // Under German the file's "18.5" comes back as "18,5", and its "1002,4" is read and kept
        // as written, so the texts follow the default locale's decimal sign.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        TestSettings settings;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("station.txt"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The content has CRLF line ends, a '#' comment line, spaces around '=', a capitalised key
        // and a trailing comment after a value; the fetch must read all of them.
        f.write("# written by the roof station\r\npressure = 1002,4\r\nTemperature=18.5\r\n"
                "humidity=55 # percent\r\n");
        f.close();
        settings.store().SaveSetting(QStringLiteral("Weather"), QStringLiteral("File"), path);
        const WeatherFetch::Result r = WeatherFetch().Get_Weather();
        QVERIFY(!r.failed);
        QCOMPARE(r.AmbientPressureText, QStringLiteral("1002,4"));
        QCOMPARE(r.AmbientTempText, QStringLiteral("18,5"));
        QCOMPARE(r.AmbientHumidityText, QStringLiteral("55"));
    }

    void settingsEntries()
    {
        TestSettings settings;
        settings.store().SaveSetting(QStringLiteral("Weather"), QStringLiteral("Pressure"),
                                     QStringLiteral("997"));
        settings.store().SaveSetting(QStringLiteral("Weather"), QStringLiteral("Temperature"),
                                     QStringLiteral("21"));
        const WeatherFetch::Result r = WeatherFetch().Get_Weather();
        QVERIFY(!r.failed);
        QCOMPARE(r.AmbientPressureText, QStringLiteral("997"));
        QCOMPARE(r.AmbientTempText, QStringLiteral("21"));
        // With no humidity entry the text stays a null QString, not "0".
        QCOMPARE(r.AmbientHumidityText, QString());
    }

    // Nothing configured, a missing file, a pressure that is no number: all
    // a failed fetch, none an error.
    void noNumber_data()
    {
        // An empty file column means no "File" setting is saved at all.
        QTest::addColumn<QString>("file");     // "" : no file set
        QTest::addColumn<QString>("content");
        QTest::newRow("nothing set") << "" << "";
        QTest::newRow("missing file") << "gone.txt" << "";
        // The fetch fails even though the temperature is a good number, because a pressure that is
        // no number fails it.
        QTest::newRow("pressure no number") << "station.txt" << "pressure=n/a\ntemperature=20\n";
        // A pressure of 0 counts the same as no number.
        QTest::newRow("pressure 0") << "station.txt" << "pressure=0\n";
    }
    void noNumber()
    {
        QFETCH(QString, file);
        QFETCH(QString, content);
        TestSettings settings;
        QTemporaryDir dir;
        if (!file.isEmpty()) {
            settings.store().SaveSetting(QStringLiteral("Weather"), QStringLiteral("File"),
                                         dir.filePath(file));
            // The "missing file" row saves the path but never creates the file.
            if (!content.isEmpty()) {
                QFile f(dir.filePath(file));
                QVERIFY(f.open(QIODevice::WriteOnly));
                f.write(content.toUtf8());
            }
        }
        const WeatherFetch::Result r = WeatherFetch().Get_Weather();
        QVERIFY(r.failed);
        // On a fresh WeatherFetch the first failure is always one to tell the user.
        QVERIFY(r.tellUser);
        QCOMPARE(r.AmbientPressureText, QStringLiteral("0"));
    }

    // Said once per run of failures; a good fetch in between makes the next
    // failure be said again.
    void failureSaidOnce()
    {
        // The test and every source the maker creates share one script, so a change here is seen
        // by the next fetch; at the start the script gives no pressure, so fetches fail.
        auto script = std::make_shared<ScriptedWeatherSource::Script>();
        SetWeatherSourceMaker([script] { return std::make_unique<ScriptedWeatherSource>(script); });
        WeatherFetch fetch;
        // The first failure is told; the next two in the same run of failures are not.
        QVERIFY(fetch.Get_Weather().tellUser);
        QVERIFY(!fetch.Get_Weather().tellUser);
        QVERIFY(!fetch.Get_Weather().tellUser);
        script->pressure = 997;
        script->temperature = QStringLiteral("21");
        const WeatherFetch::Result ok = fetch.Get_Weather();
        QVERIFY(!ok.failed);
        QCOMPARE(ok.AmbientTempText, QStringLiteral("21"));
        script->pressure = 0;
        // The good fetch before this one ended the run of failures, so this failure is told again.
        QVERIFY(fetch.Get_Weather().tellUser);
        // Five Get_Weather calls gave five fetches, so each call asks the source once.
        QCOMPARE(script->fetches, 5);
    }

    void noSourceAtAll()
    {
        // The maker returns a null source; the fetch must fail with pressure "0" rather than
        // crash.
        SetWeatherSourceMaker([] { return std::unique_ptr<WeatherSource>(); });
        const WeatherFetch::Result r = WeatherFetch().Get_Weather();
        QVERIFY(r.failed);
        QCOMPARE(r.AmbientPressureText, QStringLiteral("0"));
    }
};

QTEST_GUILESS_MAIN(TstWeather)
#include "tst_weather.moc"
