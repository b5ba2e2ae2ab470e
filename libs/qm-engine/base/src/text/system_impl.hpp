// What a text system holds: the font database, the script fallback, the glyph cache, the last
// wrapped measurement and the fonts-folder state.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "qm/engine/text/font_packs.hpp"
#include "qm/engine/text/rendered_text.hpp"
#include "qm/engine/text/text_system.hpp"
#include "text/font_db.hpp"
#include "text/glyph_cache.hpp"

namespace qm_engine::text {

struct TextSystem::Impl {
  FontDatabase db;
  std::string locale;
  font_packs::PackFallback fallback;
  GlyphCache glyphs;
  std::optional<std::pair<std::uint64_t, TextLayout>> last_measure;
  std::vector<FaceId> pack_face_ids;
  std::set<std::filesystem::path> loaded_font_files;
  std::set<std::string> serif_pack_families;
  std::optional<std::vector<GlyphOutline>> capture;
  std::map<std::pair<FaceId, char32_t>, FaceId> fallback_faces;
  std::map<int, std::vector<std::string>> script_lists;  // fallback lists as asked for
  std::uint64_t font_generation = 0;
  bool builtin_fonts_loaded = false;
  std::size_t shapings = 0;  // paragraph shapings, for tests of the caches
};

// The face that draws `c` for a run: its own family's, else the fallback chain's.
FaceId face_for(TextSystem::Impl& sys, const RunAttrs& attrs, char32_t c);
FaceId primary_face(TextSystem::Impl& sys, const RunAttrs& attrs);
// The fonts folder brought into the database.
void reload_fonts(TextSystem::Impl& sys);
// Folder family and file-name weight applied to the faces loaded from `path`.
std::vector<FaceId> apply_folder_family(FontDatabase& db, const std::vector<FaceId>& ids,
                                        const std::filesystem::path& path);
std::optional<std::uint16_t> file_name_weight(const std::filesystem::path& path);

}  // namespace qm_engine::text
