/*
 * Turns a list of finds into a copy whose keys have the order and range that PrivacyFind::box_at
 * works with, or returns the first error and no list.
 */
#include "qm/core/model/clip/privacy_checks.hpp"

#include <algorithm>
#include <cmath>
#include <string>

namespace qm_core::model::clip {

namespace {

bool key_box_ok(const PrivacyKey& k) {
  return std::isfinite(k.x) && std::isfinite(k.y) && std::isfinite(k.w) && std::isfinite(k.h) &&
         k.w > 0 && k.h > 0 && k.t.us >= 0;
}

PrivacyKey fitted(PrivacyKey k) {
  k.x = std::clamp(k.x, 0.0f, 1.0f);
  k.y = std::clamp(k.y, 0.0f, 1.0f);
  k.w = std::max(std::min(k.w, 1.0f - k.x), 0.001f);
  k.h = std::max(std::min(k.h, 1.0f - k.y), 0.001f);
  return k;
}

}  // namespace

std::expected<std::vector<PrivacyFind>, edit::CoreError> privacy_finds_checked(
    std::span<const PrivacyFind> finds) {
  using edit::CoreError;
  std::vector<PrivacyFind> out;
  out.reserve(finds.size());
  for (std::size_t i = 0; i < finds.size(); ++i) {
    const PrivacyFind& f = finds[i];
    if (f.keys.empty()) return std::unexpected(CoreError::invalid("a find needs at least one key"));
    if (f.keys.size() > most_keys_a_find)
      return std::unexpected(
          CoreError::invalid("at most " + std::to_string(most_keys_a_find) + " keys a find"));
    // Compares with the finds before this one; two blank ids clash as well.
    for (std::size_t j = 0; j < i; ++j)
      if (finds[j].id == f.id)
        return std::unexpected(CoreError::invalid("two finds have the same id"));
    PrivacyFind checked = f;
    for (PrivacyKey& k : checked.keys) {
      if (!key_box_ok(k))
        return std::unexpected(CoreError::invalid("a key's box must be finite and not empty"));
      k = fitted(k);
    }
    // Stable, because box_at takes the last of keys sharing a time, so their given order must
    // survive.
    std::stable_sort(checked.keys.begin(), checked.keys.end(),
                     [](const PrivacyKey& a, const PrivacyKey& b) { return a.t < b.t; });
    out.push_back(std::move(checked));
  }
  return out;
}

}  // namespace qm_core::model::clip
