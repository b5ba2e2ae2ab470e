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
using qm_core::commands::CommandCall;

namespace {

struct PlacedClip {
  std::string id;
  std::int64_t start = 0;
  std::int64_t duration = 0;
};

double clamp_seconds(std::int64_t us) {
  return std::clamp(static_cast<double>(us) / 1e6, 0.2, 30.0);
}

struct Build {
  ToolHost& host;
  const BuildRequest& r;
  const tpl::ProjectTemplate& t;
  std::vector<std::string> notes{};
  std::vector<std::string> scene_lines{};
  std::vector<std::vector<PlacedClip>> placed{};
  std::vector<ScenePlan> plans{};
  Project snapshot{};
  std::int64_t end = 0;
  bool cutout_ok = false;
  std::uint64_t hits = 0;
  std::uint64_t beat_counter = 0;

  std::expected<std::vector<std::string>, std::string> apply(std::string_view name,
                                                             const json& args) {
    return apply_named(host, name, args);
  }

  // clip_add_shape carries no label, so the new shape is named by a clip_modify after it.
  std::expected<std::vector<std::string>, std::string> add_labelled_shape(
      json args, const std::string& label) {
    auto ids = apply("clip_add_shape", args);
    if (!ids || ids->empty()) return ids;
    auto named = apply("clip_modify", json{{"clip_ids", *ids}, {"label", label}});
    if (!named) return std::unexpected(std::move(named.error()));
    return ids;
  }

  bool media_exists(const std::string& text) const {
    return std::ranges::any_of(snapshot.media,
                               [&](const MediaRef& m) { return m.id.to_string() == text; });
  }

  std::expected<void, std::string> reset() {
    std::vector<CommandCall> calls;
    if (!r.project.timeline.clips.empty()) {
      json ids = json::array();
      for (const auto& c : r.project.timeline.clips) ids.push_back(c.id.to_string());
      auto del = make_command_call("clip_delete", json{{"clip_ids", ids}});
      if (!del) return std::unexpected(std::move(del.error()));
      calls.push_back(std::move(*del));
    }
    // A rebuild takes out the chapters the earlier build marked, so they are not doubled.
    if (r.project.presentation.template_use) {
      json old = json::array();
      for (const auto& m : r.project.timeline.markers) {
        if (m.kind != qm_core::model::marker::MarkerKind::chapter) continue;
        for (const auto& scene : t.scenes) {
          const auto space = m.title.find(' ');
          if (space != std::string::npos && space > 0 && m.title.substr(space + 1) == scene.role &&
              std::ranges::all_of(m.title.substr(0, space),
                                  [](unsigned char c) { return std::isdigit(c); })) {
            old.push_back(m.id.to_string());
            break;
          }
        }
      }
      if (!old.empty()) {
        auto del = make_command_call("marker_delete", json{{"marker_ids", old}});
        if (!del) return std::unexpected(std::move(del.error()));
        calls.push_back(std::move(*del));
      }
    }
    const MediaRef* take = nullptr;
    for (const auto& m : r.project.media)
      if (m.id.to_string() == r.take_id) take = &m;
    auto aspect =
        make_command_call("project_set_aspect", json{{"aspect", aspect_for_take(t.aspect, take)}});
    if (!aspect) return std::unexpected(std::move(aspect.error()));
    calls.push_back(std::move(*aspect));
    auto done = apply_command_via_host(host, calls);
    if (!done) return std::unexpected(std::move(done.error()));
    return {};
  }

  std::expected<void, std::string> place_take() {
    std::int64_t at = 0;
    for (const ScenePlan& plan : plans) {
      auto& scene = placed.emplace_back();
      for (const auto& cut : plan.cuts) {
        auto ids = apply("clip_add_from_media", json{{"media_id", r.take_id},
                                                     {"track", "screen"},
                                                     {"start", at},
                                                     {"duration", cut.length.us},
                                                     {"source_in", cut.start.us},
                                                     {"label", plan.scene->id}});
        if (!ids) return std::unexpected(std::move(ids.error()));
        if (!ids->empty()) scene.push_back({ids->front(), at, cut.length.us});
        at += cut.length.us;
      }
    }
    end = at;
    return {};
  }

  void cut_out_and_reframe() {
    cutout_ok = r.cutout_ready;
    const bool person = std::ranges::any_of(plans, [](const ScenePlan& p) {
      return p.shot &&
             (p.shot->needs == "person" || (p.shot->preset && p.shot->preset->size() >= 10 &&
                                            p.shot->preset->starts_with("presenter.")));
    });
    if (person) {
      for (const auto& scene : placed) {
        if (scene.empty()) continue;
        auto done =
            run_other_tool(host, tool_names::person_prepare, json{{"clip_id", scene.front().id}});
        // The tool answers with the face read but "ready": false when the cut-out itself failed.
        std::optional<std::string> failed;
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
    const bool upright =
        take && take->width && take->height && *take->height > 0 &&
        std::abs(static_cast<double>(*take->width) / *take->height - 0.5625) < 0.03;
    if (upright) return;
    for (const auto& scene : placed)
      for (const auto& clip : scene) {
        auto done = run_other_tool(host, tool_names::reframe_follow, json{{"clip_id", clip.id}});
        if (!done) {
          notes.push_back(fmt::format("Couldn't follow the face: {}.", done.error()));
          return;
        }
      }
  }

  // The hook's dark band and its title over the chosen clip; trouble becomes notes.
  void add_hook_title(const ScenePlan& plan, const PlacedClip& clip) {
    const tpl::TemplatePace& pace = *t.pace;
    auto word = tpl::json_text_field(plan.fill, "word");
    std::string phrase = word                     ? *word
                         : plan.cut_texts.empty() ? std::string()
                                                  : tpl::key_phrase(plan.cut_texts.front(), 2);
    if (phrase.empty()) return;
    auto shade = add_labelled_shape(
        json{{"shape", "rectangle"},
             {"start", clip.start},
             {"duration", clip.duration},
             {"rect", {{"x", 0}, {"y", 0}, {"width", 1}, {"height", 0.4}}},
             {"fill", "#000000"},
             {"gradient",
              {{"kind", "linear"}, {"from", "#000000B0"}, {"to", "#00000000"}, {"angle", 90}}}},
        "Hook shade");
    if (!shade) notes.push_back(fmt::format("Couldn't add the hook's shade: {}.", shade.error()));
    const double seconds = std::min(4.0, clamp_seconds(clip.duration));
    auto title = apply(
        "preset_apply",
        json{{"preset_id", pace.hook_title},
             {"start", clip.start},
             {"values", title_values(pace.hook_title, phrase, pace.hook_font, seconds, 0.7)}});
    if (!title) {
      notes.push_back(fmt::format("Couldn't add the hook's title: {}.", title.error()));
      return;
    }
    if (auto top = align_top(host, *title, 0.08f); !top)
      notes.push_back(fmt::format("Couldn't add the hook's title: {}.", top.error()));
  }

  void word_card(const PlacedClip& clip, const std::string& phrase, std::uint64_t v,
                 double seconds) {
    const tpl::TemplatePace& pace = *t.pace;
    if (phrase.empty() || pace.insert_fills.empty() || pace.insert_titles.empty()) return;
    auto card = add_labelled_shape(json{{"shape", "rectangle"},
                                        {"start", clip.start},
                                        {"duration", clip.duration},
                                        {"rect", {{"x", 0}, {"y", 0}, {"width", 1}, {"height", 1}}},
                                        {"fill", pace.insert_fills[v % pace.insert_fills.size()]}},
                                   "Word card");
    if (!card) {
      notes.push_back(fmt::format("Left one beat plain: {}.", card.error()));
      return;
    }
    const std::string& preset = pace.insert_titles[v % pace.insert_titles.size()];
    auto words =
        apply("preset_apply",
              json{{"preset_id", preset},
                   {"start", clip.start},
                   {"values", title_values(preset, phrase, pace.split_font, seconds, 0.9)}});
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
    const auto& pattern = plan.scene->beats.empty() ? pace.order : plan.scene->beats;
    if (pattern.empty()) return;
    const std::int64_t scene_start = clips.front().start;
    for (std::size_t i = 0; i < clips.size(); ++i) {
      const PlacedClip& clip = clips[i];
      if (clip.id == chosen) continue;
      const std::string& beat = pattern[beat_counter % pattern.size()];
      ++beat_counter;
      const std::uint64_t v = r.seed + beat_counter;
      const double seconds = clamp_seconds(clip.duration);
      if (beat == "work") {
        auto footage = tpl::json_text_field(plan.fill, "footage");
        if (footage && media_exists(*footage)) {
          auto done = apply("clip_add_from_media", json{{"media_id", *footage},
                                                        {"track", "broll"},
                                                        {"start", clip.start},
                                                        {"duration", clip.duration},
                                                        {"source_in", clip.start - scene_start},
                                                        {"volume", 0}});
          if (!done) notes.push_back(fmt::format("Left one beat plain: {}.", done.error()));
        } else {
          (void)punch_in(host, clip.id, v);
        }
        continue;
      }
      const std::string phrase =
          i < plan.cut_texts.size() ? tpl::key_phrase(plan.cut_texts[i], 3) : std::string();
      if (beat == "insert") {
        word_card(clip, phrase, v, seconds);
      } else if (beat == "punch") {
        if (auto done = punch_in(host, clip.id, v); !done)
          notes.push_back(fmt::format("Left one beat plain: {}.", done.error()));
      } else if (beat == "split") {
        const auto* split = qm_core::catalog::presets::find(pace.split);
        if (cutout_ok || (split && split->needs != "person")) {
          if (phrase.empty()) continue;
          auto done = apply(
              "preset_apply",
              json{{"preset_id", pace.split},
                   {"start", clip.start},
                   {"target", clip.id},
                   {"values", {{"text", phrase}, {"font", pace.split_font}, {"length", seconds}}}});
          if (!done) notes.push_back(fmt::format("Left one beat plain: {}.", done.error()));
        } else {
          word_card(clip, phrase, v, seconds);
        }
      }
    }
  }

  std::expected<void, std::string> dress() {
    beat_counter = r.seed % 4;
    const std::size_t count = std::min(plans.size(), placed.size());
    for (std::size_t k = 0; k < count; ++k) {
      const ScenePlan& plan = plans[k];
      const auto& clips = placed[k];
      if (clips.empty()) continue;
      const tpl::TemplateScene& scene = *plan.scene;
      const std::int64_t start = clips.front().start;
      const PlacedClip* chosen = &clips.front();
      if (scene.role != "hook")
        for (const auto& c : clips)
          if (c.duration >= chosen->duration) chosen = &c;
      auto marker = apply(
          "marker_add", json{{"kind", "chapter"},
                             {"time", start},
                             {"title", fmt::format("{} {}", scene_lines.size() + 1, scene.role)}});
      if (!marker) return std::unexpected(std::move(marker.error()));
      std::int64_t length = 0;
      for (const auto& cut : plan.cuts) length += cut.length.us;
      scene_lines.push_back(fmt::format("{} {:.1f} s, {}", scene.id,
                                        static_cast<double>(length) / 1e6, look_name(plan.shot)));
      const tpl::TemplateShot* shot = plan.shot;
      if (shot && shot->work) {
        auto media = tpl::json_text_field(plan.fill, *shot->work);
        if (media && media_exists(*media)) {
          auto done = apply("clip_add_from_media", json{{"media_id", *media},
                                                        {"track", "broll"},
                                                        {"start", chosen->start},
                                                        {"duration", chosen->duration},
                                                        {"volume", 0}});
          if (!done) return std::unexpected(std::move(done.error()));
        }
      }
      if (shot && shot->preset && t.pace && *shot->preset == t.pace->punch) {
        if (auto done = punch_in(host, chosen->id, r.seed); !done)
          return std::unexpected(std::move(done.error()));
      } else if (shot && shot->preset) {
        json values = shot_values(*shot->preset, shot->values, plan.fill, snapshot.media);
        for (const auto& [key, value] : shot->fixed) values[key] = value.get();
        values["length"] = clamp_seconds(chosen->duration);
        json args = {{"preset_id", *shot->preset}, {"start", chosen->start}, {"values", values}};
        if (shot->preset->starts_with("presenter.")) args["target"] = chosen->id;
        auto done = apply("preset_apply", args);
        if (!done) return std::unexpected(std::move(done.error()));
        const auto* entry = qm_core::catalog::presets::find(*shot->preset);
        if (hits < t.max_sound_hits && entry && entry->sound &&
            entry->sound->preset != "soft_whoosh") {
          const auto offset =
              static_cast<std::int64_t>(static_cast<double>(entry->sound->at) * 1e6);
          if (run_other_tool(
                  host, tool_names::sfx_generate,
                  json{{"preset", entry->sound->preset}, {"start", chosen->start + offset}}))
            ++hits;
        }
      }
      for (const auto& overlay : scene.overlays) {
        if (std::ranges::any_of(overlay.required_slots, [&](const std::string& s) {
              return !tpl::json_text_field(plan.fill, s);
            }))
          continue;
        json values = shot_values(overlay.preset, overlay.values, plan.fill, snapshot.media);
        for (const auto& [key, value] : overlay.fixed) values[key] = value.get();
        auto done =
            apply("preset_apply",
                  json{{"preset_id", overlay.preset},
                       {"start", start + static_cast<std::int64_t>(std::llround(overlay.at * 1e6))},
                       {"values", values}});
        if (!done) return std::unexpected(std::move(done.error()));
        if (overlay.top)
          if (auto top = align_top(host, *done, *overlay.top); !top)
            return std::unexpected(std::move(top.error()));
      }
      if (scene.role == "hook" && plan.word_flag) add_hook_title(plan, *chosen);
      if (t.pace) beats(plan, clips, chosen->id);
    }
    return {};
  }

  bool caption_has_background(const qm_core::model::clip::Clip& clip) const {
    const json j = qm_core::rec::to_tree(clip);
    const json* content = j.contains("content") ? &j["content"] : nullptr;
    return j.value("kind", "") == "caption" && content && content->is_object() &&
           content->contains("background") && !(*content)["background"].is_null();
  }

  std::expected<void, std::string> caption_shade() {
    auto project = project_snapshot(host);
    if (!project) return std::unexpected(std::move(project.error()));
    if (std::ranges::none_of(project->timeline.clips,
                             [](const auto& c) { return c.label == "Caption on shade"; })) {
      auto done = add_labelled_shape(
          json{{"shape", "rectangle"},
               {"start", 0},
               {"duration", std::max<std::int64_t>(end, 1)},
               {"rect", {{"x", 0}, {"y", 0.35}, {"width", 1}, {"height", 0.65}}},
               {"fill", "#000000"},
               {"gradient",
                {{"kind", "linear"}, {"from", "#00000000"}, {"to", "#000000B0"}, {"angle", 90}}}},
          "Caption on shade");
      if (!done) return std::unexpected(std::move(done.error()));
    }
    return {};
  }

  std::expected<void, std::string> settle_caption_shade() {
    auto project = project_snapshot(host);
    if (!project) return std::unexpected(std::move(project.error()));
    json shades = json::array();
    bool own = false;
    for (const auto& c : project->timeline.clips) {
      if (c.label == "Caption on shade") shades.push_back(c.id.to_string());
      own = own || caption_has_background(c);
    }
    if (!own || shades.empty()) return {};
    auto done = apply("clip_delete", json{{"clip_ids", shades}});
    if (!done) return std::unexpected(std::move(done.error()));
    return {};
  }

  json need_you(const design_fix::AutoFixReport& p) const {
    json items = json::array();
    for (auto& rule : design_fix::rule_summaries(p.remaining)) items.push_back(std::move(rule));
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
      const std::string& look = t.looks[r.seed % t.looks.size()];
      for (const auto& scene : placed)
        for (const auto& clip : scene)
          if (auto done = apply("preset_apply", json{{"preset_id", look}, {"target", clip.id}});
              !done)
            return std::unexpected(std::move(done.error()));
    }
    if (t.zoom_on_clicks)
      if (auto done = run_other_tool(host, tool_names::zoom_auto, json::object()); !done)
        notes.push_back(fmt::format("Couldn't add zooms: {}.", done.error()));
    if (auto done = caption_shade(); !done) return std::unexpected(std::move(done.error()));
    json captions = {{"media_id", r.take_id},
                     {"style", t.captions.style},
                     {"position", t.captions.position},
                     {"max_words", t.captions.max_words},
                     {"font", t.captions.font},
                     {"scale", t.captions.scale},
                     {"overrides", fill_json(t.captions.overrides)}};
    if (t.captions.accent) captions["accent"] = *t.captions.accent;
    if (auto done = apply("captions_generate", captions); !done)
      return std::unexpected(std::move(done.error()));
    if (auto done = settle_caption_shade(); !done) return std::unexpected(std::move(done.error()));
    if (auto track = music::pick_track(t.music.moods, t.music.kind, r.seed)) {
      if (auto done =
              run_other_tool(host, tool_names::music_add,
                             json{{"id", *track}, {"duration", end}, {"volume", t.music.volume}});
          !done)
        return std::unexpected(std::move(done.error()));
    } else {
      notes.push_back("No fitting music was found.");
    }
    qm_core::model::presentation::TemplateUse use;
    use.id = t.id;
    use.version = t.version;
    use.seed = r.seed;
    use.brief = r.brief;
    use.fill = qm_core::rec::to_tree(r.fill);
    if (auto done =
            apply("project_set_template_use", json{{"template", qm_core::rec::to_tree(use)}});
        !done)
      return std::unexpected(std::move(done.error()));
    for (auto& note : kit_apply::apply_kit_assets(host, kit_apply::ending_range(host, 4'000'000)))
      notes.push_back(std::move(note));
    auto p = design_fix::auto_fix(host);
    if (!p) return std::unexpected(std::move(p.error()));
    for (const ScenePlan& plan : plans)
      for (const auto& blank : unused_fill_keys(plan))
        notes.push_back(fmt::format("{}.{} wasn't shown: this scene's shot doesn't use it.",
                                    plan.scene->id, blank));
    json report = json::object();
    report["ok"] = true;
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
  b.plans = plan_scenes(b.t, r.fill, r.lines, r.words, true, r.seed);
  if (auto done = b.place_take(); !done) return std::unexpected(std::move(done.error()));
  b.cut_out_and_reframe();
  b.plans = plan_scenes(b.t, r.fill, r.lines, r.words, b.cutout_ok, r.seed);
  auto snapshot = project_snapshot(host);
  if (!snapshot) return std::unexpected(std::move(snapshot.error()));
  b.snapshot = std::move(*snapshot);
  if (auto done = b.dress(); !done) return std::unexpected(std::move(done.error()));
  return b.finish();
}

}  // namespace qm_mcp::project_template
