/*
 * Reads the built-in icon set and finds icons by exact name or by search words. The free functions
 * share one set, which `icon_set` reads on first use. A search turns the query into words, grades
 * the icons against them, sorts by grade and returns names, which can then be given to `find`.
 */
#include "qm/core/catalog/icons.hpp"

#include <algorithm>
#include <utility>

#include "catalog/whole_text.hpp"
#include "qm/core/model/catalog/match.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/embed/icons.hpp"

namespace qm_core::catalog {

// Both fields are required, so an icon without search words still has to carry its `tags` key.
const rec::RecordDesc& describe(const Icon*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&Icon::d>("d", rec::required, "SVG path data on a 24 x 24 grid."),
      rec::field<&Icon::tags>("tags", rec::required, "Search words."),
  };
  static constexpr rec::RecordDesc desc{"Icon", fields, "One icon of the built-in set.",
                                        "qm_core::catalog::Icon"};
  return desc;
}

const rec::RecordDesc& describe(const IconSet*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&IconSet::version>("version", rec::required, "The icon set's version."),
      rec::field<&IconSet::icons>("icons", rec::required, "Icons by name."),
  };
  static constexpr rec::RecordDesc desc{"Catalog", fields, "The built-in icon set.",
                                        "qm_core::catalog::IconSet"};
  return desc;
}

// White space around the name is ignored, but case is not. The pointer leads into the set's own
// map and is null for an unknown name.
const Icon* IconSet::find(std::string_view name) const {
  const auto found = icons.find(std::string(text::utf8::trim_white_space(name)));
  return found == icons.end() ? nullptr : &found->second;
}

// Icons that get no grade are left out. The map is walked in name order, so the matches come out
// in name order too.
std::vector<model::catalog::IconMatch> icon_matches(const std::map<std::string, Icon>& icons,
                                                    const model::catalog::IconQuery& query) {
  std::vector<model::catalog::IconMatch> out;
  for (const auto& [name, icon] : icons)
    if (auto m = model::catalog::icon_match_grade(query, name, icon.tags)) out.push_back(*m);
  return out;
}

std::vector<std::string> IconSet::search(std::string_view query, std::size_t limit) const {
  model::catalog::IconQuery q = model::catalog::icon_query(query);
  // The names and tags are lower case: so are the words looked for in them.
  for (std::string& word : q.words) word = model::catalog::lower_text(word);
  std::vector<model::catalog::IconMatch> found = icon_matches(icons, q);
  // Lower grades come first, and the stable sort keeps equal grades in name order. Grades 2, 0, 1,
  // 0 for a, b, c, d give b, d, c, a; a limit of 2 then leaves b and d. The cut must come after
  // the sort, or better matches could be lost.
  std::ranges::stable_sort(found, {}, &model::catalog::IconMatch::grade);
  if (found.size() > limit) found.resize(limit);
  std::vector<std::string> out;
  out.reserve(found.size());
  for (const auto& m : found) out.emplace_back(m.name);
  return out;
}

IconSet read_icon_set(std::string_view text, std::string* why) {
  return read_whole<IconSet>(text, why);
}

const IconSet& icon_set() {
  static const IconSet set = read_carried<IconSet>("icon", qm_embed::icons::catalogue());
  return set;
}

const Icon* icon_by_name(std::string_view name) { return icon_set().find(name); }

std::vector<std::string> icons_search(std::string_view query, std::size_t limit) {
  return icon_set().search(query, limit);
}

}  // namespace qm_core::catalog
