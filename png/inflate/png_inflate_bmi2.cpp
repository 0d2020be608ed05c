// The fast inflate's steps where the processor has BMI2, this file alone
// compiled for it: shifts by a register's count and the low-bits mask of
// the extra bits without the count in CL. The rest of the kernel is
// png_inflate_fast.cpp's.

#include "png/inflate/png_inflate_fast_steps.h"

#if defined(QUORVEL_PNG_INFLATE_BMI2) && defined(__BMI2__)

namespace png_inflate_fast {

// On a cache line's start, so that its loop lies the same way in every
// program that links it, whatever comes before it: the tool, the window
// programs and the bench then run the same code, where a shift of the loop
// alone moves its time by a few percent. The 16 bytes of no-ops in front
// place it where it measured best: 16 or 32 bytes into a line the inflate
// took 1.5% less time than at 0 or 48.
[[gnu::aligned(64)]] Stop InflateStepsBmi2(FastBits* home, const Tables* t, uint8_t* start,
                                           uint8_t*& to, uint8_t* end) {
  asm volatile(".nops 16");
  return InflateSteps<false>(home, t, start, to, end);
}

}  // namespace png_inflate_fast

#endif
