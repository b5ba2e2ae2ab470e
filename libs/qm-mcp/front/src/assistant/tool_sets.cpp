/*
 * Decides which tools a model sees in a turn. The hosted list holds each permitted tool but marks
 * those outside the base set for deferred loading, leaving the rest to the provider's search tool.
 * The portable set keeps two lists: everything permitted, and a smaller loaded one that starts
 * from the base set and grows by tools the conversation already used and, for a local server, by
 * guesses from the request. Both go through the same filter, so a tool hidden from one is hidden
 * from the other.
 */
#include "qm/mcp/assistant/tool_sets.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "qm/mcp/assistant/tool_match.hpp"
#include "qm/mcp/assistant/turn_loop.hpp"
#include "qm/ai/assistant.hpp"
#include "qm/languages/models.hpp"
#include "qm/mcp/tools/dispatch.hpp"
#include "qm/mcp/tools/model_tools.hpp"
#include "qm/mcp/tools/tool_names.hpp"
#include "qm/mcp/tools/tool_row.hpp"
#include "tools/dispatch/tool_rows.hpp"

namespace qm_mcp::assistant {

using nlohmann::json;

namespace {

// The tools and edit commands a turn loads from the start: those whose rows say so.
std::vector<std::string_view> base_set(bool lite) {
  std::vector<std::string_view> out;
  for (const qm_mcp::dispatch::ToolRow& row : qm_mcp::dispatch::tool_rows())
    if (lite ? row.assistant.lite_base : row.assistant.full_base) out.push_back(row.name);
  for (const qm_mcp::dispatch::EditRow& row : qm_mcp::dispatch::edit_rows())
    if (lite ? row.assistant.lite_base : row.assistant.full_base) out.push_back(row.name);
  return out;
}

// Words of a request that suggest tools, in the order they are offered.
struct KeywordRow {
  std::vector<std::string_view> words;
  std::vector<std::string_view> tools;
};

// Row order matters, because earlier rows fill the limited number of extras first. A word may
// stand in several rows: "cut" suggests clip_set_duration, clip_trim and then clip_split. Words
// are compared whole with the output of query_words, so they must be lower case, and a stop word
// placed here would never match.
const std::vector<KeywordRow>& keyword_rows() {
  static const std::vector<KeywordRow> rows = {
      {{"long", "longer", "short", "shorter", "shorten", "lengthen", "length", "duration", "frame",
        "frames", "second", "seconds", "sec", "secs", "cut"},
       {"clip_set_duration", "clip_trim"}},
      {{"split", "cut", "half", "halves", "pieces", "parts"}, {"clip_split"}},
      {{"delete", "remove", "drop", "rid", "erase"}, {"clip_delete", "clip_ripple_delete"}},
      {{"gap", "gaps", "close", "ripple"}, {"clip_ripple_delete", "clip_move"}},
      {{"move", "start", "starts", "later", "earlier", "shift", "after", "before", "swap", "order",
        "reorder"},
       {"clip_move"}},
      {{"transparent", "opacity", "fade",     "bigger",  "smaller", "scale",   "size",
        "resize",      "rotate",  "position", "left",    "right",   "top",     "bottom",
        "center",      "centre",  "corner",   "corners", "round",   "rounded", "shadow",
        "fit",         "fill",    "crop",     "flip"},
       {"clip_modify"}},
      {{"fade", "fades", "fading"}, {"clip_set_fades"}},
      {{"title", "text", "words", "heading", "headline", "label", "caption", "subtitle"},
       {"clip_add_text"}},
      {{"captions", "subtitles",
        "transcribe",  // not a tool: a word of the request
        "transcript"},
       {tool_names::captions_auto}},
      {{"music", "song", "soundtrack", "beat", "background"},
       {tool_names::music_list, tool_names::music_add}},
      {{"volume", "louder", "quieter", "loud", "quiet", "mute", "unmute", "silent", "sound",
        "audio"},
       {"clip_set_volume", "clip_set_muted"}},
      {{"speed", "faster", "slower", "slow", "fast", "speedup"}, {"clip_set_speed"}},
      {{"transition", "transitions", "crossfade", "dissolve", "wipe"}, {"clip_set_transition"}},
      {{"animate", "animation", "animations", "entrance", "pop", "bounce", "slide", "zoom"},
       {"clip_set_animation"}},
      {{"zoom", "zooms", "zoomin"}, {"zoom_add"}},
      {{"copy", "duplicate", "repeat", "twice"}, {"clip_duplicate"}},
      {{"undo", "revert", "back"}, {tool_names::history_undo}},
      {{"shape", "rectangle", "circle", "box", "arrow"}, {"clip_add_shape"}},
      {{"emoji"}, {"clip_add_emoji"}},
      {{"color", "colour", "grade", "brighter", "darker", "warmer", "cooler", "saturation",
        "contrast"},
       {"clip_modify"}},
  };
  return rows;
}

// Singular forms are enough for "seconds" and "frames", because query_words adds the singular of
// longer plurals.
constexpr std::array<std::string_view, 3> time_words = {"sec", "second", "frame"};
constexpr std::array<std::string_view, 5> split_words = {"half", "halves", "pieces", "split",
                                                         "parts"};
constexpr std::size_t most_extras = 6;
// Counted in bytes of the tools' serialized JSON, so a few long schemas can use up the room before
// six tools are taken.
constexpr std::size_t most_extra_bytes = 14'000;

bool in(std::span<const std::string_view> names, std::string_view name) {
  return std::ranges::find(names, name) != names.end();
}

std::string tool_name(const json& tool) {
  const auto n = tool.find("name");
  return n != tool.end() && n->is_string() ? n->get<std::string>() : std::string();
}

// The filter shared by both paths. None means the tool must not be offered at all: either it is
// barred outright, or it is a picture tool while frames are not allowed. What passes is given in
// the form model_tool makes for the chosen size.
std::optional<json> offered_entry(bool frames_allowed, bool lite, const json& entry) {
  const std::string name = tool_name(entry);
  if (is_never_offered_tool(name)) return std::nullopt;
  if (!frames_allowed && is_picture_tool(name)) return std::nullopt;
  return qm_mcp::assistant::model_tool(lite, entry);
}

json catalogue_tools() {
  json list = qm_mcp::dispatch::tools_list();
  return list.is_object() && list.contains("tools") ? list.at("tools") : json::array();
}

// The pointer leads into the list, so the list must not change while the pointer is in use.
const json* find_tool(const json& list, std::string_view name) {
  for (const auto& t : list)
    if (tool_name(t) == name) return &t;
  return nullptr;
}

}  // namespace

// Built on first use and kept for the run, so the span stays valid. The names are views into the
// tool rows, which therefore have to live as long.
std::span<const std::string_view> lite_base_tools() {
  static const std::vector<std::string_view> names = base_set(true);
  return names;
}
std::span<const std::string_view> full_base_tools() {
  static const std::vector<std::string_view> names = base_set(false);
  return names;
}

// The model catalogue's answer comes first; the name test serves only models it has no answer for.
bool is_lite_model(std::string_view model) {
  if (const auto lite = qm_languages::models::model_is_lite(model)) return *lite;
  return model.find("haiku") != std::string_view::npos;
}

// Tools outside the base set are still sent, but marked, so that the search tool can bring them in
// when needed.
std::optional<json> hosted_tool_entry(bool frames_allowed, bool lite, const json& entry) {
  auto tool = offered_entry(frames_allowed, lite, entry);
  if (!tool) return std::nullopt;
  if (!in(lite ? lite_base_tools() : full_base_tools(), tool_name(*tool)))
    (*tool)["defer_loading"] = true;
  return tool;
}

// Adds no loading mark, because portable_tools_from itself picks what is loaded.
std::optional<json> portable_tool_entry(bool frames_allowed, bool lite, const json& entry) {
  return offered_entry(frames_allowed, lite, entry);
}

// The search entry has to be present for the deferred tools to be reachable, and its name is the
// one the intro prompt tells the model to call.
json assistant_tools(bool frames_allowed, bool lite) {
  json out = json::array(
      {{{"type", "tool_search_tool_bm25_20251119"}, {"name", "tool_search_tool_bm25"}}});
  for (const auto& entry : catalogue_tools())
    if (auto tool = hosted_tool_entry(frames_allowed, lite, entry)) out.push_back(std::move(*tool));
  for (const auto& t : qm_ai::assistant::server_tools()) out.push_back(t);
  return out;
}

// Stands in for the hosted search when the portable set is used. The query is its one required
// argument.
json tool_search_definition() {
  return json{{"name", "tool_search"},
              {"description",
               "Find Quillmont editing tools by name or short keywords. Matching tools become "
               "available for your next "
               "request. Search before using a tool not currently listed."},
              {"input_schema",
               {{"type", "object"},
                {"properties", {{"query", {{"type", "string"}}}}},
                {"required", {"query"}}}}};
}

PortableTools portable_tools(bool frames_allowed, bool local_server, const json& conversation,
                             std::string_view request) {
  return portable_tools_from(catalogue_tools(), frames_allowed, local_server, conversation,
                             request);
}

// Takes the catalogue as an argument, so the choice can be made for any list of tools. For a local
// server the lite base set and lite tool forms are used, and extras are guessed from the request.
PortableTools portable_tools_from(const json& catalogue, bool frames_allowed, bool local_server,
                                  const json& conversation, std::string_view request) {
  PortableTools t;
  t.base = local_server ? lite_base_tools() : full_base_tools();
  if (catalogue.is_array())
    for (const auto& entry : catalogue)
      if (auto tool = portable_tool_entry(frames_allowed, local_server, entry))
        t.full.push_back(std::move(*tool));
  for (const auto& tool : t.full)
    if (in(t.base, tool_name(tool))) t.loaded.push_back(tool);

  const auto loaded_has = [&](std::string_view name) {
    return find_tool(t.loaded, name) != nullptr;
  };
  // Tools called earlier in the conversation are loaded again, so that past calls still refer to
  // tools the model is given. Names missing from the permitted list are skipped.
  if (conversation.is_array())
    for (const auto& message : conversation) {
      const auto c = message.is_object() ? message.find("content") : message.end();
      if (!message.is_object() || c == message.end() || !c->is_array()) continue;
      for (const auto& b : *c) {
        if (!b.is_object() || b.value("type", json()) != "tool_use") continue;
        const std::string name = tool_name(b);
        if (loaded_has(name)) continue;
        if (const json* tool = find_tool(t.full, name)) t.loaded.push_back(*tool);
      }
    }
  // A request that mentions a media_id gets the tool that places such media, whichever kind of
  // server is used.
  if (request.find("media_id") != std::string_view::npos) {
    const std::vector<std::string> names = {"clip_add_from_media"};
    load_tools_by_name(t.loaded, t.full, names);
  }

  // "Cut clip 2 to 4 seconds" becomes "cut", "second" and "seconds". These hit the first two
  // keyword rows and suggest clip_set_duration, clip_trim and clip_split, and the last of these is
  // then held back by the rule below.
  if (local_server) {
    const auto words = query_words(request);
    const auto said = [&](std::span<const std::string_view> list) {
      return std::ranges::any_of(words, [&](const std::string& w) { return in(list, w); });
    };
    // A time without a splitting word is taken as a length, so "make it 4 frames" does not offer
    // clip_split, while "2 second pieces" still can.
    const bool no_split = said(time_words) && !said(split_words);
    std::vector<const json*> candidates;
    for (const auto& row : keyword_rows()) {
      if (!said(row.words)) continue;
      for (const auto name : row.tools) {
        if (const json* tool = find_tool(t.full, name)) candidates.push_back(tool);
      }
    }
    // Search results come after the keyword suggestions, so they fill only the places left over.
    // They are looked up again in the full list because the candidates are pointers, and that list
    // no longer changes.
    const json ranked = search_tools(t.full, request);
    for (const auto& r : ranked)
      if (const json* tool = find_tool(t.full, tool_name(r))) candidates.push_back(tool);
    std::vector<std::string> taken;
    std::size_t bytes = 0;
    for (const json* tool : candidates) {
      if (taken.size() >= most_extras) break;
      const std::string name = tool_name(*tool);
      const std::size_t size = tool->dump().size();
      if (no_split && name == "clip_split") continue;
      // A tool too large for the remaining bytes is skipped without ending the loop, so a smaller
      // one can still fit: after 13000 bytes, one of 1500 is passed over but one of 900 is taken.
      // Base tools are already loaded and use up none of the room.
      if (size + bytes > most_extra_bytes || in(t.base, name) ||
          std::ranges::find(taken, name) != taken.end())
        continue;
      taken.push_back(name);
      bytes += size;
    }
    load_tools_by_name(t.loaded, t.full, taken);
  }
  // Added for both kinds of server, so a tool that was not loaded can still be found.
  t.loaded.push_back(tool_search_definition());
  return t;
}

}  // namespace qm_mcp::assistant
