/*
 * Holds the ECU's parameter menus and moves them between the ECU, the program and the settings
 * store. Reads go through the link's QueryOk: RMI for a menu's parameter count, RPL for each
 * parameter and RPS for each list item, each answer written into the menu records. WPA writes one
 * value back. MenuCount is used as the highest menu index, so menus 0 to MenuCount are read, saved
 * and loaded. A reload saves the menus, then writes a random key as the ECU's serial number and
 * into the settings, so a later start that finds the same key skips the reload.
 */
#include "MenuStore.h"

#include "link/AccessCodes.h"
#include "link/EcuIdentity.h"
#include "link/EcuLink.h"
#include "link/OperatingModes.h"
#include "link/SettingsValues.h"
#include "platform/NumberText.h"
#include "platform/SettingsStore.h"

#include <QDateTime>
#include <QLocale>
#include <QRandomGenerator>

namespace {
const QString kSettings = QStringLiteral("Settings");

// Settings keys: menu 3 lives in section "MEN_3", its parameter 2 under "P_2_NAM", "P_2_VAL" and
// so on, and item 4 of that parameter under "P_2_4_ITNAM".
QString menuSection(int i)
{
    return QStringLiteral("MEN_%1").arg(i);
}

QString paramKey(int j, const char *suffix)
{
    return QStringLiteral("P_%1_%2").arg(j).arg(QLatin1String(suffix));
}

QString itemKey(int j, int k)
{
    return QStringLiteral("P_%1_%2_ITNAM").arg(j).arg(k);
}

QString flagText(bool on)
{
    return on ? QStringLiteral("True") : QStringLiteral(" False");
}

bool readFlag(const QString &text)
{
    // Only text whose first two characters are a space and "F" (in any case) reads as false, which
    // is the " False" form flagText writes; anything else, "True" included, reads as true.
    return text.left(2).toUpper() != QLatin1String(" F");
}

// The last item index a list can have in the store.
int lastItemIndex(double paramMax)
{
    // A list's maximum is its last item index, so a maximum of 5 gives items 0 to 5, six names.
    // When RoundInt gives no value, the result is -1 and no items; the index never passes the
    // store's last item slot.
    const auto n = RoundInt(paramMax, -1, 1000000);
    return n ? std::clamp(*n, -1, MenuRecord::MaxItems - 1) : -1;
}
} // namespace

MenuStore::MenuStore(EcuLink &link, EcuIdentity &identity, OperatingModes &modes, QObject *parent)
    : QObject(parent), link_(link), identity_(identity), modes_(modes),
      menus_(std::make_unique<std::array<MenuRecord, MaxMenus>>())
{
}

MenuStore::~MenuStore() = default;

bool MenuStore::validIndex(int menu, int param)
{
    // Bounds for every per-parameter access below; an index outside them makes the read or write
    // return at once.
    return menu >= 0 && menu < MaxMenus && param >= 0 && param < MenuRecord::MaxParams;
}

void MenuStore::setProgress(double value)
{
    progress_ = value;
    emit progressChanged(value);
}

void MenuStore::SetDefaultStore()
{
    static const char *titles[] = {"Run", "Pump", "MinMax", "Limits", "Basic", "Info",
                                   "RC_Test", "Statistics", "Test", "GPS-Menu", "", ""};
    for (int i = 0; i < MaxMenus; ++i) {
        menu(i).MenuTitle = QLatin1String(titles[i]);
        menu(i).ParamCount = 0;
    }
    // MenuCount is the last menu index, so the default set covers menus 0 to 8, though only menus
    // 0 and 1 get parameters here.
    MenuCount = 8;

    auto set = [this](int m, int j, const char *name, double value, double min, double max,
                      bool changeable, bool list, QStringList items = {}) {
        MenuRecord &r = menu(m);
        r.ParamName[j] = QLatin1String(name);
        r.ParamValue[j] = value;
        r.ParamMin[j] = min;
        r.ParamMax[j] = max;
        r.ParamChangeable[j] = changeable;
        r.ParamIsList[j] = list;
        // Only the given item names are written; other item slots keep what they held.
        for (int k = 0; k < items.size(); ++k)
            r.ItemName[j][k] = items[k];
    };
    set(0, 0, "EGT", 600, 0, 1200, false, false);
    set(0, 1, "RPM", 120000, 0, 130000, false, false);
    set(0, 2, "OFF-Cond", 0, 0, 5, true, true,
        {"MANUAL", "OVERRPM", "OVTEMP", "LOTEMP", "HITEMP", "RC-OFF"});
    set(0, 3, "Batt-Cond", 0, 0, 3, true, true, {"WEAK", "GOOD", "EMPTY", "ERROR"});
    // Each list's maximum equals its last item index: OFF-Cond has maximum 5 and six names,
    // Batt-Cond maximum 3 and four.
    menu(0).ParamCount = 4;
    set(1, 0, "PumpStart", 0.5, 0, 6, true, false);
    set(1, 1, "Uacc1", 0.25, 0.05, 4, true, false);
    set(1, 2, "Uacc2", 0.95, 0.05, 2, true, false);
    menu(1).ParamCount = 3;
}

// ---------------------------------------------------------------- ECU reads

QCoro::Task<> MenuStore::ReadAllMenus(std::function<bool()> stop)
{
    const int last = MenuCount;
    for (int i = 0; i <= last && i < MaxMenus; ++i) {
        // The stop callback is asked before each menu; when it returns true, the menus read so far
        // stay as they are.
        if (stop && stop())
            co_return;
        // Progress at the start of menu i is 100 / MenuCount * i, and ReadMenu adds 100 /
        // MenuCount across that menu's parameters. With MenuCount 8, menu 4 starts at 50 and its
        // parameters carry it to 62.5.
        setProgress(100.0 / last * i);
        co_await ReadMenu(i, stop);
    }
}

QCoro::Task<> MenuStore::ReadMenu(int m, std::function<bool()> stop)
{
    if (m < 0 || m >= MaxMenus)
        co_return;
    // In the privileged case the count comes from field 5, so six fields are required; otherwise
    // it comes from field 3, with four.
    const bool privileged = modes_.PrivilegeCode == AccessCodes::reloadPrivileged()
        && identity_.OvxSupported;
    const bool ok = co_await link_.QueryOk(QLatin1String("1,RMI,") + NumText(m), privileged ? 6 : 4);
    if (!ok)
        co_return;
    const auto &r = link_.Reply;
    double count = r.ReplyValues[3];
    if (privileged)
        count = r.ReplyValues[5];
    // The store has room for 101 parameters; an ECU that reports more is
    // read as far as the store goes.
    const int n = std::clamp(RoundInt(count, -1, 1000000).value_or(0), 0, MenuRecord::MaxParams);
    // A count RoundInt rejects reads as zero parameters. The count is stored before the reads, so
    // a stop partway leaves later slots with what they held.
    menu(m).ParamCount = n;
    for (int j = 0; j < n; ++j) {
        if (stop && stop())
            co_return;
        // Example: MenuCount 8 and 10 parameters add 1.25 per parameter.
        setProgress(progress_ + 100.0 / MenuCount / n);
        co_await ReadMenuParam(m, j, stop);
    }
}

QCoro::Task<> MenuStore::ReadMenuParam(int m, int j, std::function<bool()> stop)
{
    if (!validIndex(m, j))
        co_return;
    // Nine fields are needed: value text and value in field 3, minimum in 4, maximum in 5, name in
    // 6, changeable flag in 7 and list flag in 8.
    const bool ok = co_await link_.QueryOk(QLatin1String("1,RPL,") + NumText(m) + QLatin1Char(',')
                                               + NumText(j),
                                           9);
    if (!ok)
        co_return;
    const auto &r = link_.Reply;
    MenuRecord &rec = menu(m);
    rec.ParamValueText[j] = r.ReplyFields[3];
    rec.ParamValue[j] = r.ReplyValues[3];
    rec.ParamMin[j] = r.ReplyValues[4];
    rec.ParamMax[j] = r.ReplyValues[5];
    rec.ParamName[j] = r.ReplyFields[6];
    rec.ParamChangeable[j] = r.ReplyValues[7] != 0;
    rec.ParamIsList[j] = r.ReplyValues[8] != 0;
    if (!rec.ParamIsList[j])
        co_return;
    const int last = lastItemIndex(rec.ParamMax[j]);
    for (int k = 0; k <= last; ++k) {
        if (stop && stop())
            co_return;
        // One RPS query per item. A refused or unanswered item keeps its old name.
        const bool item = co_await link_.QueryOk(QLatin1String("1,RPS,") + NumText(m)
                                                 + QLatin1Char(',') + NumText(j)
                                                 + QLatin1Char(',') + NumText(k),
                                                 4);
        if (item)
            rec.ItemName[j][k] = link_.Reply.ReplyFields[3];
    }
}

QCoro::Task<bool> MenuStore::ReadParamValue(int m, int j)
{
    if (!validIndex(m, j))
        co_return false;
    const bool ok = co_await link_.QueryOk(QLatin1String("1,RPA,") + NumText(m) + QLatin1Char(',')
                                               + NumText(j),
                                           4);
    if (!ok)
        co_return false;
    // Only the value and its text are refreshed; the rest of the parameter stays as last read.
    menu(m).ParamValue[j] = link_.Reply.ReplyValues[3];
    menu(m).ParamValueText[j] = link_.Reply.ReplyFields[3];
    co_return true;
}

QString MenuStore::WireValue(const QVariant &value)
{
    if (value.typeId() != QMetaType::QString)
        return PlainText(value.toDouble());
    QString text = value.toString();
    // Every comma and the locale's decimal point become a dot, so typed "0,5" goes out as "0.5".
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    text.replace(QLocale().decimalPoint(), QStringLiteral("."));
    return text;
}

QCoro::Task<bool> MenuStore::WriteParamValue(int m, int j)
{
    if (!validIndex(m, j))
        co_return false;
    const QString line = QLatin1String("1,WPA,") + NumText(m) + QLatin1Char(',') + NumText(j)
        + QLatin1Char(',') + WireValue(menu(m).ParamValue[j]);
    // The reply is parsed into a local record rather than through Query, so the link's shared
    // Reply is left as it was. Only an "OK" status counts as written.
    QString reply = co_await link_.SendEcuCommand(line);
    if (!link_.LastAnswered())
        co_return false;
    EcuReply parsed;
    ParseEcuReply(parsed, reply);
    co_return parsed.ReplyFields[2] == QLatin1String("OK");
}

bool MenuStore::FindParamByName(int &m, int &j, const QString &key1, const QString &key2) const
{
    // Matching ignores case and needs both keys inside one name. The first match in
    // menu-then-parameter order wins; with none, m and j are set to 0.
    const QString k1 = key1.toUpper();
    const QString k2 = key2.toUpper();
    const int last = std::min(MenuCount, MaxMenus - 1);
    for (int i = 0; i <= last; ++i) {
        const MenuRecord &rec = (*menus_)[i];
        const int count = std::clamp(rec.ParamCount, 0, MenuRecord::MaxParams);
        for (int p = 0; p < count; ++p) {
            const QString name = rec.ParamName[p].toUpper();
            // An empty name holds nothing, not even an empty key.
            if (!name.isEmpty() && name.contains(k1) && name.contains(k2)) {
                m = i;
                j = p;
                return true;
            }
        }
    }
    m = 0;
    j = 0;
    return false;
}

// ---------------------------------------------------------------- cache

QString MenuStore::MakeMenuCacheToken()
{
    // Seeded with the current time in ms cut to 32 bits, the generator gives one value in [0, 1).
    // Scaled by 10000 that is 0 to 9999, and the min stops a float that rounds up to 1.0 from
    // giving 10000. Example: 0.25 gives "2500".
    QRandomGenerator gen{quint32(QDateTime::currentMSecsSinceEpoch())};
    const float r = float(gen.generateDouble());
    return QString::number(std::min(9999, int(r * 10000.0f)));
}

QCoro::Task<> MenuStore::ReloadMenusFromEcu()
{
    setProgress(0);
    emit progressShowRequested();
    co_await ReadAllMenus();
    const QString ecuSerial = identity_.SerNo;
    // The menus go to disk before any key goes into the ECU: a key the
    // settings cannot keep would only make every start read all menus again
    // and write yet another key into the ECU's EEPROM.
    bool keyed = false;
    if (SaveMenusToRegistry(false)) {
        // SerNo takes the new key before the ECU answers, so it holds the key even when the write
        // is refused.
        identity_.SerNo = MakeMenuCacheToken();
        const bool accepted = co_await identity_.WriteEcuSerial(identity_.SerNo);
        keyed = accepted
            && AppSettings().SaveSetting(kSettings, QStringLiteral("SerNo"), identity_.SerNo);
    }
    // Without a key in both places the same ECU is not read again in this
    // session: it reports the serial number it had (or the new key, when
    // only the settings failed).
    syncedSerials_ << ecuSerial << identity_.SerNo;
    // With the key both in the ECU and in the settings, the list is emptied, and the next start
    // compares the ECU's serial against the cached key instead.
    if (keyed)
        syncedSerials_.clear();
    emit progressUnloadRequested();
    emit mainWindowRaiseRequested();
}

bool MenuStore::SyncedThisSession(const QString &serial) const
{
    return syncedSerials_.contains(serial);
}

bool MenuStore::SaveMenusToRegistry(bool withKey)
{
    SettingsStore &s = AppSettings();
    // Nothing is written to an unwritable store; the reload then writes no key.
    if (!s.Writable()) {
        s.ReportSaveFailure();
        return false;
    }
    SettingsStore::Batch batch(s);
    if (withKey)
        s.SaveSetting(kSettings, QStringLiteral("SerNo"), identity_.SerNo);
    // AnzMenus holds MenuCount, the last menu index, not the number of menus.
    s.SaveSetting(kSettings, QStringLiteral("AnzMenus"), NumText(MenuCount));
    const int last = std::clamp(MenuCount, 0, MaxMenus - 1);
    for (int i = 0; i <= last; ++i) {
        const MenuRecord &rec = menu(i);
        const QString sec = menuSection(i);
        const int count = std::clamp(rec.ParamCount, 0, MenuRecord::MaxParams);
        s.SaveSetting(sec, QStringLiteral("MenName"), rec.MenuTitle);
        s.SaveSetting(sec, QStringLiteral("AnzMenPar"), QString::number(count));
        for (int j = 0; j < count; ++j) {
            s.SaveSetting(sec, paramKey(j, "NAM"), rec.ParamName[j]);
            s.SaveSetting(sec, paramKey(j, "VAL"), WireValue(rec.ParamValue[j]));
            s.SaveSetting(sec, paramKey(j, "MIN"), NumText(rec.ParamMin[j]));
            s.SaveSetting(sec, paramKey(j, "MAX"), NumText(rec.ParamMax[j]));
            s.SaveSetting(sec, paramKey(j, "CHEN"), flagText(rec.ParamChangeable[j]));
            s.SaveSetting(sec, paramKey(j, "ITSEL"), flagText(rec.ParamIsList[j]));
            if (!rec.ParamIsList[j])
                continue;
            // The maximum is floored before it gives the last item index, in saving as in loading,
            // so a maximum of 5.7 keeps items 0 to 5 both ways.
            const int lastItem = lastItemIndex(std::floor(rec.ParamMax[j]));
            for (int k = 0; k <= lastItem; ++k)
                s.SaveSetting(sec, itemKey(j, k), rec.ItemName[j][k]);
        }
    }
    // The batch's end result is returned, so a failure in the grouped writes reaches
    // ReloadMenusFromEcu as false.
    return batch.end();
}

void MenuStore::LoadMenusFromRegistry()
{
    const SettingsStore &s = AppSettings();
    // The count is clamped into 1 to MaxMenus - 1, with 8 as its default, so at least menus 0 and
    // 1 are loaded.
    MenuCount = ReadWholeSetting(kSettings, QStringLiteral("AnzMenus"), 8, 1, MaxMenus - 1,
                                 OutOfRange::Clamp);
    for (int i = 0; i <= MenuCount; ++i) {
        MenuRecord &rec = menu(i);
        const QString sec = menuSection(i);
        // A missing title keeps the one already in the record, such as the default store's.
        rec.MenuTitle = s.GetSetting(sec, QStringLiteral("MenName"), rec.MenuTitle);
        rec.ParamCount = ReadWholeSetting(sec, QStringLiteral("AnzMenPar"), 0, 0,
                                          MenuRecord::MaxParams, OutOfRange::Clamp);
        // Missing entries read as name "--", numbers 0 and flags false; each missing item name
        // reads as "---".
        for (int j = 0; j < rec.ParamCount; ++j) {
            rec.ParamName[j] = s.GetSetting(sec, paramKey(j, "NAM"), QStringLiteral("--"));
            rec.ParamValue[j] = LeadValue(s.GetSetting(sec, paramKey(j, "VAL"), QStringLiteral("0")));
            rec.ParamMin[j] = LeadValue(s.GetSetting(sec, paramKey(j, "MIN"), QStringLiteral("0")));
            rec.ParamMax[j] = LeadValue(s.GetSetting(sec, paramKey(j, "MAX"), QStringLiteral("0")));
            rec.ParamChangeable[j] = readFlag(s.GetSetting(sec, paramKey(j, "CHEN"), QStringLiteral(" False")));
            rec.ParamIsList[j] = readFlag(s.GetSetting(sec, paramKey(j, "ITSEL"), QStringLiteral(" False")));
            if (!rec.ParamIsList[j])
                continue;
            const int lastItem = lastItemIndex(std::floor(rec.ParamMax[j]));
            for (int k = 0; k <= lastItem; ++k)
                rec.ItemName[j][k] = s.GetSetting(sec, itemKey(j, k), QStringLiteral("---"));
        }
    }
}
