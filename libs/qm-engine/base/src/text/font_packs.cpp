/*
 * Decides which font families serve a script, and keeps track of the packs in the fonts folder and
 * of those replaced by the computer's own fonts. `build_fallback` lines up pack families in locale
 * order, then what fontconfig offers, then a fixed list of system names. The choice of system
 * fonts lives in system-fonts.json: `set_system_font` rewrites it, and `installed_packs` passes
 * over the packs it names. Answers drawn from fontconfig are cached for the life of the process.
 */
#include "qm/engine/text/font_packs.hpp"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <unicode/uscript.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <nlohmann/json.hpp>

#include "qm/engine/text/text_system.hpp"
#include "qm/library/package/data_dir.hpp"
#include "text/font_db.hpp"

namespace qm_engine::font_packs {

namespace scripts = qm_core::logic::scripts;

namespace {

std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return out;
}

// A string shorter than the prefix simply compares unequal, as `substr` stops at its end.
bool starts(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// The Unicode scripts each pack row serves.
std::vector<UScriptCode> covered_scripts(std::string_view tag) {
  if (tag == "jpan") return {USCRIPT_HAN, USCRIPT_HIRAGANA, USCRIPT_KATAKANA};
  // Han is served by four rows, so the order in which the rows are visited decides whose glyph
  // shapes come first.
  if (tag == "hans" || tag == "hant") return {USCRIPT_HAN};
  if (tag == "kore") return {USCRIPT_HANGUL, USCRIPT_HAN};
  static const std::pair<std::string_view, UScriptCode> one[] = {
      {"thai", USCRIPT_THAI},      {"laoo", USCRIPT_LAO},        {"khmr", USCRIPT_KHMER},
      {"mymr", USCRIPT_MYANMAR},   {"deva", USCRIPT_DEVANAGARI}, {"beng", USCRIPT_BENGALI},
      {"guru", USCRIPT_GURMUKHI},  {"gujr", USCRIPT_GUJARATI},   {"orya", USCRIPT_ORIYA},
      {"taml", USCRIPT_TAMIL},     {"telu", USCRIPT_TELUGU},     {"knda", USCRIPT_KANNADA},
      {"mlym", USCRIPT_MALAYALAM}, {"sinh", USCRIPT_SINHALA},    {"arab", USCRIPT_ARABIC},
      {"hebr", USCRIPT_HEBREW}};
  for (const auto& [t, s] : one)
    if (t == tag) return {s};
  // An unlisted tag serves no script, so its row adds nothing to the fallback.
  return {};
}

}  // namespace

// The order of the four rows that share Han, the reader's own first.
std::vector<std::string_view> cjk_priority(std::string_view locale) {
  const std::string l = lower_ascii(locale);
  if (l.size() <= 1) return {"jpan", "hans", "hant", "kore"};
  if (starts(l, "ko")) return {"kore", "jpan", "hans", "hant"};
  // Has to come before the plain "zh" test, which would catch these too: "zh-TW" puts hant first,
  // "zh-CN" falls through to hans.
  if ((l.size() >= 5 && (starts(l, "zh-tw") || starts(l, "zh-hk"))) ||
      (l.size() >= 7 && starts(l, "zh-hant")))
    return {"hant", "hans", "jpan", "kore"};
  if (starts(l, "zh")) return {"hans", "hant", "jpan", "kore"};
  return {"jpan", "hans", "hant", "kore"};
}

// Finds up to three installed families that can draw the script. The locale plays no part in the
// answer, which is why the cache can go by script alone.
std::vector<std::string> platform_script_families(int script, std::string_view) {
  // Kept for the life of the process (never destroyed: a warm-up may still ask at exit).
  static std::mutex& lock = *new std::mutex;
  static auto& cache = *new std::map<int, std::vector<std::string>>;
  {
    // The lock isn't held during the slow fontconfig query below. Two threads may work out the
    // same script at once; `emplace` then keeps the first result.
    const std::lock_guard g(lock);
    if (auto it = cache.find(script); it != cache.end()) return it->second;
  }
  std::vector<std::string> out;
  UChar sample[16] = {};
  UErrorCode err = U_ZERO_ERROR;
  const int32_t n = uscript_getSampleString(static_cast<UScriptCode>(script), sample, 16, &err);
  if (U_SUCCESS(err) && n > 0) {
    UChar32 c = 0;
    int32_t i = 0;
    // Only the first code point of ICU's sample stands for the script.
    U16_NEXT(sample, i, n, c);
    FcPattern* p = FcPatternCreate();
    FcCharSet* cs = FcCharSetCreate();
    FcCharSetAddChar(cs, static_cast<FcChar32>(c));
    FcPatternAddCharSet(p, FC_CHARSET, cs);
    FcConfigSubstitute(text::fontconfig(), p, FcMatchPattern);
    FcDefaultSubstitute(p);
    FcResult res;
    // Sorted by closeness to the pattern; FcTrue leaves out fonts that add no characters to those
    // before them.
    if (FcFontSet* set = FcFontSort(text::fontconfig(), p, FcTrue, nullptr, &res)) {
      for (int k = 0; k < set->nfont && out.size() < 3; ++k) {
        FcCharSet* have = nullptr;
        FcChar8* fam = nullptr;
        // The sorted set also holds fonts without the sample character, so each is checked.
        if (FcPatternGetCharSet(set->fonts[k], FC_CHARSET, 0, &have) == FcResultMatch &&
            FcCharSetHasChar(have, static_cast<FcChar32>(c)) &&
            FcPatternGetString(set->fonts[k], FC_FAMILY, 0, &fam) == FcResultMatch) {
          std::string f = reinterpret_cast<const char*>(fam);
          if (std::find(out.begin(), out.end(), f) == out.end()) out.push_back(std::move(f));
        }
      }
      FcFontSetDestroy(set);
    }
    FcCharSetDestroy(cs);
    FcPatternDestroy(p);
  }
  const std::lock_guard g(lock);
  // An empty answer is stored as well, so a script without fonts isn't searched again.
  cache.emplace(script, out);
  return out;
}

// Scripts with a pack row have their full list from `build_fallback`; others are asked of the
// platform on demand.
std::vector<std::string> PackFallback::script_families(int script, std::string_view locale) const {
  if (auto it = scripts_.find(script); it != scripts_.end()) return it->second;
  return platform_script_families(script, locale);
}

PackFallback build_fallback(std::string_view locale) {
  PackFallback fb;
  fb.common_ = {"Noto Sans",         "DejaVu Sans",        "FreeSans",
                "Noto Sans Mono",    "DejaVu Sans Mono",   "FreeMono",
                "Noto Sans Symbols", "Noto Sans Symbols2", "Noto Color Emoji"};
  std::vector<const ScriptPack*> rows;
  // All four ids have to be in the pack table, since the rows are dereferenced below.
  for (std::string_view tag : cjk_priority(locale)) rows.push_back(scripts::pack_by_id(tag));
  for (const ScriptPack& p : scripts::SCRIPT_PACKS)
    if (p.id != "jpan" && p.id != "hans" && p.id != "hant" && p.id != "kore") rows.push_back(&p);
  std::map<int, const ScriptPack*> first;
  for (const ScriptPack* row : rows) {
    for (UScriptCode s : covered_scripts(row->id)) {
      // `emplace` keeps the earliest row: for Han in a Korean locale that is kore, while the
      // families of jpan, hans and hant only follow in the list.
      first.emplace(s, row);
      auto& list = fb.scripts_[s];
      list.emplace_back(row->sans);
      list.emplace_back(row->serif);
    }
  }
  for (auto& [script, list] : fb.scripts_) {
    for (std::string& f : platform_script_families(script, locale)) list.push_back(std::move(f));
    // `first` was filled together with `scripts_`, so the lookup finds a row. For Han only the
    // leading row's system names are added, not those of all four.
    for (std::string_view f : system_families(first[script]->id))
      if (std::find(list.begin(), list.end(), f) == list.end()) list.emplace_back(f);
  }
  return fb;
}

// In order of preference, across several platforms; `system_font_for` settles on the first name
// that is installed and draws the sample.
std::vector<std::string_view> system_families(std::string_view tag) {
  if (tag == "jpan")
    return {"Hiragino Sans", "Hiragino Kaku Gothic ProN", "Yu Gothic", "Meiryo",
            "MS Gothic",     "Noto Sans CJK JP"};
  if (tag == "hans")
    return {"PingFang SC", "Microsoft YaHei", "Microsoft YaHei UI", "SimSun", "Noto Sans CJK SC"};
  if (tag == "hant")
    return {"PingFang TC", "Microsoft JhengHei", "Microsoft JhengHei UI", "Noto Sans CJK TC"};
  if (tag == "kore") return {"Apple SD Gothic Neo", "Malgun Gothic", "Noto Sans CJK KR"};
  if (tag == "arab")
    return {"Geeza Pro",        "Tahoma",     "Times New Roman", "Arial", "Microsoft Sans Serif",
            "Noto Sans Arabic", "DejaVu Sans"};
  if (tag == "hebr")
    return {"Arial Hebrew", "Segoe UI", "Arial", "Noto Sans Hebrew", "DejaVu Sans"};
  if (tag == "thai" || tag == "laoo" || tag == "khmr")
    return {"Leelawadee UI", "Thonburi", "Ayuthaya"};
  if (tag == "mymr") return {"Myanmar Text", "Myanmar Sangam MN", "Noto Sans Myanmar"};
  // Also the answer for tags not named above, so the list is never empty.
  return {"Nirmala UI"};
}

namespace {

// `charset` is a reference of its own and null when fontconfig reported none. It isn't released,
// since the list lives as long as the process.
struct SystemFace {
  std::vector<std::string> families;
  std::string postscript;
  FcCharSet* charset = nullptr;
};

// The computer's fonts as fontconfig lists them, loaded once for the process.
const std::vector<SystemFace>& system_faces() {
  static const std::vector<SystemFace>& faces = *new std::vector<SystemFace>([] {
    std::vector<std::pair<std::string, SystemFace>> found;
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* os =
        FcObjectSetBuild(FC_FILE, FC_INDEX, FC_FAMILY, FC_POSTSCRIPT_NAME, FC_CHARSET, nullptr);
    if (FcFontSet* set = FcFontList(text::fontconfig(), pattern, os)) {
      for (int i = 0; i < set->nfont; ++i) {
        SystemFace f;
        FcChar8* s = nullptr;
        int index = 0;
        std::string key;
        if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &s) == FcResultMatch)
          key = reinterpret_cast<const char*>(s);
        FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index);
        // Path and index together order the faces, so the fallback search in `system_font_for`
        // doesn't depend on fontconfig's listing order.
        key += "#" + std::to_string(index);
        for (int k = 0; FcPatternGetString(set->fonts[i], FC_FAMILY, k, &s) == FcResultMatch; ++k)
          f.families.emplace_back(reinterpret_cast<const char*>(s));
        if (FcPatternGetString(set->fonts[i], FC_POSTSCRIPT_NAME, 0, &s) == FcResultMatch)
          f.postscript = reinterpret_cast<const char*>(s);
        FcCharSet* cs = nullptr;
        // The set's charset goes with FcFontSetDestroy below; the copy keeps it alive.
        if (FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &cs) == FcResultMatch)
          f.charset = FcCharSetCopy(cs);
        found.push_back({std::move(key), std::move(f)});
      }
      FcFontSetDestroy(set);
    }
    FcObjectSetDestroy(os);
    FcPatternDestroy(pattern);
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<SystemFace> out;
    for (auto& [k, f] : found) out.push_back(std::move(f));
    return out;
  }());
  return faces;
}

bool face_draws(const SystemFace& f, char32_t c) {
  return f.charset && FcCharSetHasChar(f.charset, static_cast<FcChar32>(c));
}

}  // namespace

// Looks twice: first through the preferred names, then through any installed face that can draw
// the pack's sample character.
std::optional<std::string> system_font_for(const ScriptPack& pack) {
  static std::mutex& lock = *new std::mutex;
  static auto& cache = *new std::map<std::string, std::optional<std::string>>;
  const std::string tag(pack.id);
  {
    const std::lock_guard g(lock);
    if (auto it = cache.find(tag); it != cache.end()) return it->second;
  }
  std::optional<std::string> answer;
  const auto& faces = system_faces();
  for (std::string_view name : system_families(pack.id)) {
    for (const SystemFace& f : faces) {
      // Having the name isn't enough: a face that lacks the sample is passed over, and another
      // face of that family may still qualify.
      if (std::find(f.families.begin(), f.families.end(), name) != f.families.end() &&
          face_draws(f, pack.sample)) {
        answer = std::string(name);
        break;
      }
    }
    if (answer) break;
  }
  if (!answer)
    for (const SystemFace& f : faces)
      if (face_draws(f, pack.sample)) {
        // A face without a family name is known by its PostScript name instead.
        answer = f.families.empty() ? f.postscript : f.families.front();
        break;
      }
  const std::lock_guard g(lock);
  // No answer is remembered too.
  cache[tag] = answer;
  return answer;
}

// The variable wins whenever it is set. Set but empty, it gives an empty path, on which
// `system_font_tags` and `set_system_font_default` do nothing.
std::filesystem::path fonts_dir() {
  if (const char* env = std::getenv("QUILLMONT_FONTS")) return std::filesystem::path(env);
  return qm_library::data_dir() / "fonts";
}

std::set<std::string> read_system_font_tags(const std::filesystem::path& folder) {
  std::ifstream in(folder / "system-fonts.json", std::ios::binary);
  if (!in) return {};
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // With exceptions off, broken JSON gives a discarded value. That isn't an array, so it reads as
  // no tags.
  const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  std::set<std::string> out;
  if (!doc.is_array()) return out;
  for (const auto& v : doc) {
    // One entry of another type voids the whole list: ["thai", 3] gives no tags, not just "thai".
    if (!v.is_string()) return {};
    out.insert(v.get<std::string>());
  }
  return out;
}

std::set<std::string> system_font_tags() {
  const auto dir = fonts_dir();
  if (dir.empty()) return {};
  return read_system_font_tags(dir);
}

// Adds or removes the tags and writes the file anew. Tags without a pack row are ignored either
// way.
std::expected<void, std::string> set_system_font(const std::filesystem::path& folder,
                                                 std::span<const std::string> tags, bool on) {
  std::set<std::string> set = read_system_font_tags(folder);
  const std::set<std::string> before = set;
  for (const std::string& t : tags) {
    if (!scripts::pack_by_id(t)) continue;
    if (on)
      set.insert(t);
    else
      set.erase(t);
  }
  // Nothing changed: no write, and the font generation stays as it is.
  if (set == before) return {};
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return std::unexpected(folder.string() + ": " + ec.message());
  std::string text = "[";
  for (const std::string& t : set) {
    // Longer than the opening bracket means an entry is already there. The set {arab, thai}
    // becomes ["arab","thai"].
    if (text.size() > 1) text += ",";
    text += "\"" + t + "\"";
  }
  text += "]";
  const auto path = folder / "system-fonts.json";
  // Written beside the real file and renamed over it, so a failed write leaves the old list whole.
  const auto part = folder / "system-fonts.json.part";
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out << text;
    // Buffered bytes are pushed out first, so that a full disk shows in the stream's state at the
    // check below. The block then closes the file before the rename.
    out.flush();
    if (!out) return std::unexpected(part.string() + ": write failed");
  }
  std::filesystem::rename(part, path, ec);
  if (ec) return std::unexpected(path.string() + ": " + ec.message());
  // Comes last, so whoever reacts to the new generation already reads the new tags.
  text::bump_font_generation();
  return {};
}

std::expected<void, std::string> set_system_font_default(std::span<const std::string> tags,
                                                         bool on) {
  const auto dir = fonts_dir();
  // Without a fonts folder there is nowhere to store the choice, and that counts as success.
  if (dir.empty()) return {};
  return set_system_font(dir, tags, on);
}

std::vector<std::filesystem::path> pack_ttf_files(const std::filesystem::path& folder) {
  std::error_code ec;
  std::vector<std::filesystem::path> files;
  // A missing folder or a listing error ends the loop, and the files found so far are returned.
  // They come in listing order.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (lower_ascii(it->path().extension().string()) == ".ttf") files.push_back(it->path());
  return files;
}

std::vector<InstalledPack> installed_packs(const std::filesystem::path& folder) {
  const std::set<std::string> system = read_system_font_tags(folder);
  std::vector<InstalledPack> out;
  for (const ScriptPack& row : scripts::SCRIPT_PACKS) {
    if (system.contains(std::string(row.id))) continue;
    // A row can give two entries, one per style, each with its own family folder; a style without
    // files gives none.
    for (PackStyle style : {PackStyle::Sans, PackStyle::Serif}) {
      std::vector<std::filesystem::path> files =
          pack_ttf_files(folder / std::string(style == PackStyle::Sans ? row.sans : row.serif));
      // Sorted by path, so 400.ttf comes before 700.ttf.
      std::sort(files.begin(), files.end());
      if (!files.empty()) out.push_back({&row, style, std::move(files)});
    }
  }
  return out;
}

// Only builds the path, such as folder/Family/400.ttf, and doesn't check that the file exists.
std::filesystem::path pack_file(const std::filesystem::path& folder, std::string_view family,
                                std::uint16_t weight) {
  return folder / std::string(family) / (std::to_string(weight) + ".ttf");
}

bool draws_char(std::span<const unsigned char> data, char32_t c) {
  if (data.size() < 4) return false;
  // Accepts the TrueType tags 00 01 00 00 and "true" alone. CFF fonts ("OTTO"), collections
  // ("ttcf") and WOFF files are turned down before FreeType sees them.
  const bool tt = (data[0] == 0 && data[1] == 1 && data[2] == 0 && data[3] == 0) ||
                  (data[0] == 't' && data[1] == 'r' && data[2] == 'u' && data[3] == 'e');
  if (!tt) return false;
  // A library of its own for this one test, so no FreeType state is shared with a font database or
  // another thread.
  FT_Library lib = nullptr;
  if (FT_Init_FreeType(&lib) != 0) return false;
  FT_Face face = nullptr;
  bool out = false;
  if (FT_New_Memory_Face(lib, data.data(), static_cast<FT_Long>(data.size()), 0, &face) == 0) {
    out = FT_Get_Char_Index(face, c) != 0;
    // The face has to go before its library.
    FT_Done_Face(face);
  }
  FT_Done_FreeType(lib);
  return out;
}

}  // namespace qm_engine::font_packs
