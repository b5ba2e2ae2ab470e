// A brand kit: what everything new is made with unless told otherwise, and the defaults a
// project takes from it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qm/core/model/project/watermark.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::model::brand {

// The platform whose own buttons and captions a vertical video keeps clear of.
enum class SafeZone : std::uint8_t { tiktok, reels, facebook, shorts, all };

struct KitDefaults {
  std::optional<watermark::Watermark> watermark{};
  std::optional<SafeZone> safe_zone{};
  std::optional<float> loudness{};  // LUFS integrated
  bool operator==(const KitDefaults&) const = default;
};

struct KitLut {
  std::string name{};
  std::string path{};  // the ".cube" file in the kit's folder
  std::uint16_t size = 0;
  std::uint64_t bytes = 0;
  bool log = false;
  bool is_default = false;  // "default"
  bool operator==(const KitLut&) const = default;
};

struct KitCharacter {
  std::string name{};
  std::string path{};  // the ".riv" file in the kit's folder
  std::uint16_t artboards = 0;
  std::uint16_t inputs = 0;
  std::uint64_t bytes = 0;
  bool is_default = false;  // "default"
  bool operator==(const KitCharacter&) const = default;
};

struct Brand {
  std::string name{};
  std::string primary{};
  std::optional<std::string> secondary{};
  std::string accent{};
  std::string background{};
  std::string text{};
  std::optional<std::string> heading_font{};
  std::optional<std::string> body_font{};
  std::optional<std::string> logo{};
  std::optional<std::string> logo_wordmark{};
  std::optional<std::string> logo_mark{};
  std::optional<std::string> logo_inverted{};
  std::optional<std::string> tagline{};
  std::optional<std::string> website{};
  std::optional<std::string> cta{};
  std::optional<std::string> notes{};
  std::vector<std::string> favourites{};
  bool favourite_sound = true;
  std::vector<std::string> filler_words{};
  std::vector<KitLut> luts{};
  std::vector<KitCharacter> characters{};
  KitDefaults defaults{};
  bool operator==(const Brand&) const = default;
};

const rec::EnumDesc& describe(const SafeZone*);
const rec::RecordDesc& describe(const KitDefaults*);
const rec::RecordDesc& describe(const KitLut*);
const rec::RecordDesc& describe(const KitCharacter*);
const rec::RecordDesc& describe(const Brand*);

}  // namespace qm_core::model::brand
