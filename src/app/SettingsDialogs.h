#pragma once
// Hooks the small dialogs into the main window's menus: "About" (also the
// logo), "Set Pilot name", "Set Wavlon adress" and "COM-Settings".

class Startup;

void RegisterSettingsDialogs(Startup &main);
