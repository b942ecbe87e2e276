#pragma once
// Hands the main window the working windows that live in the parts of the
// program below it, so those parts never need to know the main window.

class LiveSession;
class Startup;

// Registers the live window with the main window; the session is a child of
// the main window.
LiveSession *RegisterLiveWindow(Startup &main);
