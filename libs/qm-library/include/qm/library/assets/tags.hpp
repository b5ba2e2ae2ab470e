// Tags in their stored form: white space collapsed to single spaces, lower case, 1 to 40 bytes.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qm_library::assets {

// None when nothing usable is left or the result is longer than 40 bytes.
std::optional<std::string> normalise_tag(std::string_view text);

// Each tag normalised (unusable ones dropped), sorted by bytes, without duplicates.
std::vector<std::string> normalise_tags(std::span<const std::string> tags);

}  // namespace qm_library::assets
