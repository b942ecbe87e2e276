/*
 * Builds the ECU data report from a MenuStore. Text walks the sections in Menus order and, for
 * each one, writes its lead, its heading and one line per parameter made of ParamHead and
 * ValueText. ParamCount clamps each menu's count to MaxParams, so the loop never indexes past a
 * record's arrays.
 */
#include "EcuReport.h"

#include "config/ListItems.h"
#include "link/MenuStore.h"
#include "platform/NumberText.h"
#include "platform/TextLines.h"

#include <algorithm>

namespace EcuReport {

namespace {
constexpr int NameWidth = 20;
} // namespace

QString Heading(int section)
{
    switch (section) {
    case 0:
        return QStringLiteral("---------- INFO Menu ----------");
    case 1:
        return QStringLiteral("-------- MIN/MAX Menu -------");
    case 2:
        return QStringLiteral("-------- STATISTICS Menu -------");
    default:
        return QStringLiteral("-------- LIMITS Menu -------");
    }
}

QString SectionLead(int section)
{
    // The two CrLf follow the previous section's own last line end. For example, section 1 starts
    // with CR LF CR LF before its heading.
    return section == 0 ? QString() : CrLf + CrLf;
}

QString ParamHead(const QString &name)
{
    return name.leftJustified(NameWidth, QLatin1Char(' ')) + QStringLiteral(": ");
}

QString ValueText(const MenuRecord &menu, int param)
{
    if (param < 0 || param >= MenuRecord::MaxParams)
        return QString();
    if (menu.ParamIsList[param]) {
        // With an item index from ListIndex the item name is shown. Without one, the ECU's own
        // text is shown, and if that is empty, the number in locale form.
        if (const auto item = ListIndex(menu, param))
            return menu.ItemName[param][*item];
        if (!menu.ParamValueText[param].isEmpty())
            return menu.ParamValueText[param];
        return LocaleText(menu.number(param));
    }
    return menu.ParamValueText[param];
}

int ParamCount(const MenuStore &store, int menu)
{
    if (menu < 0 || menu >= MenuStore::MaxMenus)
        return 0;
    // A negative count becomes 0 and one above MaxParams becomes MaxParams.
    return std::clamp(store.Menus()[menu].ParamCount, 0, MenuRecord::MaxParams);
}

QString Text(const MenuStore &store)
{
    QString text;
    for (int s = 0; s < int(Menus.size()); ++s) {
        text += SectionLead(s) + Heading(s) + CrLf;
        const int menu = Menus[s];
        const int count = ParamCount(store, menu);
        for (int j = 0; j < count; ++j) {
            // The record is fetched again on every pass; menu is the same for the whole section.
            const MenuRecord &rec = store.Menus()[menu];
            text += ParamHead(rec.ParamName[j]) + ValueText(rec, j) + CrLf;
        }
    }
    return text;
}

} // namespace EcuReport
