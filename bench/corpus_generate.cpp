// Writes the generated part of the benchmark corpus: 4096 x 4096 RGBA images,
// photo-like (smooth fields with fine noise, as a scanned or rendered picture)
// and flat-colour (solid shapes on a transparent ground, as a sprite sheet),
// each plain and Adam7-interlaced. The pixels come from a fixed-seed
// generator, so every run writes the same files. libpng writes them; the tool
// is bench-only.
//
// Usage: corpus_generate OUT_DIR [SIZE]

#include <png.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// SplitMix64: small, fast and the same everywhere.
struct Random {
  uint64_t state;
  // The state moves by a fixed step and only a mixed copy is returned, so a value depends on the
  // seed and the number of draws before it. One draw added or removed changes everything drawn
  // later.
  uint64_t Next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // The top 53 bits scaled by 2^-53 give a value in [0, 1). It never reaches 1, which keeps the
  // positions FlatColour derives from it below the size.
  double Unit() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }
};

// The range is tested before the cast, since casting an out-of-range double to a byte is
// undefined. Fractions are cut off: 254.9 gives 254.
uint8_t ClampByte(double v) {
  if (v < 0) return 0;
  if (v > 255) return 255;
  return static_cast<uint8_t>(v);
}

// Value noise on a grid of `cells` x `cells`, smoothly interpolated.
struct ValueNoise {
  int cells;
  // Row by row, with one extra column and row so that the last cell has right and lower
  // neighbours: 6 cells need 7 x 7 values.
  std::vector<double> grid;
  ValueNoise(int cellCount, Random& random)
      : cells(cellCount), grid((cellCount + 1) * (cellCount + 1)) {
    for (double& g : grid) g = random.Unit();
  }
  // Blends the four grid values around the point. With 6 cells, x = 0.99 gives fx = 5.94 and reads
  // columns 5 and 6; x = 1 would read past the row.
  double At(double x, double y) const {  // x, y in [0, 1)
    double fx = x * cells, fy = y * cells;
    int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
    double tx = fx - ix, ty = fy - iy;
    // The curve is flat at 0 and 1, so cell borders show no crease; 0.25 becomes 0.15625.
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    auto g = [&](int i, int j) { return grid[j * (cells + 1) + i]; };
    double a = g(ix, iy) + (g(ix + 1, iy) - g(ix, iy)) * tx;
    double b = g(ix, iy + 1) + (g(ix + 1, iy + 1) - g(ix, iy + 1)) * tx;
    return a + (b - a) * ty;
  }
};

std::vector<uint8_t> PhotoLike(int size) {
  Random random{0x51ED2701u};
  // The grids fill from one generator in this order, so reordering them changes the picture.
  ValueNoise coarse(6, random), middle(24, random), fine(96, random);
  std::vector<uint8_t> pixels(static_cast<size_t>(size) * size * 4);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      double u = (x + 0.5) / size, v = (y + 0.5) / size;
      // The weights add up to 1, so field stays within 0 to 1 and light within 40 to 230.
      double field = 0.55 * coarse.At(u, v) + 0.3 * middle.At(u, v) + 0.15 * fine.At(u, v);
      // Swapping the axes reuses the coarse grid, mirrored, so hue does not simply follow
      // brightness.
      double hue = 6.2831853 * coarse.At(v, u);
      double light = 40 + 190 * field;
      uint8_t* p = &pixels[(static_cast<size_t>(y) * size + x) * 4];
      // One draw per pixel, shared by the three colours, so the grain of up to 5 either way
      // changes brightness and not hue.
      double grain = (random.Unit() - 0.5) * 10;
      p[0] = ClampByte(light * (0.8 + 0.2 * std::cos(hue)) + grain);
      p[1] = ClampByte(light * (0.8 + 0.2 * std::cos(hue - 2.094)) + grain);
      p[2] = ClampByte(light * (0.8 + 0.2 * std::cos(hue + 2.094)) + grain);
      double du = u - 0.5, dv = v - 0.5;
      p[3] = ClampByte(255 - 200 * (du * du + dv * dv));  // soft vignette in alpha
    }
  }
  return pixels;
}

std::vector<uint8_t> FlatColour(int size) {
  Random random{0xF1A7C010u};
  std::vector<uint8_t> pixels(static_cast<size_t>(size) * size * 4, 0);
  // Solid rectangles and discs in a handful of colours on a transparent ground.
  const uint32_t palette[] = {0xFF3050E0u, 0xFF20A040u, 0xFFE0C020u, 0xFF202020u,
                              0xFFF0F0F0u, 0x80FF0000u, 0xFF8040A0u, 0xFF40C0C0u};
  // Later shapes replace earlier ones without blending, the half-transparent colour included.
  for (int shape = 0; shape < 1200; ++shape) {
    int cx = static_cast<int>(random.Unit() * size), cy = static_cast<int>(random.Unit() * size);
    // At size 4096 the radius runs from 8 to 178.
    int r = 8 + static_cast<int>(random.Unit() * size / 24);
    uint32_t colour = palette[random.Next() % 8];
    bool disc = random.Next() & 1;
    for (int y = cy - r; y < cy + r; ++y) {
      if (y < 0 || y >= size) continue;
      for (int x = cx - r; x < cx + r; ++x) {
        if (x < 0 || x >= size) continue;
        if (disc && (x - cx) * (x - cx) + (y - cy) * (y - cy) > r * r) continue;
        uint8_t* p = &pixels[(static_cast<size_t>(y) * size + x) * 4];
        // Palette words hold alpha, red, green, blue from the top byte down: 0xFF3050E0 is stored
        // as 30 50 E0 FF.
        p[0] = static_cast<uint8_t>(colour >> 16);
        p[1] = static_cast<uint8_t>(colour >> 8);
        p[2] = static_cast<uint8_t>(colour);
        p[3] = static_cast<uint8_t>(colour >> 24);
      }
    }
  }
  return pixels;
}

bool WritePng(const std::string& path, const std::vector<uint8_t>& pixels, int size, bool adam7) {
  std::vector<png_bytep> rows(size);
  for (int y = 0; y < size; ++y)
    rows[y] = const_cast<png_bytep>(&pixels[static_cast<size_t>(y) * size * 4]);
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // libpng reports later errors by jumping back here; the null test comes first because png_jmpbuf
  // needs a valid struct.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, size, size, 8, PNG_COLOR_TYPE_RGBA,
               adam7 ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  // Closing flushes buffered data, so a full disk may show only here.
  return std::fclose(file) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUT_DIR [SIZE]\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  const int size = argc > 2 ? std::atoi(argv[2]) : 4096;
  // atoi gives 0 for text that is not a number, which this refuses too.
  if (size < 64 || size > 8192) {
    std::fprintf(stderr, "corpus_generate: SIZE must be 64 to 8192\n");
    return 2;
  }
  const std::string stem = "generated__" + std::to_string(size);
  struct Kind {
    const char* name;
    std::vector<uint8_t> (*make)(int);
  } kinds[] = {{"photo", PhotoLike}, {"flat", FlatColour}};
  for (const Kind& kind : kinds) {
    // Made once per kind, so the plain and interlaced files hold identical pixels.
    std::vector<uint8_t> pixels = kind.make(size);
    for (bool adam7 : {false, true}) {
      std::string path = dir + "/" + stem + "-" + kind.name + (adam7 ? "-adam7" : "") + ".png";
      if (!WritePng(path, pixels, size, adam7)) {
        std::fprintf(stderr, "corpus_generate: cannot write %s\n", path.c_str());
        return 1;
      }
      std::printf("%s\n", path.c_str());
    }
  }
  return 0;
}
