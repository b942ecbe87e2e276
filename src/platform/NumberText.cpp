#include "NumberText.h"

#include <QLocale>
#include <QRegularExpression>
#include <cfloat>
#include <cmath>

namespace {

// Plain decimal digits of |value| with "." and without trailing zeros.
// Fifteen significant digits is what a double carries reliably; more would
// print the binary noise of values like 0.1.
QString plainDecimal(double magnitude)
{
    if (magnitude == 0)
        return QStringLiteral("0");
    const int exponent = int(std::floor(std::log10(magnitude)));
    const int decimals = std::max(0, 14 - exponent);
    QString text = QString::number(magnitude, 'f', std::min(decimals, 340));
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text;
}

} // namespace

QString NumText(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral(" 0");
    QString digits = plainDecimal(std::fabs(value));
    if (digits == QLatin1String("0"))
        return QStringLiteral(" 0");
    if (digits.startsWith(QLatin1String("0.")))
        digits.remove(0, 1);
    return (value < 0 ? QStringLiteral("-") : QStringLiteral(" ")) + digits;
}

double LeadValue(const QString &text)
{
    int i = 0;
    const int n = text.size();
    while (i < n && text.at(i) == QLatin1Char(' '))
        ++i;
    const int start = i;
    if (i < n && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+')))
        ++i;
    bool digits = false;
    while (i < n && text.at(i).isDigit() && text.at(i).unicode() < 128) {
        ++i;
        digits = true;
    }
    if (i < n && text.at(i) == QLatin1Char('.')) {
        int j = i + 1;
        while (j < n && text.at(j).isDigit() && text.at(j).unicode() < 128) {
            ++j;
            digits = true;
        }
        if (digits)
            i = j;
    }
    if (!digits)
        return 0;
    bool ok = false;
    const double value = text.mid(start, i - start).toDouble(&ok);
    return ok ? value : 0;
}

QString PatternText(double value, const QString &pattern)
{
    if (!std::isfinite(value))
        value = 0;
    const int point = pattern.indexOf(QLatin1Char('.'));
    const QString intPart = point < 0 ? pattern : pattern.left(point);
    const QString fracPart = point < 0 ? QString() : pattern.mid(point + 1);
    const int decimals = int(fracPart.size());
    const int minFracDigits = int(fracPart.lastIndexOf(QLatin1Char('0')) + 1);
    const int minIntDigits = int(intPart.size() - intPart.indexOf(QLatin1Char('0')));
    const bool anyIntZero = intPart.contains(QLatin1Char('0'));

    const double scale = std::pow(10.0, decimals);
    // Away from zero, with a tolerance of a few units in the last place for
    // values such as 2.675 that binary floating point stores a hair below
    // the half; no more, or large values would round up from .4.
    const double scaled = std::fabs(value) * scale;
    const double rounded = std::floor(scaled + 0.5 + 8 * DBL_EPSILON * std::max(1.0, scaled));
    const bool negative = value < 0 && rounded != 0;

    QString digits = QString::number(rounded, 'f', 0);
    while (digits.size() <= decimals)
        digits.prepend(QLatin1Char('0'));
    QString whole = digits.left(digits.size() - decimals);
    QString frac = digits.right(decimals);

    while (frac.size() > minFracDigits && frac.endsWith(QLatin1Char('0')))
        frac.chop(1);
    // Leading zeros of the whole part only where the pattern asks for them.
    whole.remove(QRegularExpression(QStringLiteral("^0+")));
    const int wantInt = anyIntZero ? minIntDigits : 0;
    while (whole.size() < wantInt)
        whole.prepend(QLatin1Char('0'));

    QString text = whole;
    if (!frac.isEmpty())
        text += QLocale().decimalPoint() + frac;
    if (text.isEmpty())
        return QString();
    return negative ? QStringLiteral("-") + text : text;
}

QString PlainText(double value)
{
    if (!std::isfinite(value))
        value = 0;
    QString digits = plainDecimal(std::fabs(value));
    if (digits != QLatin1String("0") && value < 0)
        digits.prepend(QLatin1Char('-'));
    return digits;
}

QString LocaleText(double value)
{
    QString digits = PlainText(value);
    digits.replace(QLatin1Char('.'), QLocale().decimalPoint());
    return digits;
}

std::optional<qint32> RoundInt(double value, qint32 lo, qint32 hi)
{
    if (!std::isfinite(value))
        return std::nullopt;
    const double r = std::nearbyint(value); // default mode: halves to even
    if (r < double(lo) || r > double(hi))
        return std::nullopt;
    return qint32(r);
}

std::optional<qint16> RoundInt16(double value)
{
    const auto r = RoundInt(value, std::numeric_limits<qint16>::min(),
                            std::numeric_limits<qint16>::max());
    if (!r)
        return std::nullopt;
    return qint16(*r);
}

std::optional<double> ReadLocaleNumber(const QString &text)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = locale.toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QString DateStampName(const QDateTime &when)
{
    const QString date = QLocale().toString(when.date(), QLocale::ShortFormat);
    const QString time = when.time().toString(QStringLiteral("hh:mm:ss"));
    auto pieces = [](const QString &s) {
        return s.mid(0, 2) + s.mid(3, 2) + s.right(2);
    };
    // Callers make a file name of it: a short date such as "1/2/24" must not
    // put a folder into it, nor any other character a file name cannot take.
    return FileNameText(pieces(date) + QLatin1Char('_') + pieces(time));
}

QString FileNameText(QString text)
{
    static const QString forbidden = QStringLiteral("/\\:*?\"<>|");
    for (QChar &c : text) {
        if (forbidden.contains(c) || c.category() == QChar::Other_Control)
            c = QLatin1Char('_');
    }
    return text;
}
