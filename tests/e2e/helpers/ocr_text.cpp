// Prints the text Tesseract reads in a picture file, so end-to-end runs can check what a window shows.
//
//   ocr_text PICTURE [LANGUAGES]     (LANGUAGES as Tesseract names them, "eng" by default)

#include <cstdio>
#include <memory>

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PICTURE [LANGUAGES]\n", argv[0]);
    return 2;
  }
  Pix* picture = pixRead(argv[1]);
  if (!picture) {
    std::fprintf(stderr, "ocr_text: cannot read the picture\n");
    return 1;
  }
  tesseract::TessBaseAPI api;
  if (api.Init(nullptr, argc > 2 ? argv[2] : "eng") != 0) {
    std::fprintf(stderr, "ocr_text: Tesseract has no data for the languages\n");
    pixDestroy(&picture);
    return 1;
  }
  api.SetImage(picture);
  std::unique_ptr<char[]> text(api.GetUTF8Text());
  if (text) std::fputs(text.get(), stdout);
  api.End();
  pixDestroy(&picture);
  return 0;
}
