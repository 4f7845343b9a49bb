// Whole scenes, from the page's JSON records through validation to pixels, compared pixel for pixel
// with pictures that were rendered once, checked by eye and kept in golden/. Any change in a blend,
// a dash, a head, a glyph or a fill shows here.
//
// To render the pictures again after an intended change, run the test program with
// TOVENIX_WRITE_GOLDEN=1; it writes the PNG files into the source tree and 4x enlargements for
// viewing into the system's temporary folder, and fails: a picture just written has been compared with
// nothing, so only a run without the switch can pass.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <nlohmann/json.hpp>

#include "marks/mark_input.h"
#include "marks/mark_validation.h"
#include "marks/png_decode.h"
#include "marks/rasterizer.h"
#include "marks/rgba_image.h"
#include "test_images.h"

namespace tovenix::marks {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The golden pictures live in the source tree; the build tells the tests where it is.
fs::path source_dir() { return TOVENIX_SOURCE_DIR; }

// A screenshot-like background: a colour gradient under a checker of light and dark squares, with
// a transparent corner where translucent marks keep their own alpha.
RgbaImage background(std::uint32_t w, std::uint32_t h, std::uint32_t ox, std::uint32_t oy) {
  RgbaImage image{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4)};
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      // The pattern follows frame coordinates, not picture coordinates, so a selection shows the
      // same pixels as that part of the full frame.
      const std::uint32_t fx = x + ox, fy = y + oy;
      std::uint8_t* p = &image.pixels[(std::size_t{y} * w + x) * 4];
      // Squares are 8 pixels wide: (7, 0) gives 0 + 0 and is light, (8, 0) gives 1 + 0 and is
      // dark.
      const bool light = ((fx / 8) + (fy / 8)) % 2 == 0;
      // No channel wraps at the sizes used here: with a 128 x 96 frame, red ends at 60 + 127 = 187
      // and blue at 120 + 95 = 215.
      p[0] = static_cast<std::uint8_t>(60 + fx);
      p[1] = static_cast<std::uint8_t>(light ? 210 : 170);
      p[2] = static_cast<std::uint8_t>(120 + fy);
      // The transparent corner is 16 pixels square in the full frame. The selection inset by 8
      // cuts it to its own top right 8 x 8 pixels.
      p[3] = fx >= 112 && fy < 16 ? 0 : 255;
    }
  return image;
}

struct Scene {
  // Also the stem of the golden file's name, so renaming a scene means renaming its picture.
  const char* name;
  MarkStage stage;
  json records;
};

// Reads the records as a whole, turns them into marks one at a time in record order, and renders
// them over the background cut to the stage's selection. Failures are reported without stopping,
// so a picture is returned even then.
RgbaImage render_scene(const Scene& scene) {
  auto inputs = read_mark_inputs(scene.records);
  EXPECT_TRUE(inputs) << inputs.error();
  std::vector<Mark> marks;
  // The test on inputs skips the loop when reading failed, which leaves the bare background. A
  // record that build_mark refuses is reported with its index, and the later ones are still tried.
  for (std::size_t i = 0; inputs && i < inputs->size(); ++i) {
    auto status = build_mark((*inputs)[i], scene.stage, marks);
    EXPECT_TRUE(status) << scene.name << " record " << i << ": " << status.error();
  }
  const RgbaImage frame =
      background(scene.stage.sel_width, scene.stage.sel_height, static_cast<std::uint32_t>(scene.stage.sel_x),
                 static_cast<std::uint32_t>(scene.stage.sel_y));
  return render_marks(frame, std::span<const Mark>(marks));
}

json points(std::initializer_list<std::pair<double, double>> list) {
  // Starting from an array keeps an empty list as [] instead of null.
  json out = json::array();
  for (const auto& [x, y] : list) out.push_back({{"x", x}, {"y", y}});
  return out;
}

// Here kind goes into the record's "shape" field, while the record's own "kind" is fixed. The key
// names must match what read_mark_inputs expects, as the scenes pass through the same reading and
// validation as the page's records.
json shape(double x, double y, double w, double h, const char* color, double stroke, const char* kind,
           const char* line, double radius, const char* fill, double rotation, bool marker = false) {
  return {{"kind", "shape"}, {"x", x},         {"y", y},           {"width", w},          {"height", h},
          {"color", color},  {"stroke", stroke}, {"shape", kind},  {"line", line},        {"radius", radius},
          {"fill", fill},    {"rotation", rotation}, {"marker", marker}};
}

// The style that shape() passes as "fill" travels under "blend" for a pen.
json pen(json pts, const char* color, double stroke, bool highlight, const char* line, const char* blend) {
  return {{"kind", "pen"}, {"points", pts}, {"color", color}, {"stroke", stroke},
          {"highlight", highlight}, {"line", line}, {"blend", blend}};
}

// "arrow" is fixed to true, so the scenes vary the ends only through startHead and endHead.
json line(const char* mode, json pts, const char* color, double stroke, const char* style, const char* start,
          const char* end) {
  return {{"kind", "line"}, {"mode", mode},   {"points", pts}, {"color", color}, {"stroke", stroke},
          {"line", style},  {"arrow", true},  {"startHead", start}, {"endHead", end}};
}

json step(double x, double y, int n, const char* color, const char* face, const char* series, double size,
          bool arrow, double guide) {
  return {{"kind", "step"}, {"x", x},         {"y", y},        {"n", n},          {"color", color},
          {"face", face},   {"series", series}, {"size", size}, {"arrow", arrow}, {"guide", guide}};
}

// A small raster as the page would draw it: a "T" with soft edges.
std::vector<std::uint8_t> letter_t(std::uint32_t w, std::uint32_t h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  // Four bytes a pixel, all zero at first. The colour is then written to every pixel, also where
  // alpha stays 0, so only alpha draws the letter.
  std::vector<std::uint8_t> px(std::size_t{w} * h * 4, 0);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      // For the 20 pixel width used below, the bar is rows 0 to 2 and the stem columns 8 to 11.
      // The soft edge is columns 7 and 12 below the bar and the rest of row 3; where bar and edge
      // meet, the bar wins.
      const bool bar = y < 3, stem = x >= w / 2 - 2 && x < w / 2 + 2;
      const bool edge = (y == 3 && !stem) || x == w / 2 - 3 || x == w / 2 + 2;
      std::uint8_t* p = &px[(std::size_t{y} * w + x) * 4];
      p[0] = r, p[1] = g, p[2] = b;
      p[3] = bar || stem ? 255 : edge ? 96 : 0;
    }
  return px;
}

// Builds the scenes anew on each call. Any change to a record here, including its place in the
// list, can change the picture and then needs a new golden file.
std::vector<Scene> scenes() {
  const MarkStage full{128, 96, 128, 96, 0, 0, 128, 96};
  // The stage at half the frame's size, and a selection inset by 8 pixels.
  const MarkStage scaled{64, 48, 128, 96, 8, 8, 112, 80};
  // A 12 x 8 note raster: its first two columns are transparent and the rest has alpha 230, so the
  // picture shows both a clear edge and blending. Green grows by 2 a pixel, up to 190, which would
  // reveal swapped rows or columns.
  std::vector<std::uint8_t> note(12 * 8 * 4);
  for (std::uint32_t i = 0; i < 12 * 8; ++i) {
    note[i * 4] = 255, note[i * 4 + 1] = static_cast<std::uint8_t>(i * 2), note[i * 4 + 2] = 40;
    note[i * 4 + 3] = static_cast<std::uint8_t>(i % 12 < 2 ? 0 : 230);
  }
  json note_step = step(18, 84, 12, "2f80ed", "fill", "decimal", 14, false, 30);
  // noteW and noteH must agree with the raster above: 12 * 8 * 4 = 384 bytes before base64.
  note_step["noteX"] = 12, note_step["noteY"] = -12, note_step["noteW"] = 12, note_step["noteH"] = 8;
  note_step["notePixels"] = testing::base64(note);
  // The shadow is the same letter in white, placed one unit right and down of the dark one, so
  // their order and offset both show in the picture.
  json text{{"kind", "text"}, {"x", 40}, {"y", 30}, {"pixelWidth", 20}, {"pixelHeight", 12},
            {"pixels", testing::base64(letter_t(20, 12, 20, 20, 20))},
            {"shadowPixels", testing::base64(letter_t(20, 12, 255, 255, 255))}, {"shadowX", 41}, {"shadowY", 31}};
  // With original set, the area is filled from its surroundings; the brush erase below leaves the
  // flag out.
  json erase_original{{"kind", "erase"}, {"shape", "rect"}, {"x", 4}, {"y", 20}, {"width", 14}, {"height", 10},
                      {"size", 1}, {"original", true}};
  // A brush erase is described by its points and size, so the rectangle fields are zero.
  json erase_brush{{"kind", "erase"}, {"shape", "brush"}, {"x", 0}, {"y", 0}, {"width", 0}, {"height", 0},
                   {"points", points({{40, 6}, {56, 14}})}, {"size", 3}};
  json brush_cover{{"kind", "cover"}, {"x", 0}, {"y", 0}, {"width", 0}, {"height", 0}, {"mode", "mosaic"},
                   {"amount", 5}, {"color", "1c1c1e"}, {"shape", "pen"}, {"grain", 3},
                   {"points", points({{6, 36}, {20, 44}, {30, 38}})}};
  const auto cover = [](double x, double y, double w, double h, const char* mode, double amount) {
    return json{{"kind", "cover"}, {"x", x},         {"y", y},          {"width", w}, {"height", h},
                {"mode", mode},    {"amount", amount}, {"color", "1c1c1e"}, {"shape", "rect"}};
  };
  // Record order is part of each scene, since covers read the picture as earlier marks left it. In
  // "covers" the solid rectangle comes first so that the mosaic over its corner has an edge to
  // average, and the brush erase follows the pen stroke it crosses.
  return {
      {"shapes", full,
       json::array({shape(8, 8, 40, 28, "e15a4a", 3, "rect", "dash", 8, "translucent", 0),
                    shape(56, 6, 60, 36, "2f80ed", 4, "ellipse", "dashdot", 0, "solid", 30),
                    shape(10, 48, 40, 40, "ffcc00", 2, "circle", "dot", 0, "multiply", 0),
                    shape(60, 50, 56, 20, "ffe14d", 1, "rect", "solid", 0, "translucent", 0, true),
                    shape(70, 74, 40, 16, "000000", 1, "rect", "solid", 0, "none", 15),
                    shape(100, 2, 26, 12, "7b61ff", 2, "rect", "dashdotdot", 3, "translucent", 0)})},
      {"strokes", full,
       json::array({pen(points({{6, 10}, {20, 26}, {34, 8}, {48, 26}, {62, 10}}), "222222", 3, false, "solid", "translucent"),
                    pen(points({{6, 34}, {60, 34}, {60, 44}}), "e15a4a", 2, false, "dashdotdot", "translucent"),
                    pen(points({{70, 6}, {122, 16}}), "ffe14d", 6, true, "dash", "translucent"),
                    pen(points({{70, 28}, {120, 40}, {74, 44}, {110, 20}}), "2f80ed", 4, true, "solid", "multiply"),
                    line("line", points({{8, 52}, {44, 52}}), "000000", 2, "solid", "none", "triangle"),
                    line("line", points({{8, 70}, {44, 70}}), "000000", 2, "dash", "open", "stealth"),
                    line("line", points({{8, 82}, {44, 92}}), "e15a4a", 1, "solid", "dot", "diamond"),
                    line("poly", points({{50, 56}, {70, 70}, {90, 56}}), "2f80ed", 2, "dot", "bar", "triangle"),
                    line("curve", points({{54, 90}, {80, 74}, {104, 90}, {124, 60}}), "7b61ff", 3, "solid", "none",
                         "stealth")})},
      {"steps", full,
       json::array({step(12, 14, 1, "e15a4a", "fill", "decimal", 16, true, 0),
                    step(52, 14, 4, "ffcc00", "ring", "roman", 22, false, 24),
                    step(100, 14, 28, "2f80ed", "hollow", "lower", 24, true, 0),
                    step(16, 46, 49, "222222", "plain", "roman", 14, true, 20),
                    step(70, 46, 703, "12b76a", "square", "upper", 26, false, 0),
                    step(104, 50, 999, "e15a4a", "fill", "decimal", 16, false, 0), note_step,
                    step(72, 84, 7, "ffe14d", "ring", "decimal", 8, true, 12)})},
      {"covers", scaled,
       json::array({shape(10, 8, 22, 14, "e15a4a", 2, "rect", "solid", 0, "solid", 0),
                    cover(8, 6, 14, 10, "mosaic", 3), cover(36, 20, 20, 14, "blur", 3),
                    cover(44, 4, 14, 6, "solid", 12), brush_cover,
                    pen(points({{36, 6}, {60, 16}}), "222222", 2, false, "solid", "translucent"), erase_brush,
                    erase_original, text})},
  };
}

void write_file(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  // Binary mode keeps PNG bytes from being altered by newline translation on platforms that do it.
  // An existing file is replaced.
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Repeats each pixel as a k x k block without smoothing, so single pixels stay countable by eye.
// With k = 4, output pixel (7, 5) copies source pixel (1, 1).
RgbaImage enlarged(const RgbaImage& image, std::uint32_t k) {
  RgbaImage out{image.width * k, image.height * k, {}};
  out.pixels.resize(std::size_t{out.width} * out.height * 4);
  for (std::uint32_t y = 0; y < out.height; ++y)
    for (std::uint32_t x = 0; x < out.width; ++x)
      std::copy_n(&image.pixels[(std::size_t{y / k} * image.width + x / k) * 4], 4,
                  &out.pixels[(std::size_t{y} * out.width + x) * 4]);
  return out;
}

// Renders each scene, then either records it or compares it with its stored picture. A pixel
// mismatch or a recording is a non-fatal failure, so one run covers the remaining scenes too; a
// missing, undecodable or wrongly sized golden picture ends the test at once.
TEST(GoldenPictures, ScenesRenderAsRecorded) {
  const fs::path dir = source_dir() / "tests/marks/golden";
  // This also applies when recording: the folder must exist before pictures can be written into
  // it.
  ASSERT_TRUE(fs::is_directory(dir)) << "golden pictures not found at " << dir;
  // Only the variable's presence counts, so setting it to 0 still writes.
  const bool write = std::getenv("TOVENIX_WRITE_GOLDEN") != nullptr;
  for (const Scene& scene : scenes()) {
    SCOPED_TRACE(scene.name);
    const RgbaImage picture = render_scene(scene);
    const fs::path file = dir / (std::string(scene.name) + ".png");
    if (write) {
      write_file(file, testing::encode_png(picture.width, picture.height, picture.pixels));
      const RgbaImage big = enlarged(picture, 4);
      write_file(fs::temp_directory_path() / ("marks-golden-" + std::string(scene.name) + "-x4.png"),
                 testing::encode_png(big.width, big.height, big.pixels));
      ADD_FAILURE() << "wrote " << file << ": check it by eye, then run again without TOVENIX_WRITE_GOLDEN";
      // Skips the comparison, which would only read back the file just written.
      continue;
    }
    std::ifstream in(file, std::ios::binary);
    ASSERT_TRUE(in) << "missing " << file;
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto golden = decode_png_rgba(bytes, 4096, 1 << 20);
    ASSERT_TRUE(golden) << "cannot decode " << file;
    // Sizes must match before the loop, which uses the picture's offsets to index the golden
    // pixels.
    ASSERT_EQ(golden->width, picture.width);
    ASSERT_EQ(golden->height, picture.height);
    std::size_t differing = 0, first = 0;
    // A pixel counts once however many of its four bytes differ. The post-increment runs only on a
    // difference and yields 0 just for the first, so first keeps that pixel's index.
    for (std::size_t i = 0; i < picture.pixels.size(); i += 4)
      if (!std::equal(&picture.pixels[i], &picture.pixels[i] + 4, &golden->rgba[i]) && differing++ == 0) first = i / 4;
    if (differing > 0) {
      const fs::path actual = fs::temp_directory_path() / ("marks-actual-" + std::string(scene.name) + ".png");
      write_file(actual, testing::encode_png(picture.width, picture.height, picture.pixels));
      // Turns the pixel index back into coordinates: in a picture 128 wide, index 300 is (44, 2).
      ADD_FAILURE() << differing << " pixels differ, the first at (" << first % picture.width << ", "
                    << first / picture.width << "); the picture drawn now is in " << actual;
    }
  }
}

}  // namespace
}  // namespace tovenix::marks
