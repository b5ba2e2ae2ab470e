// Emoji pictures: the look packs in the emoji folder (3d.qme, color.qme), the emoji addresses
// ("qm:emoji/<look>/<name>[/<tone>]") that picture sources use, and the moving-emoji texts
// carried in the program for code-layer pages.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "qm/core/catalog/emoji_pack.hpp"
#include "qm/core/commands/clip/emoji_layer.hpp"

namespace qm_core::catalog {

using commands::clip::emoji_layer::EmojiLook;
using commands::clip::emoji_layer::SkinTone;

// "3d" or "color", as pack files and addresses write the look.
std::string_view look_text(EmojiLook look);
// "light", "medium_light", "medium", "medium_dark", "dark".
std::string_view tone_text(SkinTone tone);
// Exactly one of the five tone texts (case as written); none for any other text.
std::optional<SkinTone> tone_from_name(std::string_view name);

// Sets the emoji folder for the process; the first call wins.
void set_emoji_dir(const std::filesystem::path& folder);
// The folder set, else $QM_EMOJI_DIR, else Resources/emoji or emoji near the program, else the
// folder of the source tree.
std::filesystem::path emoji_dir();

// The look packs of one emoji folder. Each look's pack index is loaded on its first request and
// kept (or its absence kept); the pictures are read from the file on each request. Safe to use
// from several threads.
class LookPacks {
 public:
  // `folder` is asked where the packs are each time a look is first loaded.
  explicit LookPacks(std::function<std::filesystem::path()> folder);
  ~LookPacks();
  LookPacks(const LookPacks&) = delete;
  LookPacks& operator=(const LookPacks&) = delete;

  // The picture bytes of an emoji in a look: an SVG document (color, stored with Brotli) or a
  // WebP picture (3d, stored as it is). A tone asks for the "<name>/<tone>" entry only.
  std::optional<std::string> artwork(EmojiLook look, std::string_view name,
                                     std::optional<SkinTone> tone) const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// `artwork` of the process's packs, in the folder `emoji_dir` names.
std::optional<std::string> emoji_artwork(EmojiLook look, std::string_view name,
                                         std::optional<SkinTone> tone);

struct EmojiAddress {
  EmojiLook look = EmojiLook::color;
  std::string name;
  std::optional<SkinTone> tone;
  bool operator==(const EmojiAddress&) const = default;
};
std::optional<EmojiAddress> emoji_address_parse(std::string_view text);
std::optional<std::pair<EmojiLook, std::string>> emoji_address_artwork(std::string_view text);

// The moving-emoji texts carried in the program, by entry name; none when absent or damaged.
std::optional<std::string> emoji_animation_text(std::string_view name);
// With a tone, "<name>/<tone>" and, failing that, "<name>"; without one, "<name>".
std::optional<std::string> emoji_animation_for(std::string_view name, std::optional<SkinTone> tone);

// The same lookups over a given pack.
std::optional<std::string> emoji_animation_text(std::string_view pack, const QmeIndex* index,
                                                std::string_view name);
std::optional<std::string> emoji_animation_for(std::string_view pack, const QmeIndex* index,
                                               std::string_view name, std::optional<SkinTone> tone);

}  // namespace qm_core::catalog
