#pragma once
// The text of the ECU data report: four menus of the store, one line per
// parameter, name padded to 20 characters, ": " and the value. The window
// builds it a line at a time while it reads the values; the pieces are here
// so that the text can be checked without a window or an ECU.

#include <QString>
#include <array>

struct MenuRecord;
class MenuStore;

namespace EcuReport {

// Info, min/max, statistics and limits, in the order of the report.
constexpr std::array<int, 4> Menus = {5, 2, 7, 3};

// The heading line of a section (0 to 3), without its line end.
QString Heading(int section);
// What goes before a section's heading: nothing for the first, two empty
// lines for the others.
QString SectionLead(int section);
// The part of a parameter line before its value: the name, blanks up to 20
// characters and ": ". A longer name is kept whole.
QString ParamHead(const QString &name);
// A list parameter's item name, any other parameter's value as the ECU spelt
// it. A list value outside the item names shows the value itself.
QString ValueText(const MenuRecord &menu, int param);
// The parameters of a menu the report lists (0 when the index is no menu).
int ParamCount(const MenuStore &store, int menu);
// The whole report from the values the store holds now.
QString Text(const MenuStore &store);

} // namespace EcuReport
