// quorvel-cli --bmp: every PNG type written as the BMP file of its decoded
// bitmap, read back by Pillow (an independent BMP reader) to the bitmap's
// pixels and colour table.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/batch_conversion.h"
#include "bmp/bmp_writer.h"
#include "platform/platform_bitmap.h"
#include "tests/app/batch_test_support.h"
#include "tests/cli/cli_run.h"

namespace {

using namespace quorvel::test;
namespace fs = std::filesystem;

constexpr const char* PILLOW_DUMP = R"(
import sys
from PIL import Image
for path in sys.argv[1:]:
    im = Image.open(path)
    im.load()
    open(path + '.rgb', 'wb').write(im.convert('RGB').tobytes())
    if im.mode == 'P':
        open(path + '.idx', 'wb').write(im.tobytes())
        open(path + '.pal', 'wb').write(bytes(im.getpalette()))
    print(path, im.mode, im.size[0], im.size[1])
)";

bool HavePillow() {
  return std::system("/usr/bin/python3 -c 'import PIL' 2>/dev/null") == 0;
}

struct PngType {
  uint8_t colorType;
  uint8_t bitDepth;
};

// Samples per pixel of each colour type.
uint32_t Channels(uint8_t colorType) {
  switch (colorType) {
    case 2:
      return 3;
    case 4:
      return 2;
    case 6:
      return 4;
    default:
      return 1;
  }
}

Bytes GeneratedPng(const PngType& type, uint32_t width, uint32_t height) {
  const uint32_t rowBytes = (width * Channels(type.colorType) * type.bitDepth + 7) / 8;
  Bytes raw;
  for (uint32_t y = 0; y < height; ++y) {
    raw.push_back(0);
    for (uint32_t x = 0; x < rowBytes; ++x) {
      raw.push_back(static_cast<uint8_t>(x * 37 + y * 101 + type.bitDepth * 7 + type.colorType));
    }
  }
  PngBuilder builder;
  builder.Ihdr(
      {.width = width, .height = height, .bitDepth = type.bitDepth, .colorType = type.colorType});
  if (type.colorType == 3) {
    // Every index a row can hold has its entry, each colour different.
    Bytes palette;
    for (uint32_t i = 0; i < (1u << type.bitDepth); ++i) {
      palette.insert(palette.end(), {static_cast<uint8_t>(i * 3 + 1), static_cast<uint8_t>(255 - i),
                                     static_cast<uint8_t>(i * 11)});
    }
    builder.Plte(palette);
  }
  return builder.Idat(ZlibCompress(raw, 6)).Iend().Build();
}

// What a reader should see in the bitmap: red, green, blue per pixel, and
// the colour index per pixel of a bitmap with a table.
struct Expected {
  int width = 0;
  int height = 0;
  int bits = 0;
  std::vector<uint8_t> rgb;
  std::vector<uint8_t> indices;
  std::vector<PlatformRgbQuad> table;
  std::vector<uint8_t> rows;  // the pixel memory as it lies
};

// Decodes the file as the tool does and reads the bitmap by the DIB rules.
bool ExpectedFromDecoder(const std::string& path, Expected* e) {
  ShellState state;
  RecordingUi ui(&state);
  if (!LoadPngAsBitmap(&ui, &state, path.c_str())) return false;
  PlatformBitmapDescription d{};
  PlatformDescribeBitmap(state.currentBitmap, &d);
  const PlatformRgbQuad* table = PlatformBitmapColorTable(state.currentBitmap);
  e->width = d.bmWidth;
  e->height = d.bmHeight;
  e->bits = d.bmBitsPixel;
  const auto* bits = static_cast<const uint8_t*>(d.bmBits);
  e->rows.assign(bits, bits + static_cast<size_t>(d.bmWidthBytes) * d.bmHeight);
  if (d.bmBitsPixel <= 8) e->table.assign(table, table + (1 << d.bmBitsPixel));
  for (int y = 0; y < d.bmHeight; ++y) {
    const uint8_t* row = bits + static_cast<size_t>(y) * d.bmWidthBytes;
    for (int x = 0; x < d.bmWidth; ++x) {
      if (d.bmBitsPixel <= 8) {
        // Pixels from the most significant bits of each byte down.
        const int bitOffset = x * d.bmBitsPixel;
        const int shift = 8 - d.bmBitsPixel - bitOffset % 8;
        const uint8_t index = (row[bitOffset / 8] >> shift) & ((1 << d.bmBitsPixel) - 1);
        e->indices.push_back(index);
        e->rgb.insert(e->rgb.end(),
                      {table[index].rgbRed, table[index].rgbGreen, table[index].rgbBlue});
      } else {
        const uint8_t* p = row + x * (d.bmBitsPixel / 8);
        e->rgb.insert(e->rgb.end(), {p[2], p[1], p[0]});
      }
    }
  }
  ui.DeleteBitmap(state.currentBitmap);
  return true;
}

TEST(CliBmp, EveryPngTypeReadsBackAsItsBitmap) {
  if (!HavePillow()) GTEST_SKIP() << "Pillow is not installed for /usr/bin/python3";
  TempFolder folder, scratch;
  std::vector<std::string> inputs;
  const PngType types[] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1},
                           {3, 2}, {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};
  for (const PngType& type : types) {
    // Odd widths leave part of the last byte and padding at each row's end.
    const std::string name =
        "t" + std::to_string(type.colorType) + "_" + std::to_string(type.bitDepth) + ".png";
    WriteBytes(folder / name, GeneratedPng(type, 13, 5));
    inputs.push_back(folder / name);
  }
  const std::string suite = SuiteFolder();
  for (const char* name : {"basn3p02.png", "basi0g04.png", "basn2c16.png", "basi6a08.png"}) {
    if (fs::exists(suite + "/" + name)) {
      fs::copy_file(suite + "/" + name, folder / name);
      inputs.push_back(folder / name);
    }
  }

  // One existing file the BMP replaces.
  WriteBytes(folder / "t0_1.bmp", std::string(9, 'x'));
  std::vector<std::string> args = {"--bmp", "--jobs", "4"};
  args.insert(args.end(), inputs.begin(), inputs.end());
  const CliRun run = RunCli(args, scratch);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "Completed!\n");

  std::vector<std::string> bmps;
  for (const std::string& input : inputs)
    bmps.push_back(input.substr(0, input.size() - 4) + ".bmp");
  WriteBytes(scratch / "dump.py", std::string(PILLOW_DUMP));
  std::string command = "/usr/bin/python3 " + scratch / "dump.py";
  for (const std::string& bmp : bmps) command += " '" + bmp + "'";
  command += " > " + scratch / "dump.txt";
  ASSERT_EQ(std::system(command.c_str()), 0);

  std::istringstream dump(FileText(scratch / "dump.txt"));
  for (size_t i = 0; i < inputs.size(); ++i) {
    SCOPED_TRACE(inputs[i]);
    std::string path, mode;
    int width = 0, height = 0;
    ASSERT_TRUE(dump >> path >> mode >> width >> height);
    ASSERT_EQ(path, bmps[i]);
    Expected e;
    ASSERT_TRUE(ExpectedFromDecoder(inputs[i], &e));
    EXPECT_EQ(width, e.width);
    EXPECT_EQ(height, e.height);
    EXPECT_TRUE(ReadBytes(path + ".rgb") == e.rgb);
    if (mode == "P") {
      EXPECT_TRUE(ReadBytes(path + ".idx") == e.indices);
      const std::vector<uint8_t> palette = ReadBytes(path + ".pal");
      ASSERT_GE(palette.size(), 3 * e.table.size());
      for (size_t k = 0; k < e.table.size(); ++k) {
        EXPECT_EQ(palette[3 * k], e.table[k].rgbRed) << "entry " << k;
        EXPECT_EQ(palette[3 * k + 1], e.table[k].rgbGreen) << "entry " << k;
        EXPECT_EQ(palette[3 * k + 2], e.table[k].rgbBlue) << "entry " << k;
      }
    } else if (e.bits <= 8) {
      // Pillow shows a grey ramp as a grey image; the colours above still
      // had to match the table entry by entry.
      EXPECT_TRUE(mode == "L" || mode == "1") << mode;
    }
    // The rows are stored as the bitmap holds them, alpha bytes included.
    const std::vector<uint8_t> file = ReadBytes(path);
    ASSERT_GE(file.size(), e.rows.size());
    EXPECT_TRUE(std::equal(e.rows.begin(), e.rows.end(), file.end() - e.rows.size()));
  }
}

// The tool's naming rule: ".png" replaced, any other name appended to, so
// no output can name its own input.
TEST(CliBmp, TheToolsNamingRuleAndAFolderInTheWay) {
  TempFolder folder, scratch;
  const Bytes png = RgbaPng(3, 3);
  WriteBytes(folder / "self.bmp", png);
  fs::create_directory(folder / "dir.bmp");
  WriteBytes(folder / "dir.png", png);
  const CliRun run = RunCli({"--bmp", folder / "self.bmp", folder / "dir.png"}, scratch);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Error: '" + (folder / "dir.bmp") +
                         "': couldn't write BMP file: Is a directory.\nCompleted!\n");
  EXPECT_EQ(ReadBytes(folder / "self.bmp"), png);
  EXPECT_TRUE(fs::is_regular_file(folder / "self.bmp.bmp"));
  // Nothing else appears: no temporary is left behind.
  size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder.path())) ++entries;
  EXPECT_EQ(entries, 4u);
}

}  // namespace
