// The parameter menu editor against the simulated ECU: what goes over the
// wire for each choice and commit, the range check under two locales, the
// lock of the restricted menus, failed reads and writes, indexes out of
// their lists, the close with the service code, and closes at the worst
// moments.

#include "AppFixture.h"
#include "config/MenuEdit.h"
#include "config/MenuEditState.h"
#include "config/ParamValueCheck.h"
#include "config/ServiceNumber.h"
#include "platform/instruments/LED.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QMessageBox>
#include <QFocusEvent>
#include <QLabel>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QtTest>
#include <optional>

namespace {

QString rpa(int m, int p)
{
    return QStringLiteral("1,RPA, %1, %2").arg(m).arg(p);
}

QString wpa(int m, int p, const QString &value)
{
    return QStringLiteral("1,WPA, %1, %2,%3").arg(m).arg(p).arg(value);
}

// The program after its start-up (menus read from the simulator), with the
// editor opened by its button.
struct EditorFixture : AppFixture
{
    explicit EditorFixture(bool openNow = true)
    {
        started = startConnected();
        if (started && openNow)
            open();
    }

    // Opens the editor by its button and waits until its load steps are
    // done; null, with why() saying what did not happen, when it does not.
    MenuEdit *open()
    {
        editor = nullptr;
        if (!started)
            return nullptr; // why() names the start-up
        ecu->clearReceived();
        window->Startup_Command2_Click();
        editor = qobject_cast<MenuEdit *>(window->openChild());
        if (!editor) {
            fail("the editor did not open");
            return nullptr;
        }
        if (!settle()) {
            fail("the editor's load steps did not end");
            return nullptr;
        }
        return editor;
    }

    // Waits until the steps posted so far have ended.
    bool settle() { return waitUntil([this] { return editor && editor->idle(); }); }

    // The lines since the last call.
    QStringList traffic()
    {
        const QStringList lines = ecu->commandLines();
        ecu->clearReceived();
        return lines;
    }

    // Closes the editor as its close box does; true once it has gone and
    // the link is free.
    bool closeEditor()
    {
        if (editor)
            editor->close();
        if (!waitUntil([this] { return editor.isNull() && !window->openChild() && linkFree(); }))
            return fail("the editor did not go and give the link back");
        return true;
    }

    bool started = false;
    QPointer<MenuEdit> editor;
};

// What a user's pick does: the box takes the item, then says so.
void choose(QComboBox *box, int index)
{
    box->setCurrentIndex(index);
    emit box->activated(index);
}

// Makes the window the active one, as a click on its frame does; false
// (and why, in the log) when it never becomes active.
bool focusWindow(QWidget *window)
{
    if (QApplication::activeWindow() == window)
        return true;
    window->activateWindow();
    if (QTest::qWaitForWindowActive(window, 30000))
        return true;
    qWarning("the window \"%s\" did not become active", qPrintable(window->windowTitle()));
    return false;
}

// The user tabs out of the box: the focus really moves on to the parameter
// list of the same window (a box that cannot take the focus keeps none).
bool leave(QWidget *box)
{
    auto *editor = qobject_cast<MenuEdit *>(box->window());
    if (!editor || !focusWindow(editor))
        return false;
    box->setFocus(Qt::OtherFocusReason);
    editor->ParName->setFocus(Qt::TabFocusReason);
    return true;
}

// The ECU's serial and the cached key set to "4711", whatever the start-up
// wrote, so service codes can be computed by hand.
void serialIs4711(EditorFixture &fx)
{
    sim::SimIdentity id = fx.ecu->identity();
    id.serNo = QStringLiteral("4711");
    fx.ecu->setIdentity(id);
    fx.module->identity.SerNo = QStringLiteral("4711");
    fx.settings.store().SaveSetting("Settings", "SerNo", QStringLiteral("4711"));
}

QStringList items(const QComboBox *box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

struct LocaleScope
{
    explicit LocaleScope(QLocale::Language language) : previous(QLocale()) { QLocale::setDefault(QLocale(language)); }
    ~LocaleScope() { QLocale::setDefault(previous); }
    QLocale previous;
};

} // namespace

class TstMenuEdit : public QObject
{
    Q_OBJECT

private slots:
    void typedValuesAreReadWithEitherPoint_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("number");
        QTest::addColumn<double>("value");
        QTest::newRow("point") << "0.5" << true << 0.5;
        QTest::newRow("comma") << "0,5" << true << 0.5;
        QTest::newRow("blanks and sign") << " -12,25 " << true << -12.25;
        QTest::newRow("no leading digit") << ",5" << true << 0.5;
        QTest::newRow("grouped") << "1.000,5" << false << 0.0;
        QTest::newRow("two points") << "1.2.3" << false << 0.0;
        QTest::newRow("exponent") << "1e3" << false << 0.0;
        QTest::newRow("letters") << "abc" << false << 0.0;
        QTest::newRow("empty") << "" << false << 0.0;
        QTest::newRow("trailing text") << "12V" << false << 0.0;
    }
    void typedValuesAreReadWithEitherPoint()
    {
        QFETCH(QString, typed);
        QFETCH(bool, number);
        QFETCH(double, value);
        for (auto language : {QLocale::German, QLocale::English}) {
            LocaleScope locale(language);
            const auto read = ReadTypedValue(typed);
            QCOMPARE(read.has_value(), number);
            if (number)
                QCOMPARE(*read, value);
        }
    }

    void opensAtTheFirstMenuAndOffersAllButTheLast()
    {
        EditorFixture fx;
        QVERIFY2(fx.editor, fx.why());
        MenuEdit &w = *fx.editor;
        QCOMPARE(w.windowTitle(), QStringLiteral("Menu Editor"));
        QCOMPARE(items(w.MenuName),
                 (QStringList{"Run", "Pump", "MinMax", "Limits", "Basic", "Info", "RC_Test",
                              "Statistics"}));
        QCOMPARE(fx.traffic(), QStringList{rpa(0, 0)});
        QCOMPARE(items(w.ParName).value(0), QStringLiteral("RPM Minimum"));
        QCOMPARE(w.ParVal->currentText(), QStringLiteral("35000"));
        QVERIFY(!w.ParVal->isHidden());
        QVERIFY(w.ParVal_I->isHidden());
        QCOMPARE(w.Range->text(), QStringLiteral("Range: 20000.. 60000"));
        QVERIFY(!w.Range->isHidden());
        QVERIFY(!fx.window->Command2->isEnabled());
        QVERIFY2(fx.closeEditor(), fx.why());
        QVERIFY(fx.window->Command2->isEnabled());
        QVERIFY(fx.traffic().isEmpty());
    }

    // The exact exchanges of each choice: the program's own selections run
    // the same steps as the user's, no more and no less.
    void eachChoiceSendsItsExchanges()
    {
        EditorFixture fx;
        QVERIFY2(fx.editor, fx.why());
        MenuEdit &w = *fx.editor;
        fx.traffic();

        // A changeable list parameter chosen: its read, then its value
        // written back.
        choose(w.ParName, 3);
        QVERIFY(fx.settle());
        QCOMPARE(fx.traffic(), (QStringList{rpa(0, 3), wpa(0, 3, "0")}));
        QCOMPARE(items(w.ParVal_I), (QStringList{"Auto", "Manual", "Kero"}));
        QVERIFY(!w.ParVal_I->isHidden());
        QVERIFY(w.ParVal->isHidden());
        QVERIFY(w.Range->isHidden());

        // Its menu chosen again, with that parameter remembered: the value
        // is shown twice, so it is written twice.
        choose(w.MenuName, 2);
        QVERIFY(fx.settle());
        fx.traffic();
        choose(w.MenuName, 0);
        QVERIFY(fx.settle());
        QCOMPARE(fx.traffic(), (QStringList{rpa(0, 3), wpa(0, 3, "0"), wpa(0, 3, "0")}));
        QCOMPARE(w.ParName->currentIndex(), 3);

        // Another item: one write; leaving the item box: one more.
        choose(w.ParVal_I, 2);
        QVERIFY(fx.settle());
        QCOMPARE(fx.traffic(), QStringList{wpa(0, 3, "2")});
        QVERIFY(leave(w.ParVal_I));
        QVERIFY(fx.settle());
        QCOMPARE(fx.traffic(), QStringList{wpa(0, 3, "2")});
        QCOMPARE(fx.ecu->menus()[0].params[3].value, QStringLiteral("2"));
        QCOMPARE(fx.module->menus.Menus()[0].number(3), 2.0);

        // The keyboard's choice is a choice like the mouse's.
        w.ParVal_I->setFocus();
        QTest::keyClick(w.ParVal_I, Qt::Key_Up);
        QVERIFY(fx.settle());
        QCOMPARE(fx.traffic(), QStringList{wpa(0, 3, "1")});

        // A parameter that is not changeable is read, shown locked, never
        // written.
        choose(w.MenuName, 5);
        QVERIFY(fx.settle());
        QCOMPARE(fx.traffic(), QStringList{rpa(5, 0)});
        QCOMPARE(w.ParName->currentText(), QStringLiteral("FailSafe Count"));
        QVERIFY(!w.ParVal->isEnabled());
        QVERIFY(w.Range->isHidden());
        QVERIFY(leave(w.ParVal));
        QVERIFY(fx.settle());
        QVERIFY(fx.traffic().isEmpty());

        // Each menu reopens at the parameter last chosen in it.
        choose(w.ParName, 2);
        QVERIFY(fx.settle());
        choose(w.MenuName, 0);
        QVERIFY(fx.settle());
        choose(w.MenuName, 5);
        QVERIFY(fx.settle());
        QCOMPARE(w.ParName->currentIndex(), 2);
        QVERIFY2(fx.closeEditor(), fx.why());
    }

    void privilegeCodeWritesEveryCommit()
    {
        EditorFixture fx(false);
        fx.module->modes.PrivilegeCode = 6947;
        QVERIFY2(fx.open(), fx.why());
        MenuEdit &w = *fx.editor;
        choose(w.MenuName, 5);
        QVERIFY(fx.settle());
        fx.traffic();
        QVERIFY(w.ParVal->isEnabled());
        QVERIFY(leave(w.ParVal));
        QVERIFY(fx.settle());
        // The simulator refuses it ("PA"): it is shown as not written.
        QCOMPARE(fx.traffic(), QStringList{wpa(5, 0, "0")});
        QCOMPARE(w.WriteMark->text(), QStringLiteral("not written"));
        QVERIFY2(fx.closeEditor(), fx.why());
    }

    void typedValueIsCheckedAndSentAsChecked_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sent"); // empty: nothing sent
        QTest::addColumn<QString>("shown");
        const int de = QLocale::German;
        const int en = QLocale::English;
        QTest::newRow("in range") << en << "2.5" << "2.5" << "2.5";
        QTest::newRow("below min") << en << "0.05" << "0.1" << "0.1";
        QTest::newRow("above max") << en << "12" << "10" << "10";
        QTest::newRow("de comma") << de << "0,5" << "0.5" << "0,5";
        QTest::newRow("de point") << de << "0.5" << "0.5" << "0,5";
        QTest::newRow("en comma") << en << "0,5" << "0.5" << "0.5";
        QTest::newRow("en point") << en << "0.5" << "0.5" << "0.5";
        QTest::newRow("de above max") << de << "12,5" << "10" << "10";
        QTest::newRow("not a number") << en << "abc" << "" << "1";
        QTest::newRow("grouped") << de << "1.000,5" << "" << "1";
    }
    void typedValueIsCheckedAndSentAsChecked()
    {
        QFETCH(int, language);
        QFETCH(QString, typed);
        QFETCH(QString, sent);
        QFETCH(QString, shown);
        LocaleScope locale{QLocale::Language(language)};
        EditorFixture fx;
        QVERIFY2(fx.editor, fx.why());
        MenuEdit &w = *fx.editor;
        choose(w.MenuName, 5);
        QVERIFY(fx.settle());
        choose(w.ParName, 1); // "FailSafeTime (s)", 0.1 to 10, value 1
        QVERIFY(fx.settle());
        const QStringList read = fx.traffic();
        QCOMPARE(read.value(read.size() - 1), rpa(5, 1));
        QCOMPARE(w.Range->text(), QStringLiteral("Range: %1.. 10").arg(QLocale().toString(0.1)));

        w.ParVal->setEditText(typed);
        QVERIFY(leave(w.ParVal));
        QVERIFY(fx.settle());
        const QStringList lines = fx.traffic();
        QCOMPARE(w.ParVal->currentText(), shown);
        if (sent.isEmpty()) {
            QVERIFY(lines.isEmpty());
            QCOMPARE(fx.module->menus.Menus()[5].number(1), 1.0);
        } else {
            QCOMPARE(lines, QStringList{wpa(5, 1, sent)});
            // What is stored is what was sent, and the ECU took it.
            QCOMPARE(fx.module->menus.Menus()[5].number(1), sent.toDouble());
            QCOMPARE(fx.ecu->menus()[5].params[1].value, sent);
            QCOMPARE(w.WriteMark->text(), QString());
        }
        QVERIFY2(fx.closeEditor(), fx.why());
    }

    void restrictedMenusAskForTheCode_data()
    {
        QTest::addColumn<QString>("configured"); // empty: the default
        QTest::addColumn<QString>("refused");
        QTest::addColumn<QString>("accepted");
        QTest::newRow("default") << "" << "vexnol" << "Vexnol";
        QTest::newRow("configured") << "Tarnix" << "Vexnol" << "Tarnix";
    }
    void restrictedMenusAskForTheCode()
    {
        QFETCH(QString, configured);
        QFETCH(QString, refused);
        QFETCH(QString, accepted);
        EditorFixture fx(false);
        if (!configured.isEmpty())
            fx.settings.store().SaveSetting(QStringLiteral("Codes"), QStringLiteral("EditorWord"),
                                            configured);
        QVERIFY2(fx.open(), fx.why());
        MenuEdit &w = *fx.editor;
        fx.traffic();
        const double before = fx.module->menus.Menus()[0].number(0);

        choose(w.MenuName, 1); // "Pump"
        QVERIFY(fx.settle());
        QCOMPARE(w.ParName->count(), 0);
        QCOMPARE(w.RestrictedLabel->text(), QStringLiteral("Access denied !"));
        QVERIFY(!w.AccessCodeText->isHidden());
        QCOMPARE(w.AccessCodeText->text(), QStringLiteral("Code"));

        // The value box still shows menu 0's value but stands for nothing.
        w.ParVal->setEditText(QStringLiteral("40000"));
        QVERIFY(leave(w.ParVal));
        QVERIFY(fx.settle());

        w.AccessCodeText->setText(refused);
        QTest::mouseDClick(w.RestrictedLabel, Qt::LeftButton);
        QCOMPARE(fx.module->modes.ParamEditLocked, 1);
        QCOMPARE(w.RestrictedLabel->text(), QStringLiteral("Access denied !"));
        QVERIFY(!w.AccessCodeText->isHidden());

        w.AccessCodeText->setText(accepted);
        QTest::mouseDClick(w.RestrictedLabel, Qt::LeftButton);
        QCOMPARE(fx.module->modes.ParamEditLocked, 0);
        QCOMPARE(w.RestrictedLabel->text(), QString());
        QVERIFY(w.AccessCodeText->isHidden());
        QCOMPARE(w.AccessCodeText->text(), QString());
        QCOMPARE(w.ParName->count(), 0);

        QVERIFY(leave(w.ParVal));
        QVERIFY(fx.settle());
        QVERIFY(fx.traffic().isEmpty());
        QCOMPARE(fx.module->menus.Menus()[0].number(0), before);
        QCOMPARE(fx.module->menus.Menus()[1].number(0), fx.ecu->menus()[1].params[0].value.toDouble());

        choose(w.MenuName, 1);
        QVERIFY(fx.settle());
        QCOMPARE(items(w.ParName),
                 (QStringList{"Tank size", "Rest Fuel", "FuelFlow ml/min", "Pump Start (V)"}));
        QCOMPARE(fx.traffic(), QStringList{rpa(1, 0)});
        QVERIFY2(fx.closeEditor(), fx.why());

        // The lock stays lifted for the program run.
        QVERIFY2(fx.open(), fx.why());
        choose(fx.editor->MenuName, 4); // "Basic"
        QVERIFY(fx.settle());
        QCOMPARE(fx.editor->ParName->count(), int(fx.ecu->menus()[4].params.size()));
        QVERIFY2(fx.closeEditor(), fx.why());
    }

    void refusedWriteIsMarkedAndNotKept()
    {
        EditorFixture fx;
        QVERIFY2(fx.editor, fx.why());
        MenuEdit &w = *fx.editor;
        sim::SimReply refused;
        refused.status = QStringLiteral("NA");
        fx.ecu->setReply(QStringLiteral("WPA"), refused);
        fx.traffic();
        w.ParVal->setEditText(QStringLiteral("40000"));
        QVERIFY(leave(w.ParVal));
        QVERIFY(fx.settle());
        QCOMPARE(fx.traffic(), QStringList{wpa(0, 0, "40000")});
        QCOMPARE(w.WriteMark->text(), QStringLiteral("not written"));
        QCOMPARE(w.ParVal->currentText(), QStringLiteral("40000"));
        QCOMPARE(fx.module->menus.Menus()[0].number(0), 35000.0);

        // A range error from the ECU: its message, the mark, one line.
        sim::SimReply range;
        range.status = QStringLiteral("PR");
        fx.ecu->setReply(QStringLiteral("WPA"), range);
        QVERIFY(leave(w.ParVal));
        QVERIFY(fx.settle());
        QCOMPARE(fx.traffic(), QStringList{wpa(0, 0, "40000")});
        QVERIFY(fx.ui.messageTexts().contains(QStringLiteral("Parameter Range Error")));
        QCOMPARE(w.WriteMark->text(), QStringLiteral("not written"));

        // Accepted again: the mark goes.
        fx.ecu->clearReply(QStringLiteral("WPA"));
        QVERIFY(leave(w.ParVal));
        QVERIFY(fx.settle());
        QCOMPARE(w.WriteMark->text(), QString());
        QCOMPARE(fx.module->menus.Menus()[0].number(0), 40000.0);
        QVERIFY2(fx.closeEditor(), fx.why());
    }

    // A value is written on the user's intent only: Tab, Backtab or a click
    // to another control of the editor, or Return. The box's own list, a
    // message box or another window taking the focus write nothing, and the
    // value typed is still written once at the next real commit.
    void commitOnlyOnIntent_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("writes");
        QTest::newRow("Tab to the parameter list") << "tab" << true;
        QTest::newRow("Backtab to the menu list") << "backtab" << true;
        QTest::newRow("click on the menu list") << "mouse" << true;
        QTest::newRow("Return") << "return" << true;
        QTest::newRow("own list opened and closed") << "popup" << false;
        QTest::newRow("window-modal message box") << "msgbox" << false;
        QTest::newRow("main window activated") << "otherwindow" << false;
        QTest::newRow("click into the main window") << "mouseelsewhere" << false;
    }
    void commitOnlyOnIntent()
    {
        QFETCH(QString, how);
        QFETCH(bool, writes);
        EditorFixture fx;
        QVERIFY2(fx.editor, fx.why());
        MenuEdit &w = *fx.editor;
        choose(w.ParName, 2); // "Max. EGT", 500 .. 850
        QVERIFY(fx.settle());
        fx.traffic();
        QVERIFY(focusWindow(&w));
        w.ParVal->setFocus(Qt::OtherFocusReason);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w.ParVal));
        w.ParVal->setEditText(QStringLiteral("800"));

        if (how == QLatin1String("tab")) {
            w.ParName->setFocus(Qt::TabFocusReason);
        } else if (how == QLatin1String("backtab")) {
            w.MenuName->setFocus(Qt::BacktabFocusReason);
        } else if (how == QLatin1String("mouse")) {
            w.MenuName->setFocus(Qt::MouseFocusReason);
        } else if (how == QLatin1String("return")) {
            QTest::keyClick(w.ParVal, Qt::Key_Return);
        } else if (how == QLatin1String("popup")) {
            w.ParVal->showPopup();
            QVERIFY(waitUntil([&] { return w.ParVal->view()->isVisible(); }));
            w.ParVal->hidePopup();
            QVERIFY(waitUntil([&] { return !w.ParVal->view()->isVisible(); }));
        } else if (how == QLatin1String("msgbox")) {
            auto *box = new QMessageBox(QMessageBox::Information, QStringLiteral("t"),
                                        QStringLiteral("x"), QMessageBox::Ok, &w);
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->setWindowModality(Qt::WindowModal);
            box->open();
            QVERIFY(QTest::qWaitForWindowActive(box, 30000));
            QVERIFY(waitUntil([&] { return QApplication::focusWidget() != w.ParVal; }));
            box->accept();
            QVERIFY(focusWindow(&w));
        } else if (how == QLatin1String("otherwindow")) {
            fx.window->show();
            QVERIFY(focusWindow(fx.window.get()));
            QVERIFY(focusWindow(&w));
        } else if (how == QLatin1String("mouseelsewhere")) {
            fx.window->show();
            QVERIFY(focusWindow(fx.window.get()));
            fx.window->Test->setFocus(Qt::MouseFocusReason);
            QVERIFY(focusWindow(&w));
        }
        QVERIFY(fx.settle());
        QCOMPARE(fx.traffic(), writes ? QStringList{wpa(0, 2, "800")} : QStringList());

        if (!writes) {
            // Nothing was lost: the next real commit sends the value, once.
            QVERIFY(focusWindow(&w));
            w.ParVal->setFocus(Qt::OtherFocusReason);
            w.ParName->setFocus(Qt::TabFocusReason);
            QVERIFY(fx.settle());
            QCOMPARE(fx.traffic(), QStringList{wpa(0, 2, "800")});
        }
        QVERIFY2(fx.closeEditor(), fx.why());
    }

    // Opening a list box's list and picking the item it shows is a pick:
    // one write. Opening it and closing it again is none.
    void listPopupWritesOnlyAPick()
    {
        EditorFixture fx;
        QVERIFY2(fx.editor, fx.why());
        MenuEdit &w = *fx.editor;
        choose(w.ParName, 3); // "Start Mode", a list
        QVERIFY(fx.settle());
        fx.traffic();
        QVERIFY(focusWindow(&w));
        w.ParVal_I->setFocus(Qt::OtherFocusReason);
        w.ParVal_I->showPopup();
        QVERIFY(waitUntil([&] { return w.ParVal_I->view()->isVisible(); }));
        w.ParVal_I->hidePopup();
        QVERIFY(fx.settle());
        QVERIFY(fx.traffic().isEmpty());
        w.ParVal_I->showPopup();
        QVERIFY(waitUntil([&] { return w.ParVal_I->view()->isVisible(); }));
        QAbstractItemView *view = w.ParVal_I->view();
        const QRect item = view->visualRect(view->model()->index(2, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, item.center());
        QVERIFY(fx.settle());
        QCOMPARE(fx.traffic(), QStringList{wpa(0, 3, "2")});
        QVERIFY2(fx.closeEditor(), fx.why());
    }

    // A write the ECU refuses as out of range: one message, while a real
    // window-modal box takes the focus and gives it back, and no second write.
    void refusedWriteIsSaidOnceAndNotResent()
    {
        EditorFixture fx;
        QVERIFY2(fx.editor, fx.why());
        MenuEdit &w = *fx.editor;
        sim::SimReply range;
        range.status = QStringLiteral("PR");
        fx.ecu->setReply(QStringLiteral("WPA"), range);
        fx.traffic();
        fx.ui.onMessage = [&w](const ScriptedUi::Message &) {
            auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("t"),
                                        QStringLiteral("Parameter Range Error"), QMessageBox::Ok, &w);
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->setWindowModality(Qt::WindowModal);
            box->open();
            QVERIFY(QTest::qWaitForWindowActive(box, 30000));
            box->accept();
            w.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&w, 30000));
        };
        QVERIFY(focusWindow(&w));
        w.ParVal->setFocus(Qt::OtherFocusReason);
        w.ParVal->setEditText(QStringLiteral("40000"));
        QTest::keyClick(w.ParVal, Qt::Key_Return);
        QVERIFY(fx.settle());
        // The focus coming back from the box is no commit of its own.
        QVERIFY(waitUntil([&] { return QApplication::focusWidget() == w.ParVal; }));
        QVERIFY(fx.settle());
        QCOMPARE(fx.traffic(), QStringList{wpa(0, 0, "40000")});
        QCOMPARE(fx.ui.messageTexts(), QStringList{"Parameter Range Error"});
        fx.ui.onMessage = nullptr;
        QVERIFY2(fx.closeEditor(), fx.why());
    }

    void nothingIsWrittenAfterAFailedRead()
    {
        EditorFixture fx;
        QVERIFY2(fx.editor, fx.why());
        MenuEdit &w = *fx.editor;
        sim::SimReply silent;
        silent.silent = true;
        fx.ecu->setReply(QStringLiteral("RPA"), silent);
        fx.traffic();
        choose(w.ParName, 3); // the changeable list "Start Mode"
        QVERIFY(fx.settle());
        const QStringList lines = fx.traffic();
        QVERIFY(!lines.isEmpty());
        for (const QString &line : lines)
            QCOMPARE(line, rpa(0, 3));
        QCOMPARE(w.WriteMark->text(), QStringLiteral("not read"));
        QCOMPARE(w.ParVal_I->currentText(), QStringLiteral("Auto"));
        QVERIFY(leave(w.ParVal_I));
        choose(w.ParVal_I, 1);
        QVERIFY(fx.settle());
        QVERIFY(fx.traffic().isEmpty());

        choose(w.ParName, 0);
        QVERIFY(fx.settle());
        fx.traffic();
        w.ParVal->setEditText(QStringLiteral("40000"));
        QVERIFY(leave(w.ParVal));
        QVERIFY(fx.settle());
        QVERIFY(fx.traffic().isEmpty());
        QVERIFY(!w.Rec_LED->Value());
        QVERIFY2(fx.closeEditor(), fx.why());
    }

    // A step that waits on the ECU keeps its menu and parameter; a menu
    // chosen meanwhile is served after it.
    void aChoiceDuringAWaitDoesNotRedirectTheStep()
    {
        EditorFixture fx;
        QVERIFY2(fx.editor, fx.why());
        MenuEdit &w = *fx.editor;
        fx.traffic();
        // Slow replies, inside the real reply time: a try more would add lines.
        RealTiming real(fx.module->link);
        fx.ecu->setReplyDelayMs(150);
        choose(w.ParName, 3);
        QVERIFY2(waitUntil([&] { return w.Rec_LED->Value() || w.Transm_LED->Value(); }),
                 "the parameter's step never waited on the ECU");
        choose(w.MenuName, 2);
        QVERIFY(waitUntil([&] { return w.Transm_LED->Value(); }));
        QCOMPARE(w.ParVal_I->itemText(0), QStringLiteral("Auto"));
        QVERIFY(fx.settle());
        QVERIFY(!w.Transm_LED->Value());
        QCOMPARE(fx.traffic(), (QStringList{rpa(0, 3), wpa(0, 3, "0"), rpa(2, 0), wpa(2, 0, "0"),
                                            wpa(2, 0, "0")}));
        QCOMPARE(w.ParName->currentText(), QStringLiteral("Throttle Curve"));
        QCOMPARE(items(w.ParVal_I), (QStringList{"Linear", "Expo", "Soft"}));
        QCOMPARE(fx.module->menus.Menus()[0].number(3), 0.0);

        // A parameter picked from a list that was refilled before its turn
        // names nothing and is dropped.
        choose(w.ParName, 1);
        choose(w.MenuName, 3);
        choose(w.ParName, 2);
        QVERIFY(fx.settle());
        QCOMPARE(fx.traffic(), (QStringList{rpa(2, 1), rpa(3, 0)}));
        QCOMPARE(w.ParName->currentIndex(), 0);
        QVERIFY2(fx.closeEditor(), fx.why());
    }

    void indexesOutsideTheirListsAreNotUsed()
    {
        EditorFixture fx(false);
        MenuStore &store = fx.module->menus;
        MenuEditState &state = MenuEditStateOf(*fx.module);
        state.SelectedParam[2] = 50;          // beyond the menu's parameters
        store.menu(6).ParamCount = 0;         // a menu without parameters
        store.menu(3).ParamCount = 500;       // more than the store holds
        QVERIFY2(fx.open(), fx.why());
        MenuEdit &w = *fx.editor;
        fx.traffic();

        choose(w.MenuName, 2);
        QVERIFY(fx.settle());
        QCOMPARE(fx.traffic().value(0), rpa(2, 0));
        QCOMPARE(state.SelectedParam[2], 0);

        choose(w.MenuName, 6);
        QVERIFY(fx.settle());
        QVERIFY(fx.traffic().isEmpty());
        QCOMPARE(w.ParName->count(), 0);
        QCOMPARE(w.shown().menu, -1);
        QVERIFY(leave(w.ParVal));
        QVERIFY(fx.settle());
        QVERIFY(fx.traffic().isEmpty());

        choose(w.MenuName, 3);
        QVERIFY(fx.settle());
        QCOMPARE(w.ParName->count(), MenuRecord::MaxParams);
        fx.traffic();

        // A list value beyond the items: shown as no item, not written back.
        QList<sim::SimMenu> menus = fx.ecu->menus();
        menus[0].params[3].value = QStringLiteral("7");
        fx.ecu->setMenus(menus);
        choose(w.MenuName, 0);
        QVERIFY(fx.settle());
        choose(w.ParName, 3);
        QVERIFY(fx.settle());
        QCOMPARE(fx.traffic().filter(QStringLiteral("WPA")), QStringList());
        QCOMPARE(w.ParVal_I->currentIndex(), -1);
        QCOMPARE(w.ParVal_I->count(), 3);
        // Leaving the box that shows no item writes nothing.
        QVERIFY(leave(w.ParVal_I));
        QVERIFY(fx.settle());
        QCOMPARE(fx.traffic().filter(QStringLiteral("WPA")), QStringList());

        // A list whose last index lies beyond the store offers the store's items.
        menus[0].params[3].value = QStringLiteral("1");
        fx.ecu->setMenus(menus);
        store.menu(0).ParamMax[3] = 5000;
        QVERIFY(fx.settle());
        choose(w.ParName, 3);
        QVERIFY(fx.settle());
        QCOMPARE(w.ParVal_I->count(), MenuRecord::MaxItems);
        QVERIFY2(fx.closeEditor(), fx.why());
    }

    void aStoreWithoutMenusOpensEmpty()
    {
        EditorFixture fx(false);
        fx.module->menus.MenuCount = 0;
        QVERIFY2(fx.open(), fx.why());
        QCOMPARE(fx.editor->MenuName->count(), 0);
        QVERIFY(fx.traffic().isEmpty());
        QVERIFY2(fx.closeEditor(), fx.why());
    }

    // The service number from configured constants, computed by hand:
    // (last four digits x 37 + 100) mod 9999 + 1. Unset or invalid
    // constants give no number at all.
    void serviceNumberRule_data()
    {
        QTest::addColumn<QString>("factor");
        QTest::addColumn<QString>("offset");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<int>("number");
        QTest::newRow("4711") << "37" << "100" << "4711" << 4425;      // 174407 mod 9999 = 4424
        QTest::newRow("0") << "37" << "100" << "0" << 101;
        QTest::newRow("9999") << "37" << "100" << "9999" << 101;       // 370063 mod 9999 = 100
        QTest::newRow("longer: last four") << "37" << "100" << "12345" << 6874; // 2345 -> 86865
        QTest::newRow("leading digits") << "37" << "100" << " 42abc" << 1655;
        QTest::newRow("other constants") << "1" << "0" << "4711" << 4712;
        QTest::newRow("no number") << "37" << "100" << "abc" << 0;
        QTest::newRow("negative") << "37" << "100" << "-5" << 0;
        QTest::newRow("empty") << "37" << "100" << "" << 0;
        QTest::newRow("factor unset") << "" << "100" << "4711" << 0;
        QTest::newRow("offset unset") << "37" << "" << "4711" << 0;
        QTest::newRow("factor 0") << "0" << "100" << "4711" << 0;
        QTest::newRow("factor no number") << "x7" << "100" << "4711" << 0;
    }
    void serviceNumberRule()
    {
        QFETCH(QString, factor);
        QFETCH(QString, offset);
        QFETCH(QString, serial);
        TestSettings settings;
        if (!factor.isEmpty())
            settings.store().SaveSetting("Codes", "ServiceFactor", factor);
        if (!offset.isEmpty())
            settings.store().SaveSetting("Codes", "ServiceOffset", offset);
        QTEST(ServiceNumber(serial), "number");
        QCOMPARE(ServiceRuleConfigured(), !factor.isEmpty() && !offset.isEmpty() && factor != "0"
                                              && factor != "x7");
    }

    // Closing with the service code of the ECU's serial "4711" (4425 by the
    // configured rule): the ECU commits its settings; the menus, with the
    // edits the ECU took, are saved first; a new key goes into the ECU only
    // when the settings can keep it, and is stored only when the ECU took it.
    void closeWithTheServiceCode_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("matching") << "matching";
        QTest::newRow("other code") << "other";
        QTest::newRow("rule unset") << "unset";
        QTest::newRow("settings unwritable") << "unwritable";
        QTest::newRow("serial refused") << "refused";
    }
    void closeWithTheServiceCode()
    {
        QFETCH(QString, kind);
        EditorFixture fx(false);
        SettingsStore &s = fx.settings.store();
        if (kind != QLatin1String("unset")) {
            s.SaveSetting("Codes", "ServiceFactor", "37");
            s.SaveSetting("Codes", "ServiceOffset", "100");
        }
        serialIs4711(fx);
        const QString oldSerial = fx.module->identity.SerNo;
        const QString oldKey = s.GetSetting("Settings", "SerNo", "?");
        fx.module->modes.ServiceCode = kind == QLatin1String("other") ? 4426 : 4425;
        QVERIFY2(fx.open(), fx.why());
        MenuEdit &w = *fx.editor;
        // The pilot name changes in the ECU after the program read it: the
        // new key goes in with the ECU's present one.
        QCOMPARE(fx.module->identity.EcuPilotName, QStringLiteral("Pilot"));
        sim::SimIdentity id = fx.ecu->identity();
        id.pilotName = QStringLiteral("Hanna");
        fx.ecu->setIdentity(id);
        // One accepted edit, one the ECU refused.
        choose(w.MenuName, 5);
        QVERIFY(fx.settle());
        choose(w.ParName, 1);
        QVERIFY(fx.settle());
        w.ParVal->setEditText(QStringLiteral("2,5"));
        QVERIFY(leave(w.ParVal));
        QVERIFY(fx.settle());
        choose(w.MenuName, 0);
        QVERIFY(fx.settle());
        sim::SimReply refused;
        refused.status = QStringLiteral("NA");
        fx.ecu->setReply(QStringLiteral("WPA"), refused);
        w.ParVal->setEditText(QStringLiteral("40000"));
        QVERIFY(leave(w.ParVal));
        QVERIFY(fx.settle());
        fx.traffic();
        if (kind == QLatin1String("refused"))
            fx.ecu->setReply(QStringLiteral("WSN"), refused);

        // The store goes first: saving on its way out, it would make its
        // folder again inside a temporary folder already removed.
        QTemporaryDir dir;
        std::unique_ptr<SettingsStore> unwritable;
        if (kind == QLatin1String("unwritable")) {
            const QString blocker = dir.filePath(QStringLiteral("file"));
            QFile f(blocker);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.close();
            unwritable = std::make_unique<SettingsStore>(blocker + QStringLiteral("/Korvanta.ini"));
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("settings cannot be saved to .*"));
            unwritable->SaveSetting("Ports", "COM1", fx.ecu->devicePath());
            unwritable->SaveSetting("Codes", "ServiceFactor", "37");
            unwritable->SaveSetting("Codes", "ServiceOffset", "100");
            SetAppSettings(unwritable.get());
        }
        QVERIFY2(fx.closeEditor(), fx.why());
        if (unwritable)
            SetAppSettings(&s);
        const QStringList lines = fx.traffic();
        if (kind == QLatin1String("other") || kind == QLatin1String("unset")) {
            QVERIFY(lines.isEmpty());
            QCOMPARE(fx.module->identity.SerNo, oldSerial);
            return;
        }
        if (kind == QLatin1String("unwritable")) {
            QCOMPARE(lines, (QStringList{"1,WEE,2", "1,WEE,103"}));
            QCOMPARE(fx.ecu->identity().serNo, oldSerial);
            QCOMPARE(s.GetSetting("Settings", "SerNo", "?"), oldKey);
            return;
        }
        const QString serial = fx.module->identity.SerNo;
        QVERIFY(serial != oldSerial);
        QCOMPARE(lines, (QStringList{"1,WEE,2", "1,WEE,103", "1,RTY,1", "1,RSN,1",
                                     "1,WSN," + serial + ",Hanna", "1,WEE,2"}));
        QCOMPARE(s.GetSetting("MEN_5", "P_1_VAL", "?"), QStringLiteral("2.5"));
        QCOMPARE(s.GetSetting("MEN_0", "P_0_VAL", "?"), QStringLiteral("35000"));
        if (kind == QLatin1String("refused")) {
            QCOMPARE(fx.ecu->identity().serNo, oldSerial);
            QCOMPARE(s.GetSetting("Settings", "SerNo", "?"), oldKey);
            return;
        }
        QCOMPARE(fx.ecu->identity().serNo, serial);
        QCOMPARE(s.GetSetting("Settings", "SerNo", "?"), serial);
    }

    // Closes at the worst moments: during the first read, and during the
    // longest wait (a read the ECU never answers, with its retries). The
    // closing lines go out once, the main window comes back, the link is
    // free.
    void closeDuringAnExchange_data()
    {
        QTest::addColumn<bool>("firstExchange");
        QTest::newRow("first exchange") << true;
        QTest::newRow("longest wait") << false;
    }
    void closeDuringAnExchange()
    {
        QFETCH(bool, firstExchange);
        EditorFixture fx(false);
        fx.settings.store().SaveSetting("Codes", "ServiceFactor", "37");
        fx.settings.store().SaveSetting("Codes", "ServiceOffset", "100");
        serialIs4711(fx);
        fx.module->modes.ServiceCode = 4425;
        std::optional<RealTiming> real;
        if (firstExchange) {
            // A reply that is on its way for long, inside the real reply time.
            real.emplace(fx.module->link);
            fx.ecu->setReplyDelayMs(600);
        } else {
            sim::SimReply silent;
            silent.silent = true;
            fx.ecu->setReply(QStringLiteral("RPA"), silent);
        }
        QVERIFY2(fx.started, fx.why());
        fx.ecu->clearReceived();
        fx.window->Startup_Command2_Click();
        QPointer<MenuEdit> w = qobject_cast<MenuEdit *>(fx.window->openChild());
        QVERIFY(w);
        // The read is out and its reply awaited (its second try, for the
        // longest wait); nothing moves on until the close below.
        const int tries = firstExchange ? 1 : 2;
        QVERIFY2(waitUntil([&] {
                     return w && w->Rec_LED->Value()
                         && fx.ecu->commandLines().count(rpa(0, 0)) >= tries;
                 }),
                 "the editor never waited for the ECU's answer to its first read");
        w->close();
        w->close();
        QVERIFY(!fx.window->Command2->isEnabled());
        QVERIFY2(waitUntil([&] { return w.isNull() && !fx.window->openChild() && fx.linkFree(); }),
                 "the editor did not go and give the link back");
        QVERIFY(fx.window->Command2->isEnabled());
        const QStringList lines = fx.ecu->commandLines();
        QCOMPARE(lines.count(QStringLiteral("1,WEE,103")), 1);
        QVERIFY(lines.filter(QStringLiteral("WPA")).isEmpty());
        QCOMPARE(fx.module->link.UnleasedOperations(), 0);
    }

    // The ECU is paused while a value goes to it: it takes the value but
    // answers nothing. The editor cannot know the value was not written; it
    // says the write is not confirmed. A refusal still reads "not written".
    void unansweredWriteIsNotConfirmed()
    {
        EditorFixture fx;
        QVERIFY2(fx.editor, fx.why());
        MenuEdit &w = *fx.editor;
        sim::SimEcu *ecu = fx.ecu.get();
        ecu->setHandler(QStringLiteral("WPA"), [ecu](const QStringList &args) {
            QList<sim::SimMenu> menus = ecu->menus();
            menus[args.value(0).trimmed().toInt()].params[args.value(1).trimmed().toInt()].value =
                args.value(2).trimmed();
            ecu->setMenus(menus);
            sim::SimReply paused;
            paused.silent = true;
            return paused;
        });
        fx.traffic();
        w.ParVal->setEditText(QStringLiteral("40000"));
        QVERIFY(leave(w.ParVal));
        QVERIFY(fx.settle());
        QVERIFY(fx.traffic().contains(wpa(0, 0, "40000")));
        QCOMPARE(w.WriteMark->text(), QStringLiteral("not confirmed by the ECU"));
        // The whole mark is readable beside the value.
        QVERIFY(w.WriteMark->width()
                >= w.WriteMark->fontMetrics().horizontalAdvance(w.WriteMark->text()));
        // Resumed, the ECU holds the value the editor did not call written.
        QCOMPARE(ecu->menus()[0].params[0].value.toDouble(), 40000.0);
        QVERIFY2(fx.closeEditor(), fx.why());
    }
};

QTEST_MAIN(TstMenuEdit)
#include "tst_menuedit.moc"
