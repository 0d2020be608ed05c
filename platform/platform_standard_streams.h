#pragma once

// Standard input, output and error opened onto the null device wherever they
// are closed, so that no file the program opens later can take one of their
// numbers and receive the messages meant for the terminal. Every program
// calls it first thing.
void PlatformOpenStandardStreams();
