/*
 * Holds the pieces of the configuration snapshot text: the header, the menu block heads, the
 * parameter lines and the proposed file name. It also holds the conversion between text and file
 * bytes. Callers string the pieces together themselves. TextOfFile accepts any mix of CR LF, CR
 * and LF line ends and always gives CR LF. FileBytes appends one extra CR LF, so reading a written
 * file back yields one more empty line at the end.
 */
#include "EcuSnapshot.h"

#include "link/EcuIdentity.h"
#include "link/MenuStore.h"
#include "platform/AnsiFile.h"
#include "platform/NumberText.h"
#include "platform/TextLines.h"

#include <QLocale>

namespace EcuSnapshot {

bool MenuIncluded(int menu, bool readOnlyValues, bool systemSettings)
{
    // These menus are left out unless read-only values are wanted. For example, menu 2 with
    // readOnlyValues false gives false.
    static const int readOnlyMenus[] = {0, 2, 5, 6, 7, 8, 9};
    if (!readOnlyValues) {
        for (int i : readOnlyMenus)
            if (i == menu)
                return false;
    }
    // Menus 1 and 4 need systemSettings; a menu in neither list is always included.
    if (!systemSettings && (menu == 1 || menu == 4))
        return false;
    return true;
}

QString Header(const QDateTime &now, const EcuIdentity &id)
{
    // The date follows the user's locale short format, while the time is always hh:mm:ss.
    return QStringLiteral("Date: ") + QLocale().toString(now.date(), QLocale::ShortFormat) + CrLf
        + QStringLiteral("Time: ") + now.time().toString(QStringLiteral("hh:mm:ss")) + CrLf
        + QStringLiteral("Hardware Version:") + id.EcuTypeText + CrLf
        + QStringLiteral("Software Version: ") + NumText(id.EcuVersion) + CrLf
        + QStringLiteral("Serial#: ") + id.SerNo + CrLf
        + QStringLiteral("Type: ") + id.EngineType + CrLf
        + QStringLiteral("Total Operation Time: ") + NumText(id.TotalOpTime) + CrLf
        + QStringLiteral("PilotName: ") + id.EcuPilotName + CrLf + CrLf;
}

QString MenuHead(int menu, const QString &title)
{
    return QStringLiteral("----------") + title + QStringLiteral(" Menu ----------") + CrLf
        + QStringLiteral("Menu :") + NumText(menu) + CrLf;
}

QString ParamHead(const QString &name)
{
    // The padding counts only the name, not the quotes. A 5-character name gets 15 blanks, so its
    // colon lands at column 23.
    return QLatin1Char('\'') + name + QLatin1Char('\'')
        + QString(std::max<qsizetype>(0, 20 - name.size()), QLatin1Char(' ')) + QStringLiteral(": ");
}

QString ValueText(const MenuRecord &menu, int param)
{
    if (!menu.ParamIsList[param])
        return menu.ParamValueText[param];
    // The line shows NoItem whenever RoundInt gives no index in the range 0 to MaxItems - 1.
    const auto index = RoundInt(menu.number(param), 0, MenuRecord::MaxItems - 1);
    return index ? menu.ItemName[param][*index] : NoItem;
}

QString ProposedFileName(const QString &pilot, const QString &engineType, const QString &serNo)
{
    // Pilot "A", no engine type and serial "7" give "A_7"; with engine type "B" they give "A_B_7".
    // The serial part and its "_" are always added, even when the serial is empty.
    QString name = pilot;
    if (!engineType.isEmpty())
        name += QLatin1Char('_') + engineType;
    name += QLatin1Char('_') + serNo;
    return FileNameText(name);
}

QByteArray FileBytes(const QString &text)
{
    return AnsiFile::EncodeAnsi(text + CrLf);
}

QString TextOfFile(const QByteArray &bytes)
{
    const QString all = AnsiFile::DecodeAnsi(bytes);
    QString text;
    // The 16 extra characters leave some room for lines that gain a CR.
    text.reserve(all.size() + 16);
    qsizetype start = 0;
    const qsizetype n = all.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = all.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        text += QStringView(all).mid(start, i - start);
        text += CrLf;
        // A CR directly followed by LF is one line end, so the LF is skipped. A lone CR or a lone
        // LF each end a line. For example, "a\rb\n\nc" becomes the lines "a", "b", "" and "c",
        // each with CR LF.
        if (c == QLatin1Char('\r') && i + 1 < n && all.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    // A last line without an end still gets one. Bytes that end in a line end add nothing here,
    // and empty bytes give empty text.
    if (start < n) {
        text += QStringView(all).mid(start);
        text += CrLf;
    }
    return text;
}

} // namespace EcuSnapshot
