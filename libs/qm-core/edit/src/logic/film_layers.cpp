/*
 * Edits clips for the layers laid over the picture and answers lookups in the line and emoji
 * catalogues, which are built once on first use and then only read. A blur ramp lives on a clip
 * either as a BlurRamp or as a Focus that draws the same thing; blur_ramp_apply reads both forms
 * and chooses which to write. An emoji travels as EmojiSettings, which emoji_place_picture turns
 * into a picture path or player values and emoji_settings_of_clip reads back. Both sides must
 * therefore agree on path layout, keys and tone names.
 */
#include "logic/film_layers.hpp"

#include "qm/core/catalog/emoji.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <charconv>
#include <cstdio>
#include <string>
#include <utility>

#include "logic/focus.hpp"
#include "qm/core/catalog/lines.hpp"
#include "qm/core/ids/new_id.hpp"
#include "qm/core/logic/code_layers.hpp"
#include "qm/core/logic/effect_defs.hpp"
#include "qm/core/model/project/lanes.hpp"
#include "qm/core/text/utf8.hpp"

namespace qm_core::logic {

using model::timeline::clip_end;
using model::timeline::last_lane;
using model::timeline::no_free_lane_error;

namespace {

using model::animation::AnimProp;
using model::blur_ramp::BlurRamp;
using model::blur_ramp::BlurRampDirection;
using model::clip::Clip;
using model::clip::TrackKind;
using model::focus::Focus;
using model::focus::FocusShape;
using model::focus::FocusSpot;
using model::timeline::LaneKey;

// The ramp a clip shows now: its own, else the one its fade or wide spot Focus draws, else a
// new one.
BlurRamp current_ramp(const Clip& clip) {
  // A stored ramp wins over the Focus, since a Lens and a ramp can sit on the same clip.
  if (clip.blur_ramp) return *clip.blur_ramp;
  BlurRamp ramp;
  if (const auto& f = clip.focus) {
    // Reverses focus_from_ramp: a spot with sharp 0.2 and softness 0.5 becomes a ramp from 0.2 to
    // 0.7. A Lens, a Band or any other spot draws no ramp, so the new ramp's starting values
    // stand.
    if (f->shape == FocusShape::Spot && f->spot == FocusSpot::Wide) {
      ramp.amount = f->blur;
      ramp.start = f->sharp;
      ramp.end = f->sharp + f->softness;
      ramp.direction = BlurRampDirection::Outwards;
      ramp.angle = 0;
      ramp.falloff = f->falloff;
    } else if (f->shape == FocusShape::Fade) {
      ramp.amount = f->blur;
      ramp.start = f->start;
      ramp.end = f->end;
      // A fade stores only degrees, so a ramp once set to RightToLeft comes back as Angle with
      // 180: the same picture, but without the named direction.
      ramp.direction = BlurRampDirection::Angle;
      ramp.angle = f->angle;
      ramp.falloff = f->falloff;
    }
  }
  return ramp;
}

// The named directions have fixed degrees and ignore the ramp's stored angle; Angle, like any
// value without a case, uses it.
float direction_angle(const BlurRamp& ramp) {
  switch (ramp.direction) {
    case BlurRampDirection::LeftToRight:
      return 0;
    case BlurRampDirection::RightToLeft:
      return 180;
    case BlurRampDirection::TopToBottom:
      return 90;
    case BlurRampDirection::BottomToTop:
      return 270;
    default:
      return ramp.angle;
  }
}

}  // namespace

// Keys of BlurRampAmount don't count here. blur_ramp_apply uses the answer to keep an outwards
// ramp as a ramp, so that its keys still have one to act on.
bool has_outwards_keys(const Clip& clip) {
  return std::ranges::any_of(clip.keyframes, [](const auto& k) {
    return k.property == AnimProp::BlurRampStart || k.property == AnimProp::BlurRampEnd ||
           k.property == AnimProp::BlurRampAngle;
  });
}

// Only the look survives from the replaced Focus. Fields that belong to the other shape get fixed
// values, so the result depends on nothing but the ramp and that look.
Focus focus_from_ramp(const BlurRamp& ramp, const std::optional<Focus>& replaced) {
  Focus f;
  f.blur = ramp.amount;
  f.x = 0.5f, f.y = 0.5f;
  f.smoothing = 0.5f;
  f.follow = model::focus::FocusFollow::Off;
  f.falloff = ramp.falloff;
  f.look = replaced ? replaced->look : model::focus::FocusLook{};
  if (ramp.direction == BlurRampDirection::Outwards) {
    f.shape = FocusShape::Spot;
    f.spot = FocusSpot::Wide;
    f.sharp = ramp.start;
    // Softness is a width, not an end point, so it is only meaningful when start is not above end;
    // blur_ramp_apply tests that before it comes here.
    f.softness = ramp.end - ramp.start;
    f.angle = 0;
    f.start = 0, f.end = 1;
  } else {
    f.shape = FocusShape::Fade;
    f.spot = FocusSpot::Round;
    f.sharp = 0.3f, f.softness = 0.4f;
    f.start = ramp.start, f.end = ramp.end;
    f.angle = direction_angle(ramp);
  }
  return f;
}

std::expected<std::uint16_t, edit::CoreError> unused_effects_lane(
    const model::timeline::Timeline& timeline) {
  // One flag for each lane from 0 to last_lane. Widening before the addition keeps the sum out of
  // the narrower lane type. The marking below relies on every Effects clip having a lane_index of
  // at most last_lane.
  std::vector<bool> used(std::size_t{last_lane} + 1, false);
  for (const Clip& c : timeline.clips)
    if (c.track == TrackKind::Effects) used[c.lane_index] = true;
  for (std::size_t i = 0; i < used.size(); ++i) {
    const auto lane = static_cast<std::uint16_t>(i);
    if (!used[i] && !timeline.lane_locked(TrackKind::Effects, lane)) return lane;
  }
  return std::unexpected(no_free_lane_error(TrackKind::Effects));
}

std::vector<LaneKey> order_with_lane(const model::timeline::Timeline& timeline, LaneKey lane,
                                     std::optional<LaneKey> above) {
  std::vector<LaneKey> order = timeline.lane_stack();
  // Taking the lane out first prevents a second entry and must come before the search, because
  // erasing moves the positions behind it. If `above` is the lane itself, it is no longer found
  // and the text-lane rule decides.
  std::erase(order, lane);
  if (above) {
    if (auto at = std::ranges::find(order, *above); at != order.end()) {
      // The order runs from bottom to top, so the slot after `above` is the one directly over it.
      order.insert(at + 1, lane);
      return order;
    }
  }
  return insert_under_text_lanes(std::move(order), lane);
}

void blur_ramp_apply(const commands::clip::clip_set_blur_ramp::ClipSetBlurRamp& args, Clip& clip) {
  // A Lens is the one Focus that exists beside a ramp instead of standing in for it, so both
  // removing and storing treat it separately.
  const bool lens = clip.focus && clip.focus->shape == FocusShape::Lens;
  if (args.remove) {
    clip.blur_ramp.reset();
    // Any Focus but a Lens goes too, because the ramp may be stored as that Focus and would
    // otherwise still be drawn.
    if (clip.focus && !lens) clip.focus.reset();
    return;
  }
  // Starting from what the clip shows now means a call that gives only the amount leaves the
  // range, direction and falloff as they were.
  BlurRamp ramp = current_ramp(clip);
  if (args.amount) ramp.amount = *args.amount;
  if (args.start) ramp.start = *args.start;
  if (args.end) ramp.end = *args.end;
  if (args.falloff) ramp.falloff = *args.falloff;
  if (args.angle) ramp.angle = wrap_degrees(*args.angle);
  // An explicit direction wins. An angle alone switches to Angle, since a ramp left at LeftToRight
  // would ignore the new degrees.
  if (args.direction)
    ramp.direction = *args.direction;
  else if (args.angle)
    ramp.direction = BlurRampDirection::Angle;

  // A clip that already stores a ramp keeps that form, and one with a Lens needs it, because
  // writing the ramp as a Focus would overwrite the Lens.
  bool keep_ramp = clip.blur_ramp.has_value() || lens;
  // A wide spot can't express every outwards ramp: start 0.8 with end 0.3 would need a softness of
  // -0.5. Such a ramp, or one with keys on its range or angle, stays a ramp.
  if (ramp.direction == BlurRampDirection::Outwards)
    keep_ramp = keep_ramp || has_outwards_keys(clip) || ramp.start > ramp.end;
  // Exactly one form is written. The Focus branch is reached only when the clip had no ramp, so
  // there is no old ramp to clear.
  if (keep_ramp)
    clip.blur_ramp = ramp;
  else
    clip.focus = focus_from_ramp(ramp, clip.focus);
}

// The line catalogue's entries as the line command reads them: a design's size is its view box,
// and every carried design has round caps.
std::span<const LineDesign> builtin_lines() {
  // The returned span points into this static list and stays valid for the rest of the run. The
  // designs hold string views, so the catalogue text behind them has to live as long.
  static const std::vector<LineDesign> designs = [] {
    std::vector<LineDesign> out;
    for (const catalog::Line& line : catalog::builtin_lines()) {
      LineDesign d;
      d.id = line.id;
      d.path = line.path;
      d.view_box = line.view_box;
      d.width = line.view_box[2];
      d.height = line.view_box[3];
      if (line.stroke) d.stroke = *line.stroke;
      if (line.fill) d.fill = *line.fill;
      d.stroke_width = line.stroke_width;
      d.cap = "round";
      out.push_back(d);
    }
    return out;
  }();
  return designs;
}

// The emoji ship as data with the built-in catalogues; until that data is part of the program
// the catalogue is empty and every lookup finds nothing.

// The edit logic's own copy of the emoji catalogue's entries, made once on first use.
std::span<const EmojiEntry> builtin_emoji() {
  // Callers may hold on to entry pointers from emoji_lookup when they pass this list, since it is
  // never changed or rebuilt.
  static const std::vector<EmojiEntry> entries = [] {
    std::vector<EmojiEntry> out;
    for (const catalog::EmojiEntry& e : catalog::emoji_catalogue().entries())
      out.push_back({e.emoji, e.tones, e.moving});
    return out;
  }();
  return entries;
}

// Tries the exact id, then the current id of a renamed one, and succeeds only on those. The word
// search afterwards just fills the error message, so a near miss is never silently accepted. The
// returned pointer points into `catalogue` and lives no longer than it does.
std::expected<const EmojiEntry*, edit::CoreError> emoji_lookup(
    std::span<const EmojiEntry> catalogue, std::string_view id) {
  const std::string_view trimmed = text::utf8::trim_ascii_space(id);
  for (const EmojiEntry& e : catalogue)
    if (e.emoji.id == trimmed) return &e;
  // An id an earlier catalogue had, as stored projects and older scripts may still name it.
  if (const auto renamed = catalog::emoji_alias(trimmed))
    for (const EmojiEntry& e : catalogue)
      if (e.emoji.id == *renamed) return &e;

  // Ids join words with hyphens, so "red-heart" is searched as the two words "red heart".
  std::string words(id);
  std::ranges::replace(words, '-', ' ');
  const model::catalog::EmojiQuery query = model::catalog::emoji_query(words);
  std::vector<model::catalog::EmojiMatch> found;
  for (std::size_t i = 0; i < catalogue.size(); ++i)
    if (auto m = model::catalog::emoji_match_grade(query, i, catalogue[i].emoji))
      found.push_back(*m);
  // Lower grades come first, and the stable sort leaves equal grades in catalogue order, so the
  // same id gives the same suggestions each time. Cutting to five has to wait until after sorting,
  // or better matches could be lost.
  std::ranges::stable_sort(found, {}, &model::catalog::EmojiMatch::grade);
  if (found.size() > 5) found.resize(5);

  std::string reason = "no emoji called \"" + std::string(id) + "\"";
  if (found.empty())
    return std::unexpected(edit::CoreError::invalid(reason + "; emoji_search finds them by word"));
  reason += "; close: ";
  for (std::size_t i = 0; i < found.size(); ++i) reason += (i ? ", " : "") + found[i].emoji->id;
  return std::unexpected(edit::CoreError::invalid(std::move(reason)));
}

std::vector<std::string> animated_emoji_names(std::span<const EmojiEntry> catalogue) {
  std::vector<std::string> out;
  for (const EmojiEntry& e : catalogue)
    if (e.moving) out.push_back(e.emoji.id);
  return out;
}

// The first failing test decides the message: tone, then movement, then the numbers in table
// order. The look and blink are not examined.
std::expected<float, edit::CoreError> emoji_settings_check(std::span<const EmojiEntry> catalogue,
                                                           const EmojiEntry& entry,
                                                           const EmojiSettings& settings) {
  if (settings.tone && !entry.tones)
    return std::unexpected(
        edit::CoreError::invalid(entry.emoji.id + " has no skin tones (people and hands do)"));
  if (settings.moving && !entry.moving) {
    std::string reason = entry.emoji.id + " doesn't move by itself; these do: ";
    const auto moving = animated_emoji_names(catalogue);
    for (std::size_t i = 0; i < moving.size(); ++i) reason += (i ? ", " : "") + moving[i];
    return std::unexpected(edit::CoreError::invalid(std::move(reason)));
  }
  const struct {
    const char* field;
    float value;
    float low, high;
    const char* bounds;
  } ranges[] = {
      {"turn", settings.turn, -100, 100, " is -100 to 100"},
      {"motion", settings.motion, 0, 200, " is 0 to 200"},
      {"speed", settings.speed, 0.1f, 4, " is 0.1 to 4"},
  };
  // Both limits are allowed, and a NaN or infinity is refused. A motion of 250 gives "motion is 0
  // to 200".
  for (const auto& r : ranges)
    if (!(std::isfinite(r.value) && r.value >= r.low && r.value <= r.high))
      return std::unexpected(edit::CoreError::invalid(std::string(r.field) + r.bounds));
  return settings.speed;
}

namespace {

// Two decimals without trailing zeros: 100 is "100", 0.5 is "0.5".
std::string var_text(float v) {
  // The longest finite float needs 39 digits, a sign, a point and two decimals, 43 characters, so
  // 64 leave room.
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.2f", static_cast<double>(v));
  std::string text = buffer;
  // Zeros are stripped only behind a point, which protects text without one. "100.00" shrinks to
  // "100." and then loses the point; "0.50" ends as "0.5".
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  return text;
}

}  // namespace

// Numbers are rounded to two decimals here, so a speed of 1.234 reads back as 1.23. The tone key
// is left out when no tone is chosen, and the look is not passed on at all.
std::map<std::string, std::string> emoji_player_vars(const EmojiSettings& settings) {
  std::map<std::string, std::string> vars{
      {"emoji", settings.id},
      {"turn", var_text(settings.turn)},
      {"blink", settings.blink ? "yes" : "no"},
      {"motion", var_text(settings.motion)},
      {"speed", var_text(settings.speed)},
      {"loop", "yes"},
  };
  if (settings.tone) vars["tone"] = std::string(tone_name(*settings.tone));
  return vars;
}

// These names end up in picture paths and player values and are read back by tone_of, so changing
// one makes stored clips with that tone unreadable. A value outside the enumerators gives an empty
// name.
std::string_view tone_name(commands::clip::emoji_layer::SkinTone tone) {
  switch (tone) {
    case commands::clip::emoji_layer::SkinTone::light:
      return "light";
    case commands::clip::emoji_layer::SkinTone::medium_light:
      return "medium_light";
    case commands::clip::emoji_layer::SkinTone::medium:
      return "medium";
    case commands::clip::emoji_layer::SkinTone::medium_dark:
      return "medium_dark";
    case commands::clip::emoji_layer::SkinTone::dark:
      return "dark";
  }
  return "";
}

// The path is also the key by which emoji_place_picture finds an existing media item, so equal
// look, id and tone must give identical text, as in "qm:emoji/color/red-heart/medium_dark".
// parse_picture_path takes it apart again.
std::string emoji_picture_path(const EmojiSettings& settings) {
  std::string path = "qm:emoji/";
  path += settings.look == commands::clip::emoji_layer::EmojiLook::color ? "color" : "3d";
  path += "/" + settings.id;
  if (settings.tone) path += "/" + std::string(tone_name(*settings.tone));
  return path;
}

edit::CoreError name_not_found_error(std::string_view word, std::string_view given,
                                     std::span<const std::string_view> names) {
  std::string reason =
      "no " + std::string(word) + " called \"" + std::string(given) + "\"; there are: ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) reason += ", ";
    reason += names[i];
  }
  return edit::CoreError::invalid(std::move(reason));
}

}  // namespace qm_core::logic

namespace qm_core::logic {

namespace {

// Finds the preset in the library, marks the clip's code layer, and later lets
// emoji_settings_of_clip recognise it.
constexpr std::string_view kPlayer = "emoji-player";
// tone_of searches this list and tone_choice_error prints it in this order, so a new tone needs an
// entry here as well as a case in tone_name.
constexpr commands::clip::emoji_layer::SkinTone kTones[] = {
    commands::clip::emoji_layer::SkinTone::light,
    commands::clip::emoji_layer::SkinTone::medium_light,
    commands::clip::emoji_layer::SkinTone::medium,
    commands::clip::emoji_layer::SkinTone::medium_dark,
    commands::clip::emoji_layer::SkinTone::dark};

// Goes through tone_name so that the spellings exist in one place. The match is exact, and
// "default" gives none.
std::optional<commands::clip::emoji_layer::SkinTone> tone_of(std::string_view name) {
  for (commands::clip::emoji_layer::SkinTone t : kTones)
    if (tone_name(t) == name) return t;
  return std::nullopt;
}

// The look, id and tone of a built-in emoji picture path.
std::optional<EmojiSettings> parse_picture_path(std::string_view path) {
  constexpr std::string_view prefix = "qm:emoji/";
  if (!path.starts_with(prefix)) return std::nullopt;
  path.remove_prefix(prefix.size());
  std::vector<std::string_view> parts;
  // Splits at every slash and keeps empty parts: "3d/wave/" yields "3d", "wave" and "". The empty
  // third part then fails as a tone, so a trailing slash is not accepted.
  for (std::size_t at = 0;;) {
    const std::size_t slash = path.find('/', at);
    parts.push_back(path.substr(at, slash == std::string_view::npos ? slash : slash - at));
    if (slash == std::string_view::npos) break;
    at = slash + 1;
  }
  if (parts.size() < 2 || parts.size() > 3 || parts[1].empty()) return std::nullopt;
  EmojiSettings s;
  if (parts[0] == "3d")
    s.look = commands::clip::emoji_layer::EmojiLook::three_d;
  else if (parts[0] == "color")
    s.look = commands::clip::emoji_layer::EmojiLook::color;
  else
    return std::nullopt;
  s.id = std::string(parts[1]);
  if (parts.size() == 3) {
    s.tone = tone_of(parts[2]);
    // An unknown tone rejects the whole path; dropping it would report settings the picture
    // doesn't show.
    if (!s.tone) return std::nullopt;
  }
  return s;
}

// The lane is found before anything is written, so a failure leaves the clip as it was. The search
// covers the clip's whole time range on the new track.
std::expected<void, edit::CoreError> move_to(const model::project::Project& project, Clip& clip,
                                             TrackKind track, model::clip::ClipKind kind) {
  auto lane = project.timeline.lane_above_overlaps(track, Range{clip.start, clip_end(clip)});
  if (!lane) return std::unexpected(std::move(lane.error()));
  clip.track = track;
  clip.kind = kind;
  clip.lane_index = *lane;
  return {};
}

}  // namespace

// Expects settings that already passed emoji_settings_check, as it repeats none of those tests.
// The clip is edited in place, and the only failure is finding no lane, which comes before any
// change.
std::expected<void, edit::CoreError> emoji_place_picture(const model::project::Project& project,
                                                         edit::ChangeList& out, Clip& clip,
                                                         const EmojiSettings& settings,
                                                         const std::string& label,
                                                         const CodeLibrary& library) {
  using model::clip::ClipContent;
  using model::clip::ClipKind;
  if (settings.moving) {
    // A Shape clip that already holds code keeps its lane, page and preset, and only its values
    // change.
    const bool playing = clip.kind == ClipKind::Shape && clip.content &&
                         std::holds_alternative<ClipContent::Code>(*clip.content);
    if (!playing) {
      if (auto moved = move_to(project, clip, TrackKind::Shapes, ClipKind::Shape); !moved)
        return moved;
      // A code layer draws from its own page, so the link to the earlier picture is dropped.
      clip.media_id.reset();
      model::clip::CodeContent code;
      // Without the preset in the library the page text stays at its default, but the preset name
      // is still set, so the clip can be read back as an emoji.
      if (library.find_preset(kPlayer)) code.html = std::string(library.file("emoji-player.html"));
      code.preset = std::string(kPlayer);
      clip.content = ClipContent(std::move(code));
    }
    // Replacing the whole map also removes a tone left from the previous emoji, which merging
    // would keep.
    std::get<ClipContent::Code>(*clip.content).vars = emoji_player_vars(settings);
  } else {
    // A clip that already shows an image stays on its track and lane, and only its media changes.
    if (!clip.content || !std::holds_alternative<ClipContent::Image>(*clip.content)) {
      if (auto moved = move_to(project, clip, TrackKind::Images, ClipKind::Image); !moved)
        return moved;
      clip.content = ClipContent(ClipContent::Image{});
    }
    const std::string path = emoji_picture_path(settings);
    // Clips showing the same emoji, look and tone share one media item.
    const auto known = std::ranges::find(project.media, path, &model::media::MediaRef::path);
    if (known != project.media.end()) {
      clip.media_id = known->id;
    } else {
      const std::uint32_t side =
          settings.look == commands::clip::emoji_layer::EmojiLook::color ? 512 : 256;
      model::media::MediaRef media;
      media.id = MediaId{ids::new_random_id()};
      media.path = path;
      media.kind = model::media::MediaKind::image;
      media.width = side;
      media.height = side;
      // The id must be copied before the item is moved into the change list on the next line.
      clip.media_id = media.id;
      edit::push_media_added(out, std::move(media));
    }
  }
  clip.label = label;
  return {};
}

// Reads either form that emoji_place_picture writes. An image counts only if its media is found
// and has a built-in emoji path, a code layer only if it carries the player preset.
std::optional<EmojiSettings> emoji_settings_of_clip(const model::project::Project& project,
                                                    const Clip& clip) {
  using model::clip::ClipContent;
  if (!clip.content) return std::nullopt;
  if (std::holds_alternative<ClipContent::Image>(*clip.content)) {
    const model::media::MediaRef* media = media_of(project, clip);
    return media ? parse_picture_path(media->path) : std::nullopt;
  }
  const auto* code = std::get_if<ClipContent::Code>(&*clip.content);
  if (!code || code->preset != kPlayer) return std::nullopt;
  // The fallbacks below equal the defaults of EmojiSettings. A missing "emoji" key leaves the id
  // empty, and an unknown tone just becomes no tone, unlike in a picture path.
  EmojiSettings s;
  if (auto it = code->vars.find("emoji"); it != code->vars.end()) s.id = it->second;
  if (auto it = code->vars.find("tone"); it != code->vars.end()) s.tone = tone_of(it->second);
  s.turn = var_number(code->vars, "turn", 0);
  s.blink = var_flag(code->vars, "blink", true);
  s.motion = var_number(code->vars, "motion", 100);
  s.speed = var_number(code->vars, "speed", 1);
  s.moving = true;
  // The player values carry no look, so a moving emoji reads back as color even if its settings
  // said otherwise.
  s.look = commands::clip::emoji_layer::EmojiLook::color;
  return s;
}

float var_number(const std::map<std::string, std::string>& values, std::string_view key,
                 float fallback) {
  const auto it = values.find(std::string(key));
  if (it == values.end()) return fallback;
  const std::string& text = it->second;
  float v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The whole text must be a number: "1.5x", " 2", "+2" and an empty value all give the fallback,
  // as does one too large for a float. No range is checked here.
  if (ec != std::errc{} || end != text.data() + text.size()) return fallback;
  return v;
}

bool var_flag(const std::map<std::string, std::string>& values, std::string_view key,
              bool fallback) {
  const auto it = values.find(std::string(key));
  if (it == values.end()) return fallback;
  const std::string& v = it->second;
  // Only these exact lower-case words mean no, so "No" and an empty value count as yes.
  return !(v == "0" || v == "no" || v == "off" || v == "false");
}

edit::CoreError tone_choice_error() {
  std::string reason = "tone is default";
  for (commands::clip::emoji_layer::SkinTone t : kTones) reason += ", " + std::string(tone_name(t));
  return edit::CoreError::invalid(std::move(reason));
}

}  // namespace qm_core::logic
