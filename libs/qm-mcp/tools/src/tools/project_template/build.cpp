// The build of a "take" template: the timeline emptied and the take cut into the scenes, each
// scene dressed with its shot, overlays and beats, then the whole video's look, zooms, captions,
// music, the record of the template, the brand kit's extras and a polish. Steps whose result the
// video carries stop the build; optional ones leave a note.
#include <algorithm>
#include <cmath>
#include <optional>
#include <set>

#include <fmt/format.h>

#include "qm/core/catalog/preset_entry.hpp"
#include "qm/core/commands/captions/captions_generate.hpp"
#include "qm/core/commands/clip/clip_add_content.hpp"
#include "qm/core/commands/clip/clip_add_from_media.hpp"
#include "qm/core/commands/clip/clip_delete.hpp"
#include "qm/core/commands/clip/clip_modify.hpp"
#include "qm/core/commands/marker/marker_add.hpp"
#include "qm/core/commands/marker/marker_delete.hpp"
#include "qm/core/commands/preset/apply.hpp"
#include "qm/core/commands/project/project_set_aspect.hpp"
#include "qm/core/commands/project/project_set_template_use.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/rec/api.hpp"
#include "tools/brand/kit_apply.hpp"
#include "tools/design_review/design_fix.hpp"
#include "tools/music/music.hpp"
#include "tools/shared/batch_steps.hpp"
#include "tools/project_template/project_template.hpp"
#include "qm/mcp/tools/tool_names.hpp"

namespace qm_mcp::project_template {

using nlohmann::json;
using qm_core::Time;
using qm_core::commands::CommandCall;
using qm_core::commands::clip::clip_add_content::CanvasRect;
using qm_core::commands::clip::clip_add_content::ClipAddShape;
using qm_core::commands::preset::apply::PresetApply;
using qm_core::model::clip::Gradient;
namespace cmd = qm_core::commands;

namespace {

// A cut of the take as it was put on the timeline, times in microseconds. It is noted once by
// place_take and not read back later.
struct PlacedClip {
  std::string id;
  std::int64_t start = 0;
  std::int64_t duration = 0;
};

// Microseconds to seconds, held between 0.2 and 30: 100,000 gives 0.2, 2,500,000 gives 2.5 and
// 45,000,000 gives 30. The lengths handed to presets come from here, so a very short or long cut
// still gets one in that range.
double clamp_seconds(std::int64_t us) {
  return std::clamp(static_cast<double>(us) / 1e6, 0.2, 30.0);
}

// What one build carries from step to step. build_from_fill calls the steps in order: reset,
// place_take, cut_out_and_reframe, dress, finish; each relies on what those before it left here.
// The host, request and template are references and must outlive it.
struct Build {
  ToolHost& host;
  const BuildRequest& r;
  const tpl::ProjectTemplate& t;
  // Trouble that didn't stop the build, in words for the person; it goes out in the report.
  std::vector<std::string> notes{};
  // One line for each scene dressed so far; its size also numbers the chapters.
  std::vector<std::string> scene_lines{};
  // The clips of each scene, with placed[k] belonging to plans[k].
  std::vector<std::vector<PlacedClip>> placed{};
  std::vector<ScenePlan> plans{};
  // The project as it was after the take was placed, used to look up media. It is empty until
  // build_from_fill fills it.
  Project snapshot{};
  // The length of all cuts together, in microseconds; the shade and the music run this long.
  std::int64_t end = 0;
  bool cutout_ok = false;
  std::uint64_t hits = 0;
  // Counts beats across scenes, so a pattern carries on in the next scene instead of starting
  // over.
  std::uint64_t beat_counter = 0;

  std::expected<std::vector<std::string>, std::string> apply(const CommandCall& call) {
    return apply_call(host, call);
  }

  // A shape carries no label, so the new shape is named by a change after it.
  std::expected<std::vector<std::string>, std::string> add_labelled_shape(
      const ClipAddShape& shape, const std::string& label) {
    auto ids = apply(shape);
    // An error or an empty answer is passed on as it is, since there is no shape to name.
    if (!ids || ids->empty()) return ids;
    auto named_ids = clip_ids_of(*ids);
    if (!named_ids) return std::unexpected(std::move(named_ids.error()));
    cmd::clip::clip_modify::ClipModify name;
    name.clip_ids = std::move(*named_ids);
    name.label = label;
    auto named = apply(name);
    if (!named) return std::unexpected(std::move(named.error()));
    return ids;
  }

  // A full-width rectangle of the colour, fading through the gradient when one is given.
  static ClipAddShape band(std::int64_t start, std::int64_t duration, CanvasRect rect,
                           std::string fill, std::optional<Gradient> gradient = std::nullopt) {
    // The rectangle is in fractions of the canvas: {0, 0, 1, 0.4} is the full width and the top
    // two fifths, {0, 0.35, 1, 0.65} the lower part down to the edge.
    ClipAddShape shape;
    shape.shape = qm_core::model::clip::ShapeKind::rectangle;
    shape.start = Time{start};
    shape.duration = Time{duration};
    shape.rect = rect;
    shape.fill = std::move(fill);
    shape.gradient = std::move(gradient);
    return shape;
  }
  static Gradient fade(std::string from, std::string to) {
    Gradient g;
    g.kind = qm_core::model::clip::GradientKind::linear;
    g.from = std::move(from);
    g.to = std::move(to);
    g.angle = 90;
    return g;
  }

  // A preset at a time with its values, on a target clip when one is named.
  std::expected<std::vector<std::string>, std::string> preset(
      const std::string& id, std::int64_t start, const json& values,
      const std::optional<std::string>& target = std::nullopt) {
    PresetApply apply_preset;
    apply_preset.preset_id = id;
    apply_preset.start = Time{start};
    apply_preset.values = preset_values(values);
    // A target that isn't a valid clip id is refused before anything is applied.
    if (target) {
      auto clip = qm_core::ClipId::parse(*target);
      if (!clip) return std::unexpected(std::move(clip.error()));
      apply_preset.target = *clip;
    }
    return apply(apply_preset);
  }

  // A look preset over the whole of a clip.
  std::expected<std::vector<std::string>, std::string> look_on(const std::string& look,
                                                               const std::string& clip) {
    auto target = qm_core::ClipId::parse(clip);
    if (!target) return std::unexpected(std::move(target.error()));
    PresetApply apply_look;
    apply_look.preset_id = look;
    apply_look.target = *target;
    return apply(apply_look);
  }

  // Footage from the project's media on the B-roll track, silent.
  std::expected<std::vector<std::string>, std::string> broll(
      const std::string& media, std::int64_t start, std::int64_t duration,
      std::optional<std::int64_t> source_in = std::nullopt) {
    auto id = qm_core::MediaId::parse(media);
    if (!id) return std::unexpected(std::move(id.error()));
    cmd::clip::clip_add_from_media::ClipAddFromMedia place;
    place.media_id = *id;
    place.track = qm_core::model::clip::TrackKind::Broll;
    place.start = Time{start};
    place.duration = Time{duration};
    // Left unset when not given, which is different from asking for the file's first moment.
    if (source_in) place.source_in = Time{*source_in};
    place.volume = 0.0f;
    return apply(place);
  }

  // Compares the id as text, so text from a fill that is no id at all simply isn't found. It
  // answers from the snapshot and is of use only once that has been taken.
  bool media_exists(const std::string& text) const {
    return std::ranges::any_of(snapshot.media,
                               [&](const MediaRef& m) { return m.id.to_string() == text; });
  }

  std::expected<void, std::string> reset() {
    std::vector<CommandCall> calls;
    // An empty timeline gets no delete command.
    if (!r.project.timeline.clips.empty()) {
      cmd::clip::clip_delete::ClipDelete clear;
      for (const auto& c : r.project.timeline.clips) clear.clip_ids.push_back(c.id);
      calls.push_back(std::move(clear));
    }
    // A rebuild takes out the chapters the earlier build marked, so they are not doubled.
    if (r.project.presentation.template_use) {
      // Only a project that records a template is searched for old chapters; in any other the
      // markers are left alone.
      cmd::marker::marker_delete::MarkerDelete old;
      for (const auto& m : r.project.timeline.markers) {
        if (m.kind != qm_core::model::marker::MarkerKind::chapter) continue;
        for (const auto& scene : t.scenes) {
          const auto space = m.title.find(' ');
          // Matches the titles dress writes: digits, one space and then a scene's role, so "3
          // hook" goes while "hook" and "Part 3 hook" stay. Only the roles of the template being
          // built count.
          if (space != std::string::npos && space > 0 && m.title.substr(space + 1) == scene.role &&
              std::ranges::all_of(m.title.substr(0, space),
                                  [](unsigned char c) { return std::isdigit(c); })) {
            old.marker_ids.push_back(m.id);
            // Two scenes can share a role; stopping here keeps the marker's id from being listed
            // twice.
            break;
          }
        }
      }
      if (!old.marker_ids.empty()) calls.push_back(std::move(old));
    }
    // Stays null when the take isn't among the project's media, and aspect_for_take is given it
    // either way.
    const MediaRef* take = nullptr;
    for (const auto& m : r.project.media)
      if (m.id.to_string() == r.take_id) take = &m;
    auto aspect = qm_core::model::project::Aspect::parse(aspect_for_take(t.aspect, take));
    if (!aspect) return std::unexpected(std::move(aspect.error()));
    calls.push_back(cmd::project::project_set_aspect::ProjectSetAspect{*aspect});
    // The clearing, the old chapters and the new shape are gathered first and handed over in one
    // call.
    auto done = apply_command_via_host(host, calls);
    if (!done) return std::unexpected(std::move(done.error()));
    return {};
  }

  std::expected<void, std::string> place_take() {
    std::int64_t at = 0;
    auto take = qm_core::MediaId::parse(r.take_id);
    if (!take) return std::unexpected(std::move(take.error()));
    // The cuts are laid end to end without gaps: cuts of 3 s and 2 s start at 0 and 3 s, and end
    // becomes 5 s.
    for (const ScenePlan& plan : plans) {
      // A scene without cuts still gets its empty list, or the later scenes would no longer line
      // up with their plans.
      auto& scene = placed.emplace_back();
      for (const auto& cut : plan.cuts) {
        cmd::clip::clip_add_from_media::ClipAddFromMedia place;
        place.media_id = *take;
        place.track = qm_core::model::clip::TrackKind::Screen;
        place.start = Time{at};
        place.duration = cut.length;
        place.source_in = cut.start;
        place.label = plan.scene->id;
        auto ids = apply(place);
        if (!ids) return std::unexpected(std::move(ids.error()));
        if (!ids->empty()) scene.push_back({ids->front(), at, cut.length.us});
        at += cut.length.us;
      }
    }
    end = at;
    return {};
  }

  void cut_out_and_reframe() {
    // Starts from what the request says. When a planned shot wants a person, the result of the
    // cut-out below replaces it, in either direction.
    cutout_ok = r.cutout_ready;
    // A shot wants a person when it says so or when its preset is one of the "presenter." ones.
    // Without such a shot the slow preparation isn't run.
    const bool person = std::ranges::any_of(plans, [](const ScenePlan& p) {
      return p.shot &&
             (p.shot->needs == "person" || (p.shot->preset && p.shot->preset->size() >= 10 &&
                                            p.shot->preset->starts_with("presenter.")));
    });
    if (person) {
      for (const auto& scene : placed) {
        if (scene.empty()) continue;
        // Only the first clip found is prepared, and the loop ends after it; every clip placed
        // here is cut from the same take.
        auto done =
            run_other_tool(host, tool_names::person_prepare, json{{"clip_id", scene.front().id}});
        // The tool answers with the face read but "ready": false when the cut-out itself failed.
        std::optional<std::string> failed;
        // There are two ways to fail: the tool returns an error, or it answers with "ready" false.
        // An answer that doesn't mention "ready" counts as success.
        if (!done) {
          failed = done.error();
        } else if (const json answer = answer_report(*done);
                   answer.is_object() && answer.value("ready", true) == false) {
          failed = answer.value("cut_out_failed", std::string("the cut-out failed"));
        }
        cutout_ok = !failed;
        if (failed)
          notes.push_back(fmt::format(
              "Couldn't cut out the person ({}), so effects behind them were left out.", *failed));
        break;
      }
    }
    const MediaRef* take = nullptr;
    for (const auto& m : r.project.media)
      if (m.id.to_string() == r.take_id) take = &m;
    // Upright means within 0.03 of 9:16, or 0.5625: 1080 by 1920 passes, 1080 by 1350 (0.8)
    // doesn't. A take whose size isn't known counts as not upright and goes on to have its face
    // followed.
    const bool upright =
        take && take->width && take->height && *take->height > 0 &&
        std::abs(static_cast<double>(*take->width) / *take->height - 0.5625) < 0.03;
    if (upright) return;
    for (const auto& scene : placed)
      for (const auto& clip : scene) {
        auto done = run_other_tool(host, tool_names::reframe_follow, json{{"clip_id", clip.id}});
        if (!done) {
          notes.push_back(fmt::format("Couldn't follow the face: {}.", done.error()));
          // The first failure ends the whole step, which gives one note instead of one for each
          // clip.
          return;
        }
      }
  }

  // The hook's dark band and its title over the chosen clip; trouble becomes notes.
  void add_hook_title(const ScenePlan& plan, const PlacedClip& clip) {
    const tpl::TemplatePace& pace = *t.pace;
    // The fill's own word comes first, then a key phrase from the scene's first cut. With neither
    // there is no title, and no shade either, since it would darken the picture for nothing.
    auto word = tpl::json_text_field(plan.fill, "word");
    std::string phrase = word                     ? *word
                         : plan.cut_texts.empty() ? std::string()
                                                  : tpl::key_phrase(plan.cut_texts.front(), 2);
    if (phrase.empty()) return;
    auto shade = add_labelled_shape(band(clip.start, clip.duration, CanvasRect{0, 0, 1, 0.4f},
                                         "#000000", fade("#000000B0", "#00000000")),
                                    "Hook shade");
    // A missing shade is only noted; the title is still tried.
    if (!shade) notes.push_back(fmt::format("Couldn't add the hook's shade: {}.", shade.error()));
    // The title stays for the clip's length but no more than 4 s: a 6 s clip gives 4, a 2.5 s clip
    // gives 2.5.
    const double seconds = std::min(4.0, clamp_seconds(clip.duration));
    auto title = preset(pace.hook_title, clip.start,
                        title_values(pace.hook_title, phrase, pace.hook_font, seconds, 0.7));
    if (!title) {
      notes.push_back(fmt::format("Couldn't add the hook's title: {}.", title.error()));
      return;
    }
    // The title is moved to its place after it is added, because the ids of its clips are known
    // only then.
    if (auto top = align_top(host, *title, 0.08f); !top)
      notes.push_back(fmt::format("Couldn't add the hook's title: {}.", top.error()));
  }

  void word_card(const PlacedClip& clip, const std::string& phrase, std::uint64_t v,
                 double seconds) {
    const tpl::TemplatePace& pace = *t.pace;
    // The two lists must not be empty, as their sizes divide v below.
    if (phrase.empty() || pace.insert_fills.empty() || pace.insert_titles.empty()) return;
    // The card covers the whole canvas. The same v picks the colour and the title style, each by
    // its own list's length: with 7, three colours and two styles, it takes the second of each.
    auto card = add_labelled_shape(band(clip.start, clip.duration, CanvasRect{0, 0, 1, 1},
                                        pace.insert_fills[v % pace.insert_fills.size()]),
                                   "Word card");
    if (!card) {
      notes.push_back(fmt::format("Left one beat plain: {}.", card.error()));
      return;
    }
    const std::string& preset = pace.insert_titles[v % pace.insert_titles.size()];
    // The local name hides the method, so it has to be called through this.
    auto words = this->preset(preset, clip.start,
                              title_values(preset, phrase, pace.split_font, seconds, 0.9));
    if (!words) {
      notes.push_back(fmt::format("Left one beat plain: {}.", words.error()));
      return;
    }
    if (auto top = align_top(host, *words, 0.12f); !top)
      notes.push_back(fmt::format("Left one beat plain: {}.", top.error()));
  }

  void beats(const ScenePlan& plan, const std::vector<PlacedClip>& clips,
             const std::string& chosen) {
    const tpl::TemplatePace& pace = *t.pace;
    // A scene's own pattern wins over the template's. An empty one ends the step before its size
    // is used to divide.
    const auto& pattern = plan.scene->beats.empty() ? pace.order : plan.scene->beats;
    if (pattern.empty()) return;
    const std::int64_t scene_start = clips.front().start;
    for (std::size_t i = 0; i < clips.size(); ++i) {
      const PlacedClip& clip = clips[i];
      // The chosen clip already has the scene's shot. It is passed over without using up a beat.
      if (clip.id == chosen) continue;
      // With three beats in the pattern and the counter at 4, this is the second one.
      const std::string& beat = pattern[beat_counter % pattern.size()];
      ++beat_counter;
      // The counter has already moved on, so with a seed of 5 and a counter now at 5 this is 10.
      // It varies the look from beat to beat, yet the same seed builds the same video.
      const std::uint64_t v = r.seed + beat_counter;
      const double seconds = clamp_seconds(clip.duration);
      if (beat == "work") {
        auto footage = tpl::json_text_field(plan.fill, "footage");
        if (footage && media_exists(*footage)) {
          // The footage starts as far in as the clip is into its scene, so a clip 3 s after the
          // scene's start shows it from 3 s. Footage cut across several beats then runs on instead
          // of starting again each time.
          auto done = broll(*footage, clip.start, clip.duration, clip.start - scene_start);
          if (!done) notes.push_back(fmt::format("Left one beat plain: {}.", done.error()));
        } else {
          (void)punch_in(host, clip.id, v);
        }
        continue;
      }
      // Cut texts and clips are paired by index; a clip beyond the last text gets no phrase.
      const std::string phrase =
          i < plan.cut_texts.size() ? tpl::key_phrase(plan.cut_texts[i], 3) : std::string();
      if (beat == "insert") {
        word_card(clip, phrase, v, seconds);
      } else if (beat == "punch") {
        if (auto done = punch_in(host, clip.id, v); !done)
          notes.push_back(fmt::format("Left one beat plain: {}.", done.error()));
      } else if (beat == "split") {
        const auto* split = qm_core::catalog::presets::find(pace.split);
        // A split that needs the person is used only when the cut-out worked, and one not in the
        // catalog is treated the same way. Otherwise the beat becomes a word card.
        if (cutout_ok || (split && split->needs != "person")) {
          if (phrase.empty()) continue;
          auto done = preset(pace.split, clip.start,
                             json{{"text", phrase}, {"font", pace.split_font}, {"length", seconds}},
                             clip.id);
          if (!done) notes.push_back(fmt::format("Left one beat plain: {}.", done.error()));
        } else {
          word_card(clip, phrase, v, seconds);
        }
      }
    }
  }

  std::expected<void, std::string> dress() {
    // The seed decides where in the pattern the first beat falls, from 0 to 3.
    beat_counter = r.seed % 4;
    // The plans were made anew after the clips were placed, so the shorter of the two lists sets
    // the limit.
    const std::size_t count = std::min(plans.size(), placed.size());
    for (std::size_t k = 0; k < count; ++k) {
      const ScenePlan& plan = plans[k];
      const auto& clips = placed[k];
      if (clips.empty()) continue;
      const tpl::TemplateScene& scene = *plan.scene;
      const std::int64_t start = clips.front().start;
      // The clip that gets the shot: the first one in a hook, the longest one elsewhere. Of equal
      // lengths the later wins, so 2 s, 3 s and 3 s choose the third.
      const PlacedClip* chosen = &clips.front();
      if (scene.role != "hook")
        for (const auto& c : clips)
          if (c.duration >= chosen->duration) chosen = &c;
      cmd::marker::marker_add::MarkerAdd chapter;
      chapter.kind = qm_core::model::marker::MarkerKind::chapter;
      chapter.time = Time{start};
      // The number counts the scenes dressed, so one without clips leaves no gap. reset finds old
      // chapters by this form, and the two have to change together.
      chapter.title = fmt::format("{} {}", scene_lines.size() + 1, scene.role);
      auto marker = apply(chapter);
      if (!marker) return std::unexpected(std::move(marker.error()));
      std::int64_t length = 0;
      for (const auto& cut : plan.cuts) length += cut.length.us;
      scene_lines.push_back(fmt::format("{} {:.1f} s, {}", scene.id,
                                        static_cast<double>(length) / 1e6, look_name(plan.shot)));
      const tpl::TemplateShot* shot = plan.shot;
      if (shot && shot->work) {
        // The shot names a slot of the fill, and the slot holds a media id. An empty slot or
        // unknown media is passed over, but footage that can't be placed stops the build.
        auto media = tpl::json_text_field(plan.fill, *shot->work);
        if (media && media_exists(*media)) {
          auto done = broll(*media, chosen->start, chosen->duration);
          if (!done) return std::unexpected(std::move(done.error()));
        }
      }
      // The template's own punch goes through punch_in, as the beats do, and not through a preset
      // command.
      if (shot && shot->preset && t.pace && *shot->preset == t.pace->punch) {
        if (auto done = punch_in(host, chosen->id, r.seed); !done)
          return std::unexpected(std::move(done.error()));
      } else if (shot && shot->preset) {
        json values = shot_values(*shot->preset, shot->values, plan.fill, snapshot.media);
        // The fixed values are written over the fill's, and the length comes last so that it
        // always follows the chosen clip.
        for (const auto& [key, value] : shot->fixed) values[key] = value.get();
        values["length"] = clamp_seconds(chosen->duration);
        // Only the "presenter." presets are given the clip as their target; the others are placed
        // by time alone.
        auto done =
            preset(*shot->preset, chosen->start, values,
                   shot->preset->starts_with("presenter.") ? std::optional<std::string>(chosen->id)
                                                           : std::nullopt);
        if (!done) return std::unexpected(std::move(done.error()));
        const auto* entry = qm_core::catalog::presets::find(*shot->preset);
        // Sounds go up to the template's limit, with the soft whoosh left out. A sound that fails
        // isn't counted and leaves no note, so a later scene can still use its place.
        if (hits < t.max_sound_hits && entry && entry->sound &&
            entry->sound->preset != "soft_whoosh") {
          // The catalog gives the hit in seconds after the preset's start: 0.25 becomes 250,000
          // µs.
          const auto offset =
              static_cast<std::int64_t>(static_cast<double>(entry->sound->at) * 1e6);
          if (run_other_tool(
                  host, tool_names::sfx_generate,
                  json{{"preset", entry->sound->preset}, {"start", chosen->start + offset}}))
            ++hits;
        }
      }
      for (const auto& overlay : scene.overlays) {
        // An overlay missing any slot it requires is left out whole, so nothing shows with a blank
        // in it.
        if (std::ranges::any_of(overlay.required_slots, [&](const std::string& s) {
              return !tpl::json_text_field(plan.fill, s);
            }))
          continue;
        json values = shot_values(overlay.preset, overlay.values, plan.fill, snapshot.media);
        for (const auto& [key, value] : overlay.fixed) values[key] = value.get();
        // An overlay is timed from the scene's start, not from the chosen clip: 1.2 s into a scene
        // at 5 s is 6,200,000 µs.
        auto done =
            preset(overlay.preset,
                   start + static_cast<std::int64_t>(std::llround(overlay.at * 1e6)), values);
        if (!done) return std::unexpected(std::move(done.error()));
        if (overlay.top)
          if (auto top = align_top(host, *done, *overlay.top); !top)
            return std::unexpected(std::move(top.error()));
      }
      if (scene.role == "hook" && plan.word_flag) add_hook_title(plan, *chosen);
      // The beats come last and fill the scene's other clips.
      if (t.pace) beats(plan, clips, chosen->id);
    }
    return {};
  }

  // Looks at the clip in its written form, where a background that is absent and one that is null
  // both count as none.
  bool caption_has_background(const qm_core::model::clip::Clip& clip) const {
    const json j = qm_core::rec::to_tree(clip);
    const json* content = j.contains("content") ? &j["content"] : nullptr;
    return j.value("kind", "") == "caption" && content && content->is_object() &&
           content->contains("background") && !(*content)["background"].is_null();
  }

  std::expected<void, std::string> caption_shade() {
    auto project = project_snapshot(host);
    if (!project) return std::unexpected(std::move(project.error()));
    // The label is how the shade is known again, here and in settle_caption_shade; renaming it in
    // one place would leave a shade behind or add a second.
    if (std::ranges::none_of(project->timeline.clips,
                             [](const auto& c) { return c.label == "Caption on shade"; })) {
      // The shade lasts the whole video, and at least 1 µs so that its length is never 0.
      auto done =
          add_labelled_shape(band(0, std::max<std::int64_t>(end, 1), CanvasRect{0, 0.35f, 1, 0.65f},
                                  "#000000", fade("#00000000", "#000000B0")),
                             "Caption on shade");
      if (!done) return std::unexpected(std::move(done.error()));
    }
    return {};
  }

  std::expected<void, std::string> settle_caption_shade() {
    // Reads the project again, because the captions were made after the earlier look at it.
    auto project = project_snapshot(host);
    if (!project) return std::unexpected(std::move(project.error()));
    cmd::clip::clip_delete::ClipDelete shades;
    bool own = false;
    for (const auto& c : project->timeline.clips) {
      if (c.label == "Caption on shade") shades.clip_ids.push_back(c.id);
      own = own || caption_has_background(c);
    }
    // Every shade goes as soon as one caption brings a background of its own. When none does, or
    // there is no shade, nothing is changed.
    if (!own || shades.clip_ids.empty()) return {};
    auto done = apply(shades);
    if (!done) return std::unexpected(std::move(done.error()));
    return {};
  }

  json need_you(const design_fix::AutoFixReport& p) const {
    json items = json::array();
    // The rules the polish couldn't settle come first, then what only the person can supply.
    for (auto& rule : design_fix::rule_summaries(p.remaining)) items.push_back(std::move(rule));
    // Any digit in the brief counts as a figure given and skips this check: "show our rating" asks
    // for the number, "show our 4.8 rating" doesn't. Each listed word found adds its own item.
    if (std::ranges::none_of(r.brief, [](unsigned char c) { return std::isdigit(c); })) {
      std::string lower;
      for (unsigned char c : r.brief) lower.push_back(static_cast<char>(std::tolower(c)));
      for (const char* word : {"rating", "review", "users", "customers", "downloads", "price",
                               "testimonial", "how many"})
        if (lower.find(word) != std::string::npos)
          items.push_back(json{{"rule", "missing_fact"},
                               {"do", fmt::format("They asked for \"{}\" but gave no figure, so "
                                                  "it's not in the video. Ask them for it.",
                                                  word)}});
    }
    if (!r.fill.scenes.contains("cta"))
      items.push_back(json{{"rule", "no_call_to_action"},
                           {"do",
                            "The speaker never says what to do next, so the video has no ending "
                            "call to action. Ask the person for one."}});
    return items;
  }

  std::expected<json, std::string> finish() {
    if (!t.looks.empty()) {
      // The seed picks one look for the whole video: 7 with three looks takes the second. A look
      // that can't be applied stops the build.
      const std::string& look = t.looks[r.seed % t.looks.size()];
      for (const auto& scene : placed)
        for (const auto& clip : scene)
          if (auto done = look_on(look, clip.id); !done)
            return std::unexpected(std::move(done.error()));
    }
    // Zooms are optional, so a failure is only noted.
    if (t.zoom_on_clicks)
      if (auto done = run_other_tool(host, tool_names::zoom_auto, json::object()); !done)
        notes.push_back(fmt::format("Couldn't add zooms: {}.", done.error()));
    // The shade is added before the captions exist, and settle_caption_shade takes it out again if
    // they turn out not to need it.
    if (auto done = caption_shade(); !done) return std::unexpected(std::move(done.error()));
    json captions = {{"media_id", r.take_id},
                     {"style", t.captions.style},
                     {"position", t.captions.position},
                     {"max_words", t.captions.max_words},
                     {"font", t.captions.font},
                     {"scale", t.captions.scale},
                     {"overrides", fill_json(t.captions.overrides)}};
    if (t.captions.accent) captions["accent"] = *t.captions.accent;
    // The template's look is written as the look's own keys.
    auto generate =
        qm_core::rec::from_tree<cmd::captions::captions_generate::CaptionsGenerate>(captions);
    // A setting the command can't read stops the build here, before any caption is made.
    if (!generate) return std::unexpected(std::move(generate.error().message));
    if (auto done = apply(*generate); !done) return std::unexpected(std::move(done.error()));
    if (auto done = settle_caption_shade(); !done) return std::unexpected(std::move(done.error()));
    // Finding no track leaves a note, but a track that was found and can't be added stops the
    // build.
    if (auto track = music::pick_track(t.music.moods, t.music.kind, r.seed)) {
      if (auto done =
              run_other_tool(host, tool_names::music_add,
                             json{{"id", *track}, {"duration", end}, {"volume", t.music.volume}});
          !done)
        return std::unexpected(std::move(done.error()));
    } else {
      notes.push_back("No fitting music was found.");
    }
    // The record of how the video was made. Its presence is what makes the next build's reset look
    // for old chapters.
    qm_core::model::presentation::TemplateUse use;
    use.id = t.id;
    use.version = t.version;
    use.seed = r.seed;
    use.brief = r.brief;
    use.fill = qm_core::rec::to_tree(r.fill);
    if (auto done = apply(cmd::project::project_set_template_use::ProjectSetTemplateUse{use});
        !done)
      return std::unexpected(std::move(done.error()));
    // The kit's extras go in before the polish, so that the polish and its score take them into
    // account.
    for (auto& note : kit_apply::apply_kit_assets(host, kit_apply::ending_range(host, 4'000'000)))
      notes.push_back(std::move(note));
    auto p = design_fix::auto_fix(host);
    if (!p) return std::unexpected(std::move(p.error()));
    // Filled-in values that the scene's shot had no use for are named, so the person knows why
    // they don't appear.
    for (const ScenePlan& plan : plans)
      for (const auto& blank : unused_fill_keys(plan))
        notes.push_back(fmt::format("{}.{} wasn't shown: this scene's shot doesn't use it.",
                                    plan.scene->id, blank));
    json report = json::object();
    report["ok"] = true;
    // To a tenth of a second: 12,345,678 µs gives 12.3.
    report["seconds"] = std::round(static_cast<double>(end) / 100'000.0) / 10.0;
    report["score_before_polish"] = p->score_before;
    report["score"] = p->score_after;
    report["auto_fixed"] = p->fixes_applied;
    report["need_you"] = need_you(*p);
    report["scenes"] = scene_lines;
    report["notes"] = notes;
    return report;
  }
};

}  // namespace

std::expected<json, std::string> build_from_fill(ToolHost& host, const BuildRequest& r) {
  Build b{host, r, *r.templ};
  if (auto done = b.reset(); !done) return std::unexpected(std::move(done.error()));
  // The first plan assumes the cut-out will work. It decides the cuts, and shows
  // cut_out_and_reframe whether any shot wants a person.
  b.plans = plan_scenes(b.t, r.fill, r.lines, r.words, true, r.seed);
  if (auto done = b.place_take(); !done) return std::unexpected(std::move(done.error()));
  b.cut_out_and_reframe();
  // Planned again with what the cut-out really gave, so the shots fit it. The clips already placed
  // stay as they are.
  b.plans = plan_scenes(b.t, r.fill, r.lines, r.words, b.cutout_ok, r.seed);
  // Taken now and not earlier, so that dress looks up media in the project as the steps above left
  // it.
  auto snapshot = project_snapshot(host);
  if (!snapshot) return std::unexpected(std::move(snapshot.error()));
  b.snapshot = std::move(*snapshot);
  if (auto done = b.dress(); !done) return std::unexpected(std::move(done.error()));
  return b.finish();
}

}  // namespace qm_mcp::project_template
