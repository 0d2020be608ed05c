#include <gtest/gtest.h>

#include <random>

#include "image/pixel_lanes.h"

namespace {

namespace portable = pixel_lanes_portable;
namespace chosen = pixel_lanes;

// Weighted sums of random pixels through the chosen variant and the portable
// reference: every packed result must agree, the clamp at 255 and sums that
// truncate just below an integer included.
TEST(PixelLanes, ChosenVariantMatchesThePortableReference) {
  std::mt19937 random(1234);
  std::uniform_real_distribution<double> weight(0.0, 1.5);
  for (int trial = 0; trial < 200000; ++trial) {
    const uint32_t p[3] = {static_cast<uint32_t>(random()), static_cast<uint32_t>(random()),
                           static_cast<uint32_t>(random())};
    const double w[3] = {weight(random), weight(random), trial % 7 == 0 ? 1.0 : weight(random)};
    const double scale = trial % 3 == 0 ? 1.0 : weight(random);

    portable::PixelLanes a = portable::PixelLanesZero();
    chosen::PixelLanes b = chosen::PixelLanesZero();
    for (int i = 0; i < 3; ++i) {
      a = portable::PixelLanesAdd(a, portable::PixelLanesScale(portable::PixelLanesOf(p[i]), w[i]));
      b = chosen::PixelLanesAdd(b, chosen::PixelLanesScale(chosen::PixelLanesOf(p[i]), w[i]));
    }
    ASSERT_EQ(chosen::PixelLanesPack(chosen::PixelLanesScale(b, scale)),
              portable::PixelLanesPack(portable::PixelLanesScale(a, scale)))
        << "trial " << trial;
  }
}

// Lane values set one byte position at a time (a byte of 1 times the value),
// then packed: clamped to 255, truncated toward zero.
template <typename Lanes, typename Of, typename Scale, typename Add, typename Zero>
uint32_t PackValues(const double (&values)[4], Of of, Scale scale, Add add, Zero zero,
                    uint32_t (*pack)(Lanes)) {
  Lanes lanes = zero();
  for (int i = 0; i < 4; ++i) lanes = add(lanes, scale(of(1u << (8 * i)), values[i]));
  return pack(lanes);
}

TEST(PixelLanes, PackClampsAndTruncatesInEveryVariant) {
  struct Case {
    double values[4];
    uint32_t pixel;
  };
  const Case cases[] = {{{254.999999, 255.0, 255.5, 1e9}, 0xFFFFFFFEu},
                        {{0.0, 0.99, 1.0, 127.5}, 0x7F010000u},
                        {{199.9999999999, 0.5, 256.0, 3.0}, 0x03FF00C7u}};
  for (const Case& c : cases) {
    EXPECT_EQ(
        PackValues(c.values, portable::PixelLanesOf, portable::PixelLanesScale,
                   portable::PixelLanesAdd, portable::PixelLanesZero, portable::PixelLanesPack),
        c.pixel);
    EXPECT_EQ(PackValues(c.values, chosen::PixelLanesOf, chosen::PixelLanesScale,
                         chosen::PixelLanesAdd, chosen::PixelLanesZero, chosen::PixelLanesPack),
              c.pixel);
  }
}

}  // namespace
