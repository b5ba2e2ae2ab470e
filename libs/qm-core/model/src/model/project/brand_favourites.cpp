/*
 * Filters a brand's favourites in their stored order: with `favourite_sound` off, ids starting
 * `music:` or `sfx:` drop out and the rest stay.
 */
#include "qm/core/model/project/brand_favourites.hpp"

namespace qm_core::model::brand {

bool is_sound_favourite(std::string_view id) {
  return id.starts_with("music:") || id.starts_with("sfx:");
}

std::vector<std::string> brand_favourites_in_use(const Brand& brand) {
  std::vector<std::string> out;
  for (const std::string& id : brand.favourites)
    if (brand.favourite_sound || !is_sound_favourite(id)) out.push_back(id);
  return out;
}

}  // namespace qm_core::model::brand
