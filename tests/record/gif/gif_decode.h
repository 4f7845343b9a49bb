/*
 * Turns a GIF held in memory into plain vectors that tests can compare with what they wrote.
 * giflib pulls the bytes through a callback, parses the whole stream at once, and the results are
 * copied out before it is closed.
 */
#pragma once
// Reads GIF bytes back with giflib, a decoder written independently of ours.

#include <gif_lib.h>

#include <cstring>
#include <string>
#include <vector>

namespace tovenix::record::test {

struct DecodedGif {
  // Stays false when opening or parsing fails; the other fields are then left at their defaults.
  bool ok = false;
  int width = 0, height = 0;
  std::vector<std::vector<std::uint8_t>> frames;  // raster indexes per frame
  std::vector<int> delays_cs;
  std::vector<std::uint8_t> palette;  // R, G, B of the global table
};

inline DecodedGif decode_gif(const std::string& bytes) {
  struct Cursor {
    const std::string* bytes;
    std::size_t at = 0;
  } cursor{&bytes};
  auto input = [](GifFileType* gif, GifByteType* out, int length) -> int {
    auto* c = static_cast<Cursor*>(gif->UserData);
    // Near the end fewer bytes than asked are handed over, so giflib sees a truncated file as a
    // read error.
    std::size_t n = std::min<std::size_t>(length, c->bytes->size() - c->at);
    std::memcpy(out, c->bytes->data() + c->at, n);
    c->at += n;
    return static_cast<int>(n);
  };
  DecodedGif result;
  int error = 0;
  GifFileType* gif = DGifOpen(&cursor, input, &error);
  if (!gif) return result;
  if (DGifSlurp(gif) == GIF_OK) {
    result.ok = true;
    result.width = gif->SWidth;
    result.height = gif->SHeight;
    if (gif->SColorMap)
      for (int i = 0; i < gif->SColorMap->ColorCount; ++i) {
        const GifColorType& c = gif->SColorMap->Colors[i];
        result.palette.insert(result.palette.end(), {c.Red, c.Green, c.Blue});
      }
    for (int i = 0; i < gif->ImageCount; ++i) {
      const SavedImage& image = gif->SavedImages[i];
      const auto count = static_cast<std::size_t>(image.ImageDesc.Width) * image.ImageDesc.Height;
      // The copy is needed because DGifCloseFile frees the raster.
      result.frames.emplace_back(image.RasterBits, image.RasterBits + count);
      // A frame without a control block gets delay 0, keeping delays_cs in step with frames.
      GraphicsControlBlock control{};
      DGifSavedExtensionToGCB(gif, i, &control);
      result.delays_cs.push_back(control.DelayTime);
    }
  }
  DGifCloseFile(gif, &error);
  return result;
}

}  // namespace tovenix::record::test
