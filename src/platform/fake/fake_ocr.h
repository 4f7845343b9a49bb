#pragma once
// An in-memory recognition engine for handler tests: the installed languages, the languages that fail
// to load, and what recognising a picture gives are set by the test; engines made and pictures
// received are counted.

#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/ocr_engine.h"

namespace tovenix::platform::fake {

class FakeOcr final : public OcrService {
 public:
  using Reader = std::function<Result<OcrOutput>(std::string_view tag, const tovenix::RgbaImage& picture)>;

  // What the test sets; read under the mutex by every thread.
  struct Setup {
    Result<std::vector<std::string>> installed = std::vector<std::string>{"en-US"};
    std::set<std::string> unusable;    // check_language fails for these
    std::set<std::string> unloadable;  // create_engine gives none for these
    std::uint32_t max_side = 32767;
    // The desktop's software manager, if it has one.
    std::optional<LanguageInstaller> installer = LanguageInstaller{"/usr/bin/software-manager", {"--search=ocr"}};
    Reader reader = [](std::string_view, const tovenix::RgbaImage&) -> Result<OcrOutput> { return OcrOutput{}; };
  };

  void set(Setup setup);
  Setup setup() const;

  Result<std::vector<std::string>> installed_languages() override;
  Status check_language(std::string_view tag) override;
  std::unique_ptr<OcrEngine> create_engine(std::string_view tag) override;
  std::uint32_t max_image_dimension() const override;
  std::optional<LanguageInstaller> language_installer() const override;

  std::atomic<int> engines_made{0};
  std::atomic<int> engines_alive{0};  // made and not yet destroyed
  std::atomic<int> pictures_read{0};
  std::atomic<int> last_pixels_per_inch{0};  // as the last picture read was given
  // The tags engines were made for, in order.
  std::vector<std::string> made_for() const;

 private:
  mutable std::mutex mutex_;
  Setup setup_;
  std::vector<std::string> made_for_;
};

}  // namespace tovenix::platform::fake
