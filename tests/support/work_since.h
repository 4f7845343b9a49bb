#pragma once
// The picture work a flow cost: renders of marks and encodings, counted since the value was made.

#include <cstddef>
#include <cstdint>

#include "base/picture_work.h"

namespace tovenix::testing {

// The picture work done since it was made: how many renders and encodes of a kind a flow cost.
class WorkSince {
 public:
  WorkSince() {
    for (std::size_t kind = 0; kind < kPictureWorkKinds; ++kind) start_[kind] = picture_work_done(PictureWork(kind));
  }
  std::uint64_t operator[](PictureWork kind) const {
    return picture_work_done(kind) - start_[static_cast<std::size_t>(kind)];
  }
  // Encodings of every kind together.
  std::uint64_t encodes() const {
    return (*this)[PictureWork::Png] + (*this)[PictureWork::Jpeg] + (*this)[PictureWork::Webp] +
           (*this)[PictureWork::Bmp];
  }

 private:
  std::uint64_t start_[kPictureWorkKinds] = {};
};

}  // namespace tovenix::testing
