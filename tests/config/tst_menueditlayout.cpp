// The Menu Editor's window: its size and layout stay while menus, list and
// number parameters and the access lock come and go, and a menu the access
// code denies shows no value or range of the parameter chosen before.

#include "AppFixture.h"
#include "LayoutCheck.h"
#include "config/MenuEdit.h"

#include <QtTest>

class TstMenuEditLayout : public QObject
{
    Q_OBJECT

private slots:
    void deniedMenuAndSteadySize();
};

void TstMenuEditLayout::deniedMenuAndSteadySize()
{
    AppFixture fx;
    QVERIFY2(fx.startConnected(), fx.why());
    fx.window->show();
    QTest::mouseClick(fx.window->Command2, Qt::LeftButton); // "ECU Parameter Edit"
    QPointer<MenuEdit> w = qobject_cast<MenuEdit *>(fx.window->openChild());
    QVERIFY(w);
    auto settle = [&] { return waitUntil([&] { return w && w->idle(); }, 20000); };
    QVERIFY(settle());
    QVERIFY(QTest::qWaitForWindowExposed(w));
    const QSize size = w->size();
    VERIFY_LAYOUT(w.data());
    QVERIFY(!w->ParVal->currentText().isEmpty());
    QVERIFY(w->Range->isVisible());

    auto choose = [&](QComboBox *box, int index) {
        box->setCurrentIndex(index);
        emit box->activated(index);
        return settle();
    };
    // Every parameter of menu 0: numbers and lists.
    for (int p = 0; p < w->ParName->count(); ++p) {
        QVERIFY(choose(w->ParName, p));
        VERIFY_LAYOUT(w.data());
        QCOMPARE(w->size(), size);
    }

    // "Pump" is denied: nothing of the parameter before stays in sight.
    QVERIFY(choose(w->MenuName, 1));
    QCOMPARE(w->RestrictedLabel->text(), QStringLiteral("Access denied !"));
    QVERIFY(w->AccessCodeText->isVisible());
    QCOMPARE(w->ParVal->currentText(), QString());
    QVERIFY(!w->ParVal_I->isVisible());
    QVERIFY(!w->Range->isVisible());
    QCOMPARE(w->WriteMark->text(), QString());
    VERIFY_LAYOUT(w.data());
    QCOMPARE(w->size(), size);

    // Back to an open menu: its values again, the same size.
    QVERIFY(choose(w->MenuName, 0));
    QVERIFY(!w->ParVal->currentText().isEmpty() || w->ParVal_I->isVisible());
    QVERIFY(!w->AccessCodeText->isVisible());
    VERIFY_LAYOUT(w.data());
    QCOMPARE(w->size(), size);
    for (int m = 2; m < w->MenuName->count(); ++m) {
        QVERIFY(choose(w->MenuName, m));
        VERIFY_LAYOUT(w.data());
        QCOMPARE(w->size(), size);
    }
}

QTEST_MAIN(TstMenuEditLayout)
#include "tst_menueditlayout.moc"
