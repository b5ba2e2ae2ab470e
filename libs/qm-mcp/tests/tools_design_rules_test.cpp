// The design review's rules: each fires on a small project built to break it and stays quiet on
// the same project mended; the issue record, its order, and the rules' own edge cases.
#include <functional>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/core/model/animation/keyframe.hpp"
#include "qm/core/model/clip/content.hpp"
#include "qm/core/model/clip/text_content.hpp"
#include "qm/core/model/flex/flex.hpp"
#include "qm/core/model/media/media.hpp"
#include "qm/core/model/project/brand.hpp"
#include "qm/core/model/clip/text_motion.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/core/catalog/preset_entry.hpp"
#include "tools/design_review/collect.hpp"
#include "tools/design_review/issue.hpp"
#include "tools/design_review/rule_context.hpp"
#include "tools_support.hpp"

namespace tools_design_rules_test {

using nlohmann::json;
using qm_core::model::animation::AnimProp;
using qm_core::model::clip::Clip;
using qm_core::model::clip::ClipContent;
using qm_core::model::clip::ClipKind;
using qm_core::model::clip::TextContent;
using qm_core::model::clip::TrackKind;
using qm_core::model::project::Project;
using qm_mcp::design_review::check_rules;
using qm_mcp::design_review::DesignIssue;
using namespace tools_support;

// One second in microseconds, the unit of the times here: `6 * s` is 6 s and a literal such as
// 1'300'000 is 1.3 s.
constexpr std::int64_t s = 1'000'000;

// Builds the text through the JSON reader rather than by setting fields. No font key is given, so
// a text from here belongs to the family that the fonts rule lists as "(default)" until a test
// sets `font` itself.
TextContent text_content(std::string words, float size = 110, std::string colour = "#FFFFFF") {
  auto read = qm_core::rec::from_tree<TextContent>(json{
      {"text", std::move(words)}, {"size", size}, {"weight", 400}, {"color", std::move(colour)}});
  EXPECT_TRUE(read.has_value());
  return *read;
}

// Places the title in canvas fractions: x 0.1 to 0.9, y 0.3 to 0.6. The face and safe-zone cases
// are worked out against this box, so moving it changes which of them fire.
Clip title(std::string words, std::int64_t start, std::int64_t length, float size = 110) {
  Clip c = clip_at(start, length, TrackKind::Titles);
  c.kind = ClipKind::Title;
  c.content = ClipContent(text_content(std::move(words), size));
  // Clears whatever placement `clip_at` gave before the four sides are set, so no leftover scale,
  // rotation or opacity can reach the rules.
  c.transform = {};
  c.transform.x = 0.1f;
  c.transform.y = 0.3f;
  c.transform.width = 0.8f;
  c.transform.height = 0.3f;
  return c;
}

// Places the caption in a band from y 0.7 to 0.8, below the title's box, so that one face position
// can cover one of the two and miss the other. Fields of the transform not set here stay as
// `clip_at` left them.
Clip caption(std::string words, std::int64_t start, std::int64_t length, float size = 60) {
  Clip c = clip_at(start, length, TrackKind::Captions);
  c.kind = ClipKind::Caption;
  c.content = ClipContent(text_content(std::move(words), size));
  c.transform.x = 0.1f;
  c.transform.y = 0.7f;
  c.transform.width = 0.8f;
  c.transform.height = 0.1f;
  return c;
}

// Full-frame footage, moving by nature.
Clip footage(std::int64_t start, std::int64_t length) {
  // The kind is what counts as movement: `static_stretch` fires on a still title of 4 s but not on
  // 4 s of this. No media is linked, so a case about speech or faces needs `on_camera` instead.
  Clip c = clip_at(start, length, TrackKind::Screen);
  c.kind = ClipKind::ScreenVideo;
  return c;
}

// The default size of 1 by 1 covers the whole frame, which lets a shape fill a gap or an opening.
// Pass smaller sides when the shape must not count as a full-frame one.
Clip shape(std::int64_t start, std::int64_t length, float w = 1, float h = 1) {
  Clip c = clip_at(start, length, TrackKind::Shapes);
  c.kind = ClipKind::Shape;
  c.content = ClipContent(qm_core::model::clip::ShapeContent{});
  c.transform.width = w;
  c.transform.height = h;
  return c;
}

// Gives the picture settings of its own, left at their defaults, so a case can change one of them,
// such as the corner radius. `unstyled` takes these settings away again.
Clip image(std::int64_t start, std::int64_t length, float w, float h) {
  Clip c = clip_at(start, length, TrackKind::Images);
  c.kind = ClipKind::Image;
  c.content = ClipContent(qm_core::model::clip::ImageContent{});
  c.transform.x = 0.3f;
  c.transform.y = 0.3f;
  c.transform.width = w;
  c.transform.height = h;
  return c;
}

// A picture clip as adding a file makes it: no picture settings of its own.
Clip unstyled(Clip picture) {
  // Drops the content but keeps id, time and place, so a styled and an unstyled picture differ in
  // nothing else. `std::get` on the content is no longer possible after this.
  picture.content.reset();
  return picture;
}

// The default opacity of 0.3 lies under the 0.35 that the mended `loud_texture` case accepts, so
// textures made for the overlap cases are not loud as well.
Clip texture(std::int64_t start, std::int64_t length, float opacity = 0.3f) {
  Clip c = clip_at(start, length, TrackKind::Effects);
  c.kind = ClipKind::Effect;
  c.content = ClipContent(qm_core::model::clip::GeneratorContent{});
  c.transform.opacity = opacity;
  return c;
}

// Puts anything other than music on the sound effects track. A voice is therefore made by passing
// the result through `as_kind`, which moves it to the microphone track.
Clip sound(ClipKind kind, std::int64_t start, std::int64_t length) {
  Clip c =
      clip_at(start, length, kind == ClipKind::Music ? TrackKind::Music : TrackKind::SoundEffects);
  c.kind = kind;
  return c;
}

// The time counts from the start of the clip, not of the project: beats that start at 0, 2 and 4 s
// can all carry the same keys from 0 to 2 s.
qm_core::model::animation::Keyframe key(AnimProp p, std::int64_t at, float v) {
  qm_core::model::animation::Keyframe k;
  k.property = p;
  k.time = qm_core::Time{at};
  k.value = v;
  return k;
}

// Returns a reference into the clip, so callers edit the text in place. The clip must hold text,
// as those from `title` and `caption` do: `std::get` throws for another kind of content, and an
// empty content must not be dereferenced at all.
TextContent& words_of(Clip& c) { return std::get<TextContent>(*c.content); }

// A spoken video: its words transcribed, a face read at the given place (centre x, y; size w, h).
qm_core::model::media::MediaRef talk(std::optional<std::array<float, 4>> face = std::nullopt) {
  // Each call makes a new random id, so the clip and the project's media list must come from the
  // same returned item. One transcribed word, 0 to 0.4 s, is enough to make the video a spoken
  // one. Without a face argument the list of faces is left alone, which is the state
  // `faces_not_read` reports.
  qm_core::model::media::MediaRef m;
  m.id = qm_core::MediaId::random();
  m.path = "/footage/talk.mp4";
  m.has_audio = true;
  m.transcript = qm_core::model::media::Transcript{};
  m.transcript->words = {{"Hello", qm_core::Time{0}, qm_core::Time{400'000}, false}};
  if (face) m.faces = {{0.0f, (*face)[0], (*face)[1], (*face)[2], (*face)[3]}};
  return m;
}

// Links the clip to the media by id alone. The caller must also push `m` into `p.media`, or the
// rules have no transcript or faces to find for this clip. The clip starts at 0.
Clip on_camera(const qm_core::model::media::MediaRef& m, std::int64_t length) {
  Clip c = clip_at(0, length, TrackKind::Camera);
  c.kind = ClipKind::CameraVideo;
  c.media_id = m.id;
  return c;
}

// Replaces the whole animator, so any motion the text had before is lost. The clip must hold text.
// It comes in by value, so the caller's own clip stays undimmed.
Clip dimmed(Clip c, float rest) {
  qm_core::model::clip::TextAnimator a;
  a.active = qm_core::model::clip::ActiveUnit{};
  a.active->rest_opacity = rest;
  words_of(c).animator = a;
  return c;
}

// A calm 6 s base that breaks no rule by itself: footage under a big title, a plan written.
Project base(std::vector<Clip> more = {}) {
  // The order matters to the callers: the footage is clip 0, the headline clip 1, and the clips in
  // `more` start at 2. Cases edit `p.timeline.clips[1]` to change the headline and use `back()`
  // for the last clip added. Clips that run past 6 s make the project longer, with no footage
  // behind them unless the case adds some.
  std::vector<Clip> clips{footage(0, 6 * s), title("Ship faster", 0, 6 * s)};
  for (auto& c : more) clips.push_back(std::move(c));
  Project p = project_with(std::move(clips));
  p.presentation.notes.push_back({});
  // The "Idea:" here is what the `story` rule quotes, so that rule reports on a plain base. The
  // note is also where `unsourced_number` looks for figures, so adding a number to it can quiet
  // that rule.
  p.presentation.notes.back().text = "Idea: one thing. Beats: hook, turn, end.";
  return p;
}

// 30 s with five sound effects and a cut into footage whose transition plays its sound or not.
Project five_sounds_and_a_cut(bool heard) {
  // Footage runs 0 to 6, 6 to 18 and 18 to 30 s, with the transition on the last piece. The five
  // effects start at 0 to 4 s. A transition that plays its sound brings the count to six, the
  // number with which the mended `thin_sound` case stays quiet; a silent one leaves it at five.
  Clip cut = footage(18 * s, 12 * s);
  cut.transition_in = qm_core::model::clip::ClipTransition{};
  cut.transition_in->sound = heard;
  Project p = base({footage(6 * s, 12 * s), std::move(cut), sound(ClipKind::Music, 0, 30 * s)});
  for (int i = 0; i < 5; ++i) p.timeline.clips.push_back(sound(ClipKind::SoundEffect, i * s, s));
  return p;
}

// Runs the whole review and looks for one rule name. Other rules may fire on the same project
// without affecting the answer, so a test project needs to be right for the rule in question
// alone.
bool fires(const Project& p, std::string_view rule) {
  for (const DesignIssue& i : check_rules(p))
    if (i.rule == rule) return true;
  return false;
}

// Keeps the order that `check_rules` gives and copies the issues, so the result stays valid after
// a temporary project passed in is gone.
std::vector<DesignIssue> of_rule(const Project& p, std::string_view rule) {
  std::vector<DesignIssue> out;
  for (const DesignIssue& i : check_rules(p))
    if (i.rule == rule) out.push_back(i);
  return out;
}

// A clip made from the first catalogue item that needs a person cut out.
const std::string& person_item() {
  // Picks the item by what it needs rather than by a fixed id, so the case survives changes to the
  // catalogue. If none needs a person, the test is marked as failed and the first item is
  // returned, so that the caller still gets a real id to go on with.
  for (const auto& e : qm_core::catalog::presets::all())
    if (e.needs && *e.needs == "person") return e.id;
  ADD_FAILURE() << "no catalogue item needs a cut-out";
  return qm_core::catalog::presets::all().front().id;
}

// The clip carries a preset id and no text of its own, so a rule has to look the item up to know
// what it costs. The `heavy_effects` cases use it at 9 s, which fires, and at 8 s, which doesn't.
Clip made_from(const std::string& item_id, std::int64_t start, std::int64_t duration) {
  Clip c = clip_at(start, duration, TrackKind::Titles);
  c.preset_ref = qm_core::model::clip::PresetRef{};
  c.preset_ref->id = item_id;
  return c;
}

// The clip moved to another kind (and the track that kind sits on), nothing else changed.
Clip as_kind(Clip c, ClipKind kind) {
  // Keeps the id, times, place and content, so a pair of projects differs in kind and track alone.
  // A caption turned into a title this way still sits low in the frame at y 0.7, and a title
  // turned into a caption still sits at y 0.3.
  c.kind = kind;
  switch (kind) {
    case ClipKind::Title:
      c.track = TrackKind::Titles;
      break;
    case ClipKind::Caption:
      c.track = TrackKind::Captions;
      break;
    case ClipKind::Shape:
      c.track = TrackKind::Shapes;
      break;
    case ClipKind::Image:
      c.track = TrackKind::Images;
      break;
    case ClipKind::Music:
      c.track = TrackKind::Music;
      break;
    case ClipKind::SoundEffect:
      c.track = TrackKind::SoundEffects;
      break;
    case ClipKind::MicrophoneAudio:
      c.track = TrackKind::Microphone;
      break;
    // Kinds not listed keep the track they had. A picture turned into a freeze frame stays on the
    // images track, for example.
    default:
      break;
  }
  return c;
}

// Works on its own copy of the list and keeps the order, so a whole list of clips can be turned
// into another kind inside one expression.
std::vector<Clip> as_kind(std::vector<Clip> clips, ClipKind kind) {
  for (Clip& c : clips) c = as_kind(std::move(c), kind);
  return clips;
}

// Six titles (or other text clips) with a red word each.
std::vector<Clip> accented(ClipKind kind) {
  // The six clips overlap for the full 6 s and differ only in their ids. The coloured span is set
  // while the clip is still a title; `as_kind` leaves the content alone, so an accented caption
  // carries the same red word.
  std::vector<Clip> t;
  for (int i = 0; i < 6; ++i) {
    Clip c = title("Big word", 0, 6 * s);
    qm_core::model::clip::TextSpan span;
    span.text = "Big";
    span.color = "#FF0000";
    words_of(c).spans = {span};
    t.push_back(as_kind(c, kind));
  }
  return t;
}

// Music (or a clip of `music_kind`) whose beats fall every 0.5 s under footage cut off them, or
// `on_beat`, on them.
Project cut_to_music(ClipKind music_kind, bool on_beat = false) {
  Project p = project_with({});
  qm_core::model::media::MediaRef song;
  // The clip and the song share this id, and the song must be in `p.media`: the beats belong to
  // the media, so without the link the rule has no beat grid to compare the cuts with.
  song.id = qm_core::MediaId::random();
  song.path = "/music/song.mp3";
  song.kind = qm_core::model::media::MediaKind::audio;
  song.duration = qm_core::Time{60 * s};
  song.beats = qm_core::model::media::BeatGrid{120, qm_core::Time{0}, 0};  // a beat each 0.5 s
  p.media.push_back(song);
  Clip music = sound(ClipKind::Music, 0, 5 * s);
  // Changes the kind but leaves the clip on the music track, unlike `as_kind`. The sound effect
  // version therefore stays quiet because of its kind and not because of its track.
  music.kind = music_kind;
  music.media_id = song.id;
  // With beats at 0, 0.5, 1 s and so on, an offset of 0.25 s puts the cuts at 1.25, 2.25 and 3.25
  // s, as far from a beat as they can be. With no offset they fall at 1, 2 and 3 s, on beats. The
  // last piece is shortened by the offset, so the footage ends at 5 s, with the music, either way.
  const std::int64_t off = on_beat ? 0 : 250'000;
  p.timeline.clips = {music, footage(0, s + off), footage(s + off, s), footage(2 * s + off, s),
                      footage(3 * s + off, 2 * s - off)};
  return p;
}

// Holds builders instead of finished projects, so a project is made when its turn comes and no
// case can change the project of another.
struct RuleCase {
  const char* rule;
  std::function<Project()> broken;
  std::function<Project()> mended;
};

TEST(DesignRules, EachRuleFiresWhenBrokenAndStaysQuietWhenMended) {
  // The two projects of a pair stay as close as possible, often on either side of a limit. A
  // mended project has to be quiet for its own rule alone and may well break others. When a limit
  // in a rule changes, the numbers here have to move with it.
  const std::vector<RuleCase> cases = {
      {"story", [] { return base(); },
       [] {
         // Takes the idea out of the note, so there is nothing to quote. This rule reports a plan
         // that is there rather than something wrong, hence the plain base as its firing case.
         Project p = base();
         p.presentation.notes.back().text = "Beats: hook, turn, end.";
         return p;
       }},
      {"no_story",
       [] {
         // The extra footage makes the project 10 s long. The base alone lasts 6 s, and a project
         // of 8 s or less needs no plan, so clearing its notes would prove nothing.
         Project p = base({footage(6 * s, 4 * s)});
         p.presentation.notes.clear();
         return p;
       },
       [] { return base({footage(6 * s, 4 * s)}); }},
      {"crowded_frame",
       [] {
         // The base adds a title of its own, so this puts six texts on screen at once. The mended
         // project has three more than the base, four in all, and is accepted.
         std::vector<Clip> t;
         for (int i = 0; i < 5; ++i) t.push_back(title("W" + std::to_string(i), 0, 6 * s));
         return base(t);
       },
       [] {
         std::vector<Clip> t;
         for (int i = 0; i < 3; ++i) t.push_back(title("W" + std::to_string(i), 0, 6 * s));
         return base(t);
       }},
      {"text_cut",
       [] {
         Clip c = title("Long", 0, 6 * s);
         c.flex = qm_core::model::flex::ClipFlex{};
         c.flex->truncated = true;
         return base({c});
       },
       [] { return base(); }},
      {"text_shrunk",
       [] {
         Clip c = title("Long", 0, 6 * s);
         c.flex = qm_core::model::flex::ClipFlex{};
         c.flex->shrunk = true;
         return base({c});
       },
       [] {
         // A text that is both shrunk and cut off belongs to `text_cut`, so `text_shrunk` must
         // leave it alone and the same clip isn't reported under two rules.
         Clip c = title("Long", 0, 6 * s);
         c.flex = qm_core::model::flex::ClipFlex{};
         c.flex->shrunk = true;
         c.flex->truncated = true;
         return base({c});
       }},
      {"placeholder", [] { return base({title("Save 00% today", 0, 6 * s)}); },
       [] { return base({title("Save 40% today", 0, 6 * s)}); }},
      {"placeholder_copy", [] { return base({title("  Your Title here ", 0, 6 * s)}); },
       [] { return base({title("Not a subtitle", 0, 6 * s)}); }},
      {"stock_copy", [] { return base({title("A next-level editor", 0, 6 * s)}); },
       [] { return base({title("A next level editor", 0, 6 * s)}); }},
      {"text_too_small", [] { return base({title("Fine print", 0, 6 * s, 28)}); },
       [] { return base({title("Fine print", 0, 6 * s, 40)}); }},
      {"wall_of_text",
       [] {
         // Fifteen words in one title fire and the twelve in the mended one don't. Both stay up
         // for the full 6 s, so the number of words is the one difference.
         return base(
             {title("one two three four five six seven eight nine ten eleven twelve thirteen "
                    "fourteen fifteen",
                    0, 6 * s)});
       },
       [] {
         return base(
             {title("one two three four five six seven eight nine ten eleven twelve", 0, 6 * s)});
       }},
      {"too_quick_to_read", [] { return base({title("three little words", 0, 1'300'000)}); },
       [] { return base({title("three little words", 0, 1'500'000)}); }},
      {"too_many_fonts",
       [] {
         // The base title has no font set and counts as a family too. The broken project therefore
         // has four families and the mended one two: Inter and the default, shared by `b` and the
         // base title.
         Clip a = title("A", 0, 6 * s), b = title("B", 0, 6 * s), c = title("C", 0, 6 * s);
         words_of(a).font = "Inter";
         words_of(b).font = "Lora";
         words_of(c).font = "Oswald";
         return base({a, b, c});
       },
       [] {
         Clip a = title("A", 0, 6 * s), b = title("B", 0, 6 * s);
         words_of(a).font = "Inter";
         return base({a, b});
       }},
      {"timid_headline",
       [] {
         Project p = base();
         words_of(p.timeline.clips[1]).size = 80;
         return p;
       },
       [] { return base(); }},
      {"caption_too_small",
       [] {
         // Sizes 30, 36 and 38 fire, while 30, 44 and 50 don't: one small caption among bigger
         // ones isn't enough for the rule.
         return base({caption("a", 0, s, 30), caption("b", s, s, 36), caption("c", 2 * s, s, 38)});
       },
       [] {
         return base({caption("a", 0, s, 30), caption("b", s, s, 44), caption("c", 2 * s, s, 50)});
       }},
      {"heavy_stroke",
       [] {
         Project p = base();
         words_of(p.timeline.clips[1]).stroke_width = 8;
         return p;
       },
       [] {
         Project p = base();
         words_of(p.timeline.clips[1]).stroke_width = 3;
         return p;
       }},
      {"square_logo", [] { return base({image(0, 6 * s, 0.2f, 0.2f)}); },
       [] {
         // A rounded corner is enough to mend the picture; its size and place stay as in the
         // broken case.
         Clip c = image(0, 6 * s, 0.2f, 0.2f);
         std::get<qm_core::model::clip::ImageContent>(*c.content).corner_radius = 12;
         return base({c});
       }},
      {"loud_texture", [] { return base({texture(0, 2 * s, 0.6f)}); },
       [] { return base({texture(0, 2 * s, 0.35f)}); }},
      {"stacked_texture", [] { return base({texture(0, 2 * s), texture(s, 2 * s)}); },
       [] { return base({texture(0, 2 * s), texture(2 * s, 2 * s)}); }},
      {"empty_frame",
       [] {
         // The base ends at 6 s and this footage starts at 6.5 s, which leaves half a second with
         // nothing on screen.
         Project p = base({footage(6'500'000, 2 * s)});
         return p;
       },
       [] {
         Project p = base({footage(6'500'000, 2 * s)});
         // The gap is still there, but a chosen background makes it a deliberate plain frame, so
         // the rule accepts it.
         p.background = "#101010";
         return p;
       }},
      {"static_stretch",
       [] {
         // Uses `project_with` and not `base`, because the footage in the base counts as movement
         // and would keep the rule quiet whatever the title does.
         Project p = project_with({title("Still", 0, 4 * s)});
         return p;
       },
       [] {
         Project p = project_with({title("Still", 0, 3 * s)});
         return p;
       }},
      {"even_pacing",
       [] {
         // Four titles of 2 s each give changes at an even step. The mended lengths are 1, 2, 2
         // and 3 s, which fill the same 8 s with uneven steps.
         return project_with({footage(0, 8 * s), title("a", 0, 2 * s), title("b", 2 * s, 2 * s),
                              title("c", 4 * s, 2 * s), title("d", 6 * s, 2 * s)});
       },
       [] {
         return project_with({footage(0, 8 * s), title("a", 0, s), title("b", s, 2 * s),
                              title("c", 3 * s, 2 * s), title("d", 5 * s, 3 * s)});
       }},
      {"thin_sound",
       [] {
         // Five effects in 30 s are too few and the mended six are enough. The music is there in
         // both projects and doesn't add to the count.
         Project p = base({footage(6 * s, 24 * s), sound(ClipKind::Music, 0, 30 * s)});
         for (int i = 0; i < 5; ++i)
           p.timeline.clips.push_back(sound(ClipKind::SoundEffect, i * s, s));
         return p;
       },
       [] {
         Project p = base({footage(6 * s, 24 * s), sound(ClipKind::Music, 0, 30 * s)});
         for (int i = 0; i < 6; ++i)
           p.timeline.clips.push_back(sound(ClipKind::SoundEffect, i * s, s));
         return p;
       }},
      {"busy_sound",
       [] {
         // The effects start 0.5 s apart and last 0.1 s, so none overlap: five of them within the
         // 4 s fire the rule and four don't. It is their number that matters, not sounds piled on
         // each other.
         Project p = project_with({footage(0, 4 * s), title("Go big", 0, 4 * s)});
         for (int i = 0; i < 5; ++i)
           p.timeline.clips.push_back(sound(ClipKind::SoundEffect, i * 500'000, 100'000));
         return p;
       },
       [] {
         Project p = project_with({footage(0, 4 * s), title("Go big", 0, 4 * s)});
         for (int i = 0; i < 4; ++i)
           p.timeline.clips.push_back(sound(ClipKind::SoundEffect, i * 500'000, 100'000));
         return p;
       }},
      {"unlevelled_mix",
       [] { return base({footage(6 * s, 4 * s), sound(ClipKind::Music, 0, 10 * s)}); },
       [] {
         Project p = base({footage(6 * s, 4 * s), sound(ClipKind::Music, 0, 10 * s)});
         // The level is a setting of the project's mix, so the clips stay as they are and this one
         // value mends the project.
         p.presentation.mix.loudness = -14;
         return p;
       }},
      {"no_music", [] { return base({footage(6 * s, 4 * s)}); },
       [] { return base({footage(6 * s, 4 * s), sound(ClipKind::Music, 0, 10 * s)}); }},
      {"weak_ending", [] { return base({footage(6 * s, 4 * s)}); },
       [] { return base({footage(6 * s, 4 * s), title("Try it now", 8 * s, 2 * s)}); }},
      {"small_ending",
       [] { return project_with({footage(0, 4'500'000), title("The end", 0, 4'500'000, 60)}); },
       [] { return project_with({footage(0, 4'500'000), title("The end", 0, 4'500'000, 72)}); }},
      {"unsourced_number", [] { return base({title("3x faster", 0, 6 * s)}); },
       [] {
         Project p = base({title("3x faster", 0, 6 * s)});
         // A number on screen counts as sourced once the notes contain it. The title itself is
         // unchanged.
         p.presentation.notes.back().text += " It is 3x faster.";
         return p;
       }},
      {"dead_opening",
       [] { return project_with({image(0, 4 * s, 0.3f, 0.3f), footage(s, 3 * s)}); },
       [] { return project_with({image(0, 4 * s, 0.5f, 0.5f), footage(s, 3 * s)}); }},
      {"repeated_ending",
       [] { return base({title("Try it", 4 * s, s), title("TRY IT", 5 * s, s)}); },
       [] { return base({title("Try it", 4 * s, s), title("Go now", 5 * s, s)}); }},
      {"accent_overuse", [] { return base(accented(ClipKind::Title)); }, [] { return base(); }},
      {"too_many_colours",
       [] {
         // Three coloured titles are added to the white headline of the base. The mended project
         // adds a single colour.
         std::vector<Clip> t;
         for (const char* colour : {"#FF0000", "#00FF00", "#0000FF"}) {
           Clip c = title("x", 0, 6 * s);
           words_of(c).color = colour;
           t.push_back(c);
         }
         return base(t);
       },
       [] {
         Clip c = title("x", 0, 6 * s);
         words_of(c).color = "#ff0000";
         return base({c});
       }},
      {"off_brand_colour",
       [] {
         Project p = base();
         p.presentation.brand = qm_core::model::brand::Brand{};
         // This colour is what takes white off the brand. The mended project keeps a brand as
         // constructed by default, and there a white headline is accepted.
         p.presentation.brand->text = "#222222";
         words_of(p.timeline.clips[1]).color = "#FFF";
         return p;
       },
       [] {
         Project p = base();
         p.presentation.brand = qm_core::model::brand::Brand{};
         words_of(p.timeline.clips[1]).color = "#ffffff";
         return p;
       }},
      {"seam_reversed",
       [] {
         // A beat moves from x 0.1 to 0.3 in its first 0.4 s, so to the right, and from 0.3 to
         // -0.1 in its last 0.5 s, so to the left. At the seams at 2 s and 4 s the picture
         // therefore leaves one way and the next comes in the other way.
         std::vector<Clip> beats;
         for (int i = 0; i < 3; ++i) {
           Clip c = title("Beat", i * 2 * s, 2 * s);
           // Enters moving right, leaves moving left.
           c.keyframes = {key(AnimProp::X, 0, 0.1f), key(AnimProp::X, 400'000, 0.3f),
                          key(AnimProp::X, 1'500'000, 0.3f), key(AnimProp::X, 2 * s, -0.1f)};
           beats.push_back(c);
         }
         return project_with({footage(0, 6 * s), beats[0], beats[1], beats[2]});
       },
       [] {
         std::vector<Clip> beats;
         // Just the first key differs from the broken case: going from 0.5 to 0.3 makes the
         // entrance run left, like the exit before it.
         for (int i = 0; i < 3; ++i) {
           Clip c = title("Beat", i * 2 * s, 2 * s);
           // Enters moving left, as the one before left.
           c.keyframes = {key(AnimProp::X, 0, 0.5f), key(AnimProp::X, 400'000, 0.3f),
                          key(AnimProp::X, 1'500'000, 0.3f), key(AnimProp::X, 2 * s, -0.1f)};
           beats.push_back(c);
         }
         return project_with({footage(0, 6 * s), beats[0], beats[1], beats[2]});
       }},
      {"hero_too_small",
       [] {
         // The 0.3 picture is up for 2 s of the 4 s shown. In the mended project it takes 1 s and
         // the 0.5 picture the other 3 s, so a small picture is allowed for a short part of the
         // time.
         return project_with({title("Look", 0, 4 * s), image(0, 2 * s, 0.3f, 0.3f),
                              image(2 * s, 2 * s, 0.5f, 0.5f)});
       },
       [] {
         return project_with(
             {title("Look", 0, 4 * s), image(0, s, 0.3f, 0.3f), image(s, 3 * s, 0.5f, 0.5f)});
       }},
      {"safe_zone",
       [] {
         Project p = base();
         p.aspect = qm_core::model::project::Aspect::tall();
         p.presentation.safe_zone = qm_core::model::brand::SafeZone::tiktok;
         // Lifts the headline above the top of the zone. With the 1% of slack the limit is 0.125
         // less 0.01, or 0.115: 0.05 is above it, while the 0.12 of the mended case is still
         // accepted.
         p.timeline.clips[1].transform.y = 0.05f;
         return p;
       },
       [] {
         Project p = base();
         p.aspect = qm_core::model::project::Aspect::tall();
         p.presentation.safe_zone = qm_core::model::brand::SafeZone::tiktok;
         p.timeline.clips[1].transform.y = 0.12f;  // 0.125 less the tolerance
         return p;
       }},
      {"no_type_scale",
       [] {
         // With the 110 of the base title these six make seven sizes: 100, 108, 110, 116, 124, 132
         // and 140.
         std::vector<Clip> t;
         for (float size : {100.f, 108.f, 116.f, 124.f, 132.f, 140.f})
           t.push_back(title("x", 0, 6 * s, size));
         return base(t);
       },
       [] {
         std::vector<Clip> t;
         // The 111 lies next to the base's 110. There are still seven different values, yet the
         // rule must stay quiet, so the case depends on sizes this close being taken as one step.
         for (float size : {100.f, 108.f, 116.f, 124.f, 132.f, 111.f})
           t.push_back(title("x", 0, 6 * s, size));
         return base(t);
       }},
      {"hand_made_titles", [] { return base({title("a", 0, 6 * s), title("b", 0, 6 * s)}); },
       [] {
         Project p = base({title("a", 0, 6 * s), title("b", 0, 6 * s)});
         // Indexes 1 and 2 are the base title and "a"; "b" stays made by hand. One such title
         // among three is accepted, where the three of the broken project are not.
         for (std::size_t i = 1; i < 3; ++i) {
           p.timeline.clips[i].preset_ref = qm_core::model::clip::PresetRef{};
           p.timeline.clips[i].preset_ref->id = "text.chrome";
         }
         return p;
       }},
      {"dim_caption_words",
       [] {
         // Two of the three captions rest at 0.4 opacity. In the mended project the second one
         // rests at 0.9, which is bright enough, and a single dim caption among three doesn't
         // fire.
         return base({dimmed(caption("a", 0, s), 0.4f), dimmed(caption("b", s, s), 0.4f),
                      caption("c", 2 * s, s)});
       },
       [] {
         return base({dimmed(caption("a", 0, s), 0.4f), dimmed(caption("b", s, s), 0.9f),
                      caption("c", 2 * s, s)});
       }},
      {"plain_captions",
       [] {
         const auto m = talk();
         Project p = project_with({on_camera(m, 10 * s), title("Hello", 0, 10 * s)});
         p.media.push_back(m);
         // Seven of the ten captions are in capitals here and six in the mended project, so the
         // limit lies between the two. The captions follow one another second by second under the
         // same speech.
         for (int i = 0; i < 10; ++i)
           p.timeline.clips.push_back(caption(i < 7 ? "LOUD WORDS" : "Quiet words", i * s, s));
         return p;
       },
       [] {
         const auto m = talk();
         Project p = project_with({on_camera(m, 10 * s), title("Hello", 0, 10 * s)});
         p.media.push_back(m);
         for (int i = 0; i < 10; ++i)
           p.timeline.clips.push_back(caption(i < 6 ? "LOUD WORDS" : "Quiet words", i * s, s));
         return p;
       }},
      {"bare_talking_head",
       [] {
         const auto m = talk();
         // One title over 12 s of speech is too little. The mended project adds a second title
         // straight after it, and nothing else differs.
         Project p = project_with({on_camera(m, 12 * s), title("Hi", 0, s)});
         p.media.push_back(m);
         return p;
       },
       [] {
         const auto m = talk();
         Project p = project_with({on_camera(m, 12 * s), title("Hi", 0, s), title("Yo", s, s)});
         p.media.push_back(m);
         return p;
       }},
      {"faces_not_read",
       [] {
         // The media has a transcript but no face read, and there is a caption that could cover
         // one. The mended project differs only in having a face.
         const auto m = talk();
         Project p = project_with({on_camera(m, 6 * s), caption("Hello", 0, s)});
         p.media.push_back(m);
         return p;
       },
       [] {
         const auto m = talk(std::array<float, 4>{0.5f, 0.3f, 0.2f, 0.3f});
         Project p = project_with({on_camera(m, 6 * s), caption("Hello", 0, s)});
         p.media.push_back(m);
         return p;
       }},
      {"card_on_face",
       [] {
         // The face is given by centre and size: 0.4 with a height of 0.3 spans y 0.25 to 0.55,
         // across the title's box from 0.3 to 0.6. The mended face, 0.15 with a height of 0.1,
         // ends at 0.2, above the title.
         const auto m = talk(std::array<float, 4>{0.5f, 0.4f, 0.2f, 0.3f});
         Project p = project_with({on_camera(m, 6 * s), title("Over the face", 0, 6 * s)});
         p.media.push_back(m);
         return p;
       },
       [] {
         const auto m = talk(std::array<float, 4>{0.5f, 0.15f, 0.1f, 0.1f});
         Project p = project_with({on_camera(m, 6 * s), title("Beside the face", 0, 6 * s)});
         p.media.push_back(m);
         return p;
       }},
      {"caption_on_face",
       [] {
         // Centred at 0.7 with a height of 0.3, the face spans y 0.55 to 0.85 and holds the whole
         // caption band from 0.7 to 0.8. Centred at 0.3 it ends at 0.45, well clear of the band.
         const auto m = talk(std::array<float, 4>{0.5f, 0.7f, 0.2f, 0.3f});
         Project p = project_with({on_camera(m, 6 * s), caption("On the chin", 0, 6 * s)});
         p.media.push_back(m);
         return p;
       },
       [] {
         const auto m = talk(std::array<float, 4>{0.5f, 0.3f, 0.2f, 0.3f});
         Project p = project_with({on_camera(m, 6 * s), caption("Below it", 0, 6 * s)});
         p.media.push_back(m);
         return p;
       }},
      {"flat_video",
       [] { return base({footage(6 * s, 4 * s), sound(ClipKind::Music, 0, 10 * s)}); },
       [] {
         Project p = base({footage(6 * s, 4 * s), sound(ClipKind::Music, 0, 10 * s)});
         // A tilt on the headline alone is enough; the rest of the project stays flat.
         p.timeline.clips[1].transform.rotate_y = 12;
         return p;
       }},
      {"too_many_interrupts",
       [] {
         // The keys pull the volume from 1 to 0.1 and back: down at 1, 3 and 5 s, which makes
         // three dips in 10 s. The mended clip has two.
         Clip music = sound(ClipKind::Music, 0, 10 * s);
         for (int i = 0; i < 3; ++i) {
           music.keyframes.push_back(key(AnimProp::Volume, i * 2 * s, 1));
           music.keyframes.push_back(key(AnimProp::Volume, i * 2 * s + s, 0.1f));
         }
         return base({footage(6 * s, 4 * s), music});
       },
       [] {
         Clip music = sound(ClipKind::Music, 0, 10 * s);
         for (int i = 0; i < 2; ++i) {
           music.keyframes.push_back(key(AnimProp::Volume, i * 2 * s, 1));
           music.keyframes.push_back(key(AnimProp::Volume, i * 2 * s + s, 0.1f));
         }
         return base({footage(6 * s, 4 * s), music});
       }},
      {"off_beat", [] { return cut_to_music(ClipKind::Music); },
       [] { return cut_to_music(ClipKind::Music, true); }},
      {"sample_words",
       [] {
         Clip c = title("LAUNCH", 0, 6 * s);
         c.preset_ref = qm_core::model::clip::PresetRef{};
         c.preset_ref->id = "text.chrome";
         return base({c});
       },
       [] {
         Clip c = title("Ship", 0, 6 * s);
         c.preset_ref = qm_core::model::clip::PresetRef{};
         c.preset_ref->id = "text.chrome";
         // The same word goes into every one of these values, colour and length included, so the
         // case depends on the values being there and not on what they hold.
         for (const char* name : {"text", "font", "color", "accent", "length"})
           c.preset_ref->values[name] = json("set");
         return base({c});
       }},
      {"sample_comment",
       [] {
         Clip c = title("Nice!", 0, 6 * s);
         c.preset_ref = qm_core::model::clip::PresetRef{};
         c.preset_ref->id = "graphic.comment.bubble";
         return base({c});
       },
       [] {
         Clip c = title("Nice!", 0, 6 * s);
         c.preset_ref = qm_core::model::clip::PresetRef{};
         c.preset_ref->id = "graphic.comment.bubble";
         // An empty string counts as a comment given. The rule asks whether the value is there, so
         // the words shown by the clip can stay the same in both projects.
         c.preset_ref->values["comment"] = json("");
         return base({c});
       }},
      {"heavy_effects", [] { return base({made_from(person_item(), 0, 9 * s)}); },
       [] { return base({made_from(person_item(), 0, 8 * s)}); }},
  };
  // Uses EXPECT and prints the rule, so one broken rule doesn't hide the state of those after it.
  for (const RuleCase& c : cases) {
    EXPECT_TRUE(fires(c.broken(), c.rule)) << c.rule << " should fire";
    EXPECT_FALSE(fires(c.mended(), c.rule)) << c.rule << " should stay quiet";
  }
}

// A picture clip showing a media item of the project: made with `media` changed as given.
Project with_picture(Clip picture,
                     const std::function<void(qm_core::model::media::MediaRef&)>& media) {
  // The change runs before the id is copied to the clip, so clip and media stay linked even if
  // `media` were to set another id. Without a change the item is a picture not marked as
  // see-through.
  qm_core::model::media::MediaRef m;
  m.id = qm_core::MediaId::random();
  m.path = "/pictures/logo.png";
  m.kind = qm_core::model::media::MediaKind::image;
  media(m);
  picture.media_id = m.id;
  Project p = base({picture});
  p.media.push_back(m);
  return p;
}

// Three beats that each leave moving left and arrive moving right.
std::vector<Clip> reversed_seams(ClipKind kind) {
  // Carries the same keys as the broken `seam_reversed` case, then changes the kind. There is no
  // footage in the list; callers put it in front when they want something under the beats.
  std::vector<Clip> beats;
  for (int i = 0; i < 3; ++i) {
    Clip c = title("Beat", i * 2 * s, 2 * s);
    c.keyframes = {key(AnimProp::X, 0, 0.1f), key(AnimProp::X, 400'000, 0.3f),
                   key(AnimProp::X, 1'500'000, 0.3f), key(AnimProp::X, 2 * s, -0.1f)};
    beats.push_back(as_kind(c, kind));
  }
  return beats;
}

// Ten captions of which seven are in capitals, under speech, as clips of `kind`.
Project capitals(ClipKind kind) {
  // Changes the kind of the ten captions alone. The speech and the "Hello" title stay, so the rule
  // still has a spoken video to judge when the captions have become titles.
  const auto m = talk();
  Project p = project_with({on_camera(m, 10 * s), title("Hello", 0, 10 * s)});
  p.media.push_back(m);
  for (int i = 0; i < 10; ++i)
    p.timeline.clips.push_back(
        as_kind(caption(i < 7 ? "LOUD WORDS" : "Quiet words", i * s, s), kind));
  return p;
}

// A spoken video with a text clip of `kind` over the face.
Project over_the_face(Clip layer, std::array<float, 4> face) {
  // `face` holds the centre and then the size, as `talk` takes it. The layer's own box decides
  // whether it covers the face, so a caption and a title at the same place can be compared by
  // kind.
  const auto m = talk(face);
  Project p = project_with({on_camera(m, 6 * s), std::move(layer)});
  p.media.push_back(m);
  return p;
}

// Each rule looks only at the clip kinds (and contents) its description names: the same project
// with the subject of one kind it names makes the rule fire, and with a kind it doesn't name
// leaves it quiet (for the rules a kind mends, the other way round: `fires` lacks what mends it).
TEST(DesignRules, EachRuleJudgesOnlyTheClipsItNames) {
  struct Case {
    const char* rule;
    const char* named;  // what the fires project holds, and what the quiet one holds instead
    // Inside this struct the name stands for the member. In the loop at the end `fires(c.fires(),
    // c.rule)` builds the project with the member and passes it to the free function.
    std::function<Project()> fires;
    std::function<Project()> quiet;
  };
  // Starts with one title in the first second, one graphic short of what the rule accepts.
  // Whatever a case adds then decides: a second title quiets it, a caption doesn't.
  const auto spoken = [](std::vector<Clip> more) {
    const auto m = talk();
    Project p = project_with({on_camera(m, 12 * s), title("Hi", 0, s)});
    p.media.push_back(m);
    for (Clip& c : more) p.timeline.clips.push_back(std::move(c));
    return p;
  };
  // Builds the three dips of the `too_many_interrupts` case on a clip whose kind and track can be
  // chosen, so the volume keys are the same for music and for a sound effect.
  const auto dips = [](ClipKind kind) {
    Clip music = as_kind(sound(ClipKind::Music, 0, 10 * s), kind);
    for (int i = 0; i < 3; ++i) {
      music.keyframes.push_back(key(AnimProp::Volume, i * 2 * s, 1));
      music.keyframes.push_back(key(AnimProp::Volume, i * 2 * s + s, 0.1f));
    }
    return base({footage(6 * s, 4 * s), music});
  };
  const std::vector<float> sizes{100, 108, 116, 124, 132, 140};
  const auto sized = [&](ClipKind kind) {
    std::vector<Clip> t;
    // The base title keeps its kind. In the caption version it is the one title left, so the
    // titles have a single size and the rule has nothing to compare.
    for (float size : sizes) t.push_back(as_kind(title("x", 0, 6 * s, size), kind));
    return base(t);
  };
  // An emoji is known by its path. The item isn't marked as see-through and is as square as a
  // logo, so without the path it would look like the opaque picture that fires.
  const auto emoji = [](qm_core::model::media::MediaRef& m) {
    m.path = "qm:emoji/color/rocket";
    m.width = m.height = 512;
  };
  const std::vector<Case> cases = {
      {"crowded_frame", "five titles at once | five captions",
       [] {
         std::vector<Clip> t(5, title("W", 0, 6 * s));
         // The vector is filled with copies of one clip, id included. Fresh ids make them five
         // separate clips, as the clips of a real project are.
         for (auto& c : t) c.id = qm_core::ClipId::random();
         return base(t);
       },
       [] {
         std::vector<Clip> t(5, caption("W", 0, 6 * s));
         for (auto& c : t) c.id = qm_core::ClipId::random();
         return base(t);
       }},
      {"placeholder_copy", "title | caption", [] { return base({title("Your title", 0, 6 * s)}); },
       [] { return base({caption("Your title", 0, 6 * s)}); }},
      {"stock_copy", "title | caption", [] { return base({title("Unlock it", 0, 6 * s)}); },
       [] { return base({caption("Unlock it", 0, 6 * s)}); }},
      {"text_too_small", "title | caption",
       [] { return base({title("Fine print", 0, 6 * s, 28)}); },
       [] { return base({caption("Fine print", 0, 6 * s, 28)}); }},
      {"wall_of_text", "title | caption",
       [] { return base({title("a b c d e f g h i j k l m n o", 0, 6 * s)}); },
       [] { return base({caption("a b c d e f g h i j k l m n o", 0, 6 * s)}); }},
      {"too_quick_to_read", "title | caption",
       [] { return base({title("three little words", 0, 1'300'000)}); },
       [] { return base({caption("three little words", 0, 1'300'000)}); }},
      {"timid_headline", "an 80 px title | an 80 px caption",
       [] { return project_with({footage(0, 6 * s), title("Small", 0, 6 * s, 80)}); },
       [] { return project_with({footage(0, 6 * s), caption("Small", 0, 6 * s, 80)}); }},
      {"caption_too_small", "captions | titles",
       [] {
         // The change to captions alters nothing here; it keeps the two halves alike, so the kind
         // passed at the end is their one difference.
         return base(
             as_kind({caption("a", 0, s, 30), caption("b", s, s, 30), caption("c", 2 * s, s, 30)},
                     ClipKind::Caption));
       },
       [] {
         return base(
             as_kind({caption("a", 0, s, 30), caption("b", s, s, 30), caption("c", 2 * s, s, 30)},
                     ClipKind::Title));
       }},
      {"dim_caption_words", "dimmed captions | dimmed titles",
       [] {
         return base({dimmed(caption("a", 0, s), 0.4f), dimmed(caption("b", s, s), 0.4f),
                      caption("c", 2 * s, s)});
       },
       [] {
         // The animator stays with the text when the kind changes, so these titles are as dim as
         // the captions that fire.
         return base(as_kind({dimmed(caption("a", 0, s), 0.4f), dimmed(caption("b", s, s), 0.4f),
                              caption("c", 2 * s, s)},
                             ClipKind::Title));
       }},
      {"plain_captions", "captions in capitals | titles in capitals",
       [] { return capitals(ClipKind::Caption); }, [] { return capitals(ClipKind::Title); }},
      {"hand_made_titles", "hand-made titles | captions",
       [] { return base({title("a", 0, 6 * s), title("b", 0, 6 * s)}); },
       [] { return base({caption("a", 0, 6 * s), caption("b", 0, 6 * s)}); }},
      {"no_type_scale", "hand-made titles of seven sizes | captions of those sizes",
       [&] { return sized(ClipKind::Title); }, [&] { return sized(ClipKind::Caption); }},
      {"accent_overuse", "accented titles | accented captions",
       [] { return base(accented(ClipKind::Title)); },
       [] { return base(accented(ClipKind::Caption)); }},
      {"caption_on_face", "a caption on the chin | a title there",
       [] { return over_the_face(caption("On the chin", 0, 6 * s), {0.5f, 0.7f, 0.2f, 0.3f}); },
       [] {
         // Still at the caption's place over the chin, but now a title. Covering the face is then
         // a matter for `card_on_face`, which is another rule.
         return over_the_face(as_kind(caption("On the chin", 0, 6 * s), ClipKind::Title),
                              {0.5f, 0.7f, 0.2f, 0.3f});
       }},
      {"card_on_face", "a title on the face | a caption there",
       [] { return over_the_face(title("Over the face", 0, 6 * s), {0.5f, 0.4f, 0.2f, 0.3f}); },
       [] {
         return over_the_face(as_kind(title("Over the face", 0, 6 * s), ClipKind::Caption),
                              {0.5f, 0.4f, 0.2f, 0.3f});
       }},
      {"hero_too_small", "a small picture | a small shape",
       [] {
         return project_with({title("Look", 0, 4 * s), image(0, 2 * s, 0.3f, 0.3f),
                              image(2 * s, 2 * s, 0.5f, 0.5f)});
       },
       [] {
         return project_with({title("Look", 0, 4 * s), shape(0, 2 * s, 0.3f, 0.3f),
                              image(2 * s, 2 * s, 0.5f, 0.5f)});
       }},
      {"hero_too_small", "a small still | a small shape",
       [] {
         // The still remains on the images track, since `as_kind` has no track for it, and has to
         // be judged as a picture all the same. The title spans the whole 4 s, as in the case
         // before.
         return project_with({title("Look", 0, 4 * s),
                              as_kind(image(0, 2 * s, 0.3f, 0.3f), ClipKind::FreezeFrame),
                              image(2 * s, 2 * s, 0.5f, 0.5f)});
       },
       [] {
         return project_with({title("Look", 0, 4 * s), shape(0, 2 * s, 0.3f, 0.3f),
                              image(2 * s, 2 * s, 0.5f, 0.5f)});
       }},
      {"square_logo", "an opaque square picture | a colour emoji",
       [] { return with_picture(image(0, 6 * s, 0.14f, 0.25f), [](auto&) {}); },
       [&] { return with_picture(image(0, 6 * s, 0.14f, 0.25f), emoji); }},
      {"square_logo", "an opaque square picture | a picture with see-through parts",
       [] { return with_picture(image(0, 6 * s, 0.2f, 0.2f), [](auto&) {}); },
       [] {
         // See-through parts are recorded on the media, not on the clip. The mark alone quiets the
         // rule; no corner radius is set.
         return with_picture(image(0, 6 * s, 0.2f, 0.2f), [](auto& m) { m.transparent = true; });
       }},
      {"square_logo", "a picture as a file adds it (no settings) | the same with see-through parts",
       [] { return with_picture(unstyled(image(0, 6 * s, 0.2f, 0.2f)), [](auto&) {}); },
       [] {
         // With the content gone the rule can't read a corner radius. The firing half shows that a
         // picture without settings is still judged, and this one that the mark on the media still
         // quiets it.
         return with_picture(unstyled(image(0, 6 * s, 0.2f, 0.2f)),
                             [](auto& m) { m.transparent = true; });
       }},
      {"faces_not_read", "spoken video | a picture",
       [] {
         const auto m = talk();
         Project p = project_with({on_camera(m, 6 * s), caption("Hello", 0, s)});
         p.media.push_back(m);
         return p;
       },
       [] {
         auto m = talk();
         // The clip is still of the camera kind and the media still has its transcript. Changing
         // the kind of the media alone has to quiet the rule.
         m.kind = qm_core::model::media::MediaKind::image;
         Project p = project_with({on_camera(m, 6 * s), caption("Hello", 0, s)});
         p.media.push_back(m);
         return p;
       }},
      {"loud_texture", "a generator | a shape", [] { return base({texture(0, 2 * s, 0.6f)}); },
       [] {
         // As faint or strong as the texture that fires, over the same time, so opacity by itself
         // must not be enough.
         Clip c = shape(0, 2 * s);
         c.transform.opacity = 0.6f;
         return base({c});
       }},
      {"stacked_texture", "two generators | a generator and a shape",
       [] { return base({texture(0, 2 * s), texture(s, 2 * s)}); },
       [] { return base({texture(0, 2 * s), shape(s, 2 * s)}); }},
      {"empty_frame", "only music over the gap | a shape over it",
       [] { return base({footage(6'500'000, 2 * s), sound(ClipKind::Music, 6 * s, s)}); },
       [] { return base({footage(6'500'000, 2 * s), shape(6 * s, s)}); }},
      {"static_stretch", "a still title | screen footage",
       [] { return project_with({title("Still", 0, 4 * s)}); },
       [] { return project_with({footage(0, 4 * s)}); }},
      {"even_pacing", "titles | shapes",
       [] {
         return project_with({footage(0, 8 * s), title("a", 0, 2 * s), title("b", 2 * s, 2 * s),
                              title("c", 4 * s, 2 * s), title("d", 6 * s, 2 * s)});
       },
       [] {
         // The shapes follow the same even 2 s steps as the titles, so the timing is not what
         // quiets the rule.
         return project_with({footage(0, 8 * s), shape(0, 2 * s), shape(2 * s, 2 * s),
                              shape(4 * s, 2 * s), shape(6 * s, 2 * s)});
       }},
      {"thin_sound", "five sound effects and a sixth music clip | six sound effects",
       [] {
         // The sixth sound starts at 5 s and lasts 1 s, just like the sixth effect of the quiet
         // project, but it is music and must not be counted.
         Project p = base({footage(6 * s, 24 * s), sound(ClipKind::Music, 0, 30 * s)});
         for (int i = 0; i < 6; ++i)
           p.timeline.clips.push_back(
               sound(i < 5 ? ClipKind::SoundEffect : ClipKind::Music, i * s, s));
         return p;
       },
       [] {
         Project p = base({footage(6 * s, 24 * s), sound(ClipKind::Music, 0, 30 * s)});
         for (int i = 0; i < 6; ++i)
           p.timeline.clips.push_back(sound(ClipKind::SoundEffect, i * s, s));
         return p;
       }},
      {"thin_sound", "five sound effects and a silent cut | five and a cut that plays its sound",
       [] { return five_sounds_and_a_cut(false); }, [] { return five_sounds_and_a_cut(true); }},
      {"busy_sound", "five sound effects in 4 s | five music clips",
       [] {
         Project p = project_with({footage(0, 4 * s), title("Go big", 0, 4 * s)});
         for (int i = 0; i < 5; ++i)
           p.timeline.clips.push_back(sound(ClipKind::SoundEffect, i * 500'000, 100'000));
         return p;
       },
       [] {
         Project p = project_with({footage(0, 4 * s), title("Go big", 0, 4 * s)});
         for (int i = 0; i < 5; ++i)
           p.timeline.clips.push_back(sound(ClipKind::Music, i * 500'000, 100'000));
         return p;
       }},
      {"bare_talking_head", "a caption (no graphic) | a second title (a graphic)",
       [&] { return spoken({caption("Hi", s, s)}); }, [&] { return spoken({title("Yo", s, s)}); }},
      {"off_beat", "music | a sound effect", [] { return cut_to_music(ClipKind::Music); },
       [] { return cut_to_music(ClipKind::SoundEffect); }},
      {"unlevelled_mix", "music | a sound effect",
       [] { return base({footage(6 * s, 4 * s), sound(ClipKind::Music, 0, 10 * s)}); },
       [] { return base({footage(6 * s, 4 * s), sound(ClipKind::SoundEffect, 0, 10 * s)}); }},
      {"no_music", "a sound effect | a voice",
       [] { return base({footage(6 * s, 4 * s), sound(ClipKind::SoundEffect, 0, 10 * s)}); },
       [] {
         // The voice takes the same 10 s as the sound effect. Someone speaking is reason enough to
         // have no music; an effect isn't.
         return base({footage(6 * s, 4 * s),
                      as_kind(sound(ClipKind::SoundEffect, 0, 10 * s), ClipKind::MicrophoneAudio)});
       }},
      {"too_many_interrupts", "music dipping | a sound effect dipping",
       [&] { return dips(ClipKind::Music); }, [&] { return dips(ClipKind::SoundEffect); }},
      {"weak_ending", "a shape held at the end | a title",
       [] { return base({footage(6 * s, 4 * s), shape(8 * s, 2 * s, 0.5f, 0.5f)}); },
       [] { return base({footage(6 * s, 4 * s), title("Try it now", 8 * s, 2 * s)}); }},
      {"weak_ending", "a caption held at the end | a picture",
       [] { return base({footage(6 * s, 4 * s), caption("Try it now", 8 * s, 2 * s)}); },
       [] { return base({footage(6 * s, 4 * s), image(8 * s, 2 * s, 0.5f, 0.5f)}); }},
      {"small_ending", "a 60 px title | a 60 px caption",
       [] { return project_with({footage(0, 4'500'000), title("The end", 0, 4'500'000, 60)}); },
       [] { return project_with({footage(0, 4'500'000), caption("The end", 0, 4'500'000, 60)}); }},
      {"unsourced_number", "title | caption", [] { return base({title("3x faster", 0, 6 * s)}); },
       [] { return base({caption("3x faster", 0, 6 * s)}); }},
      {"repeated_ending", "titles | captions",
       [] { return base({title("Try it", 4 * s, s), title("TRY IT", 5 * s, s)}); },
       [] { return base({caption("Try it", 4 * s, s), caption("TRY IT", 5 * s, s)}); }},
      {"seam_reversed", "titles | captions",
       [] {
         std::vector<Clip> b = reversed_seams(ClipKind::Title);
         // The footage goes in front and covers the 6 s of the three beats, so both halves have
         // the same moving picture behind them.
         b.insert(b.begin(), footage(0, 6 * s));
         return project_with(b);
       },
       [] {
         std::vector<Clip> b = reversed_seams(ClipKind::Caption);
         b.insert(b.begin(), footage(0, 6 * s));
         return project_with(b);
       }},
      {"dead_opening", "only music at 0.5 s | a full-frame shape",
       [] { return project_with({sound(ClipKind::Music, 0, 4 * s), footage(s, 3 * s)}); },
       [] { return project_with({shape(0, 4 * s), footage(s, 3 * s)}); }},
      {"safe_zone", "text above the zone | a shape there",
       [] {
         Project p = base();
         p.aspect = qm_core::model::project::Aspect::tall();
         p.presentation.safe_zone = qm_core::model::brand::SafeZone::tiktok;
         p.timeline.clips[1].transform.y = 0.05f;
         return p;
       },
       [] {
         Project p = base({shape(0, 6 * s, 0.5f, 0.1f)});
         p.aspect = qm_core::model::project::Aspect::tall();
         p.presentation.safe_zone = qm_core::model::brand::SafeZone::tiktok;
         // The shape was added last, so `back()` is the shape and the headline keeps its place at
         // 0.3, inside the zone. Nothing but the shape is out of bounds.
         p.timeline.clips.back().transform.y = 0.05f;
         return p;
       }},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(fires(c.fires(), c.rule))
        << c.rule << ": " << c.named << " (the first should fire)";
    EXPECT_FALSE(fires(c.quiet(), c.rule))
        << c.rule << ": " << c.named << " (the second should not)";
  }
}

TEST(DesignRules, IssueRecordAndOrder) {
  // An empty project must give no issues at all, rather than a complaint that music, a plan or an
  // ending is absent.
  EXPECT_TRUE(check_rules(project_with()).empty());
  EXPECT_TRUE(check_rules(project_with({clip_at(0, 0)})).empty()) << "clips that all end at 0";

  // The plan comes back on every review, quoted as written.
  Project planned = base();
  // The capitals show that "Idea:" is found whatever its case, and the outer spaces that the quote
  // is trimmed while the words themselves are left as written.
  planned.presentation.notes.back().text = "  IDEA: a clean cut. Beats: one ";
  const auto story = of_rule(planned, "story");
  ASSERT_EQ(story.size(), 1u);
  EXPECT_EQ(story[0].detail, "The plan: IDEA: a clean cut. Beats: one");
  // The colon is part of the mark: the word alone in a note isn't taken for a plan.
  planned.presentation.notes.back().text = "Idea without colon";
  EXPECT_TRUE(of_rule(planned, "story").empty());

  // no_story needs more than 8 s.
  for (const auto& [end, expected] :
       std::vector<std::pair<std::int64_t, bool>>{{8 * s, false}, {8 * s + 1, true}}) {
    // The limit itself is still allowed: a project of exactly 8 s stays quiet and one microsecond
    // more fires. No notes are set, so length alone decides.
    Project p = project_with({footage(0, end), title("Hi there", 0, end)});
    EXPECT_EQ(fires(p, "no_story"), expected) << end;
  }

  // High before medium before low; within one, by time (none counting as 0), then rule order.
  const auto issues = check_rules(project_with({title("Your title", 2 * s, 2 * s, 20)}));
  // Stops here on an empty list, which would otherwise pass the loop below without a single
  // comparison.
  ASSERT_FALSE(issues.empty());
  // Comparing neighbours is enough to prove the order of the whole list. Times are compared only
  // within one severity, since a later high issue still comes before an early medium one. The
  // order of rules at equal times isn't checked.
  for (std::size_t i = 1; i < issues.size(); ++i) {
    const int a = qm_mcp::design_review::severity_order(issues[i - 1].severity);
    const int b = qm_mcp::design_review::severity_order(issues[i].severity);
    EXPECT_LE(a, b);
    if (a == b) {
      EXPECT_LE(issues[i - 1].at_us.value_or(0), issues[i].at_us.value_or(0));
    }
  }
  // Nothing shows before the title: the gap (high, at 0) leads, then the title's copy (high, at 2
  // s).
  ASSERT_GE(issues.size(), 2u);
  EXPECT_EQ(issues[0].rule, "empty_frame");
  EXPECT_EQ(issues[1].rule, "placeholder_copy");

  // Fields left unset don't appear in the JSON at all: no empty list, no null and no empty action.
  DesignIssue one;
  one.rule = "edge";
  one.severity = "medium";
  one.detail = "d";
  one.fix = "f";
  EXPECT_EQ(qm_mcp::design_review::to_json(one),
            json::parse(R"({"rule":"edge","severity":"medium","detail":"d","fix":"f"})"));
  one.clip_ids = {"a"};
  // Zero is a real time, the start of the video, and must be written. Whether a time was set
  // decides, not whether it differs from zero.
  one.at_us = 0;
  one.action = "auto";
  EXPECT_EQ(
      qm_mcp::design_review::to_json(one),
      json::parse(
          R"({"rule":"edge","severity":"medium","clip_ids":["a"],"at_us":0,"detail":"d","fix":"f","action":"auto"})"));
}

TEST(DesignRules, TextsAndMeasuresOfTheRules) {
  // The static stretch of one still title, 0 to 4 s: from 0.75 s, 2.75 s long.
  const auto still = of_rule(project_with({title("Still", 0, 4 * s)}), "static_stretch");
  ASSERT_EQ(still.size(), 1u);
  EXPECT_EQ(still[0].at_us, 750'000);
  // The length runs from 0.75 to 3.5 s, so 2.75 s, and the text rounds it to one decimal.
  EXPECT_EQ(still[0].detail, "Nothing moves for 2.8 s.");

  // A gap seen by one sample only is no empty frame; one from 4.0 to 4.5 s is.
  const auto gap =
      of_rule(project_with({footage(0, 4 * s), footage(4'500'000, 2 * s)}), "empty_frame");
  ASSERT_EQ(gap.size(), 1u);
  // The issue is placed where the gap begins, at 4 s. In the check below the gap runs from 4.1 to
  // 4.35 s, a quarter of a second, and is not reported.
  EXPECT_EQ(gap[0].at_us, 4 * s);
  EXPECT_EQ(gap[0].detail, "Nothing on screen for 0.5 s.");
  EXPECT_TRUE(
      of_rule(project_with({footage(0, 4'100'000), footage(4'350'000, 2 * s)}), "empty_frame")
          .empty());

  // Numbers: 2.5 is in the notes, 3 isn't; "1,000+" gives 1,000.
  Project numbers =
      base({title("3x faster, 2.5 hours saved", 0, 6 * s), title("1,000+ teams", 0, 6 * s)});
  numbers.presentation.notes.back().text += " We save 2.5 hours.";
  const auto unsourced = of_rule(numbers, "unsourced_number");
  ASSERT_EQ(unsourced.size(), 1u);
  // The "x" and the "+" are dropped, while the comma inside 1,000 stays. Of the first title just
  // the 3 is left, since the added note covers 2.5. The numbers come in the order of the clips.
  EXPECT_EQ(unsourced[0].detail, "On screen with nothing behind it: 3, 1,000.");

  // Fonts: counted by family, the two biggest kept.
  Clip a = title("A", 0, 6 * s), b = title("B", 0, 6 * s), c = title("C", 0, 6 * s);
  words_of(a).font = "Inter";
  words_of(b).font = "Lora";
  words_of(c).font = "Oswald";
  const auto fonts = of_rule(base({a, b, c}), "too_many_fonts");
  ASSERT_EQ(fonts.size(), 1u);
  EXPECT_EQ(fonts[0].detail, "4 type families: (default), Inter, Lora, Oswald.");
  // The clips named are those to change. The default family and Inter are kept, so the base title
  // and `a` are left out, although the detail lists the four families.
  EXPECT_EQ(fonts[0].clip_ids, (std::vector<std::string>{b.id.to_string(), c.id.to_string()}));

  // Three textures all overlapping: two issues, by id order.
  const auto stacked =
      of_rule(base({texture(0, 3 * s), texture(0, 3 * s), texture(0, 3 * s)}), "stacked_texture");
  // Three clips make three pairs but two issues: the lowest id is reported with the two after it,
  // the next with the last, and the last has none after it. The ids are random, so just the number
  // is checked.
  EXPECT_EQ(stacked.size(), 2u);

  // Vertical projects read bigger: 70 px at the end is small there, not on 16:9.
  Project tall = project_with({footage(0, 4'500'000), title("The end", 0, 4'500'000, 90)});
  EXPECT_FALSE(fires(tall, "small_ending"));
  // Nothing but the shape of the canvas changes: the same 90 px title passes before this line and
  // is too small after it.
  tall.aspect = qm_core::model::project::Aspect::tall();
  EXPECT_TRUE(fires(tall, "small_ending"));
}

// The first picture clip, in stored order, shown at 0.15 of the canvas or more at a moment: its
// start counts and its end doesn't; the shown size takes the keyed scale.
TEST(DesignRuleMeasures, TheFirstBigPictureAtAMoment) {
  using qm_mcp::design_review::rules::first_big_picture_at;
  Clip early = image(0, 2 * s, 0.5f, 0.3f);
  Clip later = image(2 * s, 2 * s, 0.2f, 0.1f);
  // The copy keeps the id of `later`, so the two must not meet in one case. Half of 0.2 by 0.1 is
  // 0.1 by 0.05, which falls under the 0.15 floor. The unscaled picture passes with a height of
  // 0.1, so one side at the floor is enough.
  Clip halved = later;
  halved.keyframes = {key(AnimProp::Scale, 0, 0.5f)};
  Clip words = title("Hello", 0, 4 * s);
  Clip big = image(0, 4 * s, 0.9f, 0.9f);
  struct Case {
    const char* what;
    std::vector<Clip> clips;
    std::int64_t at;
    std::optional<std::pair<std::string, float>> want;
  };
  const std::vector<Case> cases = {
      {"a picture at its start", {early}, 0, std::pair{early.id.to_string(), 0.5f}},
      {"a picture at its end", {early}, 2 * s, std::nullopt},
      {"the next one starting there", {early, later}, 2 * s, std::pair{later.id.to_string(), 0.2f}},
      {"scaled below the floor", {early, halved}, 3 * s, std::nullopt},
      {"texts are no pictures", {words}, s, std::nullopt},
      {"stored order, not size", {early, big}, s, std::pair{early.id.to_string(), 0.5f}},
  };
  for (const auto& c : cases) {
    const auto got = first_big_picture_at(c.clips, c.at);
    // Stops the test when one side has a result and the other hasn't, so the reads below never
    // touch an empty optional. Cases that expect nothing end at the `continue`.
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.what;
    if (!got) continue;
    EXPECT_EQ(got->first, c.want->first) << c.what;
    EXPECT_FLOAT_EQ(got->second, c.want->second) << c.what;
  }
}

// Turns the found clips into ids, so a failed comparison prints something readable and the order
// is compared too. The pointers lead into the list that was searched, which must still exist.
std::vector<std::string> ids_of(const std::vector<const Clip*>& found) {
  std::vector<std::string> out;
  for (const Clip* c : found) out.push_back(c->id.to_string());
  return out;
}

TEST(DesignCollect, TheReviewsGathersKeepWhatTheyNameInOrder) {
  namespace dr = qm_mcp::design_review;
  using Ids = std::vector<std::string>;
  // Comment cards: a "comment" value, even empty, or an id without the trailing dot keeps a
  // card out.
  {
    const auto card = [](std::string id, bool with_comment) {
      Clip c = title("Great video!", 0, 2 * s);
      c.preset_ref = qm_core::model::clip::PresetRef{};
      c.preset_ref->id = std::move(id);
      if (with_comment) c.preset_ref->values["comment"] = qm_core::rec::JsonValue(std::string());
      return c;
    };
    // The first card has a comment, though an empty one; the second id stops before the dot; the
    // last is another item. That leaves the third, even though its visible text is the same as
    // that of the others.
    const std::vector<Clip> clips{
        card("graphic.comment.reply_field", true), card("graphic.comment", false),
        card("graphic.comment.top_comment", false), card("text.chrome", false)};
    EXPECT_EQ(dr::comment_cards_without_comment(clips), Ids{clips[2].id.to_string()});
  }
  // Spans are half-open; clips that only touch don't overlap; a pair is named by its lower id.
  {
    // The spans are 2 to 5 s, 5 to 6 s and 4 to 6 s, so `over` overlaps both others, while `a` and
    // `touching` merely meet at 5 s.
    const Clip a = footage(2 * s, 3 * s), touching = footage(5 * s, s),
               over = footage(4 * s, 2 * s);
    const std::vector<const Clip*> all{&a, &touching, &over};
    EXPECT_EQ(dr::clip_ids_at(all, 2 * s), (Ids{a.id.to_string()}));
    // The last microsecond of `a` still belongs to it. One microsecond later it is gone and
    // `touching` has taken its place.
    EXPECT_EQ(dr::clip_ids_at(all, 4'999'999), (Ids{a.id.to_string(), over.id.to_string()}));
    EXPECT_EQ(dr::clip_ids_at(all, 5 * s), (Ids{touching.id.to_string(), over.id.to_string()}));
    // Ids fixed, so the byte order is known: a < over < touching.
    Clip x = a, y = over, z = touching;
    x.id.uuid = qm_core::rec::Uuid::parse("10000000-0000-4000-8000-000000000000").value();
    y.id.uuid = qm_core::rec::Uuid::parse("20000000-0000-4000-8000-000000000000").value();
    z.id.uuid = qm_core::rec::Uuid::parse("30000000-0000-4000-8000-000000000000").value();
    // The list is given from the highest id to the lowest, so the answers below can't come from
    // the position in the list.
    const std::vector<const Clip*> fixed{&z, &y, &x};
    EXPECT_EQ(dr::later_overlapping_clip_ids(fixed, x), Ids{y.id.to_string()})
        << "touching isn't overlapping";
    EXPECT_EQ(dr::later_overlapping_clip_ids(fixed, y), Ids{z.id.to_string()})
        << "a sorts before it";
    EXPECT_TRUE(dr::later_overlapping_clip_ids(fixed, z).empty());
  }
  // Long loose generators: more than 1.5 s, in no group or a group outside the set.
  {
    // Exactly 1.5 s isn't long yet; one microsecond more is.
    Clip exact = texture(0, 1'500'000), longer = texture(0, 1'500'001), grouped = texture(0, 3 * s),
         other = texture(0, 3 * s);
    grouped.group = qm_core::model::clip::ClipGroup{};
    grouped.group->id = qm_core::GroupId::random();
    other.group = qm_core::model::clip::ClipGroup{};
    other.group->id = qm_core::GroupId::random();
    const std::vector<Clip> clips{exact, longer, grouped, other,
                                  title("Not a generator", 0, 3 * s)};
    // With an empty set no group is excluded, so the grouped generators count as loose as well.
    // Naming one group below removes the clip of that group and leaves the other.
    EXPECT_EQ(ids_of(dr::long_loose_generators(clips, {})),
              (Ids{longer.id.to_string(), grouped.id.to_string(), other.id.to_string()}));
    EXPECT_EQ(ids_of(dr::long_loose_generators(clips, {grouped.group->id.to_string()})),
              (Ids{longer.id.to_string(), other.id.to_string()}));
  }
  // Text at a time and text in general: captions and blank words left out.
  {
    const std::vector<Clip> clips{title("Now", 0, 2 * s), title("   ", 0, 2 * s),
                                  caption("said", 0, 2 * s), title("Later", 2 * s, s),
                                  footage(0, 3 * s)};
    EXPECT_EQ(ids_of(dr::text_clips_at(clips, s)), Ids{clips[0].id.to_string()});
    EXPECT_EQ(ids_of(dr::visible_text_clips(clips)),
              (Ids{clips[0].id.to_string(), clips[3].id.to_string()}));
    // Unlike the gather above, this one keeps the title of blank words, and so do the durations
    // below. They go by kind, not by what can be read.
    EXPECT_EQ(ids_of(dr::title_image_shape_clips(clips)),
              (Ids{clips[0].id.to_string(), clips[1].id.to_string(), clips[3].id.to_string()}));
    EXPECT_EQ(dr::title_durations(clips), (std::vector<std::int64_t>{2 * s, 2 * s, s}));
  }
  // The safe zone: 1% of slack; sideways only for captions.
  {
    // The zone runs from 0.1 to 0.7 down the frame and from 0.1 to 0.9 across. The low caption
    // ends at 0.72, past the 0.71 that the slack allows, while the close title starts at 0.095,
    // above the zone by less than the slack.
    const dr::SafeArea zone{0.1f, 0.6f, 0.1f, 0.8f};
    const auto placed = [](Clip c, float x, float y, float w, float h) {
      c.transform.x = x;
      c.transform.y = y;
      c.transform.width = w;
      c.transform.height = h;
      return c;
    };
    const std::vector<Clip> clips{
        placed(caption("low", 0, s), 0.2f, 0.62f, 0.6f, 0.1f),  // bottom 0.02 below the zone
        placed(title("wide", 0, s), 0.05f, 0.3f, 0.6f, 0.1f),  // 0.05 left of it, top and bottom in
        placed(caption("left", 0, s), 0.05f, 0.3f, 0.6f, 0.1f),
        placed(title("close", 0, s), 0.2f, 0.095f, 0.6f, 0.1f),  // within the slack
        placed(shape(0, s), 0, 0, 1, 1)};  // no text
    EXPECT_EQ(ids_of(dr::outside_safe_zone(clips, zone)),
              (Ids{clips[0].id.to_string(), clips[2].id.to_string()}));
  }
  // Squeezed text: a text both shrunk and cut belongs to the cut ones only.
  {
    const auto flexed = [](bool shrunk, bool truncated) {
      Clip c = title("Long", 0, s);
      c.flex = qm_core::model::flex::ClipFlex{};
      c.flex->shrunk = shrunk;
      c.flex->truncated = truncated;
      return c;
    };
    const std::vector<Clip> clips{flexed(true, true), flexed(true, false), flexed(false, true),
                                  title("Free", 0, s)};
    // The flag chooses the list: true gives the texts that are cut, shrunk or not, and false those
    // that are shrunk without being cut. A clip with no flex record is in neither.
    EXPECT_EQ(ids_of(dr::squeezed_text_clips(clips, true)),
              (Ids{clips[0].id.to_string(), clips[2].id.to_string()}));
    EXPECT_EQ(ids_of(dr::squeezed_text_clips(clips, false)), Ids{clips[1].id.to_string()});
  }
  // Full-frame shapes need 0.9 both ways.
  {
    // The first shape is wide enough but 0.01 too low in height. The second shows that exactly 0.9
    // counts.
    const std::vector<Clip> clips{shape(0, s, 0.95f, 0.89f), shape(0, s, 0.9f, 0.9f), shape(0, s)};
    EXPECT_EQ(ids_of(dr::full_frame_shapes(clips)),
              (Ids{clips[1].id.to_string(), clips[2].id.to_string()}));
  }
  // Keys at a clip's edges and its volume keys, in the clip's order.
  {
    using qm_core::model::animation::Keyframe;
    // Hides the file's own `key` within this block and leaves the value out, since these gathers
    // choose by property and time.
    const auto key = [](AnimProp p, std::int64_t t) {
      Keyframe k;
      k.property = p;
      k.time = qm_core::Time{t};
      return k;
    };
    const std::int64_t length = 4 * s;
    const std::vector<Keyframe> keys{key(AnimProp::X, 0),
                                     key(AnimProp::X, 500'000),
                                     key(AnimProp::X, 600'000),
                                     key(AnimProp::X, length - 600'000),
                                     key(AnimProp::X, length - 500'000),
                                     key(AnimProp::Y, length),
                                     key(AnimProp::Volume, s),
                                     key(AnimProp::Volume, 0)};
    const auto times = [](const std::vector<const Keyframe*>& found) {
      std::vector<std::int64_t> out;
      for (const Keyframe* k : found) out.push_back(k->time.us);
      return out;
    };
    // True asks for the end of the clip, false for its start. The window includes its limit: a key
    // 0.5 s from the edge is taken and one 0.6 s away isn't. The key right at the end is left out
    // because it moves Y, not X.
    EXPECT_EQ(times(dr::edge_keyframes(keys, AnimProp::X, true, length, 500'000)),
              (std::vector<std::int64_t>{length - 500'000}));
    EXPECT_EQ(times(dr::edge_keyframes(keys, AnimProp::X, false, length, 500'000)),
              (std::vector<std::int64_t>{0, 500'000}));
    // The key at 1 s was listed before the one at 0, and the result keeps that order instead of
    // sorting by time.
    EXPECT_EQ(times(dr::volume_keyframes(keys)), (std::vector<std::int64_t>{s, 0}));
  }
}

TEST(DesignCollect, HighIssuesGeometryKeysAndStringLists) {
  namespace dr = qm_mcp::design_review;
  DesignIssue high, broken, medium;
  high.rule = "text_cut";
  high.severity = "high";
  high.detail = "1 text layers are too long for their preset and are cut off.";
  broken = high;
  // Neither of these bytes can occur in UTF-8, so each becomes one replacement character.
  broken.detail = "\xff\xfe not text";
  medium = high;
  medium.severity = "medium";
  // The medium issue is passed first, so the result has to come from filtering and not from taking
  // the front of the list. The two that stay keep their order.
  const json kept = dr::high_severity_issues({medium, high, broken});
  // The message dumps with the replacing handler, because a plain `dump` throws on bad UTF-8 and
  // would hide the failure it is meant to explain.
  ASSERT_EQ(kept.size(), 2u) << kept.dump(-1, ' ', false, json::error_handler_t::replace);
  EXPECT_EQ(kept[0], qm_mcp::design_review::to_json(high));
  // A finding whose text isn't UTF-8 still counts, its bad bytes shown as U+FFFD.
  EXPECT_EQ(kept[1]["detail"], "\uFFFD\uFFFD not text");
  // A strict dump throws if bad bytes are still inside, so this proves that they were replaced
  // when the list was built.
  EXPECT_NO_THROW((void)kept.dump());

  // The keys come back in an order of the function's own, x before height, and neither as written
  // nor by the alphabet. A null value still counts as a key that is there, and the colour is no
  // geometry.
  EXPECT_EQ(dr::geometry_keys_in(json{{"height", 5}, {"x", nullptr}, {"color", "#fff"}}),
            (std::vector<std::string>{"x", "height"}));
  // An array that holds the word "x" has no keys, so the answer is empty rather than an error.
  EXPECT_TRUE(dr::geometry_keys_in(json::array({"x"})).empty());

  // The number and the null are skipped, not turned into text, so the result can be shorter than
  // the list.
  const json list = json::array({"a", 1, nullptr, "b"});
  const json not_list = json{{"0", "a"}};
  EXPECT_EQ(dr::json_array_strings(&list), (std::vector<std::string>{"a", "b"}));
  // These are views and not copies, so `list` has to outlive them.
  EXPECT_EQ(dr::json_array_strs(&list), (std::vector<std::string_view>{"a", "b"}));
  // A null pointer stands for a list that isn't there and gives an empty result, and so does a
  // value of another type, such as the object below.
  EXPECT_TRUE(dr::json_array_strings(nullptr).empty());
  EXPECT_TRUE(dr::json_array_strs(&not_list).empty());
}

}  // namespace tools_design_rules_test
