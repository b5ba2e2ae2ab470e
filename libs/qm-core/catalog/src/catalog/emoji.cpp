/*
 * Holds the built-in emoji catalogue, finds entries by id or by search words, and maps old ids to
 * current ones. The embedded text is parsed into EmojiCatalogText, whose entries the
 * EmojiCatalogue constructor splits into two lists that share one index: the entries and their
 * groups. A search grades the entries in catalogue order, sorts them by grade, cuts the list to
 * the limit and returns pointers into the catalogue. The shared catalogue and the alias table are
 * built on first use and kept for the whole run.
 */
#include "qm/core/catalog/emoji.hpp"

#include <algorithm>
#include <map>
#include <utility>

#include "catalog/whole_text.hpp"
#include "qm/embed/emoji.hpp"

namespace qm_core::catalog {

const rec::RecordDesc& describe(const Emoji*) {
  using T = Emoji;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::id>("id", rec::required, "Kebab-case id, the key of everything else."),
      rec::field<&T::name>("name", rec::required, "Display name."),
      rec::field<&T::group>("group", rec::required, "The group it is listed under."),
      rec::field<&T::keywords>("keywords", rec::required, "Search words, lower case."),
      rec::field<&T::glyph>("glyph", rec::required, "The emoji's characters."),
      rec::field<&T::tones>("tones", rec::required, "It comes in the five skin tones."),
      rec::field<&T::moving>("moving", rec::required, "It has moving artwork."),
  };
  static constexpr rec::RecordDesc desc{"Emoji", fields, "One emoji of the built-in catalogue.",
                                        "qm_core::catalog::Emoji"};
  return desc;
}

const rec::RecordDesc& describe(const EmojiCatalogText*) {
  using T = EmojiCatalogText;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::revision>("revision", rec::required, "The versions of the sources."),
      rec::field<&T::emoji>("emoji", rec::required, "The entries in catalogue order."),
  };
  static constexpr rec::RecordDesc desc{"Catalog", fields, "The built-in emoji catalogue.",
                                        "qm_core::catalog::EmojiCatalogText"};
  return desc;
}

// The revision is moved out before the body runs, and the strings of each entry are moved in the
// loop, so the parsed text is used up here.
EmojiCatalogue::EmojiCatalogue(EmojiCatalogText text) : revision_(std::move(text.revision)) {
  entries_.reserve(text.emoji.size());
  groups_.reserve(text.emoji.size());
  for (Emoji& e : text.emoji) {
    entries_.push_back(
        {{std::move(e.id), std::move(e.name), std::move(e.keywords), std::move(e.glyph)},
         e.tones,
         e.moving});
    // Each pass adds one element to both lists, which keeps groups_[i] the group of entries_[i].
    // matches relies on that pairing, so neither list may be sorted or filtered alone.
    groups_.push_back(std::move(e.group));
  }
}

const EmojiEntry* EmojiCatalogue::find(std::string_view id) const {
  for (const EmojiEntry& e : entries_)
    if (e.emoji.id == id) return &e;
  return nullptr;
}

std::vector<model::catalog::EmojiMatch> EmojiCatalogue::matches(
    const model::catalog::EmojiQuery& query, std::optional<std::string_view> group) const {
  std::vector<model::catalog::EmojiMatch> out;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    // Without a group, every entry is graded. With one, the name must match exactly, including
    // case.
    if (group && groups_[i] != *group) continue;
    // The index i goes along with the entry so that search can get back from a match to its entry
    // through position.
    if (auto m = model::catalog::emoji_match_grade(query, i, entries_[i].emoji)) out.push_back(*m);
  }
  return out;
}

std::vector<const EmojiEntry*> EmojiCatalogue::search(std::string_view query,
                                                      std::optional<std::string_view> group,
                                                      std::size_t limit) const {
  std::vector<model::catalog::EmojiMatch> found =
      matches(model::catalog::emoji_query(query), group);
  // The lowest grade comes first, and the stable sort keeps catalogue order among equals. Grades
  // 2, 0, 2 at positions 0, 1, 2 with a limit of 2 give positions 1 and 0. Cutting before the sort
  // would lose the better match.
  std::ranges::stable_sort(found, {}, &model::catalog::EmojiMatch::grade);
  if (found.size() > limit) found.resize(limit);
  std::vector<const EmojiEntry*> out;
  out.reserve(found.size());
  // The pointers lead into entries_, so the results are usable only as long as the catalogue keeps
  // those entries.
  for (const auto& m : found) out.push_back(&entries_[m.position]);
  return out;
}

EmojiCatalogue read_emoji_catalogue(std::string_view text, std::string* why) {
  return EmojiCatalogue(read_whole<EmojiCatalogText>(text, why));
}

const EmojiCatalogue& emoji_catalogue() {
  static const EmojiCatalogue catalogue(
      read_carried<EmojiCatalogText>("emoji", qm_embed::emoji::catalogue()));
  return catalogue;
}

// One step only: the new id isn't looked up again, so each old id must map straight to its final
// name. The view returned points into the static table and stays valid.
std::optional<std::string_view> emoji_alias(std::string_view old_id) {
  static const auto aliases =
      read_carried<std::map<std::string, std::string>>("emoji aliases", qm_embed::emoji::aliases());
  const auto found = aliases.find(std::string(old_id));
  if (found == aliases.end()) return std::nullopt;
  return found->second;
}

std::vector<const EmojiEntry*> emoji_search(std::string_view query,
                                            std::optional<std::string_view> group,
                                            std::size_t limit) {
  return emoji_catalogue().search(query, group, limit);
}

}  // namespace qm_core::catalog
