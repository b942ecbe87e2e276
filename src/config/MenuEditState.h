#pragma once
// What the parameter editor keeps between its openings, for the whole run of
// the program: the menu it shows and the parameter last chosen in each menu.

#include <array>

class MainModule;

struct MenuEditState
{
    static constexpr int Slots = 21; // menus 0 to 20
    int CurrentMenu = 0;
    std::array<int, Slots> SelectedParam{};
};

// The program's one state, kept with its module.
MenuEditState &MenuEditStateOf(MainModule &m);
