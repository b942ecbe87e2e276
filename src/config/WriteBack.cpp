#include "WriteBack.h"

#include "config/EcuSnapshot.h"
#include "link/MenuStore.h"
#include "platform/NumberText.h"

#include <QRegularExpression>

namespace WriteBack {

namespace {

const QString Sep = QStringLiteral(": ");

Decision error(const QString &text)
{
    Decision d;
    d.kind = Decision::Kind::Error;
    d.text = QStringLiteral(" --> ERROR: ") + text;
    return d;
}

// A value the user or the ECU wrote as a plain number: optional sign,
// digits, at most one ".". LeadValue alone would read "?" or "" as 0.
bool IsPlainNumber(const QString &text)
{
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)$"));
    return number.match(text).hasMatch();
}

int lastMenu(const MenuStore &store)
{
    return std::clamp(store.MenuCount, 0, MenuStore::MaxMenus - 1);
}

int paramCount(const MenuRecord &rec)
{
    return std::clamp(rec.ParamCount, 0, MenuRecord::MaxParams);
}

bool findExactIn(const MenuStore &store, int m, const QString &name, int *param)
{
    const MenuRecord &rec = store.Menus()[m];
    for (int j = 0; j < paramCount(rec); ++j) {
        if (rec.ParamName[j] == name) {
            *param = j;
            return true;
        }
    }
    return false;
}

// The exact name in the menu of the block first, then in every menu, then
// the first name that contains it.
bool findParam(const MenuStore &store, const QString &name, int hint, int *menu, int *param)
{
    if (hint >= 0 && hint <= lastMenu(store) && findExactIn(store, hint, name, param)) {
        *menu = hint;
        return true;
    }
    for (int m = 0; m <= lastMenu(store); ++m) {
        if (findExactIn(store, m, name, param)) {
            *menu = m;
            return true;
        }
    }
    return store.FindParamByName(*menu, *param, name, QString());
}

QString itemList(const MenuRecord &rec, int param, const QList<int> &indices)
{
    QString text;
    for (int k : indices)
        text += QLatin1Char('\'') + rec.ItemName[param][k] + QStringLiteral("', ");
    return text;
}

Decision decideList(const MenuRecord &rec, int param, const QString &value, Decision d)
{
    const auto max = RoundInt(rec.ParamMax[param], -1, 1000000);
    const int last = std::min(max.value_or(-1), MenuRecord::MaxItems - 1);
    QList<int> all, exact, containing;
    for (int k = 0; k <= last; ++k) {
        all << k;
        const QString &item = rec.ItemName[param][k];
        if (item == value)
            exact << k;
        else if (item.contains(value))
            containing << k;
    }
    const QList<int> &found = exact.isEmpty() ? containing : exact;
    if (found.size() == 1) {
        d.kind = Decision::Kind::Write;
        d.value = found.first();
        return d;
    }
    if (found.isEmpty())
        return error(QStringLiteral("value not defined (") + itemList(rec, param, all)
                     + QLatin1Char(')'));
    // Two items that both fit: guessing would write the wrong one.
    return error(QStringLiteral("value ambiguous (") + itemList(rec, param, found)
                 + QLatin1Char(')'));
}

} // namespace

QStringList Lines(const QString &text)
{
    QStringList lines = text.split(QStringLiteral("\r\n"));
    if (lines.size() > MaxLines)
        lines.resize(MaxLines);
    return lines;
}

bool IsParamLine(const QString &line)
{
    return line.startsWith(QLatin1Char('\'')) && !line.startsWith(QLatin1String("'-'"));
}

int MenuIndexOf(const QString &line)
{
    if (!line.startsWith(QLatin1String("Menu :")))
        return -1;
    const QString number = line.mid(6).trimmed();
    bool ok = false;
    const int index = number.toInt(&ok);
    return ok && index >= 0 && index < MenuStore::MaxMenus ? index : -1;
}

QString Echo(const QString &line)
{
    return line + QString(std::max<qsizetype>(0, EchoWidth - line.size()), QLatin1Char(' '));
}

Decision Decide(const QString &line, int menuHint, const MenuStore &store)
{
    const qsizetype close = line.indexOf(QLatin1Char('\''), 1);
    const QString name = close < 0 ? line.mid(1) : line.mid(1, close - 1);
    if (name == QLatin1String("READ-ENVIRONMENT")) {
        Decision d;
        d.kind = Decision::Kind::ReadEnvironment;
        return d;
    }
    // An empty name is contained in every name: it must never pick one.
    if (close < 0 || name.isEmpty())
        return error(QStringLiteral("malformed line"));
    const qsizetype first = line.indexOf(Sep);
    if (first < 0)
        return error(QStringLiteral("malformed line, no value"));
    const qsizetype next = line.indexOf(Sep, first + 2);
    const QString value = next < 0 ? line.mid(first + 2) : line.mid(first + 2, next - first - 2);

    Decision d;
    if (!findParam(store, name, menuHint, &d.menu, &d.param))
        return error(QStringLiteral("parameter name not found"));
    const MenuRecord &rec = store.Menus()[d.menu];
    if (!rec.ParamChangeable[d.param]) {
        d.kind = Decision::Kind::ReadOnly;
        d.text = QStringLiteral(" --> read-only, not written");
        return d;
    }
    const QString trimmed = value.trimmed();
    if (trimmed.isEmpty())
        return error(QStringLiteral("no value"));
    if (trimmed == EcuSnapshot::NotRead)
        return error(QStringLiteral("value was not read from the ECU"));
    if (rec.ParamIsList[d.param])
        return decideList(rec, d.param, value, d);
    if (!IsPlainNumber(trimmed))
        return error(QStringLiteral("not a number"));
    const double v = LeadValue(trimmed);
    if (v < rec.ParamMin[d.param] || v > rec.ParamMax[d.param])
        return error(QStringLiteral("Range (") + NumText(rec.ParamMin[d.param])
                     + QStringLiteral("... ") + NumText(rec.ParamMax[d.param]) + QLatin1Char(')'));
    d.kind = Decision::Kind::Write;
    d.value = v;
    return d;
}

QString ErrorLabel(int errors)
{
    if (errors == 0)
        return QStringLiteral("No errors found");
    return QStringLiteral("Warning:") + NumText(errors) + QStringLiteral(" Errors found !");
}

} // namespace WriteBack
