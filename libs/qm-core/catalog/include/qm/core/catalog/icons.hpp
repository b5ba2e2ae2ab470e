// The built-in icon set: line icons drawn on a 24 x 24 grid, each one SVG path with its search
// tags, kept in name order and read once on first use.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "qm/core/model/catalog/match.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::catalog {

struct Icon {
  std::string d;  // every shape of the icon in one path
  std::vector<std::string> tags;
  bool operator==(const Icon&) const = default;
};
const rec::RecordDesc& describe(const Icon*);

struct IconSet {
  std::string version;
  std::map<std::string, Icon> icons;
  bool operator==(const IconSet&) const = default;

  // The icon whose name equals the name trimmed of white space; null when none.
  const Icon* find(std::string_view name) const;
  // Up to `limit` icon names, best match first, then in name order.
  std::vector<std::string> search(std::string_view query, std::size_t limit) const;
};
const rec::RecordDesc& describe(const IconSet*);

// Every icon that matches the query, graded, in name order (the query's words already lower
// case).
std::vector<model::catalog::IconMatch> icon_matches(const std::map<std::string, Icon>& icons,
                                                    const model::catalog::IconQuery& query);

// An icon set read from its text; a text that does not read gives the empty set and the reader's
// message.
IconSet read_icon_set(std::string_view text, std::string* why = nullptr);

// The set carried in the program, read on first use by whichever thread asks first.
const IconSet& icon_set();

const Icon* icon_by_name(std::string_view name);
std::vector<std::string> icons_search(std::string_view query, std::size_t limit);

}  // namespace qm_core::catalog
