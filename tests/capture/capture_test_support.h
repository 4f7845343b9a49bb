#pragma once
// Shared pieces of the capture tests: the picture tests' operations log and independent PNG decoder.

#include "picture/picture_test_support.h"

namespace tovenix::capture::testing {

using picture::testing::DecodedPng;
using picture::testing::decode_with_libpng;
using picture::testing::LogCapture;
using picture::testing::noise_image;
using picture::testing::WorkSince;

}  // namespace tovenix::capture::testing
