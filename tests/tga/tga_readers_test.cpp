/*
 * Saves a fixed set of small pictures with SaveTga, each once raw and once run-length encoded, and
 * checks what Pillow, ImageMagick and stb_image read back from the files. The suite's set-up
 * writes the files a single time into a temporary directory, and the tests share that directory
 * and the picture list without changing either. TopDownRgba turns a picture into the bytes a
 * reader should return, so each test is an exact byte comparison against it. A reader that is not
 * available skips its test instead of failing it.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "image/pixel_image.h"
#include "tga/tga_writer.h"
#include "tga_test_support.h"

#if QUORVEL_HAVE_STB
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_TGA
#include <stb/stb_image.h>
#pragma GCC diagnostic pop
#endif

namespace fs = std::filesystem;

// Type 2 and type 10 files of the same images, read by TGA readers we did not
// write: each must give exactly the image's pixels, alpha included, with the
// picture's top row first. The images are the ones whose runs would cross row
// ends (flat borders, a single colour, runs of 129 and more).

namespace {

// Pixels are 0xAARRGGBB values, width * height of them with no padding between rows.
struct TestPicture {
  std::string name;
  int16_t width, height;
  std::vector<uint32_t> pixels;  // image order: the bottom row first
};

std::vector<TestPicture> Pictures() {
  std::vector<TestPicture> out;
  // Calls pixelAt column by column from the bottom row up. Noise depends on this order, since each
  // of its calls draws the next random number.
  auto add = [&](std::string name, int16_t w, int16_t h, auto pixelAt) {
    TestPicture p{std::move(name), w, h, {}};
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; ++c) p.pixels.push_back(pixelAt(c, r));
    out.push_back(std::move(p));
  };
  // The border is 3 pixels wide, so the end of one row and the start of the next form 6 equal
  // pixels in memory, which a packet must not join.
  add("FlatBorder", 40, 30, [](int c, int r) -> uint32_t {
    if (c < 3 || r < 3 || c >= 37 || r >= 27) return 0xFF2040A0u;
    return static_cast<uint32_t>((c * 6) << 24 | (r * 8) << 16 | (c + r) << 8 | 0x11);
  });
  // 200 equal pixels exceed the 128 a TGA packet can hold, so a row needs at least two packets.
  add("OneColour", 200, 3, [](int, int) { return 0x80FF8040u; });
  add("LongRuns", 300, 4, [](int c, int r) -> uint32_t {
    // 129, 130 and 41 pixels a row; each row ends in the colour the next begins with.
    const int segment = c < 129 ? 0 : c < 259 ? 1 : 2;
    // Row 0 takes the steps 0, 1, 2 and row 1 takes 2, 3, 0. Only the alpha byte changes between
    // steps, so a comparison that ignored alpha would merge the runs.
    return 0x40000000u * static_cast<uint32_t>((segment + 2 * r) % 4) + 0x00305070u;
  });
  // Alpha is 0 everywhere, yet the colours must survive. The runs are 128 pixels, exactly one full
  // packet, and 129, one too many for a packet.
  add("TransparentColours", 257, 2, [](int c, int r) -> uint32_t {
    return c < 128 ? 0x00FF0000u + static_cast<uint32_t>(r) : 0x0000FF00u;
  });
  add("SpriteMargins", 72, 24, [](int c, int r) -> uint32_t {
    // Transparent margins of uneven widths, so rows close with runs of 2 and more.
    const bool inside = c >= 5 + r % 3 && c < 70 - r % 4 && r >= 2 && r < 21;
    return inside ? 0xFF000000u | static_cast<uint32_t>(c / 3 * 9 << 16 | r * 11) : 0x00FFFFFFu;
  });
  // The fixed seed gives the same picture on every run.
  std::mt19937 random(5);
  add("Noise", 17, 13, [&](int, int) { return static_cast<uint32_t>(random()); });
  add("OnePixel", 1, 1, [](int, int) { return 0x7F123456u; });
  // Row 1 is the top one, so a reader's result must start with opaque blue; swapped rows would
  // start with red.
  add("TwoPixelsTall", 1, 2, [](int, int r) { return r ? 0xFF0000FFu : 0x01FF0000u; });
  add("TwoEqualPixelsWide", 2, 1, [](int, int) { return 0xC0A0B0D0u; });
  return out;
}

// The picture as a reader returns it: rows top first, bytes red, green, blue, alpha.
std::vector<uint8_t> TopDownRgba(const TestPicture& p) {
  std::vector<uint8_t> out;
  for (int t = 0; t < p.height; ++t) {
    for (int c = 0; c < p.width; ++c) {
      // Counts rows back from the last: with a height of 30, t = 0 reads row 29. The pixel
      // 0x7F123456 then goes out as 12 34 56 7F.
      const uint32_t v = p.pixels[(p.height - 1 - t) * p.width + c];
      out.insert(out.end(), {static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                             static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 24)});
    }
  }
  return out;
}

bool ToolExists(const char* path) {
  return fs::exists(path);
}

// Appends the command's standard output to `output` and returns true only when it exits with
// status 0. On a failure, `output` may already hold part of the data.
bool RunAndCapture(const std::string& command, std::vector<uint8_t>* output) {
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return false;
  uint8_t buffer[65536];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
    output->insert(output->end(), buffer, buffer + got);
  return pclose(pipe) == 0;
}

class TgaReadersTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new fs::path(fs::temp_directory_path() / TgaTestUniqueName("quorvel_tga_readers"));
    fs::remove_all(*dir_);
    fs::create_directories(*dir_);
    pictures_ = new std::vector<TestPicture>(Pictures());
    for (const TestPicture& p : *pictures_) {
      // The image borrows the picture's own pixels, and the cast is there because PixelImage takes
      // a pointer to non-const.
      PixelImage image{p.width, p.height, const_cast<uint32_t*>(p.pixels.data())};
      for (int rle = 0; rle < 2; ++rle)
        ASSERT_EQ(SaveTga(&image, Path(p, rle).c_str(), rle), TGA_OK);
    }
  }
  static void TearDownTestSuite() {
    fs::remove_all(*dir_);
    delete dir_;
    delete pictures_;
  }
  // The file name comes from the picture's name and `rle` alone, so names in Pictures() must be
  // unique or one picture would overwrite another's file.
  static std::string Path(const TestPicture& p, int rle) {
    return (*dir_ / (p.name + (rle ? "_rle.tga" : "_raw.tga"))).string();
  }
  static fs::path* dir_;
  static std::vector<TestPicture>* pictures_;
};

fs::path* TgaReadersTest::dir_ = nullptr;
std::vector<TestPicture>* TgaReadersTest::pictures_ = nullptr;

TEST_F(TgaReadersTest, PillowReadsThePixels) {
  if (!ToolExists("/usr/bin/python3")) GTEST_SKIP() << "/usr/bin/python3 is not installed";
  std::vector<uint8_t> probe;
  if (!RunAndCapture("/usr/bin/python3 -c 'import PIL' 2>/dev/null", &probe))
    GTEST_SKIP() << "Pillow (python3-pil) is not installed";
  // One interpreter reads every file: per file a line "mode width height
  // bytes", then the pixel bytes.
  const std::string script =
      "import sys\nfrom PIL import Image\nfor path in sys.argv[1:]:\n"
      "    im = Image.open(path)\n    data = im.tobytes()\n"
      "    sys.stdout.buffer.write(('%s %d %d %d\\n' % (im.mode, im.size[0], im.size[1], "
      "len(data))).encode())\n    sys.stdout.buffer.write(data)\n";
  // The shell sees the script inside double quotes, so it may hold no double quote, dollar sign or
  // backtick. Its \n escape passes through unchanged for Python to interpret.
  std::string command = "/usr/bin/python3 -c \"" + script + "\"";
  for (const TestPicture& p : *pictures_)
    for (int rle = 0; rle < 2; ++rle) command += " '" + Path(p, rle) + "'";
  std::vector<uint8_t> out;
  ASSERT_TRUE(RunAndCapture(command, &out));

  size_t at = 0;
  for (const TestPicture& p : *pictures_) {
    for (int rle = 0; rle < 2; ++rle) {
      const std::vector<uint8_t> expected = TopDownRgba(p);
      const std::string line = "RGBA " + std::to_string(p.width) + " " + std::to_string(p.height) +
                               " " + std::to_string(expected.size()) + "\n";
      // Checked before any iterator is formed, so truncated output fails here instead of being
      // read past its end. For OnePixel the line "RGBA 1 1 4" takes 11 bytes with its newline, and
      // 4 pixel bytes follow.
      ASSERT_LE(at + line.size() + expected.size(), out.size()) << p.name << " rle " << rle;
      ASSERT_EQ(std::string(out.begin() + at, out.begin() + at + line.size()), line)
          << p.name << " rle " << rle;
      at += line.size();
      EXPECT_TRUE(std::vector<uint8_t>(out.begin() + at, out.begin() + at + expected.size()) ==
                  expected)
          << p.name << " rle " << rle;
      at += expected.size();
    }
  }
  // Nothing may follow the last picture's pixels.
  EXPECT_EQ(at, out.size());
}

TEST_F(TgaReadersTest, ImageMagickReadsThePixels) {
  std::vector<uint8_t> probe;
  if (!ToolExists("/usr/bin/convert") || !RunAndCapture("convert -version", &probe))
    GTEST_SKIP() << "ImageMagick (convert) is not installed or cannot be started";
  for (const TestPicture& p : *pictures_) {
    for (int rle = 0; rle < 2; ++rle) {
      // ImageMagick 6 hands rows out in file order; -auto-orient applies the
      // lower-left origin the header declares.
      std::vector<uint8_t> out;
      ASSERT_TRUE(
          RunAndCapture("convert '" + Path(p, rle) + "' -auto-orient -depth 8 rgba:-", &out))
          << p.name << " rle " << rle;
      EXPECT_TRUE(out == TopDownRgba(p)) << p.name << " rle " << rle;
    }
  }
}

TEST_F(TgaReadersTest, StbImageReadsThePixels) {
#if QUORVEL_HAVE_STB
  for (const TestPicture& p : *pictures_) {
    for (int rle = 0; rle < 2; ++rle) {
      int width = 0, height = 0, channels = 0;
      // The final 4 asks for four bytes per pixel whatever the file holds, while `channels`
      // reports the file's own count; checking that shows the alpha channel was really declared.
      stbi_uc* data = stbi_load(Path(p, rle).c_str(), &width, &height, &channels, 4);
      ASSERT_NE(data, nullptr) << p.name << " rle " << rle << ": " << stbi_failure_reason();
      EXPECT_EQ(width, p.width);
      EXPECT_EQ(height, p.height);
      EXPECT_EQ(channels, 4);
      const std::vector<uint8_t> got(data, data + static_cast<size_t>(width) * height * 4);
      stbi_image_free(data);
      EXPECT_TRUE(got == TopDownRgba(p)) << p.name << " rle " << rle;
    }
  }
#else
  GTEST_SKIP() << "stb_image (libstb-dev) was not found at configure time";
#endif
}

}  // namespace
