#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "image/image_resize.h"
#include "image_test_support.h"

namespace {

uint32_t Opaque(uint32_t v) {
  return 0xFF000000u | v * 0x010101u;
}

struct BilinearCase {
  const char* name;
  int16_t width, height;
  std::vector<uint32_t> source;  // memory order, row 0 first
  int16_t newWidth, newHeight;
  std::vector<uint32_t> expected;
};

// Worked by hand. 2 -> 4 across samples x = -0.25, 0.25, 0.75, 1.25, clamped
// to 0, 0.25, 0.75, 1: the edge pixels repeat, the inner ones blend 3 : 1.
std::vector<BilinearCase> BilinearCases() {
  const uint32_t clear = 0x00FFFFFFu;  // transparent white
  return {
      {"EnlargeBlendsAndRepeatsTheEdges",
       2,
       1,
       {0xFF000000u, 0xFFC8C8C8u},
       4,
       2,
       {0xFF000000u, 0xFF323232u, 0xFF969696u, 0xFFC8C8C8u, 0xFF000000u, 0xFF323232u, 0xFF969696u,
        0xFFC8C8C8u}},
      // Alpha 255 * 3/4 = 191.25 and 255 / 4 = 63.75; the colour stays red,
      // and the white under the transparent pixel stays where nothing covers it.
      {"TransparentColourDoesNotBleed",
       2,
       1,
       {0xFFFF0000u, clear},
       4,
       2,
       {0xFFFF0000u, 0xBFFF0000u, 0x40FF0000u, clear, 0xFFFF0000u, 0xBFFF0000u, 0x40FF0000u,
        clear}},
      // Halving samples x = 0.5 and 2.5: even blends of each pair, a half
      // (150.5) rounded up; the rows keep their size and are not blended.
      {"HalvingBlendsPairs",
       4,
       2,
       {Opaque(10), Opaque(20), Opaque(100), Opaque(201), Opaque(30), Opaque(40), Opaque(0),
        Opaque(0)},
       2,
       2,
       {Opaque(15), Opaque(151), Opaque(35), Opaque(0)}},
  };
}

void PrintTo(const BilinearCase& c, std::ostream* os) {
  *os << c.name;
}

class BilinearWorkedTest : public ::testing::TestWithParam<BilinearCase> {};

TEST_P(BilinearWorkedTest, GivesTheWorkedResult) {
  const BilinearCase& t = GetParam();
  ScopedImage image;
  ASSERT_TRUE(FillImage(image.get(), t.width, t.height, t.source));
  ResizeBilinear(image.get(), t.newWidth, t.newHeight);
  ASSERT_EQ(image->width, t.newWidth);
  ASSERT_EQ(image->height, t.newHeight);
  EXPECT_EQ(ImagePixels(image.image), t.expected);
}

INSTANTIATE_TEST_SUITE_P(Worked, BilinearWorkedTest, ::testing::ValuesIn(BilinearCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Pillow as the independent bilinear: its BILINEAR filter, when enlarging,
// is the triangle over aligned pixel centres, renormalised at the edges
// (which is edge clamping). It runs on float planes of a * c and a, so its
// alpha-weighted colour is (a * c)' / a' without 8-bit premultiplication,
// and on the plain colours where nothing visible covers a pixel. Rows go in
// memory order: the filter is symmetric, so bottom-up or top-down is alike.
const char* const PILLOW_BILINEAR = R"(
import sys, struct
from array import array
from PIL import Image
data = open(sys.argv[1], 'rb').read()
at = 0
out = array('f')
while at < len(data):
    W, H, w, h = struct.unpack_from('<4I', data, at)
    at += 16
    px = data[at:at + 4 * W * H]
    at += 4 * W * H
    def resized(values):
        plane = Image.frombytes('F', (W, H), array('f', values).tobytes())
        return array('f', plane.resize((w, h), Image.BILINEAR).tobytes())
    alpha = list(px[3::4])
    A = resized(alpha)
    P = [resized([c * a for c, a in zip(px[k::4], alpha)]) for k in range(3)]
    C = [resized(list(px[k::4])) for k in range(3)]
    for i in range(w * h):
        for k in range(3):
            out.append(P[k][i] / A[i] if A[i] > 1e-9 else C[k][i])
        out.append(A[i])
sys.stdout.buffer.write(out.tobytes())
)";

bool RunAndCapture(const std::string& command, std::vector<char>* output) {
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return false;
  char buffer[65536];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
    output->insert(output->end(), buffer, buffer + got);
  return pclose(pipe) == 0;
}

struct Enlargement {
  int16_t width, height, newWidth, newHeight;
  std::vector<uint32_t> source;
};

TEST(ResizeBilinear, EnlargingAgreesWithPillowWithinOne) {
  namespace fs = std::filesystem;
  if (!fs::exists("/usr/bin/python3")) GTEST_SKIP() << "/usr/bin/python3 is not installed";
  std::vector<char> probe;
  if (!RunAndCapture("/usr/bin/python3 -c 'import PIL' 2>/dev/null", &probe))
    GTEST_SKIP() << "python3 with Pillow (python3-pil) cannot be started here";

  std::mt19937 random(2718);
  auto pick = [&](int low, int high) {
    return static_cast<int16_t>(std::uniform_int_distribution<int>(low, high)(random));
  };
  std::vector<Enlargement> cases = {{64, 64, 128, 128, {}}, {16, 16, 37, 16, {}},
                                    {1, 3, 9, 11, {}},      {2, 2, 300, 2, {}},
                                    {5, 1, 5, 40, {}},      {3, 7, 2048, 8, {}}};
  for (int i = 0; i < 24; ++i) {
    const int16_t w = pick(1, 40), h = pick(1, 40);
    cases.push_back({w, h, pick(std::max<int>(w, 2), 160), pick(std::max<int>(h, 2), 160), {}});
  }
  std::string input;
  for (size_t n = 0; n < cases.size(); ++n) {
    Enlargement& e = cases[n];
    e.source.resize(static_cast<size_t>(e.width) * e.height);
    for (uint32_t& p : e.source) {
      p = static_cast<uint32_t>(random());
      // Opaque, fully transparent and translucent areas alike; the first
      // case is the opaque picture whose last columns once went transparent.
      const uint32_t kind = n == 0 ? 0 : (p >> 8) % 4;
      if (kind == 0) p |= 0xFF000000u;
      if (kind == 1) p &= 0x00FFFFFFu;
    }
    const uint32_t header[4] = {static_cast<uint32_t>(e.width), static_cast<uint32_t>(e.height),
                                static_cast<uint32_t>(e.newWidth),
                                static_cast<uint32_t>(e.newHeight)};
    input.append(reinterpret_cast<const char*>(header), sizeof header);
    input.append(reinterpret_cast<const char*>(e.source.data()), e.source.size() * 4);
  }
  const fs::path dir = fs::temp_directory_path();
  const fs::path inputPath = dir / ("quorvel_bilinear_pillow_" + std::to_string(random()) + ".bin");
  const fs::path scriptPath = fs::path(inputPath).replace_extension(".py");
  {
    FILE* f = fopen(inputPath.string().c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(input.data(), 1, input.size(), f);
    fclose(f);
    f = fopen(scriptPath.string().c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs(PILLOW_BILINEAR, f);
    fclose(f);
  }
  std::vector<char> output;
  const bool ran = RunAndCapture(
      "/usr/bin/python3 '" + scriptPath.string() + "' '" + inputPath.string() + "'", &output);
  fs::remove(inputPath);
  fs::remove(scriptPath);
  ASSERT_TRUE(ran);

  size_t at = 0;
  for (const Enlargement& e : cases) {
    const std::string what = std::to_string(e.width) + "x" + std::to_string(e.height) + " -> " +
                             std::to_string(e.newWidth) + "x" + std::to_string(e.newHeight);
    const size_t count = static_cast<size_t>(e.newWidth) * e.newHeight;
    ASSERT_LE((at + 4 * count) * sizeof(float), output.size()) << what;
    std::vector<float> expected(4 * count);
    memcpy(expected.data(), output.data() + at * sizeof(float), expected.size() * sizeof(float));
    at += 4 * count;

    ScopedImage image;
    ASSERT_TRUE(FillImage(image.get(), e.width, e.height, e.source));
    ResizeBilinear(image.get(), e.newWidth, e.newHeight);
    ASSERT_EQ(image->width, e.newWidth);
    for (size_t i = 0; i < count; ++i)
      for (int k = 0; k < 4; ++k)
        ASSERT_LE(std::fabs(Channel(image->pixels[i], k) - expected[4 * i + k]), 1.0f)
            << what << ", pixel " << i << " byte " << k << std::hex << ": " << image->pixels[i];
  }
  EXPECT_EQ(at * sizeof(float), output.size());
}

}  // namespace
