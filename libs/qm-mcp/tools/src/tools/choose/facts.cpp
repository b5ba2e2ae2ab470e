/*
 * Gathers what a project reveals about its media, clips and brand kit, and holds the text and undo
 * helpers that go with it. The facts are a snapshot taken in one pass over media and clips, so
 * they must be read again after the project changes. The variation number depends only on the
 * project id, which keeps choices seeded by it repeatable across edits. The document steps at the
 * end hand their results back through references and answer null on success.
 */
#include "tools/choose/facts.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "qm/core/edit/document.hpp"
#include "qm/core/text/utf8.hpp"
#include "tools/choose/blanks.hpp"
#include "tools/choose/items.hpp"
#include "tools/shared/command_reading.hpp"
#include "tools/text/utf8.hpp"

namespace qm_mcp::choose {

namespace utf8 = qm_core::text::utf8;
using qm_core::model::media::MediaKind;
using qm_core::model::media::MediaRef;

namespace {

bool has_words(const MediaRef& m) { return m.transcript && !m.transcript->words.empty(); }

bool is_word_char(char32_t c) { return text::is_alphabetic(c) || text::is_numeric(c); }

std::string char_text(char32_t c) {
  std::string s;
  utf8::append(s, c);
  return s;
}

// A letter is lower-case when upper-casing changes it, so letters of scripts without case are
// neither lower nor upper.
bool is_lower_letter(char32_t c) {
  const std::string s = char_text(c);
  return text::is_alphabetic(c) && text::upper(s) != s;
}

bool is_upper_letter(char32_t c) {
  const std::string s = char_text(c);
  return text::is_alphabetic(c) && text::lower(s) != s;
}

// The step trimmed, with trailing "!", "," and "." taken off.
std::string step_core(std::string_view step) {
  std::string s = text::trim(step);
  while (!s.empty() && (s.back() == '!' || s.back() == ',' || s.back() == '.')) s.pop_back();
  return s;
}

}  // namespace

// The empty text gives 7, and "a" gives 7 × 31 + 97 = 314. Unsigned arithmetic makes the wrapping
// well defined; changing the formula would change every project's seed.
std::uint64_t text_variation(std::string_view text) {
  std::uint64_t h = 7;
  for (unsigned char b : text) h = h * 31 + b;
  return h;
}

std::uint64_t project_variation(const Project& project) {
  return text_variation(project.id.to_string());
}

ProjectFacts project_facts(const Project& project) {
  ProjectFacts f;
  for (const MediaRef& m : project.media) {
    // Detected faces settle it. Without them, a video counts only when it has transcript words and
    // no stills; when stills exist but no face was found, speech alone is not enough.
    if (m.kind == MediaKind::video && (!m.faces.empty() || (m.stills.empty() && has_words(m))))
      f.person_on_camera = true;
    if (has_words(m)) f.speech = true;
    // Audio and paths beginning with "qm:" do not count as the user's own media.
    if (m.kind != MediaKind::audio && !m.path.starts_with("qm:")) f.own_media = true;
  }
  for (const Clip& c : project.timeline.clips)
    if (c.preset_ref) f.used.insert(c.preset_ref->id);
  if (const auto& brand = project.presentation.brand) {
    f.favourites.insert(brand->favourites.begin(), brand->favourites.end());
    // Copied while the set holds the brand kit's keys alone, so keys callers add to favourites
    // later stay out of this one.
    f.kit_favourites = f.favourites;
    f.brand_logo = brand->logo_mark.has_value() || brand->logo.has_value();
  }
  f.variation = project_variation(project);
  return f;
}

std::expected<qm_core::commands::CommandCall, std::string> command_call(
    std::string_view name, const nlohmann::json& args) {
  auto call = dispatch::read_command(name, args);
  if (!call) return std::unexpected(fmt::format("{}: {}", name, call.error()));
  return std::move(*call);
}

std::vector<std::string> item_fill(const PresetEntry& item, const Aspect& aspect) {
  const std::vector<std::string> shown = shown_text_blanks(item, aspect);
  std::vector<std::string> out;
  for (const auto& blank : item.values) {
    if (!slot_listed_for_fill(shown, blank)) continue;
    // A blank with a maximum of 40 named "title" is listed as "title (up to 40)".
    if (blank.max) {
      out.push_back(fmt::format("{} (up to {:.0f})", blank.name, *blank.max));
    } else {
      out.push_back(blank.name);
    }
  }
  return out;
}

bool item_needs_pictures(const PresetEntry& item) {
  // These ids answer before any blank is looked at, so an empty picture blank in them does not
  // count.
  if (item.id.starts_with("text.product") || item.id.starts_with("text.presenter") ||
      item.id.starts_with("graphic.comment.") || item.id == "graphic.gallery.integration_rows" ||
      item.id == "graphic.gallery.icon_orbit")
    return false;
  for (const auto& blank : item.values) {
    if (!is_picture_blank(blank)) continue;
    const nlohmann::json& d = blank.default_value.get();
    // A default of another type, such as null or a number, is not usable; one such picture blank
    // is enough for the item to need pictures.
    const bool usable =
        (d.is_string() && !d.get_ref<const std::string&>().empty()) || (d.is_array() && !d.empty());
    if (!usable) return true;
  }
  return false;
}

Spelled apply_spelling(std::string_view text, const Spellings& pairs) {
  Spelled out;
  bool first = true;
  for (std::string_view word : utf8::split_white_space(text)) {
    std::string fixed(word);
    // The core: the word less its leading and trailing non-word characters.
    std::size_t begin = 0;
    // The offsets are bytes, but the scan steps by whole characters so that multi-byte letters are
    // not split. For "(foo)," the core runs from 1 to 4, leaving "(" and ")," to be put back
    // around the replacement.
    std::size_t end = word.size();
    {
      std::size_t at = 0;
      std::optional<std::size_t> first_word_char;
      std::size_t last_end = 0;
      while (at < word.size()) {
        const std::size_t start = at;
        const char32_t c = utf8::next(word, at);
        if (is_word_char(c)) {
          if (!first_word_char) first_word_char = start;
          last_end = at;
        }
      }
      if (first_word_char) {
        begin = *first_word_char;
        end = last_end;
      } else {
        // A word of punctuation alone gets an empty core, skips the lookup and is kept as it is.
        begin = end = 0;
      }
    }
    const std::string_view core = word.substr(begin, end - begin);
    if (!core.empty()) {
      // Only the core is lower-cased, so a pair matches only if its heard word is stored in lower
      // case.
      const std::string key = text::lower(core);
      auto pair =
          std::find_if(pairs.begin(), pairs.end(), [&](const auto& p) { return p.first == key; });
      if (pair != pairs.end()) {
        const auto chars = text::chars(core);
        // Digits do not prevent capitals: "4K" counts as shouting. A single character such as "A"
        // does not, and takes the spelling as stored.
        const bool shouting =
            chars.size() > 1 && std::none_of(chars.begin(), chars.end(), is_lower_letter);
        const std::string value = shouting ? text::upper(pair->second) : pair->second;
        fixed = std::string(word.substr(0, begin)) + value + std::string(word.substr(end));
        out.used.insert(pair->first);
      }
    }
    if (!first) out.text.push_back(' ');
    out.text += fixed;
    first = false;
  }
  return out;
}

// Groups are collected in a first pass so that a member standing before the item's own clip is
// found too. The pointers refer to the caller's clips and last only as long as those stay in
// place.
std::vector<const Clip*> clips_from_item(std::span<const Clip> clips, std::string_view item_id) {
  std::set<std::string> groups;
  for (const Clip& c : clips)
    if (c.preset_ref && c.preset_ref->id == item_id && c.group)
      groups.insert(c.group->id.to_string());
  std::vector<const Clip*> out;
  for (const Clip& c : clips) {
    const bool made = c.preset_ref && c.preset_ref->id == item_id;
    const bool grouped = c.group && groups.contains(c.group->id.to_string());
    if (made || grouped) out.push_back(&c);
  }
  return out;
}

std::string first_then_last(std::span<const std::string> steps) {
  if (steps.empty()) return {};
  const std::string a = step_core(steps.front());
  std::string b = step_core(steps.back());
  const auto chars = text::chars(b);
  // Fewer than two capitals is taken as plain sentence case, so "Export it" becomes "export it"
  // after "then", while "Open Settings" or "API key" keeps its capitals.
  const auto capitals = std::count_if(chars.begin(), chars.end(), is_upper_letter);
  if (!chars.empty() && capitals < 2) {
    // The first character may take several bytes, so its end is found by decoding before it is
    // lower-cased.
    std::size_t at = 0;
    utf8::next(b, at);
    b = text::lower(std::string_view(b).substr(0, at)) + b.substr(at);
  }
  std::string out = a + ", then " + b;
  // The limit counts characters, not bytes, and includes the joining ", then ".
  if (text::char_count(out) > 80) return {};
  return out;
}

// Call this before the first step of a build and keep the depth for roll_back_build; a depth noted
// later would leave the earlier steps in place.
Answer note_undo_depth(qm_core::edit::Document& document, std::size_t& depth) {
  depth = document.undo_steps().size();
  return nlohmann::json(nullptr);
}

Answer roll_back_build(qm_core::edit::Document& document, std::size_t depth) {
  if (auto rolled = document.roll_back_to(depth); !rolled)
    return std::unexpected(rolled.error().message());
  return nlohmann::json(nullptr);
}

// Gives the same number as the variation in project_facts, without gathering the other facts.
Answer project_seed(qm_core::edit::Document& document, std::uint64_t& seed) {
  seed = project_variation(document.project());
  return nlohmann::json(nullptr);
}

}  // namespace qm_mcp::choose
