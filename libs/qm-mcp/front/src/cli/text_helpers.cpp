/*
 * Holds the usage text and the helpers that shorten descriptions, rank similar names and turn
 * plain text into list arguments. They work on what they are given and do no input or output.
 */
#include <algorithm>
#include <numeric>

#include <nlohmann/json.hpp>

#include "qm/core/rec/api.hpp"
#include "qm/mcp/cli/command_line.hpp"
#include "tools/text/utf8.hpp"

namespace qm_mcp::cli {

using nlohmann::json;

std::string_view usage_text() {
  return "Quillmont from the terminal: the same tools as MCP.\n"
         "\n"
         "  quillmont tools [words]       list the tools, or the best matches for the words\n"
         "  quillmont help <tool>         what a tool does and its arguments\n"
         "  quillmont guide [topic]       how to make good edits (read it before building)\n"
         "  quillmont project             the project these commands work on\n"
         "  quillmont <tool> [key=value ...] [--json '{...}' | --json -]\n"
         "                   [--project <path>] [--out <folder for pictures>]\n"
         "  quillmont run <script.js | -> [--label <name>] [--dry-run] [--project <path>]\n"
         "                                run a script (Code Mode): every tool is `await "
         "qm.<tool>(args)`;\n"
         "                                one undo step; `quillmont guide CODE` explains\n"
         "\n"
         "Values in key=value are read as JSON when they can be (numbers, true, [..], {..}),\n"
         "else as text. Times are microseconds; positions and sizes 0–1 of the canvas.\n"
         "Start with: quillmont project_new title=\"My video\"   or   quillmont project_open "
         "path=...";
}

// Keeps the first sentence, up to 110 characters, on one line: "Cuts a clip. Needs an id." becomes
// "Cuts a clip".
std::string short_description(std::string_view text) {
  if (auto cut = text.find(". "); cut != std::string_view::npos) text = text.substr(0, cut);
  std::string out = text::first_chars(text, 110);
  std::replace(out.begin(), out.end(), '\n', ' ');
  std::replace(out.begin(), out.end(), '\r', ' ');
  return out;
}

// Levenshtein distance, counted in characters rather than bytes, with a single row kept: "cat" to
// "cut" is 1. Before row i is filled, row[j] is the cost of turning the first i - 1 characters of
// `a` into the first j of `b`.
std::size_t edit_distance(std::string_view a, std::string_view b) {
  const std::vector<char32_t> x = text::chars(a);
  const std::vector<char32_t> y = text::chars(b);
  std::vector<std::size_t> row(y.size() + 1);
  std::iota(row.begin(), row.end(), std::size_t{0});
  for (std::size_t i = 1; i <= x.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= y.size(); ++j) {
      // Saved before it is overwritten, because it is the diagonal value for the next column.
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (x[i - 1] == y[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[y.size()];
}

// Lets a list be typed without JSON quoting: where the schema says "array", the text `a, 2`
// becomes ["a", 2]. Values that are already something other than text stay as they are, as do
// arguments the schema doesn't name.
void coerce_list_arguments(const json& schema, json& args) {
  if (!schema.is_object() || !args.is_object()) return;
  auto properties = schema.find("properties");
  if (properties == schema.end() || !properties->is_object()) return;
  for (auto& [key, value] : args.items()) {
    if (!value.is_string()) continue;
    auto property = properties->find(key);
    if (property == properties->end() || !property->is_object()) continue;
    auto type = property->find("type");
    if (type == property->end() || *type != "array") continue;

    // A view into the string held by `value`, so `value` may be replaced only after the last piece
    // has been read.
    std::string_view taken = value.get_ref<const std::string&>();
    if (taken.size() > 1 && taken.front() == '[' && taken.back() == ']') {
      const std::string_view inner = taken.substr(1, taken.size() - 2);
      // Something that looks like JSON but didn't read as JSON is left for the tool to refuse.
      if (inner.find_first_of("\"[]{}") != std::string_view::npos) continue;
      taken = inner;
    }
    json list = json::array();
    std::size_t from = 0;
    // A trailing comma leaves `from` equal to the size, which gives one more, empty piece. Empty
    // pieces are dropped, so `a,,b,` has two items and empty text gives an empty list.
    while (from <= taken.size()) {
      std::size_t comma = taken.find(',', from);
      if (comma == std::string_view::npos) comma = taken.size();
      const std::string piece = text::trim(taken.substr(from, comma - from));
      if (!piece.empty()) {
        auto parsed = qm_core::rec::parse_json(piece);
        list.push_back(parsed ? std::move(*parsed) : json(piece));
      }
      from = comma + 1;
    }
    value = std::move(list);
  }
}

}  // namespace qm_mcp::cli
