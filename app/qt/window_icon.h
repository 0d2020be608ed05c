#pragma once

// The program's icon in 16, 32 and 48 pixels, built into the program from
// resources/icons.

#include <QIcon>

// Empty when the build found no icon pictures.
QIcon QuorvelWindowIcon();
