/*
 * Lists and organises the asset library for agents through two tools, whose schemas are built here
 * too. Both calls start from library_folder, derived from the host's brand kits folder, and end in
 * indented JSON. Listing lower-cases the filters, lets passes() decide on each asset and turns the
 * survivors into rows. Organising resolves the given texts to existing files, relabels them and
 * then moves them, in that order, because the move changes the paths the relabelling needs.
 */
#include "tools/library/library.hpp"

#include <algorithm>

#include "qm/core/text/utf8.hpp"
#include "qm/library/assets/kinds.hpp"
#include "qm/library/assets/move.hpp"
#include "qm/library/assets/relabel.hpp"
#include "qm/mcp/tools/app_folders.hpp"
#include "qm/mcp/tools/results.hpp"
#include "tools/json_access.hpp"
#include "tools/safe_path/safe_path.hpp"
#include "tools/text/utf8.hpp"
#include "tools/tool_entry.hpp"

namespace qm_mcp::library {

namespace fs = std::filesystem;
namespace assets = qm_library::assets;
using nlohmann::json;

namespace {

// Paths are bytes while JSON text must be UTF-8, so a path goes through this before it enters an
// answer.
std::string path_text(const fs::path& p) { return qm_core::text::utf8::lossy(p.native()); }

std::string categories_text() {
  std::string out;
  // The separator goes in front of every name but the first, so a and b give "a, b".
  for (const std::string_view k : assets::kinds) out += (out.empty() ? "" : ", ") + std::string(k);
  return out;
}

json string_schema() { return json{{"type", "string"}}; }
json string_array() { return json{{"type", "array"}, {"items", string_schema()}}; }

json assets_definition() {
  json categories = json::array();
  // Taken from the same list as categories_text, so the schema's choices and the descriptions
  // can't drift apart.
  for (const std::string_view k : assets::kinds) categories.push_back(k);
  json props = json::object();
  props["brand"] = json{{"type", "string"},
                        {"description",
                         "Only this brand kit's files (any case); \"none\" for files outside every "
                         "kit."}};
  props["category"] = json{{"type", "string"}, {"enum", categories}};
  props["tag"] = json{{"type", "string"}, {"description", "Only files with this tag."}};
  props["kind"] = json{{"type", "string"}, {"enum", json::array({"video", "image", "audio"})}};
  props["folder"] =
      json{{"type", "string"},
           {"description", "Only this folder (and the ones inside it), like \"Campaigns\"."}};
  props["query"] =
      json{{"type", "string"}, {"description", "Words in the file name, folder or tags."}};
  return tools::tool_entry(
      "library_assets",
      "The person's asset library (shared by every project): each file's path, kind (video, "
      "image, audio), folder, brand kit (files in Brands/<kit>), category and tags. Filter to "
      "find what fits: for a brand's video use brand: <kit name> and a category like logo, "
      "product, people or background, or tags they gave (`hero`, `summer sale`). Their own "
      "files beat stock and generated ones: look here before searching or generating. Put a "
      "file in the project with media_add {path}. Categories: " +
          categories_text() + ".",
      json{{"type", "object"}, {"properties", std::move(props)}});
}

json organize_definition() {
  json props = json::object();
  props["paths"] = string_array();
  props["category"] =
      json{{"type", "string"}, {"description", "One of " + categories_text() + ", or auto."}};
  props["tags"] =
      json{{"type", "array"}, {"items", string_schema()}, {"description", "Replaces their tags."}};
  props["add_tags"] = string_array();
  props["remove_tags"] = string_array();
  props["folder"] = string_schema();
  return tools::tool_entry(
      "library_organize",
      "Organises library files (paths from library_assets): set a category (\"auto\" goes back "
      "to the guess from the file), replace or add/remove tags, or move them into a folder "
      "(made if new; \"\" is the library's root; a brand kit's folder is Brands/<kit>). Tag what "
      "you learn about a file (what's in it, its campaign or mood) so the next video finds it.",
      json{{"type", "object"},
           {"required", json::array({"paths"})},
           {"properties", std::move(props)}});
}

// None when the argument is missing or isn't text, which leaves that filter off. The lower-casing
// here is what lets passes() compare against lower-cased asset texts.
std::optional<std::string> lowered(const json& args, std::string_view key) {
  const std::string* t = tools::text_member(args, key);
  if (!t) return std::nullopt;
  return text::lower(*t);
}

// Takes a null pointer as an empty list, so the result of tools::member can be passed straight in.
std::vector<std::string> texts_of(const json* array) {
  return array ? tools::texts_of(*array) : std::vector<std::string>{};
}

std::string_view kind_of(assets::MediaClass cls) {
  switch (cls) {
    case assets::MediaClass::video:
      return "video";
    case assets::MediaClass::picture:
      return "image";
    case assets::MediaClass::audio:
      return "audio";
  }
  // Reached only for a value outside the enum; the switch has no default, so a compiler can warn
  // when a new class is left out.
  return "image";
}

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// An asset has to satisfy each filter that is set, and the first miss ends the test. With no
// filter set everything passes.
bool passes(const assets::LibraryAsset& a, const AssetFilters& f) {
  if (f.brand) {
    // "none" is tested before kit names, so it selects the files without a brand.
    if (*f.brand == "none") {
      if (a.brand) return false;
    } else if (!a.brand || text::lower(*a.brand) != *f.brand) {
      return false;
    }
  }
  // The asset's own kind field is what the tools call the category; what they call kind comes from
  // media_class below.
  if (f.category && a.kind != *f.category) return false;
  // A tag has to match whole here, while the query further down also accepts a part of one.
  if (f.tag && std::find(a.tags.begin(), a.tags.end(), *f.tag) == a.tags.end()) return false;
  if (f.kind && kind_of(a.media_class) != *f.kind) return false;
  if (f.folder) {
    const std::string folder = text::lower(a.folder);
    // The added slash keeps siblings out: "campaigns" takes "campaigns/summer" but not
    // "campaigns2". An empty filter leaves just the files whose folder is empty.
    if (folder != *f.folder && !folder.starts_with(*f.folder + "/")) return false;
  }
  if (f.query) {
    const bool hit = contains(text::lower(path_text(a.path.filename())), *f.query) ||
                     contains(text::lower(a.folder), *f.query) ||
                     std::any_of(a.tags.begin(), a.tags.end(),
                                 [&](const std::string& t) { return contains(t, *f.query); });
    if (!hit) return false;
  }
  return true;
}

// Answers are written indented, two spaces a level.
Answer indented(const json& value) {
  // The replace handler puts a substitute character where a string holds invalid UTF-8; the
  // default handler would throw.
  return dispatch::text_result(value.dump(2, ' ', false, json::error_handler_t::replace));
}

std::string error_text(const assets::AssetError& e) { return e.text; }

}  // namespace

json definitions() { return json::array({assets_definition(), organize_definition()}); }

// None tells the caller that the name belongs to another module, which differs from an Answer
// holding an error.
std::optional<Answer> call(ToolHost& host, std::string_view name, const json& args) {
  if (name == "library_assets") return library_assets(host, args);
  if (name == "library_organize") return library_organize(host, args);
  return std::nullopt;
}

fs::path library_folder(const ToolHost& host) {
  const fs::path kits = host.brand_kits_dir();
  // "/data/lib/Brands" gives "/data/lib". A bare "Brands" has no parent and is returned as it is,
  // and so is "/", whose parent is itself.
  return kits.has_parent_path() && kits.parent_path() != kits ? kits.parent_path() : kits;
}

std::vector<json> asset_rows(std::span<const assets::LibraryAsset> list,
                             const AssetFilters& filters) {
  std::vector<json> out;
  for (const auto& a : list) {
    if (!passes(a, filters)) continue;
    json row = json::object();
    // A file outside every kit gets an explicit null, so each row has the same keys.
    row["brand"] = a.brand ? json(*a.brand) : json(nullptr);
    row["category"] = a.kind;
    row["category_set"] = a.labelled;
    row["folder"] = a.folder;
    row["kind"] = kind_of(a.media_class);
    row["path"] = path_text(a.path);
    row["tags"] = a.tags;
    out.push_back(std::move(row));
  }
  return out;
}

// An item that isn't text is skipped, but a text that can't be found ends the walk: with "a.png",
// 5, "gone.png", "b.png", where only "gone.png" is missing, the result is "a.png" alone.
std::vector<fs::path> located_paths(const json& paths, std::span<const fs::path> folders) {
  std::vector<fs::path> out;
  if (!paths.is_array()) return out;
  const fs::path home = home_dir();
  for (const json& item : paths) {
    if (!item.is_string()) continue;
    const fs::path found = safe_path::locate(item.get<std::string>(), folders, home);
    // The overload with an error code makes a path that can't be examined count as missing instead
    // of throwing.
    std::error_code ec;
    if (found.empty() || !fs::exists(found, ec)) break;
    out.push_back(found);
  }
  return out;
}

Answer library_assets(ToolHost& host, const json& args) {
  const fs::path root = library_folder(host);
  // Checked before listing, so a root that JSON text can't carry exactly is reported as an error
  // rather than shown altered.
  if (!qm_core::text::utf8::valid(root.native()))
    return std::unexpected(std::string("path contains invalid UTF-8 characters"));
  const AssetFilters filters{lowered(args, "brand"),  lowered(args, "category"),
                             lowered(args, "tag"),    lowered(args, "kind"),
                             lowered(args, "folder"), lowered(args, "query")};
  const auto list = assets::list_assets(root, [](const fs::path&) { return std::nullopt; });
  const auto rows = asset_rows(list, filters);
  json out = json::object();
  out["add"] =
      "Put a file in the project, on the timeline, with media_add {path: its path}. These aren't "
      "in the project's Media yet, so they have no media id.";
  out["count"] = rows.size();
  out["files"] = json(rows);
  out["folders"] = assets::list_folders(root);
  out["library"] = path_text(root);
  return indented(out);
}

Answer library_organize(ToolHost& host, const json& args) {
  const fs::path root = library_folder(host);
  const json* given = tools::member(args, "paths");
  const std::vector<fs::path> folders{root};
  std::vector<fs::path> paths = given ? located_paths(*given, folders) : std::vector<fs::path>{};
  // Also covers a "paths" that is absent or no array, and a first text that names no file.
  if (paths.empty())
    return std::unexpected(std::string("give the files' paths (from library_assets)"));

  assets::Relabel change;
  if (const std::string* category = tools::text_member(args, "category"))
    change.category = *category;
  // An empty array still sets change.tags, so it counts as a change that replaces the tags with
  // none; a value that isn't an array is ignored.
  if (const json* tags = tools::member(args, "tags"); tags && tags->is_array())
    change.tags = texts_of(tags);
  change.add_tags = texts_of(tools::member(args, "add_tags"));
  change.remove_tags = texts_of(tools::member(args, "remove_tags"));
  // Relabelling is skipped when nothing was asked for, so a call with just a folder goes straight
  // to the move.
  if (change.category || change.tags || !change.add_tags.empty() || !change.remove_tags.empty()) {
    auto saved = assets::relabel(root, paths, change);
    if (!saved) return std::unexpected(error_text(saved.error()));
  }
  if (const std::string* folder = tools::text_member(args, "folder")) {
    // Works on the old paths, after the labels are saved. If the move fails the error is returned
    // and this function doesn't take the labels back.
    auto moved = assets::move_assets(root, paths, *folder);
    if (!moved) return std::unexpected(error_text(moved.error()));
    // The answer has to name the files where they are now, so that the agent can pass the paths
    // on.
    paths = std::move(moved->paths);
  }
  json listed = json::array();
  for (const fs::path& p : paths) listed.push_back(path_text(p));
  return indented(json{{"paths", std::move(listed)}});
}

}  // namespace qm_mcp::library
