#include "qm/core/model/clip/compare_steps.hpp"

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "model/clip/unicode_case.hpp"
#include "qm/core/text/utf8.hpp"

namespace qm_core::model::clip {

namespace utf8 = qm_core::text::utf8;

namespace {

// Capital sigma ends a word when a cased letter comes before it and none after it (case-
// ignorable characters between do not count).
bool sigma_ends_word(const std::u32string& s, std::size_t i) {
  bool cased_before = false;
  for (std::size_t k = i; k-- > 0;) {
    if (unicode::is_case_ignorable(s[k])) continue;
    cased_before = unicode::is_cased(s[k]);
    break;
  }
  if (!cased_before) return false;
  for (std::size_t k = i + 1; k < s.size(); ++k) {
    if (unicode::is_case_ignorable(s[k])) continue;
    return !unicode::is_cased(s[k]);
  }
  return true;
}

}  // namespace

std::string normalise_word(std::string_view word) {
  std::u32string kept;
  // Ill-formed bytes read as U+FFFD, which is no letter, so they drop out.
  for (std::size_t at = 0; at < word.size();) {
    const char32_t c = utf8::next(word, at);
    if (c == U'\'' || unicode::is_alphanumeric(c)) kept.push_back(c);
  }
  std::u32string lower;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (kept[i] == U'\u03A3') {
      lower.push_back(sigma_ends_word(kept, i) ? U'\u03C2' : U'\u03C3');
      continue;
    }
    unicode::append_lower(lower, kept[i]);
  }
  std::string out;
  for (char32_t c : lower) utf8::append(out, c);
  return out;
}

bool word_matches(std::string_view target, std::string_view word) {
  return normalise_word(word) == target;
}

bool member_differs(const nlohmann::json& a, const nlohmann::json& b, std::string_view key,
                    JsonDiffers differs) {
  static const nlohmann::json null_value;
  auto member = [&](const nlohmann::json& o) -> const nlohmann::json& {
    if (!o.is_object()) return null_value;
    const auto it = o.find(key);
    return it == o.end() ? null_value : *it;
  };
  return differs(member(a), member(b), key);
}

}  // namespace qm_core::model::clip
