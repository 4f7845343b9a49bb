#pragma once
// Text recognition's part of the managed state; its fields arrive with the subsystem.

namespace tovenix::ocr {

struct OcrState {};

}  // namespace tovenix::ocr
