/*
 * Holds the catalogue of looks as JSON text and turns it into Direction values. Picking a look
 * parses the whole catalogue, reads each entry field by field, then selects by id, by mood or by
 * count. Reading is strict: the first missing or wrongly typed field ends an entry with an error
 * text, and one bad entry empties the whole list. Nothing is cached, so callers get their own
 * copies and no state is shared between calls.
 */
#include "tools/choose/looks.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace qm_mcp::choose {

using nlohmann::json;

namespace {

// Each object needs all the keys that read_direction asks for; keys it doesn't ask for are
// ignored. The order of the entries matters, since pick_look counts through them: with a sixth
// look, variation 7 and a mood that no look lists would give index 1 instead of 2. An edit that
// breaks the JSON, or one entry, leaves looks() empty.
constexpr std::string_view catalogue_text = R"looks(
[
{"id": "midnight-tech", "use_when": "Software, developer tools, anything precise", "stops": ["#0B0B14", "#23104A", "#0A1A33"], "texture": "overlay.dot_grid", "texture_opacity": 0.18, "cut": "transition.overlay_whip_pan", "sound": "fast_whoosh", "font": "Archivo Black", "moods": ["tech", "minimal"], "family": {"compare": ["graphic.before_after.slider", "graphic.before_after.twin", "graphic.before_after.results"], "showcase": ["graphic.gallery.tilted_browsers", "graphic.gallery.layered_screens", "graphic.gallery.bento_showcase", "graphic.gallery.integration_rows", "graphic.gallery.icon_orbit"], "comment": ["graphic.comment.dark_bubble", "graphic.comment.thread_reply", "graphic.comment.keyword_highlight"], "hook": ["text.product.classic_stack", "text.gradient_headline", "text.chrome", "text.kinetic_stack"], "problem": ["text.moment.strikethrough_correction", "text.moment.hook_question", "text.swiss_grid"], "feature": ["text.feature.number_step", "text.feature.icon_top", "text.feature.brand_card", "text.feature.accent_bar", "text.product.heavy_display"], "steps": ["text.explainer.how_it_works", "text.explainer.icon_step", "text.moment.numbered_steps", "text.checklist.numbered", "text.checklist.side_panel"], "proof": ["text.moment.big_stat", "text.moment.big_quote"], "recap": ["text.explainer.recap"]}, "accent": "#7C5CFF"},
{"id": "signal", "use_when": "Bold launches, big claims, high energy", "stops": ["#050507", "#1B0B1F", "#0D0D12"], "texture": "overlay.perspective_grid", "texture_opacity": 0.22, "cut": "transition.overlay_glitch_cut", "sound": "glitch_whoosh", "font": "Archivo Black", "moods": ["energetic", "tech"], "family": {"compare": ["graphic.before_after.title_clips", "graphic.before_after.overlap", "graphic.before_after.results"], "showcase": ["graphic.gallery.diagonal_ribbons", "graphic.gallery.staggered_columns", "graphic.gallery.tilted_phones", "graphic.gallery.integration_rows"], "comment": ["graphic.comment.hot_take", "graphic.comment.comment_of_the_week", "graphic.comment.top_comment"], "hook": ["text.poster_block", "text.kinetic_stack", "text.double_outline", "text.retro_extrude"], "problem": ["text.moment.full_bleed_bands", "text.moment.strikethrough_correction", "text.moment.hook_question"], "feature": ["text.feature.condensed_bold", "text.feature.stat_feature", "text.feature.staircase", "text.product.condensed_bold"], "steps": ["text.explainer.how_it_works", "text.explainer.icon_step", "text.moment.numbered_steps", "text.checklist.countdown", "text.checklist.staggered"], "proof": ["text.moment.big_stat", "text.moment.full_bleed_bands"], "recap": ["text.explainer.recap"]}, "accent": "#FF2E63"},
{"id": "aurora", "use_when": "Calm, premium, considered products", "stops": ["#06141B", "#0B3A3F", "#1B1038"], "texture": "overlay.aurora", "texture_opacity": 0.35, "cut": "transition.overlay_light_leak", "sound": "soft_whoosh", "font": "Instrument Serif", "moods": ["cinematic", "minimal"], "family": {"compare": ["graphic.before_after.slider", "graphic.before_after.what_changed"], "showcase": ["graphic.gallery.cascade_deck", "graphic.gallery.card_fan", "graphic.gallery.diagonal_cut_hero", "graphic.gallery.icon_orbit"], "comment": ["graphic.comment.big_quote", "graphic.comment.comment_of_the_week"], "hook": ["text.editorial", "text.magazine_cover", "text.line_reveal", "text.gold_foil"], "problem": ["text.moment.big_quote", "text.moment.hook_question", "text.editorial"], "feature": ["text.feature.centered_serif", "text.feature.editorial_italic", "text.feature.frosted_glass", "text.product.luxury_hairline"], "steps": ["text.explainer.how_it_works", "text.explainer.icon_step", "text.checklist.timeline", "text.moment.numbered_steps"], "proof": ["text.moment.big_quote", "text.moment.big_stat"], "recap": ["text.explainer.recap"]}, "accent": "#3DDBB0"},
{"id": "warm-film", "use_when": "Stories, people, anything human", "stops": ["#141210", "#2E1B12", "#191410"], "texture": "overlay.grain", "texture_opacity": 0.5, "cut": "transition.overlay_flash_cut", "sound": "soft_swish", "font": "Playfair Display", "moods": ["warm", "cinematic"], "family": {"compare": ["graphic.before_after.overlap", "graphic.before_after.twin"], "showcase": ["graphic.gallery.salon_wall", "graphic.gallery.cascade_deck", "graphic.gallery.card_fan"], "comment": ["graphic.comment.big_quote", "graphic.comment.tilted_screenshot", "graphic.comment.full_comment_card"], "hook": ["text.magazine_cover", "text.editorial", "text.gold_foil", "text.line_reveal"], "problem": ["text.moment.big_quote", "text.moment.hook_question"], "feature": ["text.feature.editorial_italic", "text.feature.centered_serif", "text.feature.white_card", "text.product.editorial_italic"], "steps": ["text.explainer.how_it_works", "text.explainer.icon_step", "text.checklist.timeline", "text.moment.numbered_steps"], "proof": ["text.moment.big_quote", "text.moment.big_stat"], "recap": ["text.explainer.recap"]}, "accent": "#F2A65A"},
{"id": "pop-block", "use_when": "Playful, social, fast and friendly", "stops": ["#2A0A3D", "#7A1466", "#1C0F52"], "texture": "overlay.stripes", "texture_opacity": 0.1, "cut": "transition.overlay_doors", "sound": "whoosh_in", "font": "Archivo Black", "moods": ["playful", "energetic"], "family": {"compare": ["graphic.before_after.title_clips", "graphic.before_after.what_changed", "graphic.before_after.overlap"], "showcase": ["graphic.gallery.diamond_grid", "graphic.gallery.tilted_phones", "graphic.gallery.bento_showcase", "graphic.gallery.icon_orbit"], "comment": ["graphic.comment.question_sticker", "graphic.comment.reply_bubble", "graphic.comment.you_all_asked"], "hook": ["text.sticker", "text.retro_extrude", "text.kinetic_stack", "text.product.neon_glow"], "problem": ["text.moment.hook_question", "text.moment.full_bleed_bands"], "feature": ["text.feature.highlighter", "text.feature.brand_card", "text.feature.white_card", "text.feature.icon_left"], "steps": ["text.explainer.how_it_works", "text.explainer.icon_step", "text.checklist.ticking", "text.moment.numbered_steps"], "proof": ["text.moment.big_stat", "text.moment.full_bleed_bands"], "recap": ["text.explainer.recap"]}, "accent": "#FF5CA8"}
])looks";

// Describes the value that was found, for the "invalid type" errors: true gives "boolean `true`",
// the text abc gives string "abc" with its quotes, and 5 gives "number `5`". Integers and floats
// of each kind reach the default case. Arrays and objects are named by kind only, so a large value
// doesn't fill the message.
std::string kind_name(const json& v) {
  switch (v.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return fmt::format("boolean `{}`", v.get<bool>());
    case json::value_t::string:
      return fmt::format("string {}", v.dump());
    case json::value_t::array:
      return "sequence";
    case json::value_t::object:
      return "map";
    default:
      return fmt::format("number `{}`", v.dump());
  }
}

// Absence and a wrong kind are separate errors; a JSON null counts as present and gives "invalid
// type: null, expected a string". An empty string is accepted.
std::expected<std::string, std::string> text_field(const json& o, const char* key) {
  auto it = o.find(key);
  if (it == o.end()) return std::unexpected(fmt::format("missing field `{}`", key));
  if (!it->is_string())
    return std::unexpected(fmt::format("invalid type: {}, expected a string", kind_name(*it)));
  return it->get<std::string>();
}

// All or nothing: one element that isn't a string fails the whole list, and the texts gathered
// before it are dropped. An empty array is valid and gives an empty list. `key` serves only as the
// prefix of the error.
std::expected<std::vector<std::string>, std::string> texts_field(const json& v, const char* key) {
  if (!v.is_array())
    return std::unexpected(
        fmt::format("{}: invalid type: {}, expected a sequence", key, kind_name(v)));
  std::vector<std::string> out;
  for (const json& e : v) {
    if (!e.is_string())
      return std::unexpected(
          fmt::format("{}: invalid type: {}, expected a string", key, kind_name(e)));
    out.push_back(e.get<std::string>());
  }
  return out;
}

}  // namespace

// The pointer leads into this Direction's own `family`, so it holds only while the Direction lives
// and its family isn't changed. Keep the look in a variable rather than calling this on a
// temporary.
const std::vector<std::string>* Direction::family_for(std::string_view role) const {
  for (const auto& [name, items] : family)
    if (name == role) return &items;
  return nullptr;
}

// Fields are read in a fixed order and the first failure is returned, so an entry with several
// mistakes reports one at a time. The half-filled `d` is dropped then, and a caller never sees a
// partial look.
std::expected<Direction, std::string> read_direction(const json& value) {
  if (!value.is_object())
    return std::unexpected(
        fmt::format("invalid type: {}, expected struct Direction", kind_name(value)));
  Direction d;
  // Each pair joins a key to the address of its member in `d`, so writing through `slot` fills `d`
  // although the pairs are copies. A new plain text field needs one more pair here.
  for (auto [key, slot] :
       {std::pair{"id", &d.id}, std::pair{"use_when", &d.use_when},
        std::pair{"texture", &d.texture}, std::pair{"cut", &d.cut}, std::pair{"sound", &d.sound},
        std::pair{"font", &d.font}, std::pair{"accent", &d.accent}}) {
    auto t = text_field(value, key);
    if (!t) return std::unexpected(t.error());
    *slot = std::move(*t);
  }
  // Integers pass is_number too, so 1 is as good as 1.0. The range isn't checked here.
  auto opacity = value.find("texture_opacity");
  if (opacity == value.end() || !opacity->is_number())
    return std::unexpected(std::string("texture_opacity: expected a number"));
  d.texture_opacity = opacity->get<float>();
  // The missing key is tested here because texts_field takes the value itself, not the object
  // around it.
  for (auto [key, slot] : {std::pair{"stops", &d.stops}, std::pair{"moods", &d.moods}}) {
    auto it = value.find(key);
    if (it == value.end()) return std::unexpected(fmt::format("missing field `{}`", key));
    auto t = texts_field(*it, key);
    if (!t) return std::unexpected(t.error());
    *slot = std::move(*t);
  }
  auto family = value.find("family");
  if (family == value.end() || !family->is_object())
    return std::unexpected(std::string("family: expected a map"));
  // A JSON object of this type iterates in key order, so the roles come out sorted ("comment",
  // "compare", "feature") and not as the catalogue writes them. family_for searches by name and
  // doesn't depend on that. The items within a role are an array and keep their best-first order.
  for (const auto& [role, items] : family->items()) {
    // The label is "family" for every role, so an error here doesn't tell which role's list was
    // wrong.
    auto t = texts_field(items, "family");
    if (!t) return std::unexpected(t.error());
    d.family.emplace_back(role, std::move(*t));
  }
  return d;
}

std::vector<Direction> looks() {
  // With exceptions turned off, a syntax error gives a discarded value instead of a throw; that
  // value isn't an array, so the next test turns it into an empty list.
  json parsed = json::parse(catalogue_text, nullptr, false);
  std::vector<Direction> out;
  if (!parsed.is_array()) return out;
  for (const json& entry : parsed) {
    auto d = read_direction(entry);
    // Returning nothing, rather than the entries read so far, keeps positions from shifting: a
    // skipped entry would change which look a given variation picks.
    if (!d) return {};
    out.push_back(std::move(*d));
  }
  return out;
}

// The same arguments give the same look as long as the catalogue stays the same. For mood "tech"
// the candidates are midnight-tech and signal, so variation 3 gives 3 % 2 = 1, signal. For a mood
// that no look lists, variation 7 gives 7 % 5 = 2, aurora.
std::optional<Direction> pick_look(const std::optional<std::string>& direction,
                                   std::string_view mood, std::uint64_t variation) {
  std::vector<Direction> all = looks();
  // An id that matches no look isn't an error: the choice falls through to the mood.
  if (direction) {
    for (const Direction& d : all)
      if (d.id == *direction) return d;
  }
  // These point into `all`, which must not grow or shrink before the return; the chosen look is
  // copied out there.
  std::vector<const Direction*> matching;
  for (const Direction& d : all)
    if (std::find(d.moods.begin(), d.moods.end(), mood) != d.moods.end()) matching.push_back(&d);
  if (!matching.empty()) return *matching[variation % matching.size()];
  // Besides giving the "no look" answer, this keeps the modulo below from dividing by zero.
  if (all.empty()) return std::nullopt;
  return all[variation % all.size()];
}

}  // namespace qm_mcp::choose
