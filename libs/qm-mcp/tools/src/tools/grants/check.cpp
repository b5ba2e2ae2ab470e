#include "qm/mcp/tools/grants.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "qm/core/edit/document.hpp"
#include "qm/core/folders.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/mcp/tools/app_folders.hpp"
#include "qm/mcp/tools/tool_calls.hpp"
#include "qm/mcp/tools/tool_list_entry.hpp"
#include "qm/mcp/tools/tool_row.hpp"
#include "tools/safe_path/safe_path.hpp"

namespace qm_mcp::grants {

namespace fs = std::filesystem;
using nlohmann::json;

std::vector<AllowedPaths::Folder> run_grant_folders();
std::vector<fs::path> handed_over_files();

namespace {

using namespace std::string_view_literals;

constexpr std::array text_keys = {
    "text"sv,  "title"sv,   "label"sv,    "name"sv,     "description"sv, "prompt"sv,  "query"sv,
    "html"sv,  "css"sv,     "js"sv,       "code"sv,     "script"sv,      "notes"sv,   "note"sv,
    "brief"sv, "content"sv, "caption"sv,  "captions"sv, "words"sv,       "message"sv, "url"sv,
    "urls"sv,  "href"sv,    "selector"sv, "steps"sv,    "credentials"sv, "voice"sv,   "style"sv,
    "font"sv,  "family"sv,  "id"sv,       "ids"sv,      "color"sv,       "colour"sv};

constexpr std::array path_keys = {"dir"sv,        "src"sv,         "lut"sv,        "path"sv,
                                  "file"sv,       "logo"sv,        "cube"sv,       "paths"sv,
                                  "files"sv,      "logos"sv,       "folder"sv,     "picture"sv,
                                  "directory"sv,  "font_path"sv,   "image_path"sv, "audio_path"sv,
                                  "video_path"sv, "source_path"sv, "keep_copies"sv};

// The built-in media the engine draws and plays by name ("qm:bg/…", "qm:music/…", …), never
// from a file an agent names.
constexpr std::array builtin_kinds = {"qm:bg/"sv,  "qm:cursor/"sv, "qm:emoji/"sv,
                                      "qm:mix/"sv, "qm:music/"sv,  "qm:sfx/"sv};

static_assert(text_keys.size() == 34 && path_keys.size() == 19);

// How the tool's row says its paths are checked; as every tool's for an edit command.
dispatch::PathGrants grants_of(std::string_view tool) {
  const dispatch::ToolRow* row = dispatch::tool_row(tool);
  return row ? row->grants : dispatch::PathGrants::checked;
}

bool names_member(std::string_view spaced, std::string_view key);

// The tool fetches a web link given under this key itself.
bool fetches_links(std::string_view tool, std::string_view key) {
  const dispatch::ToolRow* row = dispatch::tool_row(tool);
  return row && names_member(row->fetches_links, key);
}

template <std::size_t N>
bool in(const std::array<std::string_view, N>& table, std::string_view s) {
  return std::find(table.begin(), table.end(), s) != table.end();
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool names_member(std::string_view spaced, std::string_view key) {
  for (std::string_view rest = spaced; !rest.empty();) {
    const std::size_t space = rest.find(' ');
    if (rest.substr(0, space) == key) return true;
    rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
  }
  return false;
}

// A byte that no address holds: white space, a control byte, a backslash.
bool foreign_byte(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u <= 0x20 || u == 0x7f || c == '\\';
}

// Whether a "/"-separated name steps to "." or "..", spelt out or percent-escaped.
bool has_dot_step(std::string_view rest) {
  for (std::size_t i = 0; i <= rest.size();) {
    std::size_t j = rest.find('/', i);
    if (j == std::string_view::npos) j = rest.size();
    std::string part = ascii_lower(rest.substr(i, j - i));
    if (const auto end = part.find_first_of("?#"); end != std::string::npos) part.resize(end);
    for (std::size_t at; (at = part.find("%2e")) != std::string::npos;) part.replace(at, 3, ".");
    if (part == "." || part == "..") return true;
    i = j + 1;
  }
  return false;
}

// A built-in name as the engine reads it: its kind, then names that step nowhere.
bool builtin_name(std::string_view v) {
  const auto kind = std::find_if(builtin_kinds.begin(), builtin_kinds.end(),
                                 [&](std::string_view k) { return v.starts_with(k); });
  if (kind == builtin_kinds.end() || v.size() == kind->size()) return false;
  const std::string_view rest = v.substr(kind->size());
  return std::none_of(rest.begin(), rest.end(), foreign_byte) && !has_dot_step(rest);
}

// A web link as the tools that fetch read one: "https://" or "http://" as written, a host, and a
// path that steps nowhere.
bool web_link(std::string_view v) {
  std::string_view rest;
  if (v.starts_with("https://"))
    rest = v.substr(8);
  else if (v.starts_with("http://"))
    rest = v.substr(7);
  else
    return false;
  if (std::any_of(rest.begin(), rest.end(), foreign_byte)) return false;
  const std::size_t host_end = rest.find_first_of("/?#");
  const std::string_view host = rest.substr(0, host_end);
  if (host.empty() || host.find('%') != std::string_view::npos) return false;
  return host_end == std::string_view::npos || !has_dot_step(rest.substr(host_end));
}

bool looks_like_path(std::string_view v) {
  if (v.size() < 2 || v.size() > 4096 || v.find_first_of("\r\n") != std::string_view::npos)
    return false;
  if (ascii_lower(v.substr(0, 7)) == "file://") return true;
  if (v[0] == '~' && (v[1] == '/' || v[1] == '\\')) return true;
  if (v.size() >= 3 && std::isalpha(static_cast<unsigned char>(v[0])) && v[1] == ':' &&
      (v[2] == '\\' || v[2] == '/'))
    return true;
  if (v.starts_with("\\\\")) return true;
  return v[0] == '/' && v.substr(1).find('/') != std::string_view::npos &&
         v.find("://") == std::string_view::npos;
}

// Where a candidate points: expanded as the tools expand what they are given (quotes, a file
// URL, "~"), relative paths placed under the first base folder that holds them, else under the
// first base folder. A file read is found as the tools find one (`safe_path::locate`, a near
// name included), so the file judged is the one they would open.
fs::path locate(std::string_view value, const std::vector<fs::path>& bases, bool write = true) {
  if (!write) {
    const fs::path found = safe_path::locate(value, bases, home_dir());
    if (found.is_absolute() || bases.empty() || found.empty()) return found;
    return (bases.front() / found).lexically_normal();
  }
  const fs::path p = safe_path::expand(value, home_dir());
  if (p.is_absolute() || bases.empty()) return p;
  std::error_code ec;
  for (const fs::path& base : bases)
    if (fs::exists(base / p, ec)) return base / p;
  return bases.front() / p;
}

bool holds_nul(std::string_view s) { return s.find('\0') != std::string_view::npos; }

// A text with its NUL bytes shown, for a refusal.
std::string nul_shown(std::string_view s) {
  std::string out;
  for (char c : s) out += c == '\0' ? std::string("\\0") : std::string(1, c);
  return out;
}

bool steps_up(const fs::path& p) {
  return std::any_of(p.begin(), p.end(), [](const fs::path& part) { return part == ".."; });
}

bool hidden_below(const fs::path& folder, const fs::path& p) {
  return has_hidden_part(p.lexically_relative(folder));
}

std::string folder_text(const fs::path& p) { return qm_core::text::utf8::path_text(p); }

}  // namespace

// The install's own built-in content, "Resources" beside the program's folder (bin/), as the
// install lays it out. Only that folder by its name: an install under a home folder
// (~/.local) must not open the folder it sits in. None when it isn't there, or when it is (or
// holds) the home folder.
fs::path install_resources(const fs::path& program, const fs::path& home) {
  const fs::path folder = program.parent_path();
  if (folder.empty() || !folder.has_parent_path() || folder.parent_path() == folder) return {};
  std::error_code ec;
  const fs::path resources = fs::canonical(folder.parent_path() / "Resources", ec);
  if (ec || !fs::is_directory(resources, ec)) return {};
  if (!home.empty()) {
    for (const fs::path& h : {canonical_or_same(home), home})
      if (is_prefix(resources, h)) return {};
  }
  return resources;
}

namespace {

fs::path program_resources() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return install_resources(exe, home_dir());
}

}  // namespace

namespace {

// Fields of records that name a file under a key that doesn't always name one: the $defs name
// of the record and the field's key; a tool's or an edit command's own say so in its row. A
// brand's logos are drawn (a watermark, an end card).
constexpr std::pair<std::string_view, std::string_view> file_fields[] = {
    {"CursorStyle", "custom"}, {"Cover", "image"},         {"Brand", "logo_wordmark"},
    {"Brand", "logo_mark"},    {"Brand", "logo_inverted"},
};

// The mark the check's own copy of a schema puts on a string that names a file.
constexpr const char* file_mark = "qm-names-file";

bool string_schema(const json& s) {
  const auto type = s.find("type");
  if (type == s.end()) return false;
  if (type->is_string()) return *type == "string";
  return type->is_array() && std::find(type->begin(), type->end(), json("string")) != type->end();
}

// Where a value's schema may be: every subschema that applies to it, "$ref"s followed and the
// arms of "allOf", "anyOf" and "oneOf" taken together (a string any of them marks names a file).
struct SchemaAt {
  const json* root = nullptr;
  std::vector<const json*> here;

  void add(const json* s, int depth = 0) {
    if (s == nullptr || !s->is_object() || depth > 24 ||
        std::find(here.begin(), here.end(), s) != here.end())
      return;
    here.push_back(s);
    if (auto ref = s->find("$ref"); ref != s->end() && ref->is_string()) {
      const std::string& to = ref->get_ref<const std::string&>();
      if (to == "#") {
        add(root, depth + 1);
      } else if (to.starts_with("#/$defs/")) {
        const auto defs = root->find("$defs");
        if (defs != root->end() && defs->is_object()) {
          const auto def = defs->find(to.substr(8));
          if (def != defs->end()) add(&*def, depth + 1);
        }
      }
    }
    for (const char* arms : {"allOf", "anyOf", "oneOf"})
      if (auto it = s->find(arms); it != s->end() && it->is_array())
        for (const json& arm : *it) add(&arm, depth + 1);
  }
  SchemaAt member(const std::string& key) const {
    SchemaAt out{root, {}};
    for (const json* s : here) {
      if (auto props = s->find("properties"); props != s->end() && props->is_object()) {
        if (auto it = props->find(key); it != props->end()) {
          out.add(&*it);
          continue;
        }
      }
      if (auto more = s->find("additionalProperties"); more != s->end() && more->is_object())
        out.add(&*more);
    }
    return out;
  }
  SchemaAt item(std::size_t index) const {
    SchemaAt out{root, {}};
    for (const json* s : here) {
      if (auto prefix = s->find("prefixItems");
          prefix != s->end() && prefix->is_array() && index < prefix->size()) {
        out.add(&(*prefix)[index]);
        continue;
      }
      if (auto items = s->find("items"); items != s->end() && items->is_object()) out.add(&*items);
    }
    return out;
  }
  bool known() const { return !here.empty(); }
  bool names_file() const {
    return std::any_of(here.begin(), here.end(),
                       [](const json* s) { return s->contains(file_mark); });
  }
};

void mark_strings(json& s) {
  if (!s.is_object()) return;
  if (string_schema(s) && !s.contains("enum")) s[file_mark] = true;
  if (auto items = s.find("items"); items != s.end()) mark_strings(*items);
  for (const char* arms : {"anyOf", "oneOf", "allOf"})
    if (auto it = s.find(arms); it != s.end() && it->is_array())
      for (json& arm : *it) mark_strings(arm);
}

void mark_object(json& s) {
  if (!s.is_object()) return;
  if (auto props = s.find("properties"); props != s.end() && props->is_object())
    for (auto& [k, member] : props->items()) {
      if (in(path_keys, k)) mark_strings(member);
      mark_object(member);
    }
  for (const char* key : {"items", "additionalProperties", "not"})
    if (auto it = s.find(key); it != s.end()) mark_object(*it);
  for (const char* arms : {"anyOf", "oneOf", "allOf", "prefixItems"})
    if (auto it = s.find(arms); it != s.end() && it->is_array())
      for (json& arm : *it) mark_object(arm);
}

void mark_field(json& s, std::string_view field) {
  auto props = s.find("properties");
  if (props == s.end() || !props->is_object()) return;
  if (auto it = props->find(std::string(field)); it != props->end()) mark_strings(*it);
}

void mark_fields_of(json& s, std::string_view owner) {
  for (const auto& [record, field] : file_fields)
    if (owner == record) mark_field(s, field);
  const dispatch::ToolRow* row = dispatch::tool_row(owner);
  const dispatch::EditRow* command = row ? nullptr : dispatch::edit_row(owner);
  for (std::string_view rest = row       ? row->names_files
                               : command ? command->names_files
                                         : std::string_view();
       !rest.empty();) {
    const std::size_t space = rest.find(' ');
    if (space != 0) mark_field(s, rest.substr(0, space));
    rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
  }
}

// Marks the strings of a tool's argument schema that name a file or folder: those under the
// keys that always name one, and the fields above.
void mark_file_fields(json& schema, std::string_view tool) {
  mark_object(schema);
  mark_fields_of(schema, tool);
  auto defs = schema.find("$defs");
  if (defs == schema.end() || !defs->is_object()) return;
  for (auto& [name, def] : defs->items()) {
    mark_object(def);
    mark_fields_of(def, name);
  }
}

// The argument schema of a listed tool, with the strings that name files marked; made the first
// time the tool is asked for, from its own schema (a command line call needs no other). Entries
// are only added, so a pointer to one stays good.
const json* tool_schema(std::string_view tool) {
  static std::mutex lock;
  static std::map<std::string, json, std::less<>> schemas;
  {
    const std::lock_guard hold(lock);
    if (auto it = schemas.find(tool); it != schemas.end())
      return it->second.is_object() ? &it->second : nullptr;
  }
  json schema = dispatch::tool_input_schema(tool);
  if (schema.is_object()) mark_file_fields(schema, tool);
  const std::lock_guard hold(lock);
  const json& kept = schemas.emplace(std::string(tool), std::move(schema)).first->second;
  return kept.is_object() ? &kept : nullptr;
}

SchemaAt schema_of(std::string_view tool) {
  SchemaAt at;
  at.root = tool_schema(tool);
  at.add(at.root);
  return at;
}

// The one walk over the arguments, for reading (`Json` const) and for rewriting them in place:
// `found(text, write)` sees every string that names a file or folder. Where the tool's schema
// reaches, a string it marks is a path whatever its key; under a key of words only a marked
// string counts, and without a schema such a key is passed over whole. A step that names an
// edit command ({"command", "args"}, as a batch's) is read by that command's schema.
template <class Json, class Found>
void walk_arguments(std::string_view tool, const std::string* key, Json& value,
                    const SchemaAt& schema, bool words, Found&& found) {
  if (value.is_object()) {
    const auto command = value.find("command");
    const bool step = command != value.end() && command->is_string() && value.contains("args");
    for (auto& [k, member] : value.items()) {
      const std::string member_key = k;
      SchemaAt inner = schema.member(member_key);
      if (step && member_key == "args") inner = schema_of(command->template get<std::string>());
      const bool text_key = in(text_keys, member_key);
      if (text_key && !inner.known()) continue;
      walk_arguments(tool, &member_key, member, inner, words || text_key, found);
    }
    return;
  }
  if (value.is_array()) {
    std::size_t index = 0;
    for (auto& e : value) walk_arguments(tool, key, e, schema.item(index++), words, found);
    return;
  }
  if (!value.is_string()) return;
  auto& text = value.template get_ref<
      std::conditional_t<std::is_const_v<Json>, const std::string&, std::string&>>();
  const std::string_view v = qm_core::text::utf8::trim_ascii_space(text);
  if (schema.names_file() || (!words && key && in(path_keys, *key))) {
    if (v.empty()) return;
    // Only an address the code that serves its kind reads is no path: a built-in name, and a
    // web link where the tool fetches links itself. Anything else is judged as a path.
    if (v.find('\0') == std::string_view::npos &&
        (builtin_name(v) || (key && fetches_links(tool, *key) && web_link(v))))
      return;
  } else if (words || !looks_like_path(v)) {
    return;
  }
  found(text, key && *key == "path" && grants_of(tool) == dispatch::PathGrants::writes);
}

template <class Json, class Found>
void walk_call(std::string_view tool, const std::string* key, Json& value, Found&& found) {
  walk_arguments(tool, key, value, key ? SchemaAt{} : schema_of(tool), false, found);
}

void collect_file_fields(const SchemaAt& at, const std::string& pointer, int depth,
                         std::vector<std::string>& out) {
  if (!at.known() || depth > 8) return;
  if (at.names_file()) {
    out.push_back(pointer);
    return;
  }
  std::vector<std::string> keys;
  bool items = false;
  for (const json* s : at.here) {
    if (auto props = s->find("properties"); props != s->end() && props->is_object())
      for (const auto& [k, member] : props->items())
        if (std::find(keys.begin(), keys.end(), k) == keys.end()) keys.push_back(k);
    items = items || s->contains("items") || s->contains("prefixItems");
  }
  for (const std::string& k : keys) {
    std::string escaped;
    for (char c : k) escaped += c == '~' ? "~0" : c == '/' ? "~1" : std::string(1, c);
    collect_file_fields(at.member(k), pointer + "/" + escaped, depth + 1, out);
  }
  if (items) collect_file_fields(at.item(0), pointer + "/0", depth + 1, out);
}

// The folders a relative path is placed under: the open project's, then the library.
std::vector<fs::path> base_folders(ToolHost& host) {
  std::vector<fs::path> bases;
  if (auto project = host.project_path()) bases.push_back(*project);
  if (fs::path library = host.library_folder(); !library.empty()) bases.push_back(library);
  return bases;
}

}  // namespace

std::vector<std::string> file_fields(std::string_view tool) {
  std::vector<std::string> out;
  collect_file_fields(schema_of(tool), "", 0, out);
  return out;
}

void scan_arguments(std::string_view tool, const std::string* key, const json& value,
                    std::vector<GrantCandidate>& out) {
  walk_call(tool, key, value, [&](const std::string& text, bool write) {
    out.push_back(GrantCandidate{text, write});
  });
}

fs::path host_exports_folder(ToolHost& host, const json&) { return host.exports_folder(); }

fs::path own_exports_folder(ToolHost&, const json&) { return videos_dir() / "Exports"; }

fs::path videos_exports_folder(ToolHost&, const json&) {
  return qm_core::folders::videos_dir() / "Exports";
}

fs::path pass_card_folder(ToolHost&, const json& arguments) {
  const fs::path home = home_dir();
  if (home.empty()) return {};
  const bool video = arguments.is_object() && arguments.value("kind", json()) == "video";
  return home / (video ? "Videos/Quillmont" : "Pictures/Quillmont");
}

fs::path write_folder(ToolHost& host, std::string_view tool, const json& arguments) {
  const dispatch::ToolRow* row = dispatch::tool_row(tool);
  if (!row || !row->write_folder) return {};
  return row->write_folder(host, arguments);
}

void make_paths_absolute(ToolHost& host, std::string_view tool, json& arguments) {
  if (!host.guards_agent_paths() || grants_of(tool) == dispatch::PathGrants::unchecked) return;
  const std::vector<fs::path> bases = base_folders(host);
  const fs::path own_folder = write_folder(host, tool, arguments);
  // Some fields take a media item of the project by its id as well as a file: an id is left
  // as it is (it names no file), read from the project once a relative text is met.
  std::optional<std::vector<std::string>> media_ids;
  const auto media_id = [&](std::string_view v) {
    if (!media_ids) {
      media_ids.emplace();
      host.with_project([&](qm_core::edit::Document& d) {
        for (const auto& m : d.project().media) media_ids->push_back(m.id.to_string());
        return Answer(json(nullptr));
      });
    }
    return std::find(media_ids->begin(), media_ids->end(), v) != media_ids->end();
  };
  walk_call(tool, nullptr, arguments, [&](std::string& text, bool write) {
    // What stays relative once expanded as the tool would (a quoted name, "file://name") is
    // placed too: the tool would read it in the working directory.
    if (holds_nul(text)) return;  // refused by the check as it stands
    const fs::path expanded = safe_path::expand(text, home_dir());
    if (expanded.is_absolute() || media_id(qm_core::text::utf8::trim_ascii_space(text))) return;
    // The screenshot tools' "path" is the picture itself, placed like any file read.
    if (write && !tool.starts_with("screenshot_")) {
      if (own_folder.empty() || steps_up(expanded)) return;
      text = (own_folder / expanded).lexically_normal().string();
      return;
    }
    if (bases.empty()) return;
    if (const fs::path located = locate(text, bases, false); located.is_absolute())
      text = located.lexically_normal().string();
  });
}

std::optional<std::string> check_and_place(ToolHost& host, std::string_view tool, json& arguments) {
  make_paths_absolute(host, tool, arguments);
  if (auto refusal = check_call(host, tool, arguments)) return refusal;
  if (!host.guards_agent_paths() || grants_of(tool) == dispatch::PathGrants::unchecked)
    return std::nullopt;
  // The tool is handed what was judged: every file it reads named by its resolved path (links
  // followed, expanded as the check expanded it), so no expansion of its own can reach another.
  const std::vector<fs::path> bases = base_folders(host);
  walk_call(tool, nullptr, arguments, [&](std::string& text, bool write) {
    // What stays relative now is a media id, or a written file its tool places itself.
    if (write || !safe_path::expand(text, home_dir()).is_absolute()) return;
    const fs::path judged = resolve_lenient(locate(text, bases, false));
    if (judged.is_absolute() && qm_core::text::utf8::valid(judged.native())) text = judged.native();
  });
  return std::nullopt;
}

AllowedPaths allowed_paths(ToolHost& host) {
  AllowedPaths out;
  // A folder named with a NUL byte (in the settings, the agent folders file) names none.
  const auto add = [&](const fs::path& p, bool write) {
    if (!p.empty() && !holds_nul(p.native())) out.folders.push_back({p, write});
  };
  if (auto project = host.project_path()) add(*project, true);
  add(videos_dir(), true);
  add(host.library_folder(), true);
  add(host.library_root(), true);
  add(host.exports_folder(), true);
  if (const fs::path home = home_dir(); !home.empty()) add(home / "Pictures" / "Quillmont", true);
  add(data_dir(), false);
  add(cache_dir(), false);
  add(program_resources(), false);
  for (const Grant& g : load_agent_folders()) add(fs::path(g.path), g.write);
  for (const auto& g : run_grant_folders()) add(g.folder, g.write);
  for (auto& f : out.folders) f.folder = canonical_or_same(f.folder);

  host.with_project([&](qm_core::edit::Document& d) {
    for (const auto& m : d.project().media)
      if (!holds_nul(m.path)) out.files.emplace_back(m.path);
    return Answer(json(nullptr));
  });
  for (fs::path& f : handed_over_files()) out.files.push_back(std::move(f));
  return out;
}

bool is_allowed(const AllowedPaths& allowed, const fs::path& p, bool write) {
  if (holds_nul(p.native())) return false;  // names no file
  const fs::path resolved = resolve_lenient(p);
  if (!write) {
    const auto same = [](const fs::path& a, const fs::path& b) {
      return is_prefix(a, b) && is_prefix(b, a);
    };
    for (const fs::path& f : allowed.files)
      if (same(f, resolved) || same(f, p)) return true;
  }
  for (const auto& f : allowed.folders) {
    if (write && !f.write) continue;
    if (is_prefix(f.folder, resolved) && !hidden_below(f.folder, resolved)) return true;
  }
  return false;
}

std::vector<GrantRequest> requests_for_call(ToolHost& host, std::string_view tool,
                                            const json& arguments) {
  if (grants_of(tool) == dispatch::PathGrants::unchecked) return {};
  std::vector<GrantCandidate> candidates;
  scan_arguments(tool, nullptr, arguments, candidates);
  if (candidates.empty()) return {};

  const AllowedPaths allowed = allowed_paths(host);
  const std::vector<fs::path> bases = base_folders(host);
  // A writing tool's relative "path" is judged in the folder the tool writes it in.
  std::vector<fs::path> own_folder;
  if (fs::path folder = write_folder(host, tool, arguments); !folder.empty())
    own_folder.push_back(std::move(folder));

  std::vector<GrantRequest> out;
  for (const GrantCandidate& c : candidates) {
    const fs::path located =
        locate(c.value, c.write && !own_folder.empty() ? own_folder : bases, c.write);
    if (!located.is_absolute()) {
      // Nothing to place it under: a relative path would be read in the working folder, which
      // no one shares. Asked for as it stands, it is refused as not a full path.
      out.push_back(GrantRequest{located, c.value, {}, c.write});
      continue;
    }
    if (is_allowed(allowed, located, c.write)) continue;
    // A file that is a link is judged, and its folder asked for, where the link leads.
    std::error_code ec;
    fs::path target = located;
    std::string note;
    if (fs::is_symlink(located, ec)) {
      target = resolve_lenient(located);
      note = "a link to " + folder_text(target);
    }
    fs::path folder = target;
    if (grants_of(tool) != dispatch::PathGrants::whole_folder && !fs::is_directory(target, ec) &&
        target.has_parent_path())
      folder = target.parent_path();
    folder = resolve_lenient(folder);
    auto same = std::find_if(out.begin(), out.end(), [&](const GrantRequest& r) {
      return is_prefix(r.folder, folder) && is_prefix(folder, r.folder);
    });
    if (same != out.end()) {
      same->write = same->write || c.write;
      continue;
    }
    out.push_back(GrantRequest{folder, c.value, std::move(note), c.write});
  }
  return out;
}

std::optional<std::string> check_call(ToolHost& host, std::string_view tool,
                                      const json& arguments) {
  if (!host.guards_agent_paths()) return std::nullopt;
  if (grants_of(tool) != dispatch::PathGrants::unchecked) {
    std::vector<GrantCandidate> candidates;
    scan_arguments(tool, nullptr, arguments, candidates);
    for (const GrantCandidate& c : candidates)
      if (holds_nul(c.value))
        return fmt::format(
            "Agents can't use {} (a path with a NUL byte names no file). Use files in a folder "
            "the person shares (Settings › MCP & Agents › Folders).",
            nul_shown(c.value));
  }
  const fs::path home = home_dir();
  for (const GrantRequest& request : requests_for_call(host, tool, arguments)) {
    const std::string folder = folder_text(request.folder);
    if (auto refusal = refusal_for(request.folder, home)) {
      if (!request.note.empty())
        return fmt::format(
            "Agents can't use {}: it's {}, and {}. Use files in a folder the person shares "
            "(Settings › MCP & Agents › Folders).",
            request.given, request.note, refusal_text(*refusal));
      return fmt::format(
          "Agents can't use {} ({}). Use files in a folder the person shares (Settings › MCP & "
          "Agents › Folders).",
          request.given, refusal_text(*refusal));
    }
    const FolderAnswer answer = host.folder_access(request);
    switch (answer.kind) {
      case FolderAnswer::Kind::for_this_run:
      case FolderAnswer::Kind::from_now_on:
        if (request.write && !answer.write_granted)
          return fmt::format("The person let you read {}, not change it.", folder);
        if (answer.kind == FolderAnswer::Kind::for_this_run) {
          grant_for_run(request.folder, answer.write_granted);
        } else if (auto added = add_agent_folder(request.folder.string(), answer.write_granted);
                   !added) {
          if (auto* r = std::get_if<FolderRefusal>(&added.error()))
            return std::string(refusal_text(*r));
          return std::get<std::string>(added.error());
        }
        break;
      case FolderAnswer::Kind::refused:
        return fmt::format(
            "The person didn't let you use {}. Don't ask again for it; use files in the project "
            "or a folder they share.",
            folder);
      case FolderAnswer::Kind::unanswered:
        return fmt::format(
            "The person didn't answer the window's question about {} in time: that isn't a no. "
            "Ask them in the chat to answer it, then try again, or to share the folder in "
            "Settings › MCP & Agents › Folders.",
            folder);
      case FolderAnswer::Kind::no_one_to_ask:
        // No one here can be asked (no window): say what works from where the agent stands.
        if (!request.note.empty())
          return fmt::format(
              "{} is {}, which isn't in a folder the person lets agents use. Use a copy of the "
              "file itself in the library folder ({}), or ask the person to add {} to the "
              "folders agents may use ({}).",
              request.given, request.note, folder_text(host.library_root()), folder,
              folder_text(agent_folders_file()));
        return fmt::format(
            "{} isn't in a folder the person lets agents use. Use a copy of it in the library "
            "folder ({}), or ask the person to add {} to the folders agents may use ({}).",
            request.given, folder_text(host.library_root()), folder,
            folder_text(agent_folders_file()));
    }
  }
  return std::nullopt;
}

}  // namespace qm_mcp::grants
