#pragma once
// The engine models the ECU can report, in a fixed order: each row names one
// engine picture of the main window and may set the engine class (0 jet
// engine, 1 and 2 the two families of shaft-output engines).

#include <QString>
#include <QStringList>
#include <array>

struct EngineModelRow
{
    QStringList prefixes; // the engine type begins with one of them
    QStringList exact;    // or equals one of them
    int engineClass = -1; // -1: the row leaves the class alone
    QString title;        // shown under the row's picture
    bool shaftOutput = false;

    bool matches(const QString &engineType) const;
};

// A further identifier tested for equality on its own, right after the row
// it varies; it sets class 2 and shows that row's picture through the row's
// own prefix.
struct EngineVariant
{
    int afterRow;
    QString identifier;
};

constexpr int EngineModelCount = 24;
const std::array<EngineModelRow, EngineModelCount> &EngineModelTable();
const QList<EngineVariant> &EngineModelVariants();

struct EngineMatch
{
    std::array<bool, EngineModelCount> pictureVisible{};
    int engineClass = 0;
};

// Visits every row in order; a later match overrides an earlier class.
EngineMatch MatchEngineModel(const QString &engineType);

// The engine types whose rpm dial reads up to 180 (thousand rpm).
bool IsHighRpmEngine(const QString &engineType);
