// The frame, colour and brand rules.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <set>

#include <fmt/format.h>

#include "qm/core/catalog/emoji_artwork.hpp"
#include "qm/core/model/clip/clip_eval.hpp"
#include "qm/core/model/clip/timing.hpp"
#include "qm/core/model/media/media.hpp"
#include "tools/choose/cutout.hpp"
#include "tools/design_review/rule_context.hpp"

namespace qm_mcp::design_review::rules {

using qm_core::model::animation::AnimProp;
using qm_core::model::clip::ClipContent;

namespace {

// Converting a double that doesn't fit into an integer is undefined in C++, so values near the
// 64-bit limits are clamped and not-a-number becomes 0. The product is taken in double, which
// holds far more digits than float. Fractions of a microsecond are cut off.
std::int64_t seconds_to_us(float seconds) {
  if (std::isnan(seconds)) return 0;
  const double us = static_cast<double>(seconds) * 1'000'000.0;
  if (us >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
  if (us <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(us);
}

// The face sample closest to a time in the media; the first of equally close ones.
const qm_core::model::media::FaceSample* closest_face(const qm_core::model::media::MediaRef& media,
                                                      std::int64_t source_us) {
  const qm_core::model::media::FaceSample* best = nullptr;
  std::uint64_t best_gap = 0;
  for (const auto& f : media.faces) {
    const std::int64_t at = seconds_to_us(f.t);
    // The larger time minus the smaller in unsigned arithmetic gives the true distance even where
    // a signed subtraction would overflow.
    const std::uint64_t gap =
        at > source_us ? static_cast<std::uint64_t>(at) - static_cast<std::uint64_t>(source_us)
                       : static_cast<std::uint64_t>(source_us) - static_cast<std::uint64_t>(at);
    // Only a strictly smaller gap replaces the best, which keeps the first of equal ones. Without
    // faces the result is null.
    if (!best || gap < best_gap) {
      best = &f;
      best_gap = gap;
    }
  }
  return best;
}

// A picture whose shape is its own drawing, not its square: one with see-through parts (a
// sticker, a cut-out, a logo on nothing) or a built-in emoji. Its corners are never seen.
bool see_through_picture(const Project& project, const Clip& clip) {
  // A clip without media, or whose media isn't in the project, counts as not see-through.
  const auto* media =
      clip.media_id ? qm_core::model::project::find_media(project, *clip.media_id) : nullptr;
  return media && (media->transparent || qm_core::catalog::emoji_address_parse(media->path));
}

}  // namespace

// Reports one moment for the whole video, the most crowded. The number of texts on screen grows
// only when one starts, so the moments looked at are those just after each start.
void crowded_frame(const Context& c, Issues& out) {
  const auto texts = text_clips(c.project);
  std::size_t best = 0;
  std::int64_t at = 0;
  for (const Clip* clip : texts) {
    // 0.1 s after the start, so a text that ends just as this one arrives isn't counted with it.
    const std::int64_t t = clip->start.us + 100'000;
    const std::size_t n = ids_on_screen(texts, t).size();
    // Five texts are the least that counts as a crowd; with fewer, best stays 0 and nothing is
    // reported. Of equally crowded moments the first checked is kept.
    if (n >= 5 && n > best) {
      best = n;
      at = t;
    }
  }
  if (best == 0) return;
  DesignIssue made =
      issue("crowded_frame", "medium",
            fmt::format("{} pieces of text show at once: nothing leads.", best),
            "Give the frame one focal point: fewer words at once, or let them arrive one "
            "after another and leave.");
  made.at_us = at;
  made.clip_ids = ids_on_screen(texts, at);
  out.push_back(std::move(made));
}

// Samples the video every 0.25 s and joins neighbouring samples with only small pictures into a
// run. Each run that is long enough gives its own issue, so one video can have several.
void hero_too_small(const Context& c, Issues& out) {
  bool open = false;
  std::int64_t start = 0;
  std::set<std::string> ids;
  for (std::int64_t t = 0; t <= c.end; t += 250'000) {
    const auto pictures =
        t < c.end ? pictures_at(c.project, t) : decltype(pictures_at(c.project, t)){};
    // Small means that there is at least one picture and none reaches 0.4: sizes 0.3 and 0.2
    // count, 0.3 and 0.5 don't. A moment without pictures ends the run. Since pictures_at leaves
    // out sizes under 0.15, a tiny picture alone counts as none.
    const bool small =
        t < c.end && !pictures.empty() &&
        std::all_of(
            pictures.begin(), pictures.end(), [](const auto& p) { return p.second < 0.4f; });
    if (small) {
      if (!open) {
        open = true;
        start = t;
        ids.clear();
      }
      // Gathers the pictures of the whole run, not just those at its start; the set names each
      // once, in order of id.
      for (const auto& p : pictures) ids.insert(p.first);
    } else if (open) {
      open = false;
      // The length runs from the first small sample to the first that isn't. A run opened at 1 s
      // and closed at 2.5 s is reported; closed at 2.25 s it isn't.
      if (t - start >= 1'500'000) {
        DesignIssue made =
            issue("hero_too_small", "medium",
                  fmt::format("For {:.1f} s the biggest picture fills under 40% of the frame.",
                              static_cast<double>(t - start) / 1'000'000.0),
                  "Make the hero big: push in or crop to the part that matters (at least 40% of "
                  "the frame's "
                  "width or height, its text 40 px or more), or bleed it off an edge.");
        made.at_us = start;
        made.clip_ids.assign(ids.begin(), ids.end());
        out.push_back(std::move(made));
      }
    }
  }
}

// Runs only when the project names a safe zone and the video is vertical. All layers outside the
// zone go into one issue.
void safe_zone(const Context& c, Issues& out) {
  const auto& zone = c.project.presentation.safe_zone;
  if (!zone || !c.vertical) return;
  using qm_core::model::brand::SafeZone;
  // Parts of the frame's width (left, right) and height (top, bottom), written as pixels of a 1080
  // by 1920 frame.
  struct Margins {
    float left, right, top, bottom;
  };
  Margins m{};
  switch (*zone) {
    case SafeZone::tiktok:
      m = {120 / 1080.f, 120 / 1080.f, 240 / 1920.f, 660 / 1920.f};
      break;
    case SafeZone::reels:
    case SafeZone::facebook:
      m = {65 / 1080.f, 65 / 1080.f, 269 / 1920.f, 672 / 1920.f};
      break;
    case SafeZone::shorts:
      m = {48 / 1080.f, 192 / 1080.f, 288 / 1920.f, 672 / 1920.f};
      break;
    case SafeZone::all:
      // The largest margin of each side among the zones above: 120 left, 192 right, 288 top and
      // 672 bottom. A layer that fits here fits them all, so raising a margin above may mean
      // raising it here too.
      m = {120 / 1080.f, 192 / 1080.f, 288 / 1920.f, 672 / 1920.f};
      break;
  }
  // What the margins leave. For the strictest zone the width is 1 - 312/1080, about 0.71, and the
  // height is 1 - 960/1920, which is 0.5.
  const float width = 1 - m.left - m.right, height = 1 - m.top - m.bottom;
  DesignIssue made = issue(
      "safe_zone", "medium", "",
      "Move them inside the safe zone, or restyle the captions: new ones fit it on their own.");
  // The zone is passed as top, height, left, width, which is not the order of the margins.
  for (const Clip* clip :
       outside_safe_zone(c.project.timeline.clips, {m.top, height, m.left, width})) {
    // Tested before the id is added, so the issue gets the start of the first layer found.
    if (made.clip_ids.empty()) made.at_us = clip->start.us;
    made.clip_ids.push_back(clip->id.to_string());
  }
  if (made.clip_ids.empty()) return;
  made.detail =
      fmt::format("{} text layers sit under the app's buttons or captions.", made.clip_ids.size());
  out.push_back(std::move(made));
}

// Reads the count gathered in the text pass, so title_pass must have run before.
void accent_overuse(const Context& c, Issues& out) {
  // One accent for each full 8 s, and at least 5. At 60 s the limit is 7, so 8 accented titles are
  // reported; at 30 s the division gives 3 and the limit stays 5.
  const std::int64_t limit = std::max<std::int64_t>(5, c.end / 8'000'000);
  if (static_cast<std::int64_t>(c.text.accented) > limit)
    out.push_back(issue(
        "accent_overuse", "low", fmt::format("{} titles carry an accent colour.", c.text.accented),
        fmt::format("Spend the accent on about {} moments that matter (the reveal, the key "
                    "number, the payoff, the end); elsewhere one text colour.",
                    limit)));
}

// Without a brand the number of text colours is judged, from four on; with a brand only whether
// each colour belongs to it, however many there are. Needs the colours gathered by the text pass,
// keyed in the form normalised_colour gives, or the brand's own colours wouldn't match.
void colours(const Context& c, Issues& out) {
  const auto& map = c.text.colours;
  const auto& brand = c.project.presentation.brand;
  if (!brand) {
    if (map.size() >= 4)
      out.push_back(issue("too_many_colours", "medium", fmt::format("{} text colours.", map.size()),
                          "One text colour plus one accent for emphasis (three at most)."));
    return;
  }
  // White and black are accepted with every brand, even when it doesn't name them.
  std::set<std::string> ours{normalised_colour(brand->primary),
                             normalised_colour(brand->accent),
                             normalised_colour(brand->background),
                             normalised_colour(brand->text),
                             "FFFFFF",
                             "000000"};
  if (brand->secondary) ours.insert(normalised_colour(*brand->secondary));
  DesignIssue made = issue("off_brand_colour", "medium", "",
                           "Use the brand's text colour, and its accent for one word of emphasis.");
  std::string keys;
  for (const auto& [key, ids] : map) {
    if (ours.contains(key)) continue;
    // Each key after the first brings its own ", #"; the first gets its "#" in the detail below.
    // Two keys read as "#AA0000, #00BB00".
    keys += (keys.empty() ? "" : ", #") + key;
    made.clip_ids.insert(made.clip_ids.end(), ids.begin(), ids.end());
  }
  if (keys.empty()) return;
  made.detail = "Text colours outside the brand: #" + keys + ".";
  out.push_back(std::move(made));
}

void square_logo(const Context& c, Issues& out) {
  for (const Clip& clip : c.project.timeline.clips) {
    // A picture added from a file carries no picture settings until it is styled: it has the
    // plain square corners of the settings' defaults.
    const auto* image = content_as<qm_core::model::clip::ImageContent>(clip);
    // Either picture settings or the image kind makes the clip a picture. See-through pictures are
    // passed over because their square outline doesn't show.
    if ((!image && clip.kind != ClipKind::Image) || see_through_picture(c.project, clip)) continue;
    const float w = clip.transform.width, h = clip.transform.height;
    // Width and height are parts of the frame, so equal numbers mean a square only on a square
    // frame. The first test is for a 16:9 frame: width 0.225 and height 0.4 give 3.6 - 3.6 = 0.
    const bool square = std::fabs(16 * w - 9 * h) < 0.8f || std::fabs(w - h) < 0.02f;
    // Any corner radius or the app icon setting counts as styled; a picture without settings
    // doesn't.
    const bool styled = image && (image->corner_radius != 0 || image->app_icon);
    if (w < 0.5f && square && !styled) {
      DesignIssue made = issue(
          "square_logo", "high", "A square picture with sharp corners looks pasted on.",
          "preset_apply {preset_id: \"look.app_icon\", target} gives it an app icon's shape.");
      made.clip_ids = {clip.id.to_string()};
      made.at_us = clip.start.us;
      out.push_back(std::move(made));
    }
  }
}

// Matters only with captions on the timeline, as they are what must keep clear of the face.
void faces_not_read(const Context& c, Issues& out) {
  const bool captions =
      std::any_of(c.project.timeline.clips.begin(), c.project.timeline.clips.end(),
                  [](const Clip& k) { return k.kind == ClipKind::Caption; });
  if (!captions) return;
  for (const Clip& clip : c.project.timeline.clips) {
    if (clip.transform.width < 0.99f || !clip.media_id) continue;
    const auto* media = qm_core::model::project::find_media(c.project, *clip.media_id);
    if (!media || media->kind != qm_core::model::media::MediaKind::video) continue;
    // A transcript is the sign that somebody speaks. Found faces or stills show that the video has
    // been looked at already, so it isn't reported.
    if (media->faces.empty() && media->stills.empty() && media->transcript) {
      out.push_back(
          issue("faces_not_read", "medium",
                "The speaker's face hasn't been read, so captions can't keep clear of it.",
                "Run faces_find on the video (quick), then captions_clear_face."));
      // One issue is enough, however many videos are unread.
      return;
    }
  }
}

// Videos of up to 8 s and those carried by speech are left alone. A single sign of depth on any
// clip, or any code clip, ends the check without an issue.
void flat_video(const Context& c, Issues& out) {
  if (c.end <= 8'000'000 || c.speech) return;
  const auto& clips = c.project.timeline.clips;
  if (std::any_of(clips.begin(), clips.end(),
                  [](const Clip& k) { return content_as<qm_core::model::clip::CodeContent>(k); }))
    return;
  for (const Clip& clip : clips) {
    // A key on one of these properties counts by being there, whatever its value.
    for (const auto& k : clip.keyframes)
      if (k.property == AnimProp::RotateX || k.property == AnimProp::RotateY ||
          k.property == AnimProp::Z || k.property == AnimProp::Focus)
        return;
    const auto& t = clip.transform;
    if (t.rotate_x != 0 || t.rotate_y != 0 || t.z != 0 || t.focus != 0) return;
    if (content_as<qm_core::model::clip::CameraContent>(clip)) return;
  }
  out.push_back(
      issue("flat_video", "low", "Nothing is tilted, on another plane or out of focus.",
            "If the look wants depth, guide {topic: \"DEPTH\"} has recipes (tilt and focus, a "
            "camera with z, a big blur in front). A flat look chosen on purpose is fine."));
}

void heavy_effects(const Context& c, Issues& out) {
  // The note itself becomes the issue's detail; without one there is nothing to report.
  if (auto note = choose::cutout_budget_note(c.project))
    out.push_back(issue("heavy_effects", "high", std::move(*note),
                        "Shorten or remove cut-out effects so the video exports on budget."));
}

// Checks each text or shape layer once, at the middle of its time, against the full-frame videos
// showing then. Positions are the clips' stored transforms, without keyframes, so a layer that
// moves over a face at another time isn't found.
std::vector<std::string> text_over_faces(const Project& project) {
  std::vector<std::string> out;
  const auto& clips = project.timeline.clips;
  for (const Clip& layer : clips) {
    if (layer.kind == ClipKind::Caption) continue;
    if (!text_of(layer) && !content_as<qm_core::model::clip::ShapeContent>(layer)) continue;
    const auto& box = layer.transform;
    // Layers this large, at least 0.9 wide and 0.4 high, aren't treated as cards.
    if (box.width >= 0.9f && box.height >= 0.4f) continue;
    const std::int64_t middle = layer.start.us + layer.duration.us / 2;
    for (const Clip& video : clips) {
      if (video.transform.width < 0.99f || video.transform.height < 0.99f ||
          !on_screen(video, middle) || !video.media_id)
        continue;
      const auto* media = qm_core::model::project::find_media(project, *video.media_id);
      if (!media || media->faces.empty()) continue;
      // Faces are timed in the media, not on the timeline, so the moment goes through the clip's
      // time map first; trimmed or sped-up footage would otherwise be matched with the wrong face.
      const double source =
          qm_core::model::timing::source_time(video.time_map(), static_cast<double>(middle));
      const auto* face = closest_face(*media, static_cast<std::int64_t>(source));
      if (!face) continue;
      // A face is given by its centre, a layer by its top left corner. A face at 0.5 with width
      // 0.2 spans 0.4 to 0.6: a layer from 0.55 to 0.85 covers part of it, one that starts at 0.65
      // doesn't. Both directions must overlap.
      const bool across =
          box.x < face->x + face->w / 2 && box.x + box.width > face->x - face->w / 2;
      const bool down = box.y < face->y + face->h / 2 && box.y + box.height > face->y - face->h / 2;
      if (across && down) {
        out.push_back(layer.id.to_string());
        // One covered face is enough; going on could list the layer twice.
        break;
      }
    }
  }
  return out;
}

// All layers found share one issue, which has no time of its own.
void card_on_face(const Context& c, Issues& out) {
  auto ids = text_over_faces(c.project);
  if (ids.empty()) return;
  DesignIssue made = issue("card_on_face", "medium", "A card or title covers the speaker's face.",
                           "Move it clear of the face with clips_nudge, moving all its layers.");
  made.clip_ids = std::move(ids);
  out.push_back(std::move(made));
}

void loud_texture(const Context& c, Issues& out) {
  for (const Clip* texture : long_loose_generators(c.project.timeline.clips, {})) {
    const Clip& clip = *texture;
    // The limit is a little looser than the advice: a texture at 0.38 passes, though the fix asks
    // for 0.35 or less.
    if (clip.transform.opacity <= 0.4f) continue;
    DesignIssue made =
        issue("loud_texture", "low",
              fmt::format("A generator at {:.0f}% opacity competes with the content.",
                          static_cast<double>(clip.transform.opacity) * 100),
              "Texture sits behind: opacity 0.35 or less, brand colours.");
    made.clip_ids = {clip.id.to_string()};
    made.at_us = clip.start.us;
    out.push_back(std::move(made));
  }
}

// Each generator is taken in turn as the start of a stack and comes first in its issue's clips,
// followed by those that overlap it. One that overlaps none has only its own id and is skipped.
void stacked_texture(const Context& c, Issues& out) {
  const std::vector<const Clip*> textures = long_loose_generators(c.project.timeline.clips, {});
  for (const Clip* a : textures) {
    const std::string id = a->id.to_string();
    DesignIssue made = issue("stacked_texture", "medium", "Several generators play at once.",
                             "One texture per beat at most; remove the others.");
    made.clip_ids = {id};
    for (std::string& later : later_overlapping_clip_ids(textures, *a))
      made.clip_ids.push_back(std::move(later));
    if (made.clip_ids.size() < 2) continue;
    made.at_us = a->start.us;
    out.push_back(std::move(made));
  }
}

}  // namespace qm_mcp::design_review::rules
