#include "MenuEdit.h"

#include "config/ListItems.h"
#include "config/MenuEditState.h"
#include "config/ParamValueCheck.h"
#include "config/ServiceNumber.h"
#include "link/AccessCodes.h"
#include "link/MainModule.h"
#include "platform/NumberText.h"
#include "platform/SettingsStore.h"
#include "platform/instruments/LED.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

const QString NotWritten = QStringLiteral("not written");
// No answer at all: the ECU may well hold the new value (paused, or its
// answer on the way); only a refusal means it was not written.
const QString NotConfirmed = QStringLiteral("not confirmed by the ECU");
const QString NotRead = QStringLiteral("not read");

// The program's own changes of the controls raise no steps: focus moving off
// a box the program hides is no commit of the user's.
struct Updating
{
    explicit Updating(int &count) : count_(count) { ++count_; }
    ~Updating() { --count_; }
    int &count_;
};

bool deniedTitle(const QString &title)
{
    return title == QLatin1String("Pump") || title == QLatin1String("Basic");
}

} // namespace

MenuEdit::MenuEdit(MainModule &m, MenuEditState &state, QWidget *parent)
    : PatternWindow(&m.link, parent), m_(m), store_(m.menus), state_(state)
{
    setWindowTitle(QStringLiteral("Menu Editor"));
    buildUi();
}

void MenuEdit::buildUi()
{
    auto *grid = new QGridLayout(this);

    MenuName = new QComboBox(this);
    ParName = new QComboBox(this);
    ParVal = new QComboBox(this);
    ParVal->setEditable(true);
    ParVal->setInsertPolicy(QComboBox::NoInsert);
    ParVal_I = new QComboBox(this);
    ParVal_I->hide();
    Range = new QLabel(this);
    RestrictedLabel = new QLabel(this);
    AccessCodeText = new QLineEdit(QStringLiteral("Code"), this);
    AccessCodeText->hide();
    WriteMark = new QLabel(this);
    Transm_LED = new LED(this);
    Rec_LED = new LED(this);

    grid->addWidget(new QLabel(QStringLiteral("Menu Selection"), this), 0, 0);
    grid->addWidget(MenuName, 1, 0);
    grid->addWidget(new QLabel(QStringLiteral("Parameter Selection"), this), 0, 1);
    grid->addWidget(ParName, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Parameter Value"), this), 2, 0);
    auto *value = new QHBoxLayout;
    value->addWidget(ParVal, 1);
    value->addWidget(ParVal_I, 1);
    value->addWidget(WriteMark);
    grid->addLayout(value, 3, 0);
    grid->addWidget(Range, 4, 0);
    grid->addWidget(RestrictedLabel, 2, 1);
    grid->addWidget(AccessCodeText, 3, 1);
    auto *lamps = new QHBoxLayout;
    for (auto [caption, lamp] : {std::pair{"Transmit", Transm_LED}, std::pair{"Receive", Rec_LED}}) {
        auto *column = new QVBoxLayout;
        column->addWidget(new QLabel(QLatin1String(caption), this));
        column->addWidget(lamp);
        lamps->addLayout(column);
    }
    grid->addLayout(lamps, 4, 1);
    keepSize();

    connect(MenuName, &QComboBox::activated, this, &MenuEdit::MenuEdit_MenuName_Click);
    connect(ParName, &QComboBox::activated, this, &MenuEdit::MenuEdit_ParName_Click);
    connect(ParVal_I, &QComboBox::activated, this, &MenuEdit::MenuEdit_ParVal_I_Click);
    ParVal->installEventFilter(this);
    ParVal_I->installEventFilter(this);
    RestrictedLabel->installEventFilter(this);
}

void MenuEdit::keepSize()
{
    // Every control keeps the room of its widest content from the start,
    // so the window keeps its size whatever menu, parameter or lock shows.
    for (QComboBox *box : {MenuName, ParName, ParVal, ParVal_I}) {
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->setMinimumContentsLength(16);
    }
    for (QWidget *w : {static_cast<QWidget *>(Range), static_cast<QWidget *>(AccessCodeText),
                       static_cast<QWidget *>(RestrictedLabel)}) {
        QSizePolicy policy = w->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        w->setSizePolicy(policy);
    }
    const QFontMetrics fm(font());
    Range->setMinimumWidth(fm.horizontalAdvance(QStringLiteral("Range: -99999.99.. -99999.99")));
    RestrictedLabel->setMinimumWidth(fm.horizontalAdvance(QStringLiteral("Access denied !")));
    WriteMark->setFixedWidth(std::max({fm.horizontalAdvance(NotRead), fm.horizontalAdvance(NotWritten),
                                       fm.horizontalAdvance(NotConfirmed)})
                             + 4);
}

bool MenuEdit::CommitIntent(const QWidget *box, Qt::FocusReason reason, const QWidget *next) const
{
    // Only the user moving on to another control of this window means "take
    // this value": a popup (the box's own list), a message box or another
    // window taking the focus does not, nor does the program hiding the box.
    if (reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason
        && reason != Qt::MouseFocusReason)
        return false;
    return next && next != box && !box->isAncestorOf(next) && next->window() == this;
}

bool MenuEdit::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusOut && (watched == ParVal || watched == ParVal_I)) {
        const auto *focus = static_cast<QFocusEvent *>(event);
        // The new focus widget is already set when the old one hears of it.
        if (CommitIntent(static_cast<QWidget *>(watched), focus->reason(),
                         QApplication::focusWidget())) {
            if (watched == ParVal)
                MenuEdit_ParVal_Validate();
            else
                MenuEdit_ParVal_I_Validate();
        }
    } else if (event->type() == QEvent::KeyPress && watched == ParVal) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && !ParVal->view()->isVisible())
            MenuEdit_ParVal_Validate();
    } else if (event->type() == QEvent::MouseButtonDblClick && watched == RestrictedLabel) {
        MenuEdit_RestrictedLabel_DblClick();
        return true;
    }
    return PatternWindow::eventFilter(watched, event);
}

// ---------------------------------------------------------------- indexes

int MenuEdit::offeredMenus() const
{
    // The store's last menu is not offered.
    return std::clamp(store_.MenuCount, 0, std::min(int(MenuStore::MaxMenus), MenuEditState::Slots));
}

int MenuEdit::paramCount(int menu) const
{
    if (menu < 0 || menu >= MenuStore::MaxMenus)
        return 0;
    return std::clamp(store_.Menus()[menu].ParamCount, 0, MenuRecord::MaxParams);
}

bool MenuEdit::validParam(int menu, int param) const
{
    return menu >= 0 && menu < offeredMenus() && param >= 0 && param < paramCount(menu);
}

bool MenuEdit::privileged() const
{
    return m_.modes.PrivilegeCode == AccessCodes::editorUnlock();
}

bool MenuEdit::writable(const Shown &target) const
{
    return validParam(target.menu, target.param) && target.fresh;
}

bool MenuEdit::stillShown(const Shown &target) const
{
    return target.generation == shown_.generation;
}

QString MenuEdit::valueText(const QVariant &value)
{
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    return LocaleText(value.toDouble());
}

void MenuEdit::applyLock(QComboBox *box, bool changeable)
{
    // The privilege code leaves every box as it was when the window opened:
    // open.
    if (!privileged())
        box->setEnabled(changeable);
}

void MenuEdit::showNoParam()
{
    Updating updating(updating_);
    shown_ = Shown{};
    shown_.generation = ++showGeneration_;
    ParVal->clear();
    ParVal_I->clear();
    ParVal_I->hide();
    ParVal->show();
    Range->hide();
    WriteMark->clear();
}

// ---------------------------------------------------------------- opening and closing

QCoro::Task<> MenuEdit::LoadSteps()
{
    const int offered = offeredMenus();
    {
        Updating updating(updating_);
        for (int i = 0; i < offered; ++i)
            MenuName->addItem(store_.Menus()[i].MenuTitle);
    }
    state_.CurrentMenu = 0;
    state_.SelectedParam[0] = 0;
    if (offered == 0)
        co_return;
    {
        Updating updating(updating_);
        MenuName->setCurrentIndex(0);
    }
    co_await menuChosen(0);
}

QCoro::Task<> MenuEdit::ClosingSteps()
{
    const int code = m_.modes.ServiceCode;
    const int number = ServiceNumber(m_.identity.SerNo);
    if (code == 0 || number == 0 || code != number)
        co_return;
    co_await m_.link.SendEcuCommand(QStringLiteral("1,WEE,2"));
    co_await m_.link.SendEcuCommand(QStringLiteral("1,WEE,103"));
    // The menu store's own rule: the menus, with the edited values, go to
    // disk first; a new key goes into the ECU only when the settings can
    // keep it, and is kept only when the ECU took it. A key the settings
    // never stored would make every start read all menus again.
    if (!store_.SaveMenusToRegistry(false))
        co_return;
    const QString token = MenuStore::MakeMenuCacheToken();
    m_.identity.SerNo = token;
    const bool accepted = co_await m_.identity.WriteEcuSerial(token);
    if (accepted)
        AppSettings().SaveSetting(QStringLiteral("Settings"), QStringLiteral("SerNo"), token);
}

// ---------------------------------------------------------------- the user's actions

void MenuEdit::MenuEdit_MenuName_Click(int index)
{
    if (updating_)
        return;
    post([this, index]() { return menuChosen(index); });
}

void MenuEdit::MenuEdit_ParName_Click(int index)
{
    if (updating_)
        return;
    const int menu = listMenu_;
    const quint64 generation = listGeneration_;
    post([this, menu, index, generation]() { return paramClicked(menu, index, generation); });
}

void MenuEdit::MenuEdit_ParVal_I_Click(int index)
{
    if (updating_)
        return;
    const Shown target = shown_;
    post([this, target, index]() { return commitItem(target, index); });
}

void MenuEdit::MenuEdit_ParVal_I_Validate()
{
    if (updating_)
        return;
    const Shown target = shown_;
    const int index = ParVal_I->currentIndex();
    post([this, target, index]() { return commitItem(target, index); });
}

void MenuEdit::MenuEdit_ParVal_Validate()
{
    if (updating_)
        return;
    const Shown target = shown_;
    const QString text = ParVal->currentText();
    post([this, target, text]() { return commitText(target, text); });
}

void MenuEdit::MenuEdit_RestrictedLabel_DblClick()
{
    if (AccessCodeText->text() != AccessCodes::editorWord())
        return;
    m_.modes.ParamEditLocked = 0;
    AccessCodeText->clear();
    AccessCodeText->hide();
    RestrictedLabel->clear();
}

// ---------------------------------------------------------------- the steps

QCoro::Task<> MenuEdit::menuChosen(int menu)
{
    if (menu < 0 || menu >= offeredMenus())
        co_return;
    state_.CurrentMenu = menu;
    {
        Updating updating(updating_);
        ParName->clear();
    }
    ++listGeneration_;
    listMenu_ = -1;

    if (deniedTitle(store_.Menus()[menu].MenuTitle) && m_.modes.ParamEditLocked == 1) {
        // The previous parameter's value and range would read as this
        // menu's: the boxes are emptied and stand for no parameter.
        showNoParam();
        RestrictedLabel->setText(QStringLiteral("Access denied !"));
        AccessCodeText->show();
        co_return;
    }

    Load_MenPar2Combo(menu);
    listMenu_ = menu;
    const int count = paramCount(menu);
    if (count == 0) {
        showNoParam();
    } else {
        int param = state_.SelectedParam[menu];
        if (param < 0 || param >= count)
            param = 0;
        {
            Updating updating(updating_);
            ParName->setCurrentIndex(param);
        }
        co_await paramChosen(menu, param);
        // The value is shown once more, as the menu's choice always did.
        if (!closeRequested())
            co_await Load_MenVal2Combo(menu, param);
    }
    RestrictedLabel->clear();
    AccessCodeText->hide();
}

QCoro::Task<> MenuEdit::paramClicked(int menu, int param, quint64 listGeneration)
{
    // A choice from a list that has since been refilled names no parameter.
    if (listGeneration != listGeneration_)
        co_return;
    co_await paramChosen(menu, param);
}

QCoro::Task<> MenuEdit::paramChosen(int menu, int param)
{
    if (!validParam(menu, param))
        co_return;
    state_.SelectedParam[menu] = param;
    Rec_LED->setValue(true);
    const bool ok = co_await store_.ReadParamValue(menu, param);
    Rec_LED->setValue(false);
    lastRead_ = {menu, param, ok};
    if (closeRequested())
        co_return;
    co_await Load_MenVal2Combo(menu, param);
}

QCoro::Task<> MenuEdit::Load_MenVal2Combo(int menu, int param)
{
    if (!validParam(menu, param))
        co_return;
    const MenuRecord &rec = store_.Menus()[menu];
    const bool fresh = lastRead_.menu == menu && lastRead_.param == param && lastRead_.ok;
    const bool changeable = rec.ParamChangeable[param];
    std::optional<int> item;
    {
        Updating updating(updating_);
        shown_ = Shown{menu, param, fresh, ++showGeneration_};
        WriteMark->setText(fresh ? QString() : NotRead);
        if (rec.ParamIsList[param]) {
            ParVal_I->clear();
            const int last = LastItemIndex(rec, param);
            for (int k = 0; k <= last; ++k)
                ParVal_I->addItem(rec.ItemName[param][k]);
            item = ListIndex(rec, param);
            ParVal_I->setCurrentIndex(item.value_or(-1));
            // Hidden first: for a moment both boxes would need room and the
            // window would grow to give it.
            ParVal->hide();
            ParVal_I->show();
            Range->hide();
            applyLock(ParVal_I, changeable);
        } else {
            ParVal->clear();
            ParVal->addItem(valueText(rec.ParamValue[param]));
            ParVal->setCurrentIndex(0);
            ParVal_I->hide();
            ParVal->show();
            Range->setText(QStringLiteral("Range: ") + LocaleText(rec.ParamMin[param])
                           + QStringLiteral(".. ") + LocaleText(rec.ParamMax[param]));
            Range->setVisible(changeable);
            applyLock(ParVal, changeable);
        }
    }
    // Selecting the item commits it, as the user's choice of it does.
    if (item)
        co_await commitItem(shown_, *item);
}

QCoro::Task<> MenuEdit::commitItem(Shown target, int index)
{
    if (!writable(target))
        co_return;
    MenuRecord &rec = store_.menu(target.menu);
    if (!rec.ParamIsList[target.param] || index < 0 || index > LastItemIndex(rec, target.param))
        co_return;
    const QVariant before = rec.ParamValue[target.param];
    rec.ParamValue[target.param] = double(index);
    co_await writeValue(target, before);
}

QCoro::Task<> MenuEdit::commitText(Shown target, QString text)
{
    if (!writable(target))
        co_return;
    MenuRecord &rec = store_.menu(target.menu);
    const QVariant before = rec.ParamValue[target.param];
    if (!rec.ParamIsList[target.param]) {
        const CheckedValue checked = CheckParamValue(text, rec.ParamMin[target.param],
                                                     rec.ParamMax[target.param]);
        if (checked.outcome == CheckedValue::Outcome::NotANumber) {
            if (stillShown(target)) {
                Updating updating(updating_);
                ParVal->setItemText(0, valueText(before));
                ParVal->setEditText(valueText(before));
            }
            co_return;
        }
        rec.ParamValue[target.param] = checked.value;
        if (stillShown(target)) {
            Updating updating(updating_);
            ParVal->setItemText(0, LocaleText(checked.value));
            ParVal->setEditText(LocaleText(checked.value));
        }
    }
    co_await writeValue(target, before);
}

QCoro::Task<> MenuEdit::writeValue(Shown target, QVariant before)
{
    MenuRecord &rec = store_.menu(target.menu);
    if (!rec.ParamChangeable[target.param] && !privileged())
        co_return;
    Transm_LED->setValue(true);
    const bool accepted = co_await store_.WriteParamValue(target.menu, target.param);
    const bool answered = m_.link.LastAnswered();
    Transm_LED->setValue(false);
    // Unless the ECU confirmed it, the store keeps what it had, and with it
    // the cache that the service step saves: a value the ECU may not hold
    // is never cached as its own.
    if (!accepted)
        rec.ParamValue[target.param] = before;
    if (stillShown(target))
        WriteMark->setText(accepted ? QString() : answered ? NotWritten : NotConfirmed);
}

void MenuEdit::Load_MenPar2Combo(int menu)
{
    const int count = paramCount(menu);
    Updating updating(updating_);
    for (int j = 0; j < count; ++j)
        ParName->addItem(store_.Menus()[menu].ParamName[j]);
}
