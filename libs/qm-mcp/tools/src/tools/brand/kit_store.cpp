// The brand kits folder as a library: listing kits, refusing a taken name, saving a kit from
// the call's fields, making one from a web site, and what the person starred.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <fstream>
#include <mutex>
#include <sstream>

#include <nlohmann/json.hpp>

#include "qm/core/edit/document.hpp"
#include "qm/core/folders.hpp"
#include "qm/core/model/hex_colour.hpp"
#include "qm/core/model/project/brand_favourites.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/ai/site_brand.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/mcp/tools/app_folders.hpp"
#include "qm/mcp/tools/results.hpp"
#include "qm/mcp/tools/site_reader.hpp"
#include "tools/brand/brand_tools.hpp"
#include "tools/items/item_tests.hpp"
#include "tools/json_access.hpp"
#include "tools/safe_path/safe_path.hpp"
#include "tools/text/utf8.hpp"

namespace qm_mcp::brand_kits {

namespace fs = std::filesystem;
using nlohmann::json;
using qm_core::model::brand::Brand;

namespace {

// Guards the reader below, which set_site_reader may replace while another thread is about to use
// it.
std::mutex reader_lock;
// Returns a reference to the shared reader, so callers must hold reader_lock for as long as they
// use it.
SiteReader& site_reader() {
  static SiteReader reader;
  return reader;
}

// The site read by the process's reader, or by the programs' own: only public servers.
Answer read_site(const std::string& url, const fs::path& folder) {
  // The reader is copied under the lock and run after the lock is released. A slow site then
  // doesn't block set_site_reader, and a reader replaced meanwhile still finishes the call it
  // began.
  SiteReader reader;
  {
    const std::lock_guard lock(reader_lock);
    reader = site_reader();
  }
  if (reader) return reader(url, folder);
  auto read = qm_ai::site::site_brand_import(url, folder);
  if (!read) return std::unexpected(std::move(read.error()));
  return qm_ai::site::to_json(*read);
}

constexpr std::string_view colour_fields[] = {"primary", "secondary", "accent", "background",
                                              "text"};
constexpr std::string_view text_fields[] = {
    "heading_font",  "body_font", "logo",    "logo_wordmark", "logo_mark",
    "logo_inverted", "tagline",   "website", "cta",           "notes"};
// The secondary colour isn't among these, which is why brand_kit_save lets a null remove that one
// alone.
constexpr std::string_view needed_colours[] = {"primary", "accent", "background", "text"};

// Bytes that aren't valid UTF-8 are replaced; by default dump would throw on them.
std::string pretty(const json& value) {
  return value.dump(2, ' ', false, json::error_handler_t::replace);
}

// "#" and six hex digits (white space around allowed), as "#RRGGBB" in capitals.
std::optional<std::string> colour_text(std::string_view given) {
  const std::string t = text::trim(given);
  const auto digits = qm_core::model::hex_colour_digits(t, {});
  if (!digits) return std::nullopt;
  return qm_core::model::upper_hex_colour(*digits);
}

// The kit folder for a new kit's name: its safe file name, or "Brand".
fs::path new_kit_folder(const fs::path& kits, std::string_view name) {
  std::string safe = qm_core::folders::safe_file_name(name);
  // All names with nothing left after cleaning share "Brand", so a free kit name doesn't prove a
  // free folder and callers test the folder too.
  return kits / (safe.empty() ? std::string("Brand") : safe);
}

std::string io_error_text(const std::error_code& ec) {
  return ec.message() + " (os error " + std::to_string(ec.value()) + ")";
}

// Writes the kit's "brand.json" into its folder, making the folder first.
std::expected<void, std::string> write_kit(const fs::path& folder, const Brand& kit) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected(io_error_text(ec));
  // The old file is emptied on opening, so the kit passed in must be complete and not just the
  // changed fields.
  std::ofstream out(folder / "brand.json", std::ios::binary | std::ios::trunc);
  if (!out) return std::unexpected(io_error_text(std::make_error_code(std::errc::io_error)));
  out << qm_core::rec::to_text(kit, qm_core::rec::Style::pretty) << '\n';
  // Closing flushes the buffer, and a full disk may only show then, so the stream is tested again
  // afterwards.
  out.close();
  if (!out) return std::unexpected(io_error_text(std::make_error_code(std::errc::io_error)));
  return {};
}

// The name of the open project's brand record; none without a project or a brand.
std::optional<std::string> project_brand_name(ToolHost& host) {
  // Stays empty when the callback doesn't run or the project has no brand, so the host's answer
  // can be dropped.
  std::optional<std::string> name;
  (void)host.with_project([&](qm_core::edit::Document& d) -> Answer {
    if (const auto& brand = d.project().presentation.brand) name = brand->name;
    return json(nullptr);
  });
  return name;
}

// ---- Findings of the site reader ----

struct SiteFindings {
  std::string name;
  std::string fallback_name;
  std::string website;
  std::vector<std::string> colours;
  // Raw text as the site gave it; findings_to_brand checks the form and treats a bad value as
  // missing.
  std::optional<std::string> primary, accent, background, text;
  std::vector<std::string> fonts;
  // Paths in the work folder at first. brand_kit_from_website swaps them for paths in the kit's
  // folder before a kit is made from them.
  std::vector<std::string> logos;
  std::optional<std::string> logo;
  std::optional<std::string> logo_mark;
  std::optional<std::string> description;
};

// Text of white space alone counts as missing; other text comes back untrimmed.
std::optional<std::string> optional_text(const json& value, std::string_view key) {
  const std::string* t = tools::text_member(value, key);
  if (!t || text::trim(*t).empty()) return std::nullopt;
  return *t;
}

// The site's host name, for a site that gives no name of its own.
std::string host_of(std::string_view url) {
  if (auto at = url.find("://"); at != std::string_view::npos) url.remove_prefix(at + 3);
  // The path is cut off before the search for "@", so an "@" inside the path isn't taken for the
  // end of a user name.
  url = url.substr(0, url.find_first_of("/?#"));
  if (auto at = url.rfind('@'); at != std::string_view::npos) url.remove_prefix(at + 1);
  // The port goes after the user part, because a user name and password may hold a colon of their
  // own.
  url = url.substr(0, url.find(':'));
  if (url.starts_with("www.")) url.remove_prefix(4);
  return url.empty() ? std::string("Brand") : std::string(url);
}

SiteFindings findings_from(const json& read, std::string_view url) {
  SiteFindings f;
  f.name = tools::text_or_empty(read, "name");
  f.fallback_name = host_of(url);
  f.website = tools::text_or_empty(read, "website");
  if (f.website.empty()) f.website = std::string(url);
  // Both spellings are accepted; "colors" wins when both are there.
  const json* colours = tools::member(read, "colors");
  if (!colours) colours = tools::member(read, "colours");
  if (colours) f.colours = tools::texts_of(*colours);
  f.primary = optional_text(read, "primary");
  f.accent = optional_text(read, "accent");
  f.background = optional_text(read, "background");
  f.text = optional_text(read, "text");
  if (const json* fonts = tools::member(read, "fonts")) f.fonts = tools::texts_of(*fonts);
  if (const json* logos = tools::member(read, "logos")) f.logos = tools::texts_of(*logos);
  f.logo_mark = optional_text(read, "logo_mark");
  f.logo = optional_text(read, "logo");
  // Without a named logo, the first one that isn't the mark is used: from files a and b with a as
  // the mark, b is chosen. If the mark is the only file, the logo stays empty.
  if (!f.logo)
    for (const std::string& l : f.logos)
      if (!f.logo_mark || l != *f.logo_mark) {
        f.logo = l;
        break;
      }
  f.description = optional_text(read, "description");
  return f;
}

// Relative brightness of a "#RRGGBB" colour, 0 to 1.
double brightness(const std::string& colour) {
  // A colour that can't be read counts as black.
  const auto rgb = qm_core::model::parse_hex_rgb8(colour).value_or(std::array<float, 3>{});
  return 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2];
}

// The findings as a kit: colour roles the site didn't give come from its other colours, then
// a white page with near-black text; the first two fonts head and carry the body text.
std::expected<Brand, std::string> findings_to_brand(const SiteFindings& f) {
  // Only a caller that leaves the name blank gets this error; brand_kit_from_website fills in its
  // chosen name first.
  if (text::trim(f.name).empty())
    return std::unexpected(std::string("the site gave no name: pass one as name"));
  Brand b;
  b.name = f.name;
  // Only well-formed colours get in, all as capitals in one form, so the plain text comparisons in
  // `other` find duplicates.
  std::vector<std::string> palette;
  for (const std::string& c : f.colours)
    if (auto good = colour_text(c)) palette.push_back(*good);
  const auto role = [&](const std::optional<std::string>& given) -> std::optional<std::string> {
    return given ? colour_text(*given) : std::nullopt;
  };
  // The order matters, as each role is chosen against those before it: text by the background's
  // brightness, primary apart from both, accent apart from all three.
  b.background = role(f.background).value_or("#FFFFFF");
  // On a "#222222" page the brightness is about 0.13, so text that wasn't given becomes white.
  b.text = role(f.text).value_or(brightness(b.background) < 0.5 ? "#FFFFFF" : "#111111");
  const auto other = [&](const std::vector<std::string>& taken) -> std::optional<std::string> {
    for (const std::string& c : palette)
      if (std::ranges::find(taken, c) == taken.end()) return c;
    return std::nullopt;
  };
  // With no roles given and a palette of "#FFFFFF", "#E7226C" and "#111111", the page is "#FFFFFF"
  // and the text "#111111", so primary is "#E7226C". Nothing is left for accent, which then
  // repeats primary.
  b.primary =
      role(f.primary).or_else([&] { return other({b.background, b.text}); }).value_or(b.text);
  b.accent = role(f.accent)
                 .or_else([&] { return other({b.background, b.text, b.primary}); })
                 .value_or(b.primary);
  if (!f.fonts.empty()) {
    b.heading_font = f.fonts.front();
    b.body_font = f.fonts.size() > 1 ? f.fonts[1] : f.fonts.front();
  }
  b.logo = f.logo;
  b.logo_mark = f.logo_mark;
  b.website = f.website;
  b.notes = f.description;
  return b;
}

json optional_json(const std::optional<std::string>& v) { return v ? json(*v) : json(nullptr); }

// Takes the work folder away when the call ends, however it ends.
struct RemoveOnExit {
  fs::path folder;
  ~RemoveOnExit() {
    // The error goes into a variable because a destructor must not throw.
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
};

}  // namespace

// An empty reader sends read_site back to the built-in import. Calls already running keep the
// reader they copied.
void set_site_reader(SiteReader reader) {
  const std::lock_guard lock(reader_lock);
  site_reader() = std::move(reader);
}

std::expected<void, std::string> check_name_free(const fs::path& folder, std::string_view name) {
  const auto kits = list_kits(folder);
  if (std::ranges::any_of(kits, [&](const Brand& k) { return same_name(k.name, name); }))
    return std::unexpected("a brand kit named " + std::string(name) +
                           " is already there: pass another name, or change it with "
                           "brand_kit_save");
  return {};
}

json brand_kit_rows(const std::vector<Brand>& kits, const std::optional<std::string>& filter,
                    const std::optional<std::string>& project_brand) {
  // The filter and the project's brand must arrive lower-cased, as only the kit's name is lowered
  // here. No match gives an empty array, not an error.
  json rows = json::array();
  for (const Brand& kit : kits) {
    const std::string key = text::lower(kit.name);
    if (filter && key != *filter) continue;
    rows.push_back(json{{"brand", qm_core::rec::to_tree(kit)},
                        {"matches_project", project_brand && *project_brand == key}});
  }
  return rows;
}

std::vector<std::string> missing_colour_keys(const json& value,
                                             std::span<const std::string_view> keys) {
  std::vector<std::string> out;
  for (std::string_view key : keys)
    if (!value.is_object() || !value.contains(key)) out.emplace_back(key);
  return out;
}

std::expected<void, std::string> check_colours(const json& record) {
  const auto missing = missing_colour_keys(record, needed_colours);
  if (missing.empty()) return {};
  std::string names;
  // A record with only primary and text gives "a new kit needs accent, background".
  for (const std::string& m : missing) names += (names.empty() ? "" : ", ") + m;
  return std::unexpected("a new kit needs " + names);
}

// The list travels as JSON because the host's callback can only return an Answer. A single item
// that isn't a string empties the whole result, which keeps the final conversion from throwing.
std::vector<std::string> string_list_from_value(ToolHost& host) {
  auto list = host.with_project([&](qm_core::edit::Document& d) -> Answer {
    const auto& brand = d.project().presentation.brand;
    return brand ? json(qm_core::model::brand::brand_favourites_in_use(*brand)) : json::array();
  });
  if (!list || !list->is_array()) return {};
  for (const json& item : *list)
    if (!item.is_string()) return {};
  return list->get<std::vector<std::string>>();
}

Answer brand_kits_list(ToolHost& host, const json& args) {
  std::optional<std::string> filter;
  if (const std::string* name = tools::text_member(args, "name")) filter = text::lower(*name);
  std::optional<std::string> project;
  if (auto name = project_brand_name(host)) project = text::lower(*name);
  const json rows = brand_kit_rows(list_kits(host.brand_kits_dir()), filter, project);
  return dispatch::text_result(pretty(rows));
}

// Changes a kit found by name or starts a new one. Every field is checked on a record in memory,
// and the disk is first touched by write_kit, so a refused call leaves an existing kit as it was.
Answer brand_kit_save(ToolHost& host, const json& args) {
  const std::string* given = tools::text_member(args, "name");
  const std::string name = given ? text::trim(*given) : std::string();
  if (name.empty()) return std::unexpected(std::string("give the brand a name"));

  const fs::path kits = host.brand_kits_dir();
  std::optional<fs::path> folder;
  json record;
  std::error_code ec;
  // A kits folder that can't be listed sets the error and skips the loop, so the very first kit is
  // handled as a new one.
  for (fs::directory_iterator it(kits, ec), end; !ec && it != end; it.increment(ec)) {
    if (auto found = items::brand_kit_dir_named(name, *it)) {
      folder = std::move(found->first);
      // The stored record is the starting point, so fields the call doesn't mention keep their
      // values.
      record = std::move(found->second);
      break;
    }
  }
  const bool made = !folder;
  if (made) {
    folder = new_kit_folder(kits, name);
    // The link itself is looked at, not its target, so even a link that leads nowhere counts as
    // taken.
    if (fs::exists(fs::symlink_status(*folder)))
      return std::unexpected("a folder named " + folder->filename().string() +
                             " is already in the brand kits: choose another name");
    record = json{{"name", name}};
  }

  for (std::string_view field : colour_fields) {
    const json* value = tools::member(args, field);
    if (!value) continue;
    // Null removes only this colour. For the other four it falls through to the error below, since
    // they can be changed but not removed.
    if (field == "secondary" && value->is_null()) {
      if (record.is_object()) record.erase("secondary");
      continue;
    }
    std::optional<std::string> colour;
    if (value->is_string()) colour = colour_text(value->get_ref<const std::string&>());
    if (!colour) return std::unexpected(std::string(field) + " must be a colour like #E7226C");
    // Stored in one form, so " #e7226c " becomes "#E7226C".
    record[std::string(field)] = *colour;
  }
  for (std::string_view field : text_fields) {
    const json* value = tools::member(args, field);
    if (!value) continue;
    // Null and blank text both remove the field, unlike for the colours, where blank text is an
    // error.
    if (value->is_null() ||
        (value->is_string() && text::trim(value->get_ref<const std::string&>()).empty())) {
      if (record.is_object()) record.erase(std::string(field));
      continue;
    }
    if (!value->is_string()) return std::unexpected(std::string(field) + " must be text");
    const auto& text = value->get_ref<const std::string&>();
    // The prefix covers all four logo fields. Only the resolved path is recorded and the file
    // isn't copied, so it has to stay where it is.
    if (field.starts_with("logo")) {
      const std::string resolved = safe_path::locate_text(text, {}, home_dir());
      if (!fs::exists(fs::path(resolved)))
        return std::unexpected(std::string(field) + ": there's no file at " + text);
      record[std::string(field)] = resolved;
    } else {
      record[std::string(field)] = text;
    }
  }
  // Applies to existing kits as well: one stored without an accent can't be saved until the call
  // supplies it.
  if (auto colours = check_colours(record); !colours)
    return std::unexpected(std::move(colours.error()));
  auto kit = qm_core::rec::from_tree<Brand>(record);
  if (!kit) return std::unexpected(std::move(kit.error().message));
  if (auto written = write_kit(*folder, *kit); !written) return std::unexpected(written.error());
  const json result{
      {"brand", qm_core::rec::to_tree(*kit)},
      {"made", made},
      {"next",
       "The open project is unchanged: project_set_brand {brand: <this kit>, apply: true} "
       "uses it."},
      {"ok", true}};
  return dispatch::text_result(pretty(result));
}

// Reads the site into a work folder, settles the kit's name, moves the logos into a new kit folder
// and writes the kit there. The work folder goes away on every return.
Answer brand_kit_from_website(ToolHost& host, const json& args) {
  const std::string* url_given = tools::text_member(args, "url");
  const std::string url = url_given ? text::trim(*url_given) : std::string();
  if (url.empty()) return std::unexpected(std::string("give the site's address as url"));
  std::optional<std::string> name;
  if (const std::string* n = tools::text_member(args, "name"); n && !text::trim(*n).empty())
    name = text::trim(*n);
  const fs::path kits = host.brand_kits_dir();
  // A name given in the call is checked before the site is read, so a taken one fails without the
  // wait.
  if (name)
    if (auto free = check_name_free(kits, *name); !free) return std::unexpected(free.error());

  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto ns =
      std::max<long long>(0, std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
  // The process id and the time keep calls apart. The folder lies inside the kits folder, so logos
  // can normally be moved by a plain rename. The guard exists before the folder does, so a
  // half-made one is removed too.
  const RemoveOnExit work{
      kits / (".from-website-" + std::to_string(::getpid()) + "-" + std::to_string(ns))};
  std::error_code ec;
  fs::create_directories(work.folder, ec);
  if (ec) return std::unexpected(io_error_text(ec));

  auto read = read_site(url, work.folder);
  if (!read) return std::unexpected(std::move(read.error()));
  SiteFindings found = findings_from(*read, url);
  // The call's name comes first, then the site's, then its host name, which is never empty.
  const std::string kit_name =
      name ? *name
           : (!text::trim(found.name).empty() ? text::trim(found.name) : found.fallback_name);
  // Checked again because the name may have come from the site, and kits may have been added while
  // it was being read.
  if (auto free = check_name_free(kits, kit_name); !free) return std::unexpected(free.error());
  const fs::path folder = new_kit_folder(kits, kit_name);
  // Also stops on a folder whose kit can't be read, which the name check doesn't see. The clean-up
  // further down relies on this: it removes the whole folder.
  if (fs::exists(fs::symlink_status(folder)))
    return std::unexpected("a folder named " + folder.filename().string() +
                           " is already in the brand kits: pass another name");
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected(io_error_text(ec));

  std::vector<std::string> moved;
  std::optional<std::string> logo, mark;
  for (const std::string& from : found.logos) {
    const fs::path source(from);
    if (!source.has_filename()) continue;
    const fs::path to = folder / source.filename();
    std::error_code move_ec;
    fs::rename(source, to, move_ec);
    // A rename can fail, for instance across file systems, so a copy is tried next. A logo that
    // can't be copied either is dropped and the kit is still made.
    if (move_ec) {
      std::error_code copy_ec;
      fs::copy_file(source, to, fs::copy_options::overwrite_existing, copy_ec);
      if (copy_ec) continue;
    }
    const std::string dest = qm_core::text::utf8::lossy(to.native());
    moved.push_back(dest);
    // Compared with the path as the reader gave it, before the move. A logo or mark that isn't in
    // the list, or couldn't be moved, ends up empty.
    if (found.logo && *found.logo == from) logo = dest;
    if (found.logo_mark && *found.logo_mark == from) mark = dest;
  }
  // The old paths point into the work folder, which is gone once this call returns, so none of
  // them may reach the kit.
  found.logos = moved;
  found.logo = logo;
  found.logo_mark = mark;
  found.name = kit_name;

  auto kit = findings_to_brand(found);
  std::expected<void, std::string> written =
      kit ? write_kit(folder, *kit) : std::unexpected(kit.error());
  if (!written) {
    // Without this, the leftover folder would make the next try with the same name fail as already
    // there.
    fs::remove_all(folder, ec);
    return std::unexpected(written.error());
  }
  // Shows the roles as the site gave them, null where it gave none, while "brand" holds the
  // filled-in colours. The caller can thus tell found colours from derived ones.
  json found_json{{"accent", optional_json(found.accent)},
                  {"background", optional_json(found.background)},
                  {"primary", optional_json(found.primary)},
                  {"text", optional_json(found.text)},
                  {"colours", found.colours},
                  {"fonts", found.fonts},
                  {"logos", found.logos},
                  {"description", optional_json(found.description)}};
  json result{
      {"brand", qm_core::rec::to_tree(*kit)},
      {"found", std::move(found_json)},
      {"made", true},
      {"next",
       "Show the person its colours and logo. A colour that's off: brand_kit_save {name, "
       "primary?, accent?, …}. Its fonts are the site's own and may not be installed here. The "
       "open project is unchanged: project_set_brand {brand: <this kit>, apply: true} uses it."},
      {"ok", true}};
  // The reader says so when the page could only be read, not drawn.
  if (const std::string* note = tools::text_member(*read, "note")) result["note"] = *note;
  return dispatch::text_result(pretty(result));
}

// Answers with the brand's favourites beside the person's own. The brand part is null when the
// project has no brand.
Answer favourites(ToolHost& host) {
  const std::optional<std::string> name = project_brand_name(host);
  json brand = nullptr;
  bool sound_note = false;
  if (name) {
    const auto kits = list_kits(host.brand_kits_dir());
    std::vector<std::string> list;
    // The kit in the folder wins over the project's own record, which is used only when no kit has
    // that name. In that case the sound rule below isn't applied.
    if (const Brand* kit = find_brand_kit(kits, *name)) {
      list = qm_core::model::brand::brand_favourites_in_use(*kit);
      sound_note = !kit->favourite_sound;
    } else {
      list = string_list_from_value(host);
    }
    brand = json{{"favourites", list}, {"name", *name}};
  }
  std::vector<std::string> mine;
  if (const json stars = host.favourites(); stars.is_array())
    for (const json& id : stars)
      if (id.is_string()) mine.push_back(id.get<std::string>());
  // Takes sounds out of the person's own stars only; the brand's list was already settled above.
  if (sound_note)
    std::erase_if(
        mine, [](const std::string& id) { return qm_core::model::brand::is_sound_favourite(id); });
  json result{{"brand", std::move(brand)}, {"mine", mine}};
  if (sound_note)
    result["sound"] =
        "This brand doesn't use favourite music or sounds: choose them fresh for this video, and "
        "not the ones used last time.";
  return dispatch::text_result(pretty(result));
}

}  // namespace qm_mcp::brand_kits
