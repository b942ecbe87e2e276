// The system-control window's controls: none overlaps another or is
// squeezed, and the buttons of its service rows keep one width however wide
// the window is.

#include "AppFixture.h"
#include "LayoutCheck.h"
#include "config/SaveECU2Disk.h"

#include <QPushButton>
#include <QtTest>

class TstSystemControlLayout : public QObject
{
    Q_OBJECT

private slots:
    void rowButtonsKeepOneWidth();
};

void TstSystemControlLayout::rowButtonsKeepOneWidth()
{
    AppFixture fx;
    fx.settings.store().SaveSetting(QStringLiteral("Modes"), QStringLiteral("MasterMode"),
                                    QStringLiteral(" 1"));
    QVERIFY2(fx.startConnected(), fx.why());
    fx.window->show();
    QTest::mouseClick(fx.window->Command4, Qt::LeftButton); // "ECU System Control"
    QPointer<SaveECU2Disk> w = qobject_cast<SaveECU2Disk *>(fx.window->openChild());
    QVERIFY(w);
    QVERIFY(waitUntil([&] { return w && w->idle(); }, 20000));
    QVERIFY(QTest::qWaitForWindowExposed(w));
    const QList<QAbstractButton *> rowButtons{w->Command6, w->Command7, w->Command8,
                                              w->Command9, w->Command10, w->Command11,
                                              w->Command12, w->Command13};
    for (int width : {w->width(), 1200}) {
        w->resize(width, w->height());
        QTest::qWait(20);
        VERIFY_LAYOUT(w.data());
        const QStringList uneven = unevenWidths(rowButtons);
        QVERIFY2(uneven.isEmpty(), qPrintable(uneven.join(QStringLiteral("; "))));
        // The temperature box stands in the "unlock" column, as wide.
        QCOMPARE(w->CalTemp->width(), w->Command7->width());
    }
}

QTEST_MAIN(TstSystemControlLayout)
#include "tst_systemcontrollayout.moc"
