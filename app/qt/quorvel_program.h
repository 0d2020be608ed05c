#pragma once

// The program as main runs it, apart from main so that a test can run it
// inside its own QApplication: the About text unpacked before any window
// exists, the message boxes of the core routed to Qt, the main window run
// modally, startPaths (the command line's files and folders) selected in it
// first. Returns the exit code, 0 however the window was closed.

#include <QStringList>

int QuorvelRunProgram(const QStringList& startPaths = {});
