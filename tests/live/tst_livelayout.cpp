// The live window's "Turbine Control" panel stays where it is while remote
// control is switched on and off: nothing the pilot points at moves, and the
// window keeps its size.

#include "AppFixture.h"
#include "LayoutCheck.h"
#include "live/IstWerte.h"
#include "platform/instruments/LGauge.h"
#include "platform/instruments/Toggle.h"

#include <QCheckBox>
#include <QtTest>

class TstLiveLayout : public QObject
{
    Q_OBJECT

private slots:
    void panelStaysPut()
    {
        AppFixture fx;
        QVERIFY2(fx.startConnected(), fx.why());
        fx.window->show();
        QList<QRect> before;
        QList<QRect> after;
        QSize sizeBefore;
        QSize sizeAfter;
        int passes = 0;
        auto where = [](IstWerte &w) {
            QList<QRect> rects;
            // Each rect is mapped into the live window's own coordinates, so only shifts inside
            // the window count, not a move of the window itself.
            for (QWidget *c : std::initializer_list<QWidget *>{w.RemoteControl_Toggle, w.ThrottleGauge,
                                                              w.AlternateCheck1, w.TurbStart})
                rects << QRect(c->mapTo(&w, QPoint(0, 0)), c->size());
            return rects;
        };
        // The handler goes in before the click that opens the window; pass 2 records the layout
        // and turns remote control on, pass 5 records it again and turns it off, and from pass 7
        // each pass asks to close.
        auto conn = QObject::connect(fx.live, &LiveSession::started, fx.live, [&](IstWerte *w) {
            QObject::connect(w, &IstWerte::dataPassFinished, w, [&, w] {
                ++passes;
                if (passes == 2) {
                    before = where(*w);
                    sizeBefore = w->size();
                    w->RemoteControl_Toggle->setValue(true);
                    // The handler is called directly after setValue, so it reads the toggle's new
                    // value.
                    w->IstWerte_RemoteControl_Toggle_Switched();
                } else if (passes == 5) {
                    after = where(*w);
                    sizeAfter = w->size();
                    const QStringList faults = layoutFaults(w);
                    // Layout faults are only warned about; the test fails only on moved controls
                    // or a changed size.
                    if (!faults.isEmpty())
                        qWarning("%s", qPrintable(faults.join(QStringLiteral("; "))));
                    w->RemoteControl_Toggle->setValue(false);
                    w->IstWerte_RemoteControl_Toggle_Switched();
                } else if (passes >= 7) {
                    w->IstWerte_Command1_Click();
                }
            });
        });
        fx.window->Startup_Test_Click();
        QObject::disconnect(conn);
        QVERIFY(waitUntil([&fx] { return !fx.live->window() && !fx.window->openChild(); }, 120000));
        // Without pass 5, both lists would stay empty and compare equal, so this guards the
        // comparison below.
        QVERIFY(passes >= 5);
        QCOMPARE(after, before);
        QCOMPARE(sizeAfter, sizeBefore);
    }
};

QTEST_MAIN(TstLiveLayout)
#include "tst_livelayout.moc"
