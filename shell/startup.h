// Start-up and shut-down of the player, and the sizing of its frame.
//
// Start-up prepares the decoder's and the colour tables, connects to the
// window system, opens the private profile, binds DIVE, makes the main
// window (whose creation starts the decoder thread), reads the command line
// into the movie list, sizes and shows the frame, applies the settings,
// opens the first movie and starts playing it. The message loop then runs
// until the window is closed, and shut-down parks the decoder thread for
// good, closes DIVE, stores the window position and destroys the windows.
// Main thread.
#pragma once

#include "platform/pm.h"

extern HMQ hmq;
// The first SizeFrameToClient places the frame (the stored position, or the
// desktop's default) and shows it; set by StartUp.
extern int fFirstSizing;

// Gives the client the size cx x cy by sizing the frame around it (and the
// status field and the menu bar with it); the frame keeps its lower-left
// corner, except at the first sizing. Makes the frame the active window.
void SizeFrameToClient(LONG cx, LONG cy);

// Start-up up to the message loop. 0, or the exit status of a failed start:
// -1 no window system, profile not opened or a DIVE entry point missing;
// -2 no message queue; -3 no main window; -4 the frame not subclassed.
int StartUp(int argc, const char* const* argv);
// The message loop, until the main window is closed.
void RunMessageLoop();
// Shut-down after the message loop; the exit status, 0.
int ShutDown();
// The whole program: StartUp, RunMessageLoop, ShutDown.
int KaviroMain(int argc, const char* const* argv);

// For tests: the environment variable that, set to a number of
// milliseconds, closes the main window that long after start-up.
constexpr const char* QUIT_AFTER_VARIABLE = "KAVIRO_QUIT_AFTER_MS";
