/*
 * Answers recognition calls from a Setup chosen by the test. Each call works on a copy taken under
 * the mutex, so the reader function runs without the lock. Engines from create_engine refer back
 * to the FakeOcr for its setup and counters, so it must outlive them.
 */
#include "platform/fake/fake_ocr.h"

namespace tovenix::platform::fake {
namespace {

class FakeEngine final : public OcrEngine {
 public:
  FakeEngine(FakeOcr& owner, std::string tag) : owner_(owner), tag_(std::move(tag)) { owner_.engines_alive.fetch_add(1); }
  ~FakeEngine() override { owner_.engines_alive.fetch_sub(1); }
  Result<OcrOutput> recognize(const tovenix::RgbaImage& picture, int pixels_per_inch,
                              const OcrCancelled& cancelled) override {
    // A reading cancelled before it starts is not counted and leaves last_pixels_per_inch
    // unchanged.
    if (cancelled()) return fail("cancelled");
    owner_.pictures_read.fetch_add(1);
    owner_.last_pixels_per_inch.store(pixels_per_inch);
    // The setup is fetched at each reading, so a later set() also changes what existing engines
    // answer.
    auto output = owner_.setup().reader(tag_, picture);
    // A real engine stops part way; this one tells a cancelled reading after it.
    if (cancelled()) return fail("cancelled");
    return output;
  }

 private:
  FakeOcr& owner_;
  std::string tag_;
};

}  // namespace

void FakeOcr::set(Setup setup) {
  std::lock_guard lock(mutex_);
  setup_ = std::move(setup);
}

FakeOcr::Setup FakeOcr::setup() const {
  std::lock_guard lock(mutex_);
  return setup_;
}

Result<std::vector<std::string>> FakeOcr::installed_languages() { return setup().installed; }

Status FakeOcr::check_language(std::string_view tag) {
  if (setup().unusable.contains(std::string(tag))) return fail("the language cannot be used");
  return {};
}

// A tag listed as unloadable gives null and is neither counted nor recorded. The unusable tags are
// not consulted here; only check_language refuses those.
std::unique_ptr<OcrEngine> FakeOcr::create_engine(std::string_view tag) {
  if (setup().unloadable.contains(std::string(tag))) return nullptr;
  engines_made.fetch_add(1);
  {
    std::lock_guard lock(mutex_);
    made_for_.emplace_back(tag);
  }
  return std::make_unique<FakeEngine>(*this, std::string(tag));
}

std::uint32_t FakeOcr::max_image_dimension() const { return setup().max_side; }

std::optional<LanguageInstaller> FakeOcr::language_installer() const { return setup().installer; }

std::vector<std::string> FakeOcr::made_for() const {
  std::lock_guard lock(mutex_);
  return made_for_;
}

}  // namespace tovenix::platform::fake
