// The main window's controls in every operating mode: none overlaps another
// or is squeezed below its size, also after a restart in that mode, and the
// window keeps its size while the connection labels, the engine picture and
// the mode buttons change. The information line stays empty until the ECU's
// identity is read.

#include "AppFixture.h"
#include "LayoutCheck.h"
#include "app/AboutBox.h"
#include "window/DialogHost.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {

bool switchModes(AppFixture &fx, const QString &text1, const QString &text2)
{
    fx.window->Startup_About_Click();
    QPointer<frmAbout> box = FindOpenDialog<frmAbout>(*fx.window);
    if (!box || !dialogSettled(box))
        return false;
    box->Text1->setText(text1);
    box->Text2->setText(text2);
    QTest::mouseClick(box->cmdOK, Qt::LeftButton);
    return waitUntil([&] { return box.isNull(); }, 10000);
}

// Runs idle checks until the information line shows the ECU's identity,
// the longest it gets.
bool showIdentity(AppFixture &fx)
{
    for (int tries = 0; tries < 10; ++tries) {
        if (fx.window->ECUInfo->text().contains(QLatin1String("SN:")))
            return true;
        fx.idleCheck();
    }
    qWarning("the identity never appeared in the information line: %s", fx.why());
    return false;
}

// Lays out what the last changes of labels and buttons asked for, as the
// event loop would before the window is drawn.
void settleLayout()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

} // namespace


class TstMainLayout : public QObject
{
    Q_OBJECT

private slots:
    void noOverlapInAnyMode_data();
    void noOverlapInAnyMode();
    void infoLineEmptyUntilIdentityRead();
    void opensAtTopLeft();
};

void TstMainLayout::noOverlapInAnyMode_data()
{
    QTest::addColumn<QString>("text1");
    QTest::addColumn<QString>("text2");
    QTest::addColumn<bool>("master");
    QTest::addColumn<bool>("test");
    QTest::newRow("standard") << "" << "" << false << false;
    QTest::newRow("master") << "Hoxel" << "" << true << false;
    QTest::newRow("test") << "" << "Lurm" << false << true;
    QTest::newRow("master and test") << "Hoxel" << "Lurm" << true << true;
}

void TstMainLayout::noOverlapInAnyMode()
{
    QFETCH(QString, text1);
    QFETCH(QString, text2);
    QFETCH(bool, master);
    QFETCH(bool, test);
    AppFixture fx;
    fx.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(fx.window.get()));
    const QSize size = fx.window->size();
    QVERIFY2(fx.startConnected(), fx.why());
    QVERIFY(fx.window->ECU_Found->text().startsWith(QLatin1String("ECU connected")));
    QVERIFY(showIdentity(fx));
    settleLayout();
    VERIFY_LAYOUT(fx.window.get());
    QCOMPARE(fx.window->size(), size);

    if (!text1.isEmpty() || !text2.isEmpty()) {
        QVERIFY(switchModes(fx, text1, text2));
        QCOMPARE(fx.window->Command4->isVisible(), master);
        QCOMPARE(fx.window->Command5->isVisible(), test);
        settleLayout();
        VERIFY_LAYOUT(fx.window.get());
        QCOMPARE(fx.window->size(), size);
    }

    // A restart in that mode.
    fx.restart();
    fx.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(fx.window.get()));
    QVERIFY2(fx.startConnected(), fx.why());
    QVERIFY(showIdentity(fx));
    QCOMPARE(fx.window->Command4->isVisible(), master);
    QCOMPARE(fx.window->Command5->isVisible(), test);
    settleLayout();
    VERIFY_LAYOUT(fx.window.get());
    QCOMPARE(fx.window->size(), size);

    // The ECU gone: labels and picture change, the window does not.
    fx.ecu->setSilent(true);
    QVERIFY(!fx.idleCheck());
    QVERIFY(fx.window->ECU_Found->text().startsWith(QLatin1String("ECU not found")));
    settleLayout();
    VERIFY_LAYOUT(fx.window.get());
    QCOMPARE(fx.window->size(), size);
}

void TstMainLayout::infoLineEmptyUntilIdentityRead()
{
    AppFixture fx;
    fx.window->show();
    // Watch the line while the first connection runs.
    QStringList seen;
    QObject::connect(&fx.module->identity, &EcuIdentity::displayChanged, fx.window.get(),
                     [&] { seen << fx.window->ECUInfo->text(); });
    QVERIFY2(fx.startConnected(), fx.why());
    QVERIFY(!seen.isEmpty());
    for (const QString &line : std::as_const(seen))
        QVERIFY2(line.isEmpty() || line.startsWith(QLatin1String("KVT-ECU IV-r,Version:  8.2 ")),
                 qPrintable(seen.join(QStringLiteral(" / "))));
    QVERIFY(fx.window->ECUInfo->text().startsWith(QLatin1String("KVT-ECU IV-r,Version:  8.2 ")));

    // Once the ECU is gone the old identity is not shown as current.
    fx.ecu->setSilent(true);
    QVERIFY(!fx.idleCheck());
    QCOMPARE(fx.window->ECUInfo->text(), QString());
    fx.ecu->setSilent(false);
    seen.clear();
    QVERIFY2(fx.connected(), fx.why());
    for (const QString &line : std::as_const(seen))
        QVERIFY2(line.isEmpty() || line.startsWith(QLatin1String("KVT-ECU IV-r,Version:  8.2 ")),
                 qPrintable(seen.join(QStringLiteral(" / "))));
}

// Shown as the program shows it, before its start-up sequence runs: the
// window stands at the screen's top-left corner from its first showing,
// with the position requested before the window existed (a move after
// showing reaches no window manager in time), and start-up keeps it there.
void TstMainLayout::opensAtTopLeft()
{
    AppFixture fx;
    QVERIFY(fx.window->testAttribute(Qt::WA_Moved));
    fx.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(fx.window.get()));
    QCOMPARE(fx.window->frameGeometry().topLeft(), QPoint(0, 0));
    fx.start();
    QCOMPARE(fx.window->frameGeometry().topLeft(), QPoint(0, 0));
}

QTEST_MAIN(TstMainLayout)
#include "tst_mainlayout.moc"
