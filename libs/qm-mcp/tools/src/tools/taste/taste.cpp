/*
 * Keeps short notes on a person's taste in JSON files, one for the person and one beside each
 * saved brand kit. A scope word, or its absence, is resolved to a file through the open project's
 * brand name; adding and removing then load the whole list, change it and write it back. Note ids
 * join a scope prefix and a number, and removal splits them again, so the prefixes must stay words
 * that resolve_scope accepts. No list is cached: each call reads its files afresh.
 */
#include "qm/mcp/tools/taste.hpp"

#include <algorithm>
#include <charconv>
#include <system_error>

#include "qm/core/edit/document.hpp"
#include "qm/mcp/tools/results.hpp"
#include "qm/library/files/paths.hpp"
#include "tools/host/state_file.hpp"
#include "tools/json_access.hpp"
#include "tools/text/utf8.hpp"
#include "tools/tool_entry.hpp"

namespace qm_mcp::taste {

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Past this count the oldest notes are dropped to make room; a new note is not refused.
constexpr std::size_t most_notes = 60;
constexpr std::size_t longest_note = 300;

// Changes only A to Z and ignores the locale, so the bytes of multi-byte UTF-8 characters pass
// through untouched; "É" and "é" therefore count as different.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  // The size test must come first: this form of std::equal takes b's length on trust and would
  // read past a shorter b.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return ascii_lower(x) == ascii_lower(y);
         });
}

// Accepts digits with one optional leading plus, so "+3" and "007" work while "3x", "++3" and an
// empty string do not. Numbers above 4294967295 fail in from_chars rather than wrapping.
std::optional<std::uint32_t> note_number(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  std::uint32_t n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return n;
}

// Compares files, not the scope word, because the word may have been left out and the scope chosen
// by default.
std::string prefix_of(ToolHost& host, const TasteScope& scope) {
  return qm_library::paths::same(scope.file, host.taste_file()) ? "me" : "brand";
}

Answer add(ToolHost& host, const json& args) {
  const std::string* given = tools::text_member(args, "text");
  const std::string trimmed = given ? text::trim(*given) : std::string();
  if (trimmed.empty()) return std::unexpected("text is required");
  // Shortened before the duplicate check, so a long note sent twice is compared in the form in
  // which it was stored.
  const std::string note_text = text::first_chars(trimmed, longest_note);
  const std::string* word = tools::text_member(args, "scope");
  auto scope = resolve_scope(host, word ? std::optional<std::string_view>(*word) : std::nullopt);
  if (!scope) return std::unexpected(scope.error());
  const std::string prefix = prefix_of(host, *scope);

  std::vector<TasteNote> notes = load_notes(scope->file);
  for (const TasteNote& n : notes)
    if (equal_ignoring_ascii_case(n.text, note_text))
      return dispatch::text_result("Already kept for " + scope->label + " (id " + prefix + "-" +
                                   std::to_string(n.id) + ").");
  std::uint32_t id = 1;
  // One more than the highest id in the file: notes 2 and 5 give 6, so gaps are not filled and no
  // kept note shares the number.
  for (const TasteNote& n : notes) id = std::max(id, n.id + 1);
  notes.push_back(TasteNote{id, note_text});
  if (notes.size() > most_notes)
    notes.erase(notes.begin(), notes.end() - static_cast<std::ptrdiff_t>(most_notes));
  if (auto failed = save_notes(scope->file, notes)) return std::unexpected(*failed);
  return dispatch::text_result("Kept for " + scope->label + " (id " + prefix + "-" +
                               std::to_string(id) + ").");
}

Answer remove(ToolHost& host, const json& args) {
  const json* given = tools::member(args, "id");
  if (!given) return std::unexpected("id is required");
  // An integer id is turned into its digits, so 3 and "3" take the same path from here.
  const std::string id = given->is_string() ? given->get<std::string>() : given->dump();
  const auto dash = id.find('-');
  // "brand-2" splits into the scope "brand" and note 2, while a bare "3" means the person's own
  // list. An unknown word before the dash is turned down by resolve_scope below.
  const std::string word = dash == std::string::npos ? "me" : id.substr(0, dash);
  const auto number = note_number(
      dash == std::string::npos ? std::string_view(id) : std::string_view(id).substr(dash + 1));
  if (!number) return std::unexpected(id + " isn't a taste note id: notes_get lists them");
  auto scope = resolve_scope(host, word);
  if (!scope) return std::unexpected(scope.error());
  std::vector<TasteNote> notes = load_notes(scope->file);
  const auto dropped = std::erase_if(notes, [&](const TasteNote& n) { return n.id == *number; });
  // Checked before saving, so an unknown id leaves the file as it was.
  if (dropped == 0) return std::unexpected("no taste note " + id + ": notes_get lists them");
  if (auto failed = save_notes(scope->file, notes)) return std::unexpected(*failed);
  return dispatch::text_result("Removed.");
}

}  // namespace

// All or nothing: a file that can't be read, is not a JSON array or holds one malformed entry
// gives an empty list, not a partial one.
std::vector<TasteNote> load_notes(const fs::path& file) {
  auto text = host::read_file(file);
  if (!text) return {};
  // The false argument turns parse exceptions off; bad JSON comes back as a discarded value, which
  // fails the array test.
  const json parsed = json::parse(*text, nullptr, false);
  if (!parsed.is_array()) return {};
  std::vector<TasteNote> out;
  for (const json& e : parsed) {
    const json* id = tools::member(e, "id");
    const std::string* t = tools::text_member(e, "text");
    // Negative and fractional ids fail the unsigned test; the check below stops larger ids from
    // being cut down to 32 bits.
    if (!id || !id->is_number_unsigned() || !t) return {};
    const auto v = id->get<std::uint64_t>();
    if (v > UINT32_MAX) return {};
    out.push_back(TasteNote{static_cast<std::uint32_t>(v), *t});
  }
  return out;
}

// Returns nothing on success and a message on failure, so callers test for a value to find an
// error. The ordered JSON type keeps id before text in the file.
std::optional<std::string> save_notes(const fs::path& file, const std::vector<TasteNote>& notes) {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const TasteNote& n : notes) out.push_back({{"id", n.id}, {"text", n.text}});
  fs::path temporary = file;
  // For taste.json this gives taste.part in the same folder.
  temporary.replace_extension("part");
  if (auto failed = host::replace_file(
          file, temporary,
          out.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace)))
    return "taste notes: " + *failed;
  return std::nullopt;
}

// The callback can only return an Answer, so the name travels as a JSON string, or null when there
// is no brand. A failed call, a null and a blank name all end as no brand; otherwise the name is
// returned untrimmed.
std::optional<std::string> project_brand_name(ToolHost& host) {
  auto name = host.with_project([](qm_core::edit::Document& d) -> Answer {
    const auto& brand = d.project().presentation.brand;
    return brand ? json(brand->name) : json(nullptr);
  });
  if (!name || !name->is_string()) return std::nullopt;
  std::string n = name->get<std::string>();
  if (text::trim(n).empty()) return std::nullopt;
  return n;
}

std::optional<fs::path> brand_taste_file(ToolHost& host, std::string_view brand) {
  std::error_code ec;
  // The error_code forms make a missing or unreadable folder end the loop, where the plain forms
  // would throw.
  fs::directory_iterator it(host.brand_kits_dir(), ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    auto text = host::read_file(it->path() / "brand.json");
    if (!text) continue;
    const json kit = json::parse(*text, nullptr, false);
    const std::string* name = kit.is_object() ? tools::text_member(kit, "name") : nullptr;
    // The kit is matched by the name inside brand.json, not by its folder name. The path is
    // returned without checking that taste.json exists, since a brand may have no notes yet.
    if (name && equal_ignoring_ascii_case(*name, brand)) return it->path() / "taste.json";
  }
  return std::nullopt;
}

std::expected<TasteScope, std::string> resolve_scope(ToolHost& host,
                                                     std::optional<std::string_view> word) {
  const auto brand = project_brand_name(host);
  const auto brand_file = brand ? brand_taste_file(host, *brand) : std::nullopt;
  const TasteScope mine{host.taste_file(), "you, for every video"};
  if (!word) {
    // With no word given, the brand wins only if its kit is saved; otherwise the note goes to the
    // person's own list.
    if (brand_file) return TasteScope{*brand_file, *brand + ", for every video with this brand"};
    return mine;
  }
  if (*word == "me") return mine;
  if (*word == "brand") {
    // An explicit "brand" does not fall back to the person's list. The two errors tell apart a
    // project without a brand and a brand without a saved kit, because the remedies differ.
    if (brand_file) return TasteScope{*brand_file, *brand + ", for every video with this brand"};
    if (!brand)
      return std::unexpected(
          "this project has no brand kit: keep it as the person's own (scope: \"me\"), or apply a "
          "kit first");
    return std::unexpected(*brand +
                           " isn't a saved brand kit, so its taste has nowhere to go: save the kit "
                           "first, or keep it as the person's own (scope: \"me\")");
  }
  return std::unexpected("scope is brand or me, not " + std::string(*word));
}

// Gives an empty string when neither list has notes. The printed ids, such as me-3, are the ones
// remove() takes apart.
std::string notes_text(ToolHost& host) {
  std::string out;
  const auto mine = load_notes(host.taste_file());
  if (!mine.empty()) {
    out += "Your taste (every video):\n";
    for (const TasteNote& n : mine)
      out += "- " + n.text + " [id me-" + std::to_string(n.id) + "]\n";
  }
  const auto brand = project_brand_name(host);
  const auto file = brand ? brand_taste_file(host, *brand) : std::nullopt;
  const auto theirs = file ? load_notes(*file) : std::vector<TasteNote>{};
  // Notes can be here only if a file was found, which in turn needs a brand name, so *brand holds
  // a value.
  if (!theirs.empty()) {
    if (!out.empty()) out += "\n";
    out += *brand + "'s taste (videos with this brand):\n";
    for (const TasteNote& n : theirs)
      out += "- " + n.text + " [id brand-" + std::to_string(n.id) + "]\n";
  }
  return out;
}

json definitions() {
  json add_props = json::object();
  add_props["text"] = {
      {"type", "string"},
      {"description", "The verdict in a short sentence, in their words where you can."}};
  add_props["scope"] = {{"type", "string"},
                        {"enum", {"brand", "me"}},
                        {"description", "Whose taste: this brand's, or the person's own."}};
  json out = json::array();
  out.push_back(tools::tool_entry(
      "taste_note_add",
      "Keeps something the person said about their taste that holds for later videos, not just "
      "this one (\"never neon\", \"calm serif titles\", \"less busy\"). `scope: \"brand\"` keeps "
      "it with the open project's brand kit, for every video made with that brand (brands can "
      "differ: a playful brand and a formal one); `scope: \"me\"` keeps it as the person's own "
      "taste, for every video. By default it goes to the brand when the project has a saved "
      "brand kit, else to the person's own; when it's unclear which they mean, ask in one line. "
      "notes_get shows these first. Something about this video only goes in project_note_add "
      "instead.",
      {{"type", "object"}, {"properties", std::move(add_props)}, {"required", {"text"}}}));
  out.push_back(tools::tool_entry(
      "taste_note_remove",
      "Drops a taste note by its id from notes_get (`me-3`, `brand-2`) when the person changes "
      "their mind or it no longer holds. A brand id is the open project's brand's.",
      // A note's number alone (3 for `me-3`) names it too.
      {{"type", "object"},
       {"properties",
        {{"id", {{"anyOf", json::array({json{{"type", "string"}}, json{{"type", "integer"}}})}}}}},
       {"required", {"id"}}}));
  return out;
}

// Empty for names this module does not own; a failure of its own tools comes back as an error
// inside the answer.
std::optional<Answer> call(ToolHost& host, std::string_view name, const json& args) {
  if (name == "taste_note_add") return add(host, args);
  if (name == "taste_note_remove") return remove(host, args);
  return std::nullopt;
}

}  // namespace qm_mcp::taste
