/*
 * Compares the font weights a project needs with the files in the fonts folder, downloads the
 * absent ones and reports the packs that failed. Functions ending in _in take the folder, and
 * where needed the source, from the caller; their shorter twins fill in the defaults. An export
 * check runs missing_packs_in, then fetch_pack_in once per need, and turns the failures into a
 * refusal or a switch to system fonts. A file under its final name is what marks a weight as
 * installed, so downloads get that name only after they pass the checks.
 */
#include "tools/fonts/script_packs.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <system_error>

#include <fmt/format.h>

#include "qm/core/model/project/project.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/engine/text/font_packs.hpp"
#include "qm/engine/text/text_system.hpp"
#include "tools/fonts/folder_lock.hpp"
#include "tools/media/fetch_download.hpp"

namespace qm_mcp::fonts {

namespace fs = std::filesystem;
namespace scripts = qm_core::logic::scripts;
namespace utf8 = qm_core::text::utf8;
namespace font_packs = qm_engine::font_packs;

namespace {

// Same figure as max_bytes in font_get, applied here to the bytes read back; a file of exactly
// this size still passes.
constexpr std::uintmax_t max_font_bytes = 20'000'000;

// At most one pack style downloads at a time in the process; the folder's lock file keeps other
// processes out as well.
std::mutex& pack_download_lock() {
  static std::mutex m;
  return m;
}

bool ttf_extension(const fs::path& p) {
  std::string ext = p.extension().string();
  // The cast to unsigned char is needed because tolower is undefined for negative values, which
  // non-ASCII bytes give where char is signed.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".ttf";
}

// 400 and 700 with ";" give "400;700"; an empty list gives an empty string.
std::string join_weights(const std::vector<std::uint16_t>& weights, std::string_view sep) {
  std::string out;
  for (const std::uint16_t w : weights)
    out += (out.empty() ? "" : std::string(sep)) + std::to_string(w);
  return out;
}

// An error while looking counts as no file, so the weight is treated as missing and doesn't throw.
bool regular_file(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

}  // namespace

std::string_view pack_family(const ScriptPack& pack, bool serif) {
  return serif ? pack.serif : pack.sans;
}

std::uint64_t bytes_per_weight(const ScriptPack& pack, bool serif) {
  return serif ? pack.serif_bytes : pack.sans_bytes;
}

std::string_view InstalledPack::family() const { return pack_family(*pack, serif); }
std::string_view PackNeed::family() const { return pack_family(*pack, serif); }
std::uint64_t PackNeed::estimate() const { return weights.size() * bytes_per_weight(*pack, serif); }

// Goes through the pack table rather than the folder, so other families on disk are ignored and
// the result follows table order, sans before serif.
std::vector<InstalledPack> installed_packs_in(const fs::path& folder) {
  std::vector<InstalledPack> out;
  for (const ScriptPack& row : scripts::SCRIPT_PACKS) {
    for (const bool serif : {false, true}) {
      InstalledPack found{&row, serif, {}, 0};
      std::error_code ec;
      // A family folder that doesn't exist sets ec; the loop is then skipped and the record
      // dropped below for having no weights.
      fs::directory_iterator it(folder / std::string(pack_family(row, serif)), ec);
      for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const fs::path& p = it->path();
        if (!ttf_extension(p)) continue;
        // The file name is the weight: "700.ttf" counts as 700, while "Bold.ttf" is passed over.
        auto weight = read_weight(p.stem().string());
        if (!weight) continue;
        found.weights.push_back(*weight);
        std::error_code size_ec;
        // A file whose size can't be read still counts as an installed weight but adds nothing to
        // the bytes.
        const std::uintmax_t size = fs::file_size(p, size_ec);
        if (!size_ec) found.bytes += size;
      }
      if (found.weights.empty()) continue;
      // Directory order is unspecified, and the record promises ascending weights.
      std::sort(found.weights.begin(), found.weights.end());
      out.push_back(std::move(found));
    }
  }
  return out;
}

std::vector<InstalledPack> installed_packs() {
  auto dir = fonts_dir();
  if (!dir) return {};
  return installed_packs_in(*dir);
}

// The pointer leads into `packs`, so it's valid only while that vector lives and isn't changed.
const InstalledPack* find_pack_by_family(const std::vector<InstalledPack>& packs,
                                         std::string_view family) {
  for (const InstalledPack& p : packs)
    if (p.family() == family) return &p;
  return nullptr;
}

std::vector<PackNeed> missing_packs_in(const fs::path& folder, const Project& project) {
  const std::set<std::string> system = font_packs::read_system_font_tags(folder);
  std::vector<PackNeed> out;
  for (scripts::FontNeed& need : scripts::project_font_needs(project)) {
    // A pack whose id is among the tags read from the folder isn't missing, whatever files it has.
    if (system.contains(std::string(need.pack->id))) continue;
    std::vector<std::uint16_t> weights = std::move(need.weights);
    // unique drops only neighbouring duplicates, so the sort must come first: 700, 400, 700
    // becomes 400, 700, 700 and then 400, 700.
    std::sort(weights.begin(), weights.end());
    weights.erase(std::unique(weights.begin(), weights.end()), weights.end());
    // With 400 on disk, a need for 400 and 700 shrinks to 700; a need with nothing left is
    // dropped.
    std::erase_if(weights, [&](std::uint16_t w) {
      return regular_file(font_packs::pack_file(folder, pack_family(*need.pack, need.serif), w));
    });
    if (weights.empty()) continue;
    out.push_back({need.pack, need.serif, std::move(weights)});
  }
  return out;
}

std::vector<PackNeed> missing_packs(const Project& project) {
  auto dir = fonts_dir();
  if (!dir) return {};
  return missing_packs_in(*dir, project);
}

std::expected<std::uint64_t, std::string> fetch_pack_in(const FontSource& source,
                                                        const fs::path& folder,
                                                        const ScriptPack& pack, bool serif,
                                                        std::vector<std::uint16_t> weights,
                                                        const PackProgress& progress) {
  // Both locks are held until the return, and the disk is checked only after they are taken. A
  // caller that had to wait therefore sees the files the other one finished and doesn't fetch them
  // again.
  std::lock_guard hold(pack_download_lock());
  auto shared = FolderLock::take(folder, packs_lock_name);
  if (!shared) return std::unexpected(std::move(shared.error()));
  const std::string family(pack_family(pack, serif));
  // Mapping comes before the sort and the removal of duplicates, so two wanted weights that map to
  // the same face are requested once.
  for (std::uint16_t& w : weights) w = scripts::face_weight(pack, serif, w);
  std::sort(weights.begin(), weights.end());
  weights.erase(std::unique(weights.begin(), weights.end()), weights.end());
  std::erase_if(weights, [&](std::uint16_t w) {
    return regular_file(font_packs::pack_file(folder, family, w));
  });
  // Everything being on disk already is a success of 0 bytes, without any request.
  if (weights.empty()) return 0;

  std::string param = family;
  for (char& c : param)
    if (c == ' ') c = '+';
  // For a family "Noto Sans Thai" the query reads "?family=Noto+Sans+Thai:wght@400;700". The
  // service expects the weights in ascending order, which the sort above provides.
  auto run = web::get(
      font_get(source.css_address + "?family=" + param + ":wght@" + join_weights(weights, ";"),
               source.https_only));
  if (!run)
    return std::unexpected(
        fmt::format("couldn't reach Google Fonts for {}: {}", family, run.error()));
  const std::vector<FontFace> faces = font_faces(utf8::lossy(run->body), source.file_prefix);

  const fs::path dir = folder / family;
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return std::unexpected(ec.message());
  const std::uint64_t expected = weights.size() * bytes_per_weight(pack, serif);
  std::uint64_t done = 0;
  // The expected size is an estimate and grows when the real one passes it: 120 bytes done of an
  // estimated 100 is reported as 120 of 120.
  const auto report = [&](std::uint64_t d) {
    if (progress) progress(d, std::max(expected, d));
  };
  // A failure returns at once, but weights already renamed stay on disk, so the next call fetches
  // only the rest.
  for (const std::uint16_t w : weights) {
    const auto face =
        std::find_if(faces.begin(), faces.end(), [&](const FontFace& f) { return f.weight == w; });
    if (face == faces.end())
      return std::unexpected(fmt::format("Google Fonts sent no {} file for weight {}", family, w));
    // The ".part" ending keeps an unfinished file out of installed_packs_in, and sitting in the
    // family's own folder lets the rename stay within one directory.
    const fs::path part = dir / ("." + std::to_string(w) + ".part");
    web::Get request = font_get(face->address, source.https_only);
    request.output = part;
    // `n` counts the current file only; `done` adds the weights finished before it.
    request.on_bytes = [&](std::uint64_t n) { report(done + n); };
    auto got = web::get(request);
    if (!got)
      return std::unexpected(fmt::format("couldn't download {} {}: {}", family, w, got.error()));
    std::ifstream in(part, std::ios::binary);
    if (!in) return std::unexpected(std::error_code(errno, std::generic_category()).message());
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    // The font must draw the pack's sample character, so an error page, or a font without the
    // script, never reaches the final name.
    if (bytes.size() > max_font_bytes ||
        !font_packs::draws_char({data, bytes.size()}, pack.sample)) {
      fs::remove(part, ec);
      return std::unexpected(fmt::format("the {} download isn't a font file", family));
    }
    // From here on the weight counts as installed for missing_packs_in and for other processes.
    fs::rename(part, font_packs::pack_file(folder, family, w), ec);
    if (ec) return std::unexpected(ec.message());
    done += bytes.size();
    report(done);
    // Bumped after each rename, not once at the end, so weights that arrived before a later
    // failure are announced too.
    qm_engine::text::bump_font_generation();
  }
  return done;
}

std::expected<std::uint64_t, std::string> fetch_pack(const PackNeed& need,
                                                     const PackProgress& progress) {
  auto folder = ensure_fonts_dir();
  if (!folder) return std::unexpected(std::move(folder.error()));
  return fetch_pack_in(default_source(), *folder, *need.pack, need.serif, need.weights, progress);
}

std::optional<std::vector<PackFailure>> fetch_missing_packs_in(const FontSource& source,
                                                               const fs::path& folder,
                                                               const Project& project,
                                                               const PackProgress& progress) {
  const std::vector<PackNeed> needs = missing_packs_in(folder, project);
  if (needs.empty()) return std::nullopt;
  // The total spans every need, so progress runs once over the whole job instead of starting again
  // for each pack.
  std::uint64_t total = 0;
  for (const PackNeed& n : needs) total += n.estimate();
  std::uint64_t done = 0;
  std::vector<PackFailure> failures;
  for (const PackNeed& need : needs) {
    // The pack's own expected size is ignored in favour of the overall one. With a total of 9 MB,
    // 6 MB done and 4 MB into this pack, it reports 10 of 10 MB.
    const PackProgress inner = [&](std::uint64_t d, std::uint64_t) {
      if (progress) progress(done + d, std::max(total, done + d));
    };
    auto got = fetch_pack_in(source, folder, *need.pack, need.serif, need.weights, inner);
    // Moves on by the estimate even after a failure, so the next pack starts from the place the
    // total reserved for it.
    done += need.estimate();
    // One failed pack doesn't stop the others; each failure keeps what missing_font_advice needs
    // for its text.
    if (!got)
      failures.push_back({std::string(need.pack->id), std::string(need.pack->name),
                          std::string(need.family()), font_packs::system_font_for(*need.pack),
                          need.estimate()});
  }
  if (failures.empty()) return std::nullopt;
  return failures;
}

std::optional<std::vector<PackFailure>> fetch_missing_packs(const Project& project,
                                                            const PackProgress& progress) {
  auto dir = fonts_dir();
  // Without a fonts folder nothing is tried, and the answer is the same as when nothing is
  // missing.
  if (!dir) return std::nullopt;
  return fetch_missing_packs_in(default_source(), *dir, project, progress);
}

std::expected<std::vector<std::string>, std::string> install_pack_family(const ScriptPack& pack,
                                                                         bool serif) {
  auto folder = ensure_fonts_dir();
  if (!folder) return std::unexpected(std::move(folder.error()));
  // Weights already on disk are skipped inside, so installing a complete pack again still goes on
  // to the steps below. The null progress is allowed because fetch_pack_in tests it before
  // calling.
  auto got = fetch_pack_in(default_source(), *folder, pack, serif, {400, 700}, nullptr);
  if (!got) return std::unexpected(std::move(got.error()));
  const std::string id(pack.id);
  // Done only after the download succeeded, so a failed install leaves the system font choice as
  // it was.
  auto drawn = font_packs::set_system_font(*folder, std::span<const std::string>(&id, 1), false);
  if (!drawn) return std::unexpected(std::move(drawn.error()));
  std::vector<std::string> keys;
  // The folder is read again so that the keys include weights fetched earlier: with 500 already
  // there, the answer is 400, 500 and 700.
  const std::vector<InstalledPack> installed = installed_packs_in(*folder);
  if (const InstalledPack* p = find_pack_by_family(installed, pack_family(pack, serif)))
    for (const std::uint16_t w : p->weights) keys.push_back(std::to_string(w));
  return keys;
}

std::string size_text(std::uint64_t bytes) {
  // Megabytes are decimal here; 40,000 bytes would print as "0.0 MB" without the lower bound.
  return fmt::format("{:.1f} MB", std::max(static_cast<double>(bytes) / 1'000'000.0, 0.1));
}

std::string missing_font_advice(const std::vector<PackFailure>& failures) {
  std::string worded;
  std::string without;
  for (const PackFailure& f : failures) {
    if (!worded.empty()) worded += " and ";
    worded += fmt::format("the {} font ({}, {})", f.name, f.family, size_text(f.bytes));
    // Collects only the scripts this computer has no font for. A single one is enough to change
    // the ending, because exporting with system fonts would then leave boxes.
    if (!f.system_font) without += (without.empty() ? "" : " or ") + f.name;
  }
  std::string text = fmt::format("Couldn't download {} (no connection?).", worded);
  if (!without.empty())
    text += fmt::format(
        " This computer has no font for {} either, so that text would show as boxes. Try again "
        "when online.",
        without);
  else
    text +=
        " Try again when online, or export with this computer's own font for it (the preview uses "
        "it too).";
  return text;
}

std::expected<void, std::string> check_export_fonts_in(const FontSource& source,
                                                       const fs::path& folder,
                                                       const Project& project, bool system_fonts) {
  // The download is tried even when `system_fonts` is set; the flag matters only for the packs
  // that failed.
  auto failures = fetch_missing_packs_in(source, folder, project, nullptr);
  if (!failures) return {};
  if (system_fonts) {
    std::vector<std::string> ids;
    for (const PackFailure& f : *failures) ids.push_back(f.id);
    return font_packs::set_system_font(folder, ids, true);
  }
  return std::unexpected(fmt::format(
      "Not exported: {} Pass system_fonts: true to export with this computer's font for it.",
      missing_font_advice(*failures)));
}

std::expected<void, std::string> check_export_fonts(const Project& project, bool system_fonts) {
  auto dir = fonts_dir();
  // No fonts folder means no check, and the export goes ahead.
  if (!dir) return {};
  return check_export_fonts_in(default_source(), *dir, project, system_fonts);
}

}  // namespace qm_mcp::fonts
