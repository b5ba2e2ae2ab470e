/*
 * Brings tags to one normal form, so that two spellings of a tag compare equal as plain strings.
 * Lists come back sorted and without duplicates, and tags that can't be normalised are dropped
 * silently.
 */
#include "qm/library/assets/tags.hpp"

#include <algorithm>

#include "qm/core/model/clip/text.hpp"
#include "qm/core/text/utf8.hpp"

namespace qm_library::assets {

namespace utf8 = qm_core::text::utf8;

std::optional<std::string> normalise_tag(std::string_view text) {
  std::string joined;
  bool gap = false;
  for (std::size_t at = 0; at < text.size();) {
    const char32_t c = utf8::next(text, at);
    if (utf8::is_white_space(c)) {
      // White space before the first character leaves no gap, and a trailing gap is never written:
      // "  Slow   Motion " becomes "slow motion".
      gap = !joined.empty();
      continue;
    }
    if (gap) joined += ' ';
    gap = false;
    utf8::append(joined, c);
  }
  std::string tag = qm_core::model::clip::apply_case(joined, qm_core::model::clip::TextCase::lower);
  // The limit counts UTF-8 bytes after the case change, not characters.
  if (tag.empty() || tag.size() > 40) return std::nullopt;
  return tag;
}

std::vector<std::string> normalise_tags(std::span<const std::string> tags) {
  std::vector<std::string> out;
  out.reserve(tags.size());
  for (const std::string& t : tags)
    if (auto tag = normalise_tag(t)) out.push_back(std::move(*tag));
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

}  // namespace qm_library::assets
