// The built-in emoji catalogue: every emoji the editor offers with its name, group, search words
// and whether it comes in skin tones or moves by itself, read once on first use.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qm/core/model/catalog/match.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::catalog {

// One entry as the catalogue text writes it.
struct Emoji {
  std::string id;  // kebab case: "grinning-face"
  std::string name;
  std::string group;
  std::vector<std::string> keywords;
  std::string glyph;
  bool tones = false;
  bool moving = false;
  bool operator==(const Emoji&) const = default;
};
const rec::RecordDesc& describe(const Emoji*);

// The catalogue text: its sources' versions and the entries in catalogue order.
struct EmojiCatalogText {
  std::string revision;
  std::vector<Emoji> emoji;
  bool operator==(const EmojiCatalogText&) const = default;
};
const rec::RecordDesc& describe(const EmojiCatalogText*);

// One emoji as the edit logic uses it: what the search reads, and whether it comes in skin tones
// and moves by itself.
struct EmojiEntry {
  model::catalog::Emoji emoji;
  bool tones = false;
  bool moving = false;
};

class EmojiCatalogue {
 public:
  EmojiCatalogue() = default;
  explicit EmojiCatalogue(EmojiCatalogText text);

  const std::string& revision() const { return revision_; }
  std::span<const EmojiEntry> entries() const { return entries_; }
  std::string_view group_of(std::size_t position) const { return groups_[position]; }
  // The entry with exactly this id; null when none has it.
  const EmojiEntry* find(std::string_view id) const;

  // Up to `limit` entries best match first, then in catalogue order; with a group, only that
  // group's entries take part.
  std::vector<const EmojiEntry*> search(std::string_view query,
                                        std::optional<std::string_view> group,
                                        std::size_t limit) const;
  // Every entry (of the group, when one is given) that matches, graded, in catalogue order; a
  // match's position counts every entry.
  std::vector<model::catalog::EmojiMatch> matches(const model::catalog::EmojiQuery& query,
                                                  std::optional<std::string_view> group) const;

 private:
  std::string revision_;
  std::vector<EmojiEntry> entries_;
  std::vector<std::string> groups_;
};

// A catalogue text read whole; a text that does not read (or has more than white space after it)
// gives the empty catalogue and the reader's message.
EmojiCatalogue read_emoji_catalogue(std::string_view text, std::string* why = nullptr);

// The catalogue carried in the program, read on first use by whichever thread asks first.
const EmojiCatalogue& emoji_catalogue();

// The id the catalogue has for an id an earlier catalogue had: the same emoji under its new
// name, or the nearest emoji when the catalogue no longer has it. None for any other text (the
// catalogue's own ids included).
std::optional<std::string_view> emoji_alias(std::string_view old_id);

// `emoji_catalogue().search(...)`.
std::vector<const EmojiEntry*> emoji_search(std::string_view query,
                                            std::optional<std::string_view> group,
                                            std::size_t limit);

}  // namespace qm_core::catalog
