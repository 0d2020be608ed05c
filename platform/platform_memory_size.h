#pragma once

// The machine's physical memory in bytes, or 0 when it cannot be told.

#include <cstdint>

uint64_t PlatformPhysicalMemoryBytes();
