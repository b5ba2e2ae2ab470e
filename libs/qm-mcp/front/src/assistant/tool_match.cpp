/*
 * Gives a model what it needs to choose clips and tools. One half writes the timeline as numbered
 * text: it removes older listings from the conversation, asks project_get for the current state,
 * and marks the clips that the previous turn's tool results say were added or changed. The other
 * half turns a request into search words, scores tools by them and copies the best matches, or
 * tools wanted by name, into a list. JSON is checked for its shape before use, and an unusable
 * project answer gives no listing at all.
 */
#include "qm/mcp/assistant/tool_match.hpp"
#include "qm/mcp/tools/tool_names.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <set>

#include <fmt/format.h>
#include <glib.h>

#include "qm/core/text/utf8.hpp"

namespace qm_mcp::assistant {

using nlohmann::json;

namespace {

// Words too common to tell tools apart. "clip", for one, occurs in so many tool names that each
// would gain points from it. Entries must be lower case because they are compared with lowered
// words, and the array size has to follow the number of entries.
constexpr std::array<std::string_view, 65> stop_words = {
    "the",    "a",        "an",    "in",    "on",    "of",    "to",     "and",     "or",
    "it",     "its",      "is",    "be",    "me",    "my",    "all",    "each",    "every",
    "this",   "that",     "these", "those", "into",  "with",  "for",    "please",  "can",
    "you",    "make",     "put",   "set",   "so",    "at",    "by",     "from",    "up",
    "down",   "timeline", "video", "clip",  "clips", "them",  "they",   "one",     "some",
    "just",   "now",      "first", "last",  "third", "image", "images", "picture", "pictures",
    "photo",  "photos",   "file",  "files", "do",    "want",  "would",  "like",    "could",
    "should", "there"};

// A missing, fractional or textual value counts as 0, so one odd clip does not spoil the listing.
std::int64_t signed_us(const json& clip, const char* key) {
  const auto at = clip.find(key);
  if (at == clip.end()) return 0;
  if (at->is_number_integer()) return at->get<std::int64_t>();
  if (at->is_number_unsigned()) {
    const auto v = at->get<std::uint64_t>();
    return v > static_cast<std::uint64_t>(INT64_MAX) ? 0 : static_cast<std::int64_t>(v);
  }
  return 0;
}

std::string text_of(const json& object, const char* key) {
  const auto at = object.find(key);
  return at != object.end() && at->is_string() ? at->get<std::string>() : std::string("?");
}

// The result points into the media array, so it is valid only while that array is alive and
// unchanged. Null means the clip has no text media_id or no entry carries it.
const json* media_entry(const json& media, const json& clip) {
  const auto id = clip.find("media_id");
  if (id == clip.end() || !id->is_string() || !media.is_array()) return nullptr;
  for (const auto& m : media)
    if (m.is_object() && m.contains("id") && m.at("id") == *id) return &m;
  return nullptr;
}

// The first source that exists wins: the clip's own label, then the first 40 characters of its
// text, then its media file's name. Both slash styles are cut, so "/videos/intro.mp4" becomes
// "intro.mp4". An empty result leaves the quoted part out of the line.
std::string label_of(const json& clip, const json& media) {
  if (const auto l = clip.find("label"); l != clip.end() && l->is_string())
    return l->get<std::string>();
  if (const auto c = clip.find("content"); c != clip.end() && c->is_object())
    if (const auto t = c->find("text"); t != c->end() && t->is_string())
      return std::string(qm_core::text::utf8::first_chars(t->get_ref<const std::string&>(), 40));
  if (const json* m = media_entry(media, clip))
    if (const auto p = m->find("path"); p != m->end() && p->is_string()) {
      const std::string& path = p->get_ref<const std::string&>();
      const auto cut = path.find_last_of("/\\");
      return cut == std::string::npos ? path : path.substr(cut + 1);
    }
  return {};
}

// The media's kind overrides the clip's own for pictures, video and sound, and sound on the
// "music" track is called music. Without a usable media entry the clip's kind stands.
std::string kind_of(const json& clip, const json& media) {
  std::string kind = text_of(clip, "kind");
  if (const json* m = media_entry(media, clip)) {
    const auto k = m->find("kind");
    if (k != m->end() && k->is_string()) {
      if (*k == "audio") return text_of(clip, "track") == "music" ? "music" : "audio";
      if (*k == "image" || *k == "video") return k->get<std::string>();
    }
  }
  return kind;
}

std::string frames_text(double frames) {
  if (std::isinf(frames)) return "inf";
  return fmt::format("{}", frames);
}

// Tool results travel in messages with the user role, so this is what tells them from a message
// the person wrote.
bool has_tool_result(const json& message) {
  const auto c = message.find("content");
  if (c == message.end() || !c->is_array()) return false;
  return std::ranges::any_of(
      *c, [](const json& b) { return b.is_object() && b.value("type", json()) == "tool_result"; });
}

void collect_ids(const json& answer, const char* key, std::set<std::string, std::less<>>& into) {
  const auto a = answer.find(key);
  if (a == answer.end() || !a->is_array()) return;
  for (const auto& id : *a)
    if (id.is_string()) into.insert(id.get<std::string>());
}

// Lowers one code point at a time, so accented and non-Latin letters are handled as well as ASCII.
std::string lower(std::string_view s) {
  std::string out;
  std::size_t at = 0;
  while (at < s.size())
    qm_core::text::utf8::append(
        out, static_cast<char32_t>(g_unichar_tolower(qm_core::text::utf8::next(s, at))));
  return out;
}

std::string name_of(const json& tool, const char* key) {
  const auto at = tool.find(key);
  return at != tool.end() && at->is_string() ? at->get<std::string>() : std::string();
}

}  // namespace

// Takes the word between a line's first and second space as the clip id: "2. c7 video on V1: ..."
// gives "c7". This ties it to the line format of timeline_context, where the id must stay second.
// An id in both sets is marked as made. The output ends each line with a line break, even if the
// input's last line had none.
void mark_last_edit_lines(std::string_view text, const std::set<std::string, std::less<>>& made,
                          const std::set<std::string, std::less<>>& changed, std::string& out) {
  std::size_t start = 0;
  while (start < text.size()) {
    const auto end = text.find('\n', start);
    std::string_view line =
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    start = end == std::string_view::npos ? text.size() : end + 1;
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    std::string_view word;
    if (const auto space = line.find(' '); space != std::string_view::npos) {
      const auto next = line.find(' ', space + 1);
      word = line.substr(
          space + 1, next == std::string_view::npos ? std::string_view::npos : next - space - 1);
    }
    out += line;
    if (made.contains(word))
      out += " ← made by your last edit";
    else if (changed.contains(word))
      out += " ← changed by your last edit";
    out += '\n';
  }
}

// Expects the conversation as it stood before the new request was added; otherwise the search for
// the previous turn would stop at that request and find no edits. Old listings are removed from it
// even when the result is none.
std::optional<std::string> timeline_context(json& conversation, const ToolRunner& run_tool) {
  if (conversation.is_array())
    for (auto& message : conversation) {
      if (!message.is_object() || message.value("role", json()) != "user") continue;
      auto c = message.find("content");
      if (c == message.end() || !c->is_array()) continue;
      json kept = json::array();
      for (auto& b : *c) {
        const bool listing =
            b.is_object() && b.value("type", json()) == "text" && b.contains("text") &&
            b.at("text").is_string() &&
            b.at("text").get_ref<const std::string&>().starts_with(timeline_heading);
        // Dropping earlier listings leaves the model one current set of ids and times instead of
        // several that disagree. Moving the blocks out is fine because the whole content array is
        // replaced right after.
        if (!listing) kept.push_back(std::move(b));
      }
      *c = std::move(kept);
    }

  const json result = run_tool(tool_names::project_get, json::object());
  const auto at = json::json_pointer("/content/0/text");
  if (!result.is_object() || !result.contains(at) || !result.at(at).is_string())
    return std::nullopt;
  const json summary = json::parse(result.at(at).get<std::string>(), nullptr, false);
  if (summary.is_discarded() || !summary.is_object()) return std::nullopt;
  const auto rate = summary.find("frame_rate");
  // The rate must be a positive whole number, as it is the divisor for the length of a frame.
  if (rate == summary.end() || !rate->is_number_integer() || rate->get<std::int64_t>() <= 0)
    return std::nullopt;
  const auto clips = summary.find("clips");
  if (clips == summary.end() || !clips->is_array()) return std::nullopt;
  const json media = summary.value("media", json::array());
  const auto fps = rate->get<std::int64_t>();
  // Whole microseconds, rounded down: 30 fps gives 33333 and 60 fps gives 16666. Above a million
  // fps a frame would be shorter than one microsecond, so 0 stands for that and is handled below.
  const std::int64_t frame_us = fps > 1'000'000 ? 0 : 1'000'000 / fps;
  double seconds = 0;
  if (const auto d = summary.find("duration_us"); d != summary.end() && d->is_number())
    seconds = d->get<double>() / 1e6;

  std::string listing = fmt::format(
      "{}: {} clips, {:.2f} s long, {} fps. Tools take timeline µs: 1 s = 1000000, 1 frame = {}. "
      "Use these ids; never "
      "ask the person for them.\n",
      timeline_heading, clips->size(), seconds, fps, frame_us);
  if (clips->empty()) listing += "(empty: nothing on the timeline yet)\n";
  std::size_t i = 0;
  for (const auto& clip : *clips) {
    // Caps the size of the prompt: with 75 clips, 60 are listed and the last line says 15 more.
    if (i == 60) {
      listing += fmt::format("…and {} more; project_get lists them all.\n", clips->size() - 60);
      break;
    }
    ++i;
    // An entry that is not an object is still listed, with "?" and zeros, so that the line numbers
    // keep matching the clips' places in the project.
    const json c = clip.is_object() ? clip : json::object();
    const std::int64_t start = signed_us(c, "start_us"), length = signed_us(c, "duration_us");
    const std::int64_t middle = start + length / 2;
    // Rounding makes up for the shortened frame length: 2000000 / 33333 is 60.0006, shown as 60
    // frames. A frame length of 0 gives infinity here and avoids a division by zero.
    const double frames =
        frame_us == 0 ? INFINITY
                      : std::round(static_cast<double>(length) / static_cast<double>(frame_us));
    const std::string label = label_of(c, media);
    listing += fmt::format(
        "{}. {} {} on {}: start {}, length {}, middle {} ({:.2f}–{:.2f} s, {} frames){}\n", i,
        text_of(c, "id"), kind_of(c, media), text_of(c, "track"), start, length, middle,
        static_cast<double>(start) / 1e6, static_cast<double>(start + length) / 1e6,
        frames_text(frames), label.empty() ? std::string() : " \"" + label + "\"");
  }

  // What the previous turn made or changed: from the person's previous message on.
  std::size_t from = 0;
  // Walks back to the newest message the person wrote, passing over those that carry tool results.
  // If there is none, the whole conversation counts as the previous turn.
  if (conversation.is_array())
    for (std::size_t k = conversation.size(); k-- > 0;) {
      const auto& m = conversation[k];
      if (m.is_object() && m.value("role", json()) == "user" && !has_tool_result(m)) {
        from = k;
        break;
      }
    }
  std::set<std::string, std::less<>> made, changed;
  if (conversation.is_array())
    for (std::size_t k = from; k < conversation.size(); ++k) {
      const auto& m = conversation[k];
      if (!m.is_object() || m.value("role", json()) != "user") continue;
      const auto c = m.find("content");
      if (c == m.end() || !c->is_array()) continue;
      for (const auto& b : *c) {
        // A failed call's ids are ignored, since they do not describe an edit that was made.
        if (!b.is_object() || b.value("type", json()) != "tool_result" ||
            b.value("is_error", json()) == json(true))
          continue;
        const auto items = b.find("content");
        if (items == b.end() || !items->is_array()) continue;
        for (const auto& item : *items) {
          if (!item.is_object() || !item.contains("text") || !item.at("text").is_string()) continue;
          // Tool answers are JSON stored as text. Parsing without exceptions lets plain sentences
          // be skipped.
          const json answer = json::parse(item.at("text").get<std::string>(), nullptr, false);
          if (answer.is_discarded() || !answer.is_object()) continue;
          collect_ids(answer, "added_clip_ids", made);
          collect_ids(answer, "changed_clip_ids", changed);
        }
      }
    }

  std::string out;
  mark_last_edit_lines(listing, made, changed, out);
  return out;
}

// Splits text into lowered search words, without stop words and single-byte ones. "Trim the
// captions" gives "trim", "caption" and "captions". Order is kept and repeated words stay
// repeated, so they count again in the score.
std::vector<std::string> query_words(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  const auto flush = [&] {
    if (word.size() >= 2) {
      std::string w = lower(word);
      if (std::ranges::find(stop_words, std::string_view(w)) == stop_words.end()) {
        // The singular is added beside the plural, so "captions" also finds a tool that says
        // "caption". The five-byte minimum leaves short words such as "gas" whole. It is pushed
        // first because the word itself is moved away on the next line.
        if (w.size() >= 5 && w.ends_with('s')) words.push_back(w.substr(0, w.size() - 1));
        words.push_back(std::move(w));
      }
    }
    word.clear();
  };
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t begin = at;
    const char32_t c = qm_core::text::utf8::next(text, at);
    // The underscore counts as part of a word, so a tool name such as clip_split typed in a
    // request stays in one piece.
    if (c == U'_' || g_unichar_isalnum(static_cast<gunichar>(c)))
      word.append(text.substr(begin, at - begin));
    else
      flush();
  }
  // The loop flushes at separators only, so a word that ends the text needs this last call.
  flush();
  return words;
}

// Matches are substrings, so "trim" counts for clip_trim: 5 for the name and 1 more if the
// description has it too. A name match therefore outweighs four description matches.
int score_tool(const json& tool, std::span<const std::string> words) {
  if (!tool.is_object()) return 0;
  const std::string name = lower(name_of(tool, "name")),
                    description = lower(name_of(tool, "description"));
  int score = 0;
  for (const auto& w : words) {
    if (name.find(w) != std::string::npos) score += 5;
    if (description.find(w) != std::string::npos) score += 1;
  }
  return score;
}

// Returns copies of at most eight tools, best first, with ties in name order so that the result is
// the same each time. Tools scoring 0 are left out, so a query of stop words alone gives an empty
// array.
json pick_tools(const json& tools, std::span<const std::string> words) {
  struct Scored {
    int score;
    std::string name;
    const json* tool;
  };
  std::vector<Scored> scored;
  if (tools.is_array())
    for (const auto& tool : tools)
      if (const int score = score_tool(tool, words); score > 0)
        scored.push_back({score, name_of(tool, "name"), &tool});
  std::ranges::stable_sort(scored, [](const Scored& a, const Scored& b) {
    return a.score != b.score ? a.score > b.score : a.name < b.name;
  });
  json out = json::array();
  for (std::size_t i = 0; i < scored.size() && i < 8; ++i) out.push_back(*scored[i].tool);
  return out;
}

json search_tools(const json& tools, std::string_view query) {
  return pick_tools(tools, query_words(query));
}

// Additions follow the order of the full list, not that of the names. Unknown names are passed
// over and tools already loaded are not added twice, so repeated calls do no harm.
void load_tools_by_name(json& loaded, const json& full, std::span<const std::string> names) {
  if (!full.is_array()) return;
  if (!loaded.is_array()) loaded = json::array();
  for (const auto& tool : full) {
    if (!tool.is_object() || !tool.contains("name") || !tool.at("name").is_string()) continue;
    const std::string& name = tool.at("name").get_ref<const std::string&>();
    if (std::ranges::find(names, name) == names.end()) continue;
    const bool have = std::ranges::any_of(loaded, [&](const json& t) {
      return t.is_object() && t.contains("name") && t.at("name") == name;
    });
    if (!have) loaded.push_back(tool);
  }
}

}  // namespace qm_mcp::assistant
