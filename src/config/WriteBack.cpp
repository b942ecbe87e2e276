#include "WriteBack.h"

#include "config/EcuSnapshot.h"
#include "link/MenuStore.h"
#include "platform/NumberText.h"

#include <QRegularExpression>

namespace WriteBack {

namespace {

const QString Sep = QStringLiteral(": ");
// The read-out pads every name to this many characters before ": ".
constexpr qsizetype NameColumns = 20;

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

struct Candidate
{
    int menu;
    int param;
};

QList<Candidate> exactIn(const MenuStore &store, int m, const QString &name)
{
    QList<Candidate> found;
    const MenuRecord &rec = store.Menus()[m];
    for (int j = 0; j < paramCount(rec); ++j)
        if (rec.ParamName[j] == name)
            found.append({m, j});
    return found;
}

QList<Candidate> exactAnywhere(const MenuStore &store, const QString &name)
{
    QList<Candidate> found;
    for (int m = 0; m <= lastMenu(store); ++m)
        found += exactIn(store, m, name);
    return found;
}

// Upper-cased containment, as the store's own search by name.
QList<Candidate> containing(const MenuStore &store, const QString &name)
{
    const QString key = name.toUpper();
    QList<Candidate> found;
    for (int m = 0; m <= lastMenu(store); ++m) {
        const MenuRecord &rec = store.Menus()[m];
        for (int j = 0; j < paramCount(rec); ++j) {
            const QString &candidate = rec.ParamName[j];
            if (!candidate.isEmpty() && candidate.toUpper().contains(key))
                found.append({m, j});
        }
    }
    return found;
}

QString quoted(const QString &text)
{
    return QLatin1Char('\'') + text + QStringLiteral("', ");
}

QString ambiguousNames(const MenuStore &store, const QList<Candidate> &found)
{
    QString text = QStringLiteral("parameter name ambiguous (");
    for (const Candidate &c : found)
        text += QLatin1Char('\'') + store.Menus()[c.menu].ParamName[c.param]
            + QStringLiteral("' in menu %1, ").arg(c.menu);
    return text + QLatin1Char(')');
}

// The parameter a name means at its place. The n-th line of a name in a
// menu's block is that menu's n-th parameter of the name: the read-out writes
// every parameter of the menu in order, twins included. A name the block's
// menu does not hold is looked for everywhere, exactly first, then as a part
// of a longer name; either way it must mean one parameter only, as a guess
// would write a value into another parameter.
Decision findParam(const MenuStore &store, const QString &name, const Place &place)
{
    QList<Candidate> inBlock;
    if (place.menu >= 0 && place.menu <= lastMenu(store))
        inBlock = exactIn(store, place.menu, name);
    QList<Candidate> found;
    if (!inBlock.isEmpty() || place.occurrence > 0) {
        if (place.occurrence >= inBlock.size())
            return error(QStringLiteral("more lines of this name than parameters in menu %1")
                             .arg(place.menu));
        found = {inBlock[place.occurrence]};
    } else {
        found = exactAnywhere(store, name);
        if (found.isEmpty())
            found = containing(store, name);
    }
    if (found.isEmpty())
        return error(QStringLiteral("parameter name not found"));
    if (found.size() > 1)
        return error(ambiguousNames(store, found));
    Decision d;
    d.menu = found.first().menu;
    d.param = found.first().param;
    return d;
}

QString itemList(const MenuRecord &rec, int param, const QList<int> &indices)
{
    QString text;
    for (int k : indices)
        text += quoted(rec.ItemName[param][k]);
    return text;
}

Decision decideList(const MenuRecord &rec, int param, const QString &value, Decision d)
{
    const auto max = RoundInt(rec.ParamMax[param], -1, 1000000);
    const int last = std::min(max.value_or(-1), MenuRecord::MaxItems - 1);
    QList<int> all, exact, containingItems;
    for (int k = 0; k <= last; ++k) {
        all << k;
        const QString &item = rec.ItemName[param][k];
        if (item == value)
            exact << k;
        else if (item.contains(value))
            containingItems << k;
    }
    // The item the read-out wrote wins over a longer one that holds it
    // ("Soft" is not "Soft+").
    const QList<int> &found = exact.isEmpty() ? containingItems : exact;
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

Parts Split(const QString &line)
{
    // The name's closing apostrophe is one that only blanks part from ": ".
    // Where a name or value holds such a pair itself, the one at the
    // read-out's column is the separator; a line typed by hand with other
    // padding is split at the first.
    qsizetype close = -1;
    qsizetype sep = -1;
    for (qsizetype q = 1; q < line.size(); ++q) {
        if (line.at(q) != QLatin1Char('\''))
            continue;
        qsizetype r = q + 1;
        while (r < line.size() && line.at(r) == QLatin1Char(' '))
            ++r;
        if (QStringView(line).mid(r, 2) != Sep)
            continue;
        const qsizetype padded = q + 1 + std::max<qsizetype>(0, NameColumns - (q - 1));
        if (close < 0 || r == padded) {
            close = q;
            sep = r;
        }
        if (r == padded)
            break;
    }
    Parts parts;
    if (close < 0) {
        parts.fault = line.indexOf(QLatin1Char('\''), 1) < 0 ? Parts::Fault::NoClosingApostrophe
                                                              : Parts::Fault::NoSeparator;
        return parts;
    }
    parts.name = line.mid(1, close - 1);
    parts.value = line.mid(sep + Sep.size());
    return parts;
}

Place Walk::next(const QString &line)
{
    const int menu = MenuIndexOf(line);
    if (menu >= 0 || line.startsWith(QLatin1String("Menu :"))) {
        // A block whose menu cannot be read is no menu's block.
        menu_ = menu;
        seen_.clear();
        return {};
    }
    if (!IsParamLine(line) || menu_ < 0)
        return {menu_, 0};
    const Parts parts = Split(line);
    if (parts.fault != Parts::Fault::None)
        return {menu_, 0};
    return {menu_, seen_[parts.name]++};
}

Decision Decide(const QString &line, const Place &place, const MenuStore &store)
{
    if (line.startsWith(QLatin1String("'READ-ENVIRONMENT'"))) {
        Decision d;
        d.kind = Decision::Kind::ReadEnvironment;
        return d;
    }
    const Parts parts = Split(line);
    if (parts.fault == Parts::Fault::NoClosingApostrophe)
        return error(QStringLiteral("malformed line"));
    if (parts.fault == Parts::Fault::NoSeparator)
        return error(QStringLiteral("malformed line, no value"));
    // An empty name is contained in every name: it must never pick one.
    if (parts.name.isEmpty())
        return error(QStringLiteral("malformed line"));

    Decision d = findParam(store, parts.name, place);
    if (d.menu < 0)
        return d;
    const MenuRecord &rec = store.Menus()[d.menu];
    if (!rec.ParamChangeable[d.param]) {
        d.kind = Decision::Kind::ReadOnly;
        d.text = QStringLiteral(" --> read-only, not written");
        return d;
    }
    const QString trimmed = parts.value.trimmed();
    if (trimmed.isEmpty())
        return error(QStringLiteral("no value"));
    if (trimmed == EcuSnapshot::NotRead)
        return error(QStringLiteral("value was not read from the ECU"));
    if (rec.ParamIsList[d.param])
        return decideList(rec, d.param, parts.value, d);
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
