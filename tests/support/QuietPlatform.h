#pragma once
// The offscreen platform that the tests run on warns at every window that
// is raised or laid out ("This plugin does not support raise()"). A test
// with many windows prints thousands of those lines, and a failure's own
// lines drown in them where only part of the output is kept. Called once
// the test library logs messages (from a test function or a fixture made in
// one), this drops those lines and passes every other message on.
void QuietPlatformWarnings();
