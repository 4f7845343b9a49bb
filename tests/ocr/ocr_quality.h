#pragma once
// Measuring recognised text against the true text: lines joined as the panel shows them, and the
// character error rate (edit distance over Unicode characters, divided by the true text's length)
// after both texts are laid out alike (lines trimmed, blank lines dropped, runs of blanks as one).

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "ocr/ocr_lines.h"

namespace tovenix::ocr {

inline std::string assemble_lines(const std::vector<RecognizedLine>& lines) {
  std::string text;
  for (const auto& line : lines) text += line.text + "\n";
  return text;
}

inline std::u32string normalise_layout(std::string_view text) {
  std::u32string out;
  bool line_has_text = false, pending_blank = false;
  for (const Scalar& s : decode_utf8(text)) {
    if (s.value == U'\n') {
      if (line_has_text) out.push_back(U'\n');
      line_has_text = pending_blank = false;
    } else if (is_white_space(s.value)) {
      pending_blank = line_has_text;
    } else {
      if (pending_blank) out.push_back(U' ');
      out.push_back(s.value);
      line_has_text = true;
      pending_blank = false;
    }
  }
  while (!out.empty() && out.back() == U'\n') out.pop_back();
  return out;
}

inline double character_error_rate(std::string_view truth, std::string_view read) {
  const std::u32string a = normalise_layout(truth), b = normalise_layout(read);
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return a.empty() ? (b.empty() ? 0.0 : 1.0) : static_cast<double>(row[b.size()]) / static_cast<double>(a.size());
}

}  // namespace tovenix::ocr
