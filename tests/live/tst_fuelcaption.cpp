// The fuel window's tank gauge shows its flow caption whole, at full size,
// up to the largest flow, with the fonts the program meets on Linux and on
// Windows (whichever of them this machine has).

#include "live/FuelWindow.h"
#include "platform/instruments/GSlider.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QtTest>

class TstFuelCaption : public QObject
{
    Q_OBJECT

private slots:
    void flowCaptionFitsItsField_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<double>("flow");
        QStringList families{QApplication::font().family()};
        const QStringList present = QFontDatabase::families();
        for (const char *f : {"DejaVu Sans", "Liberation Sans", "Noto Sans", "Segoe UI", "Tahoma",
                              "Arial", "Verdana"})
            if (present.contains(QLatin1String(f)) && !families.contains(QLatin1String(f)))
                families << QLatin1String(f);
        for (const QString &family : families)
            for (double flow : {327.4, 1234.5, 8888.8, 9999.9})
                QTest::newRow(qPrintable(family + QLatin1Char(' ') + QString::number(flow)))
                    << family << flow;
    }

    // Fault caught: a tank gauge too narrow for "Flow=9999.9 ml/min" (its
    // caption shrunk and cut to "Flow=327 ml/mi").
    void flowCaptionFitsItsField()
    {
        QFETCH(QString, family);
        QFETCH(double, flow);
        const QFont saved = QApplication::font();
        QFont font = saved;
        font.setFamily(family);
        QApplication::setFont(font);
        {
            FuelWindow w;
            w.show();
            // The smallest the window can be made.
            w.resize(w.minimumSizeHint());
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            w.AddFuelFlowValue2Strip(0, flow);
            const QString caption = w.FuelTank->captionLine(3);
            QVERIFY(caption.startsWith(QLatin1String("Flow=")));
            const QFont drawn = w.FuelTank->captionFont();
            QCOMPARE(drawn.pixelSize(), 12);
            const double advance = QFontMetricsF(drawn).horizontalAdvance(caption);
            QVERIFY2(advance <= w.FuelTank->captionRect().width(),
                     qPrintable(QStringLiteral("%1 needs %2 px, has %3")
                                    .arg(caption)
                                    .arg(advance)
                                    .arg(w.FuelTank->captionRect().width())));
        }
        QApplication::setFont(saved);
    }
};

QTEST_MAIN(TstFuelCaption)
#include "tst_fuelcaption.moc"
