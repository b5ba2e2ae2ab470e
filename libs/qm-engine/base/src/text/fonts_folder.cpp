// The fonts folder in a text system's database: pack folders (rebuilt at every reload, with a
// copy of the nearest face for each missing weight 100–900) and the font files of the family
// folders beside them (added once).
#include <algorithm>
#include <charconv>
#include <system_error>

#include "qm/core/text/utf8.hpp"
#include "text/font_files.hpp"
#include "text/system_impl.hpp"

namespace qm_engine::text {

// Takes only the digits at the start of the stem: "700-italic.ttf" gives 700, while "Bold.ttf"
// gives nothing. Numbers above 65535, or too long for an unsigned, give nothing too, but the value
// is not held to 100–900.
std::optional<std::uint16_t> file_name_weight(const std::filesystem::path& path) {
  const std::string stem = path.stem().string();
  std::size_t n = 0;
  while (n < stem.size() && stem[n] >= '0' && stem[n] <= '9') ++n;
  if (n == 0) return std::nullopt;
  unsigned value = 0;
  const auto [p, ec] = std::from_chars(stem.data(), stem.data() + n, value);
  if (ec != std::errc() || value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

// Makes the faces answer to the name of the folder that holds their file, ahead of their own
// family names, and take the weight from the file name. A changed face is removed and added again,
// so its id may differ: callers that track faces must use the returned list. Ids unknown to the
// database are dropped.
std::vector<FaceId> apply_folder_family(FontDatabase& db, const std::vector<FaceId>& ids,
                                        const std::filesystem::path& path) {
  const std::filesystem::path parent = path.parent_path().filename();
  const std::string folder = parent.string();
  // Without a usable folder name the faces stay untouched, and a weight in the file name is
  // ignored as well.
  if (folder.empty() || !qm_core::text::utf8::valid(folder)) return ids;
  const auto weight = file_name_weight(path);
  std::vector<FaceId> out;
  for (FaceId id : ids) {
    const FaceRecord* r = db.face(id);
    if (!r) continue;
    FaceRecord copy = *r;
    const bool named =
        std::find(copy.families.begin(), copy.families.end(), folder) != copy.families.end();
    if (named) {
      // For a folder "Inter" and a file "700.ttf", a face already listed as Inter at 700 keeps its
      // id; one at 400 is added again as 700.
      if (!weight || *weight == copy.weight) {
        out.push_back(id);
        continue;
      }
      copy.weight = *weight;
    } else {
      copy.families.insert(copy.families.begin(), folder);
      if (weight) copy.weight = *weight;
    }
    db.remove(id);
    out.push_back(db.add(std::move(copy)));
  }
  return out;
}

namespace {

// The family folders' font files, loaded in path order so every listing gives the same faces.
void load_family_folders(TextSystem::Impl& sys, const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::directory_iterator listing(dir, ec);
  if (ec) return;
  std::vector<std::filesystem::path> files;
  FamilyFontFiles walk = family_font_files(std::move(listing), sys.loaded_font_files);
  while (auto file = walk.next()) files.push_back(std::move(*file));
  std::sort(files.begin(), files.end());
  for (const auto& p : files) {
    std::error_code kind;
    if (!std::filesystem::is_regular_file(p, kind)) continue;
    const auto ids = sys.db.load_file(p);
    // A file that gave no faces is not recorded as loaded.
    if (ids.empty()) continue;
    // The ids are not kept in pack_face_ids, so the next reload leaves these faces in place.
    apply_folder_family(sys.db, ids, p);
    sys.loaded_font_files.insert(p);
  }
}

}  // namespace

// Old pack faces go first, even when there turns out to be no fonts folder.
void reload_fonts(TextSystem::Impl& sys) {
  for (FaceId id : sys.pack_face_ids) sys.db.remove(id);
  sys.pack_face_ids.clear();
  sys.serif_pack_families.clear();
  sys.fallback_faces.clear();
  const std::filesystem::path dir = font_packs::fonts_dir();
  if (dir.empty()) return;
  for (const font_packs::InstalledPack& pack : font_packs::installed_packs(dir)) {
    std::vector<FaceId> folder_ids;
    for (const auto& file : pack.files) {
      const auto ids = sys.db.load_file(file);
      for (FaceId id : apply_folder_family(sys.db, ids, file)) folder_ids.push_back(id);
    }
    if (!folder_ids.empty()) {
      std::vector<std::pair<FaceId, std::uint16_t>> candidates;
      for (FaceId id : folder_ids)
        if (const FaceRecord* r = sys.db.face(id)) candidates.push_back({id, r->weight});
      // Copies are not added to the candidates, so each is made from a loaded face. With 400 and
      // 700 present, 100–300 and 500 copy 400, and 600, 800 and 900 copy 700. On a tie the earlier
      // candidate wins.
      for (std::uint16_t w = 100; w <= 900 && !candidates.empty(); w += 100) {
        if (std::any_of(candidates.begin(), candidates.end(),
                        [w](const auto& c) { return c.second == w; }))
          continue;
        const auto* best = &candidates.front();
        for (const auto& c : candidates)
          if (std::abs(int{c.second} - int{w}) < std::abs(int{best->second} - int{w})) best = &c;
        FaceRecord copy = *sys.db.face(best->first);
        copy.weight = w;
        // The copies join the pack's ids so that the next reload removes them too.
        folder_ids.push_back(sys.db.add(std::move(copy)));
      }
    }
    if (pack.style == font_packs::PackStyle::Serif)
      sys.serif_pack_families.insert(std::string(pack.pack->serif));
    sys.pack_face_ids.insert(sys.pack_face_ids.end(), folder_ids.begin(), folder_ids.end());
  }
  load_family_folders(sys, dir);
}

}  // namespace qm_engine::text
