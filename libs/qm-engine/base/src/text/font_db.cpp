/*
 * Turns font sources into numbered face records and opens them on demand with FreeType and
 * HarfBuzz. Fontconfig lists the system's fonts, while files and buffers are probed face by face;
 * both routes end in `add`, which hands out the id and drops the cached selections. `select` finds
 * an id by family name, and `open` turns an id into a usable face, keeping the result under its
 * source and index. The fontconfig configuration is one per process, built on first use next to
 * the list of threads that have to be joined before it goes.
 */
#include "text/font_db.hpp"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H
#include FT_TRUETYPE_TABLES_H
#include <hb-ft.h>
#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <mutex>
#include <thread>
#include <cstdlib>
#include <fstream>

#include "files/regular_file.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/engine/thread_name.hpp"

namespace qm_engine::text {

namespace {

// Records with the same source and index get the same key and so share one opened face. A buffer
// is told apart by its address; face 2 of /a/b.ttc becomes "file:/a/b.ttc#2".
std::string key_of(const FaceRecord& r) {
  std::string k = r.bytes ? "mem:" + std::to_string(reinterpret_cast<std::uintptr_t>(r.bytes.get()))
                          : "file:" + r.path;
  return k + "#" + std::to_string(r.index);
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

// English names from the name table: Windows UTF-16 or Macintosh Roman records.
std::optional<std::string> sfnt_name(FT_Face face, unsigned name_id) {
  const FT_UInt count = FT_Get_Sfnt_Name_Count(face);
  // A Macintosh name is only kept in reserve: the loop goes on, because a Windows record found
  // later still wins and returns at once.
  std::optional<std::string> mac;
  for (FT_UInt i = 0; i < count; ++i) {
    FT_SfntName n;
    if (FT_Get_Sfnt_Name(face, i, &n) != 0 || n.name_id != name_id) continue;
    if (n.platform_id == TT_PLATFORM_MICROSOFT && n.language_id == 0x409)
      return qm_core::text::utf8::from_utf16be(
          std::string_view(reinterpret_cast<const char*>(n.string), n.string_len));
    if (n.platform_id == TT_PLATFORM_MACINTOSH && n.language_id == 0 && !mac) {
      std::string out;
      // Bytes from 0x80 up mean other characters in Mac Roman than in UTF-8, so they are dropped
      // and the result stays plain ASCII.
      for (FT_UInt k = 0; k < n.string_len; ++k)
        if (n.string[k] < 0x80) out.push_back(static_cast<char>(n.string[k]));
      mac = out;
    }
  }
  return mac;
}

// Keeps the order of first arrival. Duplicates are compared byte for byte, so spellings that
// differ in case both stay.
void add_name(std::vector<std::string>& names, std::string name) {
  if (name.empty() || std::find(names.begin(), names.end(), name) != names.end()) return;
  names.push_back(std::move(name));
}

// Fills in everything but the source (path, bytes, index), which the caller sets. Typographic and
// plain family names are both kept, so a light face can be found under the broad family as well as
// under its own name.
FaceRecord record_of(FT_Face face) {
  FaceRecord r;
  if (auto typographic = sfnt_name(face, TT_NAME_ID_TYPOGRAPHIC_FAMILY))
    add_name(r.families, *typographic);
  // FreeType hands some formats' names over as the file has them (a Windows FNT face name is in
  // the font's own code page): they are made well-formed UTF-8 here.
  if (face->family_name) add_name(r.families, qm_core::text::utf8::lossy(face->family_name));
  if (auto family = sfnt_name(face, TT_NAME_ID_FONT_FAMILY)) add_name(r.families, *family);
  if (const char* ps = FT_Get_Postscript_Name(face)) r.postscript = qm_core::text::utf8::lossy(ps);
  r.italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
  r.monospace = FT_IS_FIXED_WIDTH(face);
  // FreeType marks a missing OS/2 table with version 0xFFFF. Values out of range leave the
  // record's defaults, weight 400 and width class 5.
  if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
      os2 && os2->version != 0xFFFF) {
    if (os2->usWeightClass >= 1 && os2->usWeightClass <= 1000) r.weight = os2->usWeightClass;
    if (os2->usWidthClass >= 1 && os2->usWidthClass <= 9) r.stretch = os2->usWidthClass;
  } else if (face->style_flags & FT_STYLE_FLAG_BOLD) {
    // Without an OS/2 table the bold flag is the only hint of weight left.
    r.weight = 700;
  }
  return r;
}

}  // namespace

// Bytes outside A–Z, those of multi-byte UTF-8 characters included, have to match exactly.
bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

namespace {

// `lock` guards `threads` alone; `config` is set once during construction and read without it.
struct Runtime {
  FcConfig* config = FcInitLoadConfigAndFonts();
  std::mutex lock;
  std::vector<std::jthread> threads;
  ~Runtime() {
    {
      const std::lock_guard guard(lock);
      for (std::jthread& t : threads)
        if (t.joinable()) t.join();
    }
    if (config) FcConfigDestroy(config);
  }
};

// The first caller pays for loading the configuration and its fonts; threads arriving meanwhile
// wait for the static to be ready.
Runtime& runtime() {
  static Runtime r;
  return r;
}

}  // namespace

::_FcConfig* fontconfig() { return runtime().config; }

// `name` is captured as a bare pointer, so the text has to live until the new thread has read it,
// as a string literal does. Finished threads stay in the list until exit.
void run_until_exit(std::function<void()> work, const char* name) {
  Runtime& r = runtime();
  const std::lock_guard guard(r.lock);
  r.threads.emplace_back([work = std::move(work), name] {
    qm_engine::name_this_thread(name);
    work();
  });
}

// Owns one reference to the FreeType face; the HarfBuzz side holds another. `keep` is released
// only after the destructor's body, so the bytes outlast both.
struct FontDatabase::Opened {
  OpenFace face;
  std::shared_ptr<const std::vector<unsigned char>> keep;  // bytes stay alive while open
  ~Opened() {
    if (face.hb) hb_font_destroy(face.hb);
    if (face.ft) FT_Done_Face(face.ft);
  }
};

FontDatabase::FontDatabase() {
  // With a null library the records still work, but `open` answers null and `load_source` finds
  // nothing.
  if (FT_Init_FreeType(&library_) != 0) library_ = nullptr;
}

FontDatabase::~FontDatabase() {
  // Faces belong to the library and have to be closed first: FT_Done_FreeType frees any that
  // remain, and closing them later would touch freed memory.
  opened_.clear();
  if (library_) FT_Done_FreeType(library_);
}

void FontDatabase::load_system_fonts() {
  FcConfig* config = fontconfig();
  if (!config) return;
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, FC_FAMILY, FC_POSTSCRIPT_NAME,
                                          FC_SLANT, FC_WEIGHT, FC_WIDTH, FC_SPACING, nullptr);
  FcFontSet* set = FcFontList(config, pattern, objects);
  std::vector<FaceRecord> found;
  for (int i = 0; set && i < set->nfont; ++i) {
    FcPattern* p = set->fonts[i];
    FcChar8* file = nullptr;
    int index = 0;
    if (FcPatternGetString(p, FC_FILE, 0, &file) != FcResultMatch) continue;
    FcPatternGetInteger(p, FC_INDEX, 0, &index);
    if (index < 0 || (index >> 16) != 0) continue;  // named instances of variable fonts
    FaceRecord r;
    r.path = reinterpret_cast<const char*>(file);
    r.index = static_cast<unsigned>(index);
    FcChar8* s = nullptr;
    for (int k = 0; FcPatternGetString(p, FC_FAMILY, k, &s) == FcResultMatch; ++k)
      add_name(r.families, reinterpret_cast<const char*>(s));
    if (FcPatternGetString(p, FC_POSTSCRIPT_NAME, 0, &s) == FcResultMatch)
      r.postscript = reinterpret_cast<const char*>(s);
    // These defaults stand when a font doesn't report the property.
    int slant = 0, spacing = 0, width = 100;
    double weight = FC_WEIGHT_REGULAR;
    FcPatternGetInteger(p, FC_SLANT, 0, &slant);
    FcPatternGetDouble(p, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(p, FC_SPACING, 0, &spacing);
    FcPatternGetInteger(p, FC_WIDTH, 0, &width);
    // Oblique faces count as italic too.
    r.italic = slant != FC_SLANT_ROMAN;
    r.monospace = spacing == FC_MONO;
    // Fontconfig has its own weight scale: its regular, 80, becomes 400 and its bold, 200, becomes
    // 700.
    r.weight =
        static_cast<std::uint16_t>(std::clamp(FcWeightToOpenTypeDouble(weight), 1.0, 1000.0));
    // Turns a width in percent into the OpenType classes 1–9: 100 gives 50 / 12 + 1 = 5, 75 gives
    // 3, and 200 gives 13, cut to 9.
    r.stretch = static_cast<std::uint16_t>(std::clamp((width - 50) / 12 + 1, 1, 9));
    found.push_back(std::move(r));
  }
  // Sorting makes the ids independent of the order fontconfig lists in. That matters because
  // `select` settles ties by the lower id.
  std::sort(found.begin(), found.end(), [](const FaceRecord& a, const FaceRecord& b) {
    return a.path != b.path ? a.path < b.path : a.index < b.index;
  });
  for (FaceRecord& r : found) add(std::move(r));
  if (set) FcFontSetDestroy(set);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
}

std::vector<FaceId> FontDatabase::load_source(
    const std::string& path, std::shared_ptr<const std::vector<unsigned char>> bytes) {
  std::vector<FaceId> ids;
  if (!library_) return ids;
  // The real number of faces is known only once the first is open, so the loop starts with room
  // for one.
  long count = 1;
  for (long i = 0; i < count; ++i) {
    FT_Face face = nullptr;
    const FT_Error err = bytes ? FT_New_Memory_Face(library_, bytes->data(),
                                                    static_cast<FT_Long>(bytes->size()), i, &face)
                               : FT_New_Face(library_, path.c_str(), i, &face);
    // A face that fails ends the walk, but those added before it stay and are returned.
    if (err != 0 || !face) break;
    count = std::min<long>(face->num_faces, 256);
    FaceRecord r = record_of(face);
    // The probe is closed right away; `open` opens the face again when it is wanted.
    FT_Done_Face(face);
    r.path = path;
    r.bytes = bytes;
    r.index = static_cast<unsigned>(i);
    ids.push_back(add(std::move(r)));
  }
  return ids;
}

std::vector<FaceId> FontDatabase::load_file(const std::filesystem::path& path) {
  // Only a plain file is handed to FreeType: opening a FIFO (or a device) under a font's name
  // would block the text thread for good.
  if (files::not_regular(path.string())) return {};
  return load_source(path.string(), nullptr);
}

std::vector<FaceId> FontDatabase::load_bytes(
    std::shared_ptr<const std::vector<unsigned char>> bytes) {
  // Null bytes must not get through: `load_source` would take them for the file route and try an
  // empty path.
  if (!bytes || bytes->empty()) return {};
  return load_source({}, std::move(bytes));
}

FaceId FontDatabase::add(FaceRecord record) {
  const FaceId id = next_id_++;
  faces_.emplace(id, std::move(record));
  // A new face may beat a remembered answer or fill a remembered miss, so all of them go.
  selected_.clear();
  return id;
}

// Drops the record only. The opened face stays cached, as another record may share its key, and
// pointers from `open` remain valid.
bool FontDatabase::remove(FaceId id) {
  selected_.clear();
  return faces_.erase(id) > 0;
}

// The pointer survives later additions, since map nodes don't move, but not the removal of this
// id.
const FaceRecord* FontDatabase::face(FaceId id) const {
  const auto it = faces_.find(id);
  return it == faces_.end() ? nullptr : &it->second;
}

OpenFace* FontDatabase::open(FaceId id) {
  const FaceRecord* r = face(id);
  if (!r || !library_) return nullptr;
  const std::string key = key_of(*r);
  if (auto it = opened_.find(key); it != opened_.end())
    return it->second ? &it->second->face : nullptr;
  auto opened = std::make_unique<Opened>();
  FT_Face ft = nullptr;
  const FT_Error err =
      r->bytes
          ? FT_New_Memory_Face(library_, r->bytes->data(), static_cast<FT_Long>(r->bytes->size()),
                               static_cast<FT_Long>(r->index), &ft)
          : FT_New_Face(library_, r->path.c_str(), static_cast<FT_Long>(r->index), &ft);
  if (err != 0 || !ft) {
    // The failure is remembered as a null entry, so a broken font isn't tried again at each
    // lookup.
    opened_.emplace(key, nullptr);
    return nullptr;
  }
  // Holding the buffer also keeps its address, which is part of the key, from being reused while
  // this entry lives.
  opened->keep = r->bytes;
  opened->face.ft = ft;
  opened->face.scalable = FT_IS_SCALABLE(ft);
  opened->face.color = FT_HAS_COLOR(ft);
  // A bitmap-only face has no size until one of its strikes is selected; the first is taken.
  if (!opened->face.scalable && ft->num_fixed_sizes > 0) FT_Select_Size(ft, 0);
  // HarfBuzz reads the tables through FreeType (so WOFF works) and shapes with its own
  // OpenType functions, as hb-shape does.
  hb_face_t* hb_face = hb_ft_face_create_referenced(ft);
  opened->face.upem = static_cast<int>(hb_face_get_upem(hb_face));
  if (opened->face.upem <= 0) opened->face.upem = 1000;
  hb_font_t* font = hb_font_create(hb_face);
  hb_face_destroy(hb_face);
  hb_ot_font_set_funcs(font);
  // With the scale equal to the em size, HarfBuzz answers in font units: at 2048 units, an advance
  // of 1024 is half an em.
  hb_font_set_scale(font, opened->face.upem, opened->face.upem);
  opened->face.hb = font;
  const float upem = static_cast<float>(opened->face.upem);
  hb_font_extents_t ext{};
  // When both extents are zero or missing, the defaults of 0.8 and 0.2 em stay. HarfBuzz gives the
  // descender as negative, so -512 of 2048 turns into 0.25.
  if (hb_font_get_h_extents(font, &ext) && (ext.ascender != 0 || ext.descender != 0)) {
    opened->face.ascent = static_cast<float>(ext.ascender) / upem;
    opened->face.descent = -static_cast<float>(ext.descender) / upem;
  }
  // The object lives on the heap, so this pointer stays good after its owner moves into the map.
  OpenFace* out = &opened->face;
  opened_.emplace(key, std::move(opened));
  return out;
}

// Opens the face as a side effect. Glyph 0 is the missing-glyph box, hence not a hit.
bool FontDatabase::has_glyph(FaceId id, char32_t c) {
  OpenFace* f = open(id);
  return f && FT_Get_Char_Index(f->ft, c) != 0;
}

std::optional<FaceId> FontDatabase::select(std::string_view family, std::uint16_t weight,
                                           bool italic) {
  // Arial at 700 italic is remembered as "arial|700i".
  std::string key = lower(family) + "|" + std::to_string(weight) + (italic ? "i" : "n");
  if (auto it = selected_.find(key); it != selected_.end()) return it->second;
  std::optional<FaceId> best;
  int best_score = 0;
  for (const auto& [id, r] : faces_) {
    bool named = false;
    for (const std::string& n : r.families) named = named || ascii_iequal(n, family);
    if (!named) continue;
    // Lower is better. For 400 upright, an upright 700 scores 300, a 400 of width class 3 scores
    // 2000 and an italic 400 scores 100000. Slant thus outweighs width, and one width step
    // outweighs any weight gap within 1–1000.
    const int score = (r.italic != italic ? 100000 : 0) + std::abs(int{r.weight} - int{weight}) +
                      std::abs(int{r.stretch} - 5) * 1000;
    if (!best || score < best_score) {
      best = id;
      best_score = score;
    }
  }
  // Misses are stored too, until the next `add` or `remove`.
  selected_.emplace(std::move(key), best);
  return best;
}

std::string FontDatabase::generic_family(Generic g) {
  if (auto it = generics_.find(static_cast<int>(g)); it != generics_.end()) return it->second;
  // Indexed by the value of `Generic`, so the order has to follow the enum.
  static constexpr const char* names[] = {"sans-serif", "serif", "monospace", "cursive", "fantasy"};
  std::string out = "DejaVu Sans";
  FcPattern* p = FcNameParse(reinterpret_cast<const FcChar8*>(names[static_cast<int>(g)]));
  if (p) {
    // Both substitutions have to precede the match: they bring in the configuration's aliases and
    // fill in unset properties.
    FcConfigSubstitute(fontconfig(), p, FcMatchPattern);
    FcDefaultSubstitute(p);
    FcResult res;
    if (FcPattern* m = FcFontMatch(fontconfig(), p, &res)) {
      FcChar8* fam = nullptr;
      if (FcPatternGetString(m, FC_FAMILY, 0, &fam) == FcResultMatch)
        out = reinterpret_cast<const char*>(fam);
      FcPatternDestroy(m);
    }
    FcPatternDestroy(p);
  }
  generics_.emplace(static_cast<int>(g), out);
  return out;
}

std::optional<std::string> FontDatabase::platform_family_for(char32_t c) {
  if (auto it = platform_.find(c); it != platform_.end()) return it->second;
  std::optional<std::string> out;
  FcPattern* p = FcPatternCreate();
  FcCharSet* cs = FcCharSetCreate();
  FcCharSetAddChar(cs, c);
  FcPatternAddCharSet(p, FC_CHARSET, cs);
  FcConfigSubstitute(fontconfig(), p, FcMatchPattern);
  FcDefaultSubstitute(p);
  FcResult res;
  // The match is the nearest font, not necessarily one that has `c`, so its coverage is checked
  // before its name is taken.
  if (FcPattern* m = FcFontMatch(fontconfig(), p, &res)) {
    FcChar8* fam = nullptr;
    FcCharSet* have = nullptr;
    if (FcPatternGetCharSet(m, FC_CHARSET, 0, &have) == FcResultMatch &&
        FcCharSetHasChar(have, c) && FcPatternGetString(m, FC_FAMILY, 0, &fam) == FcResultMatch)
      out = reinterpret_cast<const char*>(fam);
    // `fam` and `have` point into `m`, so the name is copied out before this.
    FcPatternDestroy(m);
  }
  FcCharSetDestroy(cs);
  FcPatternDestroy(p);
  platform_.emplace(c, out);
  return out;
}

}  // namespace qm_engine::text
