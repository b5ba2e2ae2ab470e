/*
 * Finds tools in the catalogue by exact name or by scoring a free-text query, and turns the
 * outcome into a tool result. `rank_tools` yields a failure, a list of named entries or a ranked
 * list, and `tool_search` formats each of the three differently. Scoring lowercases both sides and
 * compares word stems with a tool's name, its description and its arguments. `resolve_meta_call`
 * sits in front: it answers a search itself, unwraps a `tool_run` into the call it carries, and
 * passes other names through.
 */
#include "qm/mcp/tools/deferred.hpp"

#include <algorithm>

#include "qm/core/text/utf8.hpp"
#include "qm/mcp/tools/tool_calls.hpp"
#include "qm/mcp/tools/results.hpp"
#include "tools/json_access.hpp"
#include "tools/text/utf8.hpp"

namespace qm_mcp::deferred {

using nlohmann::json;

namespace {

constexpr const char* no_words = "Give `query` (what you want to do) or `names`.";

std::vector<std::string> query_words(std::string_view query) {
  const std::string lowered = text::lower(query);
  std::vector<std::string> words;
  std::string piece;
  const auto flush = [&] {
    // The size is in bytes, so a lone ASCII letter or digit is dropped while a single accented
    // letter, two bytes in UTF-8, stays. "Blur a clip!" gives "blur" and "clip". Repeated words
    // are kept and score again.
    if (piece.size() >= 2) words.push_back(piece);
    piece.clear();
  };
  for (char32_t c : text::chars(lowered)) {
    if (text::is_alphabetic(c) || text::is_numeric(c))
      qm_core::text::utf8::append(piece, c);
    else
      flush();
  }
  // The last word has no separator after it, so it is flushed here.
  flush();
  return words;
}

std::size_t limit_of(const json& args) {
  const json* l = tools::member(args, "limit");
  if (!l) return 6;
  // The unsigned test comes first because `is_number_integer` is also true for unsigned values. 0
  // becomes 1 and 50 becomes 20; a negative number, a fraction or a non-number falls back to 6.
  if (l->is_number_unsigned()) return std::clamp<std::uint64_t>(l->get<std::uint64_t>(), 1, 20);
  if (l->is_number_integer()) {
    const auto v = l->get<std::int64_t>();
    return v < 0 ? 6 : std::clamp<std::int64_t>(v, 1, 20);
  }
  return 6;
}

// Counts matches that don't overlap: "aa" is found once in "aaa". An empty needle matches around
// every character, so "abc" gives 4.
std::size_t occurrences(std::string_view haystack, std::string_view needle) {
  if (needle.empty()) return text::char_count(haystack) + 1;
  std::size_t n = 0;
  for (std::size_t at = haystack.find(needle); at != std::string_view::npos;
       at = haystack.find(needle, at + needle.size()))
    ++n;
  return n;
}

// Splits at underscores: "clip_set_sizing" gives "clip", "set" and "sizing". The pieces are views
// into `name`, so the string behind it must outlive them and stay unchanged.
void add_pieces(std::string_view name, std::vector<std::string_view>& pieces) {
  for (std::string_view rest = name;;) {
    const auto cut = rest.find('_');
    pieces.push_back(rest.substr(0, cut));
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 1);
  }
}

bool some_piece_starts_with(const std::vector<std::string_view>& pieces, std::string_view stem) {
  return std::any_of(pieces.begin(), pieces.end(),
                     [&](std::string_view p) { return p.starts_with(stem); });
}

// The words of a tool's own arguments: the names and descriptions of its schema's top-level
// properties. A general editor such as clip_modify says what it changes only there.
struct ArgumentWords {
  std::vector<std::string> names;
  std::string descriptions;
};

ArgumentWords argument_words(const json& entry) {
  ArgumentWords out;
  const json* schema = tools::member(entry, "inputSchema");
  const json* props = schema ? tools::member(*schema, "properties") : nullptr;
  // A tool without an object of properties gets empty argument words and is scored on its name and
  // description alone.
  if (!props || !props->is_object()) return out;
  for (const auto& [key, value] : props->items()) {
    out.names.push_back(text::lower(key));
    if (const std::string* d = tools::text_member(value, "description"))
      out.descriptions += text::lower(*d) + "\n";
  }
  return out;
}

// Adds up to 11 points per query word: 5 for the start of a name piece, up to 3 for uses in the
// description, 2 for the start of an argument name piece and 1 for the argument descriptions. For
// "masks", a tool "clip_mask" whose description says "mask" twice, with no matching argument, gets
// 5 + 2 = 7.
std::size_t score(const json& entry, const std::vector<std::string>& words) {
  const std::string name = text::lower(tools::text_or_empty(entry, "name"));
  const std::string description = text::lower(tools::text_or_empty(entry, "description"));
  std::vector<std::string_view> pieces;
  add_pieces(name, pieces);
  const ArgumentWords arguments = argument_words(entry);
  std::vector<std::string_view> argument_pieces;
  for (const std::string& a : arguments.names) add_pieces(a, argument_pieces);
  std::size_t total = 0;
  for (const std::string& word : words) {
    // All trailing "s" letters go, so "captions" and "caption" score alike, and "glass" is looked
    // up as "gla". Matching by prefix lets the shortened stem still find the longer word.
    std::string_view stem = word;
    while (!stem.empty() && stem.back() == 's') stem.remove_suffix(1);
    if (some_piece_starts_with(pieces, stem)) total += 5;
    total += std::min<std::size_t>(occurrences(description, stem), 3);
    // The tool's own words weigh most; its arguments' break ties and find general editors.
    if (!stem.empty() && some_piece_starts_with(argument_pieces, stem)) total += 2;
    if (!stem.empty() && occurrences(arguments.descriptions, stem) > 0) total += 1;
  }
  return total;
}

const json& entries_of(const json& catalogue) {
  // Static, so that the reference returned for a catalogue without a "tools" array stays valid
  // after the call.
  static const json none = json::array();
  auto it = catalogue.find("tools");
  return it != catalogue.end() && it->is_array() ? *it : none;
}

}  // namespace

ToolRanking rank_tools(const json& catalogue, const json& args) {
  const json& entries = entries_of(catalogue);
  // An array in `names` wins over `query`, even when it is empty. Results follow the order asked
  // for, a name given twice is returned twice, and elements that aren't strings are skipped. The
  // match is exact, including case.
  if (const json* names = tools::member(args, "names"); names && names->is_array()) {
    Names out;
    for (const json& n : *names) {
      if (!n.is_string()) continue;
      const std::string& wanted = n.get_ref<const std::string&>();
      auto hit = std::find_if(entries.begin(), entries.end(), [&](const json& e) {
        return tools::text_or_empty(e, "name") == wanted;
      });
      if (hit == entries.end())
        out.not_found.push_back(wanted);
      else
        out.found.push_back(*hit);
    }
    return out;
  }

  const std::string* query = tools::text_member(args, "query");
  const auto words = query_words(query ? *query : std::string{});
  // A missing query, or one made only of punctuation and single ASCII letters, leaves no words and
  // fails.
  if (words.empty()) return Failed{no_words};
  const std::size_t limit = limit_of(args);

  struct Scored {
    std::size_t score;
    std::string name;
    const json* entry;
  };
  // Holds pointers into `catalogue` while sorting, so only the entries within the limit are copied
  // at the end. Tools that score 0 are left out, so fewer than `limit` may come back.
  std::vector<Scored> scored;
  for (const json& e : entries)
    if (std::size_t s = score(e, words); s > 0)
      scored.push_back(Scored{s, tools::text_or_empty(e, "name"), &e});
  // Highest score first, then by name, which keeps the order of ties independent of the
  // catalogue's order.
  std::stable_sort(scored.begin(), scored.end(), [](const Scored& a, const Scored& b) {
    if (a.score != b.score) return a.score > b.score;
    return a.name < b.name;
  });
  Query out;
  for (std::size_t i = 0; i < scored.size() && i < limit; ++i)
    out.entries.push_back(*scored[i].entry);
  return out;
}

// Keeps the answer short: the first three entries are whole, and later ones carry only name and
// description, with null for whichever is missing. The input must already be sorted best first.
json trim_search_results(const std::vector<json>& entries) {
  json out = json::array();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i < 3) {
      out.push_back(entries[i]);
      continue;
    }
    const json& e = entries[i];
    json brief = json::object();
    brief["name"] = e.contains("name") ? e["name"] : json(nullptr);
    brief["description"] = e.contains("description") ? e["description"] : json(nullptr);
    out.push_back(std::move(brief));
  }
  return out;
}

json tool_search(const json& catalogue, const json& args) {
  ToolRanking ranking = rank_tools(catalogue, args);
  if (auto* f = std::get_if<Failed>(&ranking)) return dispatch::error_result(f->message);
  if (auto* q = std::get_if<Query>(&ranking)) {
    // No match is an ordinary text answer, not an error, and repeats the query as given.
    if (q->entries.empty()) {
      const std::string* query = tools::text_member(args, "query");
      return dispatch::text_result("No tool matches \"" + (query ? *query : std::string{}) +
                                   "\". Try other words (what you want to change or make).");
    }
    json out = json::object();
    out["note"] =
        "The first three come with their arguments; tool_search {names: [...]} gives any "
        "other's. Call one with tool_run {name, arguments}.";
    out["tools"] = trim_search_results(q->entries);
    return dispatch::json_text_result(out);
  }
  // Failure and query are handled above, so the names case is what remains. "not_found" is added
  // only when some name was missing.
  auto& names = std::get<Names>(ranking);
  json out = json::object();
  out["tools"] = json(names.found);
  if (!names.not_found.empty()) out["not_found"] = names.not_found;
  return dispatch::json_text_result(out);
}

// Returns either a finished answer (`Direct`) or the name and arguments of the tool to call
// (`Call`). Only one level is unwrapped: a `tool_run` aimed at either meta tool is refused.
// Left-out `arguments` become an empty object.
std::variant<Direct, Call> resolve_meta_call(std::string_view name, const json& args) {
  if (name == "tool_search") return Direct{tool_search(dispatch::tools_list(), args)};
  if (name == "tool_run") {
    const std::string* target = tools::text_member(args, "name");
    if (!target) return Direct{dispatch::error_result("tool_run needs `name`.")};
    if (*target == "tool_search" || *target == "tool_run")
      return Direct{dispatch::error_result("Call that tool directly.")};
    const json* arguments = tools::member(args, "arguments");
    return Call{*target, arguments ? *arguments : json::object()};
  }
  return Call{std::string(name), args};
}

}  // namespace qm_mcp::deferred
