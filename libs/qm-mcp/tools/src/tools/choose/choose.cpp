/*
 * Answers the tools presets_choose and captions_auto, publishes their definitions with those of
 * scenes_build and music_auto, and routes calls by name. presets_choose reads its arguments, then
 * ranks catalogue items inside one visit to the project. captions_auto is a chain of separate
 * steps: old captions out, settings read, new captions generated, shade added and then kept or
 * dropped, words corrected. The steps hand results on through locals of that function, such as the
 * undo depth, and a failing step ends the chain with its own answer.
 */
#include "tools/choose/choose.hpp"

#include <set>
#include <utility>

#include "qm/core/edit/document.hpp"
#include "qm/mcp/tools/tool_calls.hpp"
#include "qm/mcp/tools/results.hpp"
#include "tools/choose/captions.hpp"
#include "tools/choose/choice.hpp"
#include "tools/choose/facts.hpp"
#include "tools/choose/items.hpp"
#include "tools/choose/looks.hpp"
#include "tools/choose/scenes/scenes.hpp"
#include "tools/json_access.hpp"
#include "tools/text/utf8.hpp"
#include "tools/tool_entry.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/commands/captions/captions_generate.hpp"

namespace qm_mcp::choose {

using nlohmann::json;

namespace {

// The order inside a row carries weight: catalogue_choices gives the first id the largest bonus
// and one point less for each place after it. The keys have to agree with the "goal" enum in
// definitions().
constexpr std::string_view goal_table = R"goals({
  "saas": ["graphic.end_card.window", "graphic.end_card.wordmark", "graphic.end_card.window_light",
           "graphic.end_card.glass", "graphic.end_card.split_right", "graphic.cta.start_free_trial",
           "graphic.cta.dual_buttons", "graphic.cta.book_demo", "graphic.cta.feature_ticks",
           "graphic.cta.logo_end_card"],
  "app": ["graphic.end_card.window", "graphic.end_card.wordmark_brand", "graphic.end_card.glass",
          "graphic.end_card.window_light", "graphic.cta.download_button", "graphic.cta.store_badges",
          "graphic.cta.phone_end_card", "graphic.cta.platform_chips", "graphic.cta.install_banner"],
  "social": ["graphic.end_card.watch_next", "graphic.end_card.watch_next_dark",
             "graphic.end_card.glass_solid", "graphic.end_card.wordmark_brand",
             "graphic.cta.link_in_bio", "graphic.cta.follow_card", "graphic.cta.like_share_save",
             "graphic.cta.swipe_up", "graphic.cta.comment_link", "graphic.cta.social_handles",
             "graphic.cta.thanks_watching"],
  "shop": ["graphic.end_card.poster", "graphic.end_card.split", "graphic.end_card.poster_serif",
           "graphic.end_card.glass_solid", "graphic.cta.shop_now", "graphic.cta.limited_time",
           "graphic.cta.promo_code", "graphic.cta.price_offer"]
})goals";

constexpr std::string_view shade_kept =
    "A dark shade was put under the captions (the layer \"Caption shade\"). Call again with "
    "shade: false, or delete that layer, to do without it.";
constexpr std::string_view no_shade = "No shade under the captions.";

json typed(const char* type) { return json{{"type", type}}; }
json typed(const char* type, const char* description) {
  return json{{"type", type}, {"description", description}};
}

json string_enum(std::initializer_list<const char*> values, const char* description) {
  json p = json{{"type", "string"}, {"enum", json::array()}};
  for (const char* v : values) p["enum"].push_back(v);
  if (description) p["description"] = description;
  return p;
}

using tools::texts_of;

// Built from roles(), as is the enum in definitions(), so that the message, the schema and is_role
// cannot drift apart.
std::string role_error() {
  std::string text = "role is one of: ";
  bool first = true;
  for (std::string_view r : roles()) {
    if (!first) text += ", ";
    text += r;
    first = false;
  }
  return text + ".";
}

// A non-negative integer, 0 read as 1 and anything above 12 as 12; else 4.
std::size_t read_count(const json& args) {
  const json* c = tools::member(args, "count");
  if (!c) return 4;
  // Has to be tested before is_number_integer, which is also true for unsigned numbers; read as a
  // signed integer, a huge value could turn negative and give 4 instead of 12.
  if (c->is_number_unsigned()) return std::clamp<std::uint64_t>(c->get<std::uint64_t>(), 1, 12);
  if (c->is_number_integer()) {
    // Signed numbers come here: -3 gives 4, while 0 and 50 give 1 and 12 on either path. A
    // fraction such as 2.5 falls through to 4.
    const auto v = c->get<std::int64_t>();
    return v < 0 ? 4 : static_cast<std::size_t>(std::clamp<std::int64_t>(v, 1, 12));
  }
  return 4;
}

// Steps run through the host that also did their work when the document changed.
template <class Step>
Answer on_project(ToolHost& host, Step step) {
  return host.with_project([&](qm_core::edit::Document& d) -> Answer { return step(d); });
}

}  // namespace

std::vector<std::string> cta_catalogue(std::string_view goal) {
  // Parsed without exceptions: a broken table comes back as a discarded value, fails the is_object
  // test and yields an empty list rather than a throw.
  const json table = json::parse(goal_table, nullptr, false);
  if (!table.is_object()) return {};
  auto row = table.find(goal);
  // An unknown goal gets the "saas" row, the same one preset_choice_report uses when no goal is
  // given.
  if (row == table.end()) row = table.find("saas");
  return row == table.end() ? std::vector<std::string>{} : texts_of(*row);
}

json definitions() {
  json out = json::array();

  json role = json{{"type", "string"}, {"enum", json::array()}};
  for (std::string_view r : roles()) role["enum"].push_back(std::string(r));
  json choose_props = json::object();
  choose_props["role"] = std::move(role);
  choose_props["query"] = typed("string", "What you want.");
  choose_props["count"] = typed("integer", "Default 4.");
  choose_props["mood"] =
      typed("string",
            "One word, the same every scene: tech, energetic, warm, minimal, playful, cinematic.");
  choose_props["goal"] = string_enum({"saas", "app", "social", "shop"}, "Picks the ending.");
  choose_props["aspect"] = string_enum({"9:16", "16:9", "1:1", "4:5"}, "The shape, if not set.");
  choose_props["safe"] = typed("boolean", "Only foolproof items.");
  out.push_back(tools::tool_entry(
      "presets_choose",
      "A few catalogue items for a scene's job, least used first. Start here, not the whole "
      "catalogue. Fill every `fill` blank with real words; never invent ratings, prices or counts.",
      json{{"type", "object"}, {"properties", std::move(choose_props)}, {"required", {"role"}}}));

  out.push_back(scenes::scenes_build_definition());

  json caption_props = json::object();
  caption_props["style"] =
      string_enum({"mixed_serif", "active_box", "karaoke", "stacked"}, nullptr);
  caption_props["shade"] = typed("boolean", "Dark shade under them.");
  caption_props["spell"] = json{{"type", "object"},
                                {"additionalProperties", typed("string")},
                                {"description", "Heard word to right spelling."}};
  out.push_back(tools::tool_entry(
      "captions_auto",
      "Captions from the spoken words, replacing any there. Returns the lines. Transcribe first.",
      json{{"type", "object"}, {"properties", std::move(caption_props)}}));

  json music_props = json::object();
  music_props["mood"] =
      typed("string", "One word: energetic, tech, warm, minimal, playful, cinematic.");
  out.push_back(
      tools::tool_entry("music_auto", "Adds a track that fits, ducked under speech.",
                        json{{"type", "object"}, {"properties", std::move(music_props)}}));
  return out;
}

// No value means the name is none of these four, so the caller can tell an unknown tool from one
// that ran and failed, which gives an Answer holding an error.
std::optional<Answer> call(ToolHost& host, std::string_view name, const json& args) {
  if (name == "music_auto") return music_auto(host, args);
  if (name == "scenes_build") return scenes::scenes_build(host, args);
  if (name == "captions_auto") return captions_auto(host, args);
  if (name == "presets_choose") return presets_choose(host, args);
  return std::nullopt;
}

// ---- presets_choose ----

json preset_choice_report(const qm_core::model::project::Project& project, const json& favourites,
                          const json& args, std::string_view role, std::string_view query,
                          std::size_t count, bool safe) {
  ProjectFacts facts = project_facts(project);
  // The person's own favourites are added only when the project has no brand; with one, the
  // ranking uses just the favourites that project_facts found.
  if (!project.presentation.brand)
    for (std::string& f : texts_of(favourites)) facts.favourites.insert(std::move(f));

  const std::string* mood_arg = tools::text_member(args, "mood");
  const std::string mood = text::lower(mood_arg ? *mood_arg : std::string("minimal"));
  std::optional<std::string> direction;
  if (const std::string* d = tools::text_member(args, "direction")) direction = *d;
  const std::optional<Direction> look = pick_look(direction, mood, facts.variation);

  const std::string* goal_arg = tools::text_member(args, "goal");
  const std::string goal = goal_arg ? *goal_arg : std::string("saas");
  std::vector<std::string> preferred;
  // An ending is chosen by goal, any other role by the look's family of items. With neither, the
  // list stays empty and the ranking rests on words, text size and favourites.
  if (role == "cta") {
    preferred = cta_catalogue(goal);
  } else if (look) {
    if (const auto* family = look->family_for(role)) preferred = *family;
  }

  // An `aspect` argument that parses replaces the project's shape for this whole answer, text
  // measurement and blanks included; one that does not parse is ignored without an error. The
  // project itself is not changed.
  qm_core::model::project::Aspect aspect = project.aspect;
  if (const std::string* a = tools::text_member(args, "aspect"))
    if (auto parsed = qm_core::model::project::Aspect::parse(*a)) aspect = *parsed;

  const auto& clips = project.timeline.clips;
  json answer = json::object();
  answer["look"] = look ? json(look->id) : json(nullptr);
  answer["look_is_for"] = look ? json(look->use_when) : json(nullptr);
  answer["aspect"] = aspect.fmt();
  answer["person_on_camera"] = facts.person_on_camera;
  answer["speech_captions_work"] = facts.speech;
  answer["choices"] =
      json(catalogue_choices(clips, facts, role, query, count, safe, preferred, aspect));
  // Small items to go with the main one, at most 3 and with no query or preferred list; for other
  // roles the key is still there as an empty array.
  json extra = json::array();
  if (role == "feature" || role == "steps" || role == "proof")
    extra = json(catalogue_choices(clips, facts, "extra", "", 3, safe, {}, aspect));
  answer["extra_ideas"] = std::move(extra);
  return answer;
}

Answer presets_choose(ToolHost& host, const json& args) {
  const json favourites = host.favourites();
  const std::string* role = tools::text_member(args, "role");
  if (!role || !is_role(*role)) return std::unexpected(role_error());
  const std::string* query_arg = tools::text_member(args, "query");
  const std::string query = query_arg ? *query_arg : std::string();
  const std::size_t count = read_count(args);
  const bool safe = tools::true_member(args, "safe");
  auto answer = on_project(host, [&](qm_core::edit::Document& d) -> Answer {
    return preset_choice_report(d.project(), favourites, args, *role, query, count, safe);
  });
  if (!answer) return answer;
  return dispatch::json_text_result(*answer);
}

// ---- captions_auto ----

namespace {

// Three sources in rising order of priority: fixed defaults with the asked-for style, the caption
// settings of the project's template, and a favourite style. In a project with template settings,
// asking for "karaoke" therefore has no effect, as settings->style is sent instead.
json generate_arguments(
    ToolHost& host, const std::string& style, const std::optional<std::string>& font,
    const std::optional<qm_core::catalog::project_template::TemplateCaptions>& settings) {
  json args = json::object();
  if (settings) {
    args["style"] = settings->style;
    args["position"] = settings->position;
    args["max_words"] = settings->max_words;
    args["font"] = settings->font;
    args["scale"] = settings->scale;
    json overrides = json::object();
    for (const auto& [key, value] : settings->overrides) overrides[key] = value.get();
    args["override"] = std::move(overrides);
  } else {
    args["style"] = style;
    args["position"] = "bottom";
    args["max_words"] = 3;
    args["override"] = {
        {"sizing", "fit"},
        {"shadow", {{"color", "#000000"}, {"opacity", 0.9}, {"blur", 30}, {"x", 0}, {"y", 4}}}};
    if (font) args["font"] = *font;
  }
  // An empty list and no value differ here: a brand without favourites gives an empty kit and so
  // no favourite style, while no brand at all falls back to the person's own list.
  std::optional<std::vector<std::string>> kit;
  (void)host.with_project([&](qm_core::edit::Document& d) -> Answer {
    if (const auto& brand = d.project().presentation.brand) kit = brand->favourites;
    return json(nullptr);
  });
  const std::vector<std::string> keys = kit ? *kit : texts_of(host.favourites());
  // A favourite style that exists wins by sending no arguments: everything built above, template
  // settings included, is dropped, and the choice is left to the command.
  if (favourite_caption_style(keys)) return json::object();
  return args;
}

}  // namespace

Answer captions_auto(ToolHost& host, const json& args) {
  std::string style = "mixed_serif";
  // A style outside these four is not an error; mixed_serif stays.
  if (const std::string* s = tools::text_member(args, "style"))
    if (*s == "mixed_serif" || *s == "active_box" || *s == "karaoke" || *s == "stacked") style = *s;

  // Filled by clear_captions and used again only by spell_captions at the end, so that all the
  // edits in between fall into one undo step.
  std::size_t depth = 0;
  if (auto cleared = on_project(host, [&](auto& d) { return clear_captions(d, depth); }); !cleared)
    return cleared;
  // Whatever the steps below answer, what they already changed is saved.
  struct Saved {
    ToolHost& host;
    bool changed = true;
    // Runs on each return after this point, success included, but not when clearing failed, as the
    // object does not exist yet then.
    ~Saved() {
      if (changed) host.project_changed();
    }
  } saved{host};
  std::optional<std::string> font;
  std::optional<qm_core::catalog::project_template::TemplateCaptions> settings;
  // Has to sit between clearing and generating: earlier, the fonts of the old captions would be
  // counted, and later those of the new ones.
  if (auto read = on_project(host, [&](auto& d) { return caption_settings(d, font, settings); });
      !read)
    return read;
  if (auto made = dispatch::run_tool(
          host,
          qm_core::commands::CommandCall::name_of<
              qm_core::commands::captions::captions_generate::CaptionsGenerate>(),
          generate_arguments(host, style, font, settings));
      !made)
    return made;
  // The shade goes under the captions just made, for their span.
  if (auto shaded = on_project(host, [&](auto& d) { return add_caption_shade(d); }); !shaded)
    return shaded;

  std::optional<bool> request;
  // Absent or not a boolean, the request stays empty and settle_caption_shade decides from how the
  // captions are drawn; `true` keeps the shade whatever they draw.
  if (const json* s = tools::member(args, "shade"); s && s->is_boolean()) request = s->get<bool>();
  bool present = false;
  // May delete the shade that was added a moment ago. It needs the generated captions in place,
  // because their backgrounds decide when there is no request.
  if (auto settled =
          on_project(host, [&](auto& d) { return settle_caption_shade(d, present, request); });
      !settled)
    return settled;

  Spellings spellings;
  std::set<std::string> not_found;
  if (const json* spell = tools::member(args, "spell"); spell && spell->is_object()) {
    // Each word starts as not found and spell_captions takes out those it matches, so what is left
    // matched no text. The insert comes before the move, which gives the pair's strings away. A
    // pair that spell_pairs rejects appears in neither collection.
    for (const auto& [key, value] : spell->items()) {
      if (auto pair = spell_pairs(key, value)) {
        not_found.insert(pair->first);
        spellings.push_back(std::move(*pair));
      }
    }
  }
  std::vector<std::string> lines;
  // Called even without spellings, since it also collects the lines and merges the undo steps.
  if (auto spelled = on_project(
          host, [&](auto& d) { return spell_captions(d, lines, spellings, not_found, depth); });
      !spelled)
    return spelled;

  json answer = json::object();
  answer["ok"] = true;
  answer["lines"] = lines;
  answer["not_found"] = json(std::vector<std::string>(not_found.begin(), not_found.end()));
  answer["shade"] = present ? shade_kept : no_shade;
  answer["next"] = "Read the lines. If a name or word is spelled wrong, call again with `spell`.";
  return dispatch::json_text_result(answer);
}

}  // namespace qm_mcp::choose
