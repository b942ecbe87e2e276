/*
 * Maps an engine type reported by the ECU onto the main window's engine pictures and an engine
 * class. The 24-row table and the variant list are built once, on first call, and handed out by
 * reference. MatchEngineModel walks every row in order and marks each row whose prefixes or exact
 * names fit. A matching row with a class other than -1 sets the class, and a variant tied to that
 * row can then set class 2. IsHighRpmEngine is a separate fixed test on the type's text.
 */
#include "EngineModelTable.h"

// Prefixes are tried before exact names; a row with both lists empty matches nothing.
bool EngineModelRow::matches(const QString &engineType) const
{
    for (const QString &p : prefixes)
        if (engineType.startsWith(p))
            return true;
    for (const QString &e : exact)
        if (engineType == e)
            return true;
    return false;
}

const std::array<EngineModelRow, EngineModelCount> &EngineModelTable()
{
    // A row matched by its own name as a prefix, leaving the class alone and without shaft output.
    auto jet = [](const QString &id) {
        return EngineModelRow{{id}, {}, -1, id, false};
    };
    static const std::array<EngineModelRow, EngineModelCount> table = {{
        jet(QStringLiteral("KJ40")),
        jet(QStringLiteral("KJ60")),
        jet(QStringLiteral("KJ80")),
        jet(QStringLiteral("KJ100")),
        jet(QStringLiteral("KJ120")),
        jet(QStringLiteral("KJ140")),
        jet(QStringLiteral("KJ160")),
        jet(QStringLiteral("KJ180")),
        jet(QStringLiteral("KJ200")),
        jet(QStringLiteral("KJ230")),
        jet(QStringLiteral("KJ260")),
        jet(QStringLiteral("NOVA")),
        jet(QStringLiteral("ZEP")),
        {{}, {QStringLiteral("JETLITE")}, -1, QStringLiteral("JETLITE"), false},
        {{}, {QStringLiteral("MICRO5")}, -1, QStringLiteral("MICRO5"), false},
        {{}, {QStringLiteral("SPARK")}, -1, QStringLiteral("SPARK"), false},
        {{QStringLiteral("HRX")}, {QStringLiteral("HR-X")}, -1, QStringLiteral("HRX"), false},
        {{QStringLiteral("PWB"), QStringLiteral("PWC")}, {}, -1, QStringLiteral("PWB/PWC"), false},
        {{QStringLiteral("KS15")}, {}, 1, QStringLiteral("KS15"), true},
        {{QStringLiteral("KS25")}, {}, 1, QStringLiteral("KS25"), true},
        {{QStringLiteral("KS35")}, {}, 1, QStringLiteral("KS35"), true},
        {{QStringLiteral("KP10")}, {}, 2, QStringLiteral("KP10"), true},
        {{QStringLiteral("KP20")}, {}, 2, QStringLiteral("KP20"), true},
        {{QStringLiteral("KP30")}, {}, 2, QStringLiteral("KP30"), true},
    }};
    return table;
}

const QList<EngineVariant> &EngineModelVariants()
{
    // Gear-drive versions of the three class-1 shafts belong to class 2.
    static const QList<EngineVariant> variants = {
        {18, QStringLiteral("KS15-GD")},
        {19, QStringLiteral("KS25-GD")},
        {20, QStringLiteral("KS35-GD")},
    };
    return variants;
}

EngineMatch MatchEngineModel(const QString &engineType)
{
    EngineMatch m;
    const auto &table = EngineModelTable();
    const auto &variants = EngineModelVariants();
    for (int i = 0; i < EngineModelCount; ++i) {
        const bool hit = table[i].matches(engineType);
        m.pictureVisible[i] = hit;
        // Example: "KS15-GD" starts with "KS15", so row 18 shows its picture and sets class 1. The
        // variant tied to row 18 then sets class 2, and no later row matches. A type that only
        // hits rows of class -1, such as "KJ100", keeps class 0.
        if (hit && table[i].engineClass >= 0)
            m.engineClass = table[i].engineClass;
        for (const EngineVariant &v : variants)
            if (v.afterRow == i && engineType == v.identifier)
                m.engineClass = 2;
    }
    return m;
}

bool IsHighRpmEngine(const QString &engineType)
{
    return engineType.left(4) == QLatin1String("NOVA") || engineType.left(3) == QLatin1String("ZEP")
        || engineType == QLatin1String("JETLITE") || engineType == QLatin1String("MICRO5");
}
