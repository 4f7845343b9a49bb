#include "picture/synced_write.h"

#include <atomic>
#include <utility>

#include "base/file_io.h"
#include "base/text.h"
#include "picture/output_naming.h"

namespace tovenix::picture {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxNameBytes = 240;
constexpr std::uint32_t kAttempts = 999;

std::atomic<std::uint64_t> temp_sequence{0};

// The part after the last dot, unless the dot begins the name (".hidden") or the name is "..".
std::string_view extension_of(std::string_view name) {
  if (name == "..") return {};
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return name.substr(dot + 1);
}

// The longest prefix of `text` of at most `limit` bytes that ends on a character boundary.
std::string_view cut_at_boundary(std::string_view text, std::size_t limit) {
  std::size_t end = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const Decoded d = decode_at(text, pos);
    if (pos + d.length > limit) break;
    pos += d.length;
    end = pos;
  }
  return text.substr(0, end);
}

}  // namespace

TempSibling::TempSibling(fs::path target, fs::path temp_path)
    : target_(std::move(target)), temp_path_(std::move(temp_path)) {}

TempSibling::TempSibling(TempSibling&& other) noexcept
    : target_(std::move(other.target_)),
      temp_path_(std::move(other.temp_path_)),
      committed_(other.committed_),
      owns_(std::exchange(other.owns_, false)) {}

TempSibling::~TempSibling() {
  if (owns_ && !committed_) remove_file_quietly(temp_path_);
}

std::string temp_sibling_name(std::string_view target_file_name, std::uint32_t process_id, std::uint64_t sequence) {
  std::string name = ".tovenix-tmp-" + std::to_string(process_id) + "-" + std::to_string(sequence);
  const std::string_view extension = extension_of(target_file_name);
  if (extension.empty() || !is_valid_utf8(extension) || name.size() >= kMaxNameBytes - 1) return name;
  const std::string_view kept = cut_at_boundary(extension, kMaxNameBytes - 1 - name.size());
  if (!kept.empty()) {
    name += '.';
    name.append(kept);
  }
  return name;
}

Result<TempSibling> make_temp_sibling_path(const fs::path& target) {
  fs::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  const std::string target_name = target.filename().string();
  for (std::uint32_t attempt = 0; attempt < kAttempts; ++attempt) {
    const fs::path temp = folder / temp_sibling_name(target_name, current_process_id(), temp_sequence.fetch_add(1));
    auto created = write_new_file(temp, {}, 0666);
    if (!created) return fail(created.error());
    if (*created) return TempSibling(target, temp);
  }
  return fail(std::string(kTooManyClashesText));
}

Result<fs::path> write_file_synced(TempSibling sibling) {
  if (auto synced = sync_existing_file(sibling.temp_path()); !synced) return fail(synced.error());
  if (auto moved = rename_synced(sibling.temp_path(), sibling.target()); !moved) {
    // When only the folder flush failed, the move happened: the temporary name is gone and the
    // target holds the new data, which must not be deleted as a leftover.
    if (name_is_free(sibling.temp_path())) sibling.mark_committed();
    return fail(moved.error());
  }
  sibling.mark_committed();
  return sibling.target();
}

}  // namespace tovenix::picture
