#pragma once
// The sections "Modes" and "RS232" of the settings store: read at every
// start with their defaults and written straight back, so the first run
// creates all nine values.

class MainModule;

// Reads both sections into the module and writes each value back (NumText).
// A value that is no number or lies outside what the program can use (an
// address 0, a port 99, a rate 0) takes its default.
void LoadModesAndPorts(MainModule &m);

// The four mode values, in the order the start-up writes them.
void SaveModes(const MainModule &m);
void SaveEcuPort(const MainModule &m); // "Baudrate", then "ComPort"
void SaveMeterPorts(const MainModule &m);
