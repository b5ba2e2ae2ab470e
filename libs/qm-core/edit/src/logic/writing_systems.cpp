/*
 * Works out which script font packs a text or a whole project needs, and in which weights.
 * Characters are classed by code point; most scripts lead straight to a pack, while kana, Hangul
 * and Han are tallied first, because Han alone does not tell which pack should draw it. Packs are
 * passed around as bits of a mask, where the bit number is the index in SCRIPT_PACKS. For a
 * project, one pass over the text clips settles the pack for Han, and a second collects weights
 * per pack and face in a NeedsMap, which becomes a sorted list of needs.
 */
#include "qm/core/logic/writing_systems.hpp"

#include <algorithm>
#include <string>
#include <variant>

#include "qm/core/model/clip/content.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/text/utf8.hpp"

namespace qm_core::logic::scripts {

namespace {

using CharKind = CharClass::Kind;

// Han characters that only one of the two Chinese writings uses; they tell the two apart.
constexpr std::string_view kTraditionalMarks =
    "們這個說會為來時國學對麼發後現沒經過還問長東見門車馬書開關頭話愛讓認應實進業氣電機動種無與樂體"
    "兩將萬當從聽師觀數買賣寫語請謝錢難歡臺灣這麼視頻們網絡號碼點擊";
constexpr std::string_view kSimplifiedMarks =
    "们这个说会为来时国学对么发后现没经过还问长东见门车马书开关头话爱让认应实进业气电机动种无与乐体"
    "两将万当从听师观数买卖写语请谢钱难欢台湾这么视频们网络号码点击";

// Families that is_serif_family can't tell by the word "serif" in their name. Case does not
// matter.
constexpr std::string_view kSerifFamilies[] = {
    "serif",
    "Playfair Display",
    "Georgia",
    "Didot",
    "Baskerville",
    "Times",
    "Times New Roman",
    "Cambria",
    "Garamond",
    "EB Garamond",
    "Palatino",
    "Book Antiqua",
    "Hoefler Text",
    "Big Caslon",
    "Charter",
    "Constantia",
    "Merriweather",
    "Lora",
    "Libre Baskerville",
    "Cormorant",
    "Cormorant Garamond",
    "Spectral",
    "Bitter",
    "Fraunces",
    "Newsreader",
    "Crimson Text",
    "Crimson Pro",
    "Bodoni Moda",
    "Sitka",
    "Iowan Old Style",
    "New York",
};

bool contains_char(std::string_view list, char32_t c) {
  // `next` moves `at` on by one character, so the list is compared by code points and not by
  // bytes.
  for (std::size_t at = 0; at < list.size();)
    if (text::utf8::next(list, at) == c) return true;
  return false;
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string ascii_lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// An id that is not in SCRIPT_PACKS ends up as index 0, the first pack, so callers must pass ids
// that the table has.
std::size_t index_of(std::string_view id) { return pack_index(id).value_or(0); }

CharClass pack_class(std::string_view id) {
  return CharClass{CharKind::Pack, static_cast<std::uint8_t>(index_of(id))};
}

bool in(char32_t c, char32_t lo, char32_t hi) { return c >= lo && c <= hi; }

// Rounded to the nearest hundred, halves up, within 100–900.
std::uint16_t rounded_weight(std::uint16_t weight) {
  // Clamped first, then rounded: 649 gives 600, 650 gives 700, 0 gives 100 and 950 gives 900.
  const unsigned w = std::clamp<unsigned>(weight, 100, 900);
  return static_cast<std::uint16_t>((w + 50) / 100 * 100);
}

std::uint16_t within(std::uint16_t w, WeightRange range) {
  if (w < range.min) return range.min;
  if (w >= range.max) return range.max;
  return w;
}

const WeightRange& face_range(const ScriptPack& pack, bool serif) {
  return serif ? pack.serif_weights : pack.sans_weights;
}

}  // namespace

// The result follows the order of SCRIPT_PACKS, whatever order the bits were set in. The mask has
// 32 bits, so the table can't grow past 32 packs without a wider type.
std::vector<const ScriptPack*> font_packs_in_mask(std::uint32_t mask) {
  std::vector<const ScriptPack*> out;
  for (std::size_t i = 0; i < SCRIPT_PACKS.size(); ++i)
    if (mask & (std::uint32_t{1} << i)) out.push_back(&SCRIPT_PACKS[i]);
  return out;
}

const ScriptPack* pack_by_id(std::string_view id) {
  for (const ScriptPack& p : SCRIPT_PACKS)
    if (p.id == id) return &p;
  return nullptr;
}

std::optional<std::size_t> pack_index(std::string_view id) {
  const ScriptPack* p = pack_by_id(id);
  if (!p) return std::nullopt;
  // pack_by_id returns an address inside SCRIPT_PACKS, so the difference of the pointers is the
  // index.
  return static_cast<std::size_t>(p - SCRIPT_PACKS.data());
}

// Names must match exactly, case included. A pack that uses one name for both faces is reported as
// sans, since that is tested first.
std::optional<PackFace> pack_for_family(std::string_view family) {
  for (const ScriptPack& p : SCRIPT_PACKS) {
    if (family == p.sans) return PackFace{&p, false};
    if (family == p.serif) return PackFace{&p, true};
  }
  return std::nullopt;
}

const ScriptPack* pack_for_language(std::string_view tag) {
  // Lower case and hyphens make `zh_Hant_HK` and `zh-hant-hk` the same tag.
  std::string norm = ascii_lowered(tag);
  std::replace(norm.begin(), norm.end(), '_', '-');
  const std::string_view n = norm;
  const std::string_view primary = n.substr(0, n.find('-'));
  // Only two-letter languages are looked up; a tag such as `yue` has no pack here.
  if (primary.size() != 2) return nullptr;

  struct Row {
    std::string_view lang;
    std::string_view pack;
  };
  static constexpr Row rows[] = {
      {"ja", "jpan"}, {"ko", "kore"}, {"th", "thai"}, {"lo", "laoo"}, {"km", "khmr"},
      {"my", "mymr"}, {"hi", "deva"}, {"mr", "deva"}, {"ne", "deva"}, {"bn", "beng"},
      {"pa", "guru"}, {"gu", "gujr"}, {"or", "orya"}, {"ta", "taml"}, {"te", "telu"},
      {"kn", "knda"}, {"ml", "mlym"}, {"si", "sinh"}, {"ar", "arab"}, {"fa", "arab"},
      {"ur", "arab"}, {"ps", "arab"}, {"he", "hebr"}, {"iw", "hebr"}, {"yi", "hebr"},
  };
  // Chinese is settled before the table, because its pack depends on the rest of the tag: `zh-TW`
  // gives hant, plain `zh` gives hans.
  if (primary == "zh") {
    const bool traditional = n.find("hant") != std::string_view::npos || ends_with(n, "-tw") ||
                             ends_with(n, "-hk") || ends_with(n, "-mo");
    return pack_by_id(traditional ? "hant" : "hans");
  }
  for (const Row& r : rows)
    if (r.lang == primary) return pack_by_id(r.pack);
  return nullptr;
}

bool is_serif_family(std::string_view family) {
  const std::string lower = ascii_lowered(family);
  // "Source Serif" passes here, while "sans-serif" holds both words and has to be found in the
  // list instead.
  if (lower.find("serif") != std::string::npos && lower.find("sans") == std::string::npos)
    return true;
  return std::any_of(std::begin(kSerifFamilies), std::end(kSerifFamilies),
                     [&](std::string_view name) { return ascii_lowered(name) == lower; });
}

// Kana, Hangul and Han keep kinds of their own, since the callers choose their packs from context.
// A character outside the tested ranges, such as a Latin letter or a digit, gets the default
// class.
CharClass classify_char(char32_t c) {
  if (in(c, 0x3040, 0x30FF) || in(c, 0x31F0, 0x31FF) || in(c, 0xFF66, 0xFF9F))
    return {CharKind::Kana};
  if (in(c, 0x1100, 0x11FF) || in(c, 0x3130, 0x318F) || in(c, 0xA960, 0xA97F) ||
      in(c, 0xAC00, 0xD7AF) || in(c, 0xD7B0, 0xD7FF))
    return {CharKind::Hangul};
  if (in(c, 0x3400, 0x4DBF) || in(c, 0x4E00, 0x9FFF) || in(c, 0xF900, 0xFAFF) ||
      in(c, 0x20000, 0x2FA1F))
    return {CharKind::Han};
  if (in(c, 0x0E00, 0x0E7F)) return pack_class("thai");
  if (in(c, 0x0E80, 0x0EFF)) return pack_class("laoo");
  if (in(c, 0x1780, 0x17FF) || in(c, 0x19E0, 0x19FF)) return pack_class("khmr");
  if (in(c, 0x1000, 0x109F) || in(c, 0xA9E0, 0xA9FF) || in(c, 0xAA60, 0xAA7F))
    return pack_class("mymr");
  if (in(c, 0x0900, 0x097F) || in(c, 0xA8E0, 0xA8FF)) return pack_class("deva");
  // Nine blocks of 128 code points follow one another here, so the offset picks the pack: U+0B85
  // is 517 past the start, 517 / 128 is 4, and entry 4 is taml. The order of `blocks` must stay
  // that of the code points.
  if (in(c, 0x0980, 0x0DFF)) {
    static constexpr std::string_view blocks[] = {"beng", "guru", "gujr", "orya", "taml",
                                                  "telu", "knda", "mlym", "sinh"};
    return pack_class(blocks[(c - 0x0980) / 128]);
  }
  if (in(c, 0x0600, 0x06FF) || in(c, 0x0750, 0x077F) || in(c, 0x08A0, 0x08FF) ||
      in(c, 0xFB50, 0xFDFF) || in(c, 0xFE70, 0xFEFF))
    return pack_class("arab");
  if (in(c, 0x0590, 0x05FF) || in(c, 0xFB1D, 0xFB4F)) return pack_class("hebr");
  return {};
}

// Adds to what the tally already holds, so several texts can be counted into one.
void tally_text(ScriptTally& tally, std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const char32_t c = text::utf8::next(text, at);
    const CharClass k = classify_char(c);
    switch (k.kind) {
      case CharKind::Kana:
        tally.kana = true;
        break;
      case CharKind::Hangul:
        tally.hangul = true;
        break;
      case CharKind::Han:
        tally.han = true;
        // A Han character found in neither list sets `han` but moves neither count.
        if (contains_char(kTraditionalMarks, c))
          ++tally.traditional;
        else if (contains_char(kSimplifiedMarks, c))
          ++tally.simplified;
        break;
      case CharKind::Pack:
        tally.packs |= 1u << k.pack;
        break;
      case CharKind::None:
        break;
    }
  }
}

// Kana claims the Han characters for Japanese, and Hangul without kana claims them for Korean.
// Only Han on its own is settled by the counts, where a tie, 0 to 0 included, gives hans. Packs
// met directly are kept in each case.
std::vector<const ScriptPack*> packs_for_tally(const ScriptTally& tally) {
  std::uint32_t mask = tally.packs;
  auto add = [&](std::string_view id) { mask |= 1u << index_of(id); };
  if (tally.kana) {
    add("jpan");
    if (tally.hangul) add("kore");
  } else if (tally.hangul) {
    add("kore");
  } else if (tally.han) {
    add(tally.simplified < tally.traditional ? "hant" : "hans");
  }
  return font_packs_in_mask(mask);
}

std::vector<const ScriptPack*> packs_for_text(std::string_view text) {
  ScriptTally tally;
  tally_text(tally, text);
  return packs_for_tally(tally);
}

// Rounds first and then holds the weight to the face's range: in a face of 400–700, 340 becomes
// 300 and then 400.
std::uint16_t face_weight(const ScriptPack& pack, bool serif, std::uint16_t weight) {
  return within(rounded_weight(weight), face_range(pack, serif));
}

// Adds the needs of one run of text in one family and weight. Han characters go to the project's
// pack and are passed over when there is none; a run without a family counts as sans.
void add_run_needs(const ScriptPack* project_pack, NeedsMap& needs, std::string_view text,
                   std::optional<std::string_view> family, std::uint16_t weight) {
  const bool serif = family && is_serif_family(*family);
  std::uint32_t mask = 0;
  auto add = [&](std::size_t i) { mask |= 1u << i; };
  for (std::size_t at = 0; at < text.size();) {
    const CharClass k = classify_char(text::utf8::next(text, at));
    switch (k.kind) {
      case CharKind::Kana:
        add(index_of("jpan"));
        break;
      case CharKind::Hangul:
        add(index_of("kore"));
        break;
      case CharKind::Han:
        if (project_pack) add(static_cast<std::size_t>(project_pack - SCRIPT_PACKS.data()));
        break;
      case CharKind::Pack:
        add(k.pack);
        break;
      case CharKind::None:
        break;
    }
  }
  const std::uint16_t rounded = rounded_weight(weight);
  for (std::size_t i = 0; i < SCRIPT_PACKS.size(); ++i) {
    if (!(mask & (1u << i))) continue;
    // Each pack has its own weight range, so one run can ask for different weights from different
    // packs.
    const std::uint16_t w = within(rounded, face_range(SCRIPT_PACKS[i], serif));
    // The lookup creates the list for a new pack and face. Weights are kept once: 680 and 700 both
    // become 700.
    std::vector<std::uint16_t>& list = needs[{i, serif}];
    if (std::find(list.begin(), list.end(), w) == list.end()) list.push_back(w);
  }
}

std::vector<FontNeed> project_font_needs(const model::project::Project& project) {
  using model::clip::TextContent;
  const auto text_of = [](const model::clip::Clip& c) -> const TextContent* {
    return c.content ? std::get_if<TextContent>(&*c.content) : nullptr;
  };
  const auto& clips = project.timeline.clips;

  ScriptTally tally;
  for (const auto& c : clips) {
    const TextContent* t = text_of(c);
    if (!t) continue;
    // A clip with spans is read through them alone; its own `text` is then not looked at.
    if (t->spans.empty())
      tally_text(tally, t->text);
    else
      for (const auto& span : t->spans) tally_text(tally, span.text);
  }
  // One pack draws Han throughout the project, so a clip with only Han uses jpan when another clip
  // has kana. The order of the tests and the tie towards hans match packs_for_tally and should
  // change together with it.
  const ScriptPack* project_pack = nullptr;
  if (tally.kana)
    project_pack = pack_by_id("jpan");
  else if (tally.hangul)
    project_pack = pack_by_id("kore");
  else if (tally.han)
    project_pack = pack_by_id(tally.traditional > tally.simplified ? "hant" : "hans");

  NeedsMap needs;
  for (const auto& c : clips) {
    const TextContent* t = text_of(c);
    if (!t) continue;
    // The family comes from the span, then the clip, then the project's default.
    std::optional<std::string_view> family;
    if (t->font)
      family = *t->font;
    else if (project.default_font)
      family = *project.default_font;
    if (t->spans.empty()) {
      add_run_needs(project_pack, needs, t->text, family, t->weight);
      continue;
    }
    for (const auto& span : t->spans) {
      const std::optional<std::string_view> span_family =
          span.font ? std::optional<std::string_view>(*span.font) : family;
      add_run_needs(project_pack, needs, span.text, span_family, span.weight.value_or(t->weight));
    }
  }

  return script_font_needs(needs);
}

std::vector<FontNeed> script_font_needs(const NeedsMap& needs) {
  std::vector<FontNeed> out;
  out.reserve(needs.size());
  for (const auto& [key, weights] : needs) {
    // The key is the pack's index and whether the face is serif. The weights arrive in the order
    // the text was read, so they are sorted here.
    FontNeed need{&SCRIPT_PACKS[key.first], key.second, weights};
    std::sort(need.weights.begin(), need.weights.end());
    out.push_back(std::move(need));
  }
  return out;
}

}  // namespace qm_core::logic::scripts
