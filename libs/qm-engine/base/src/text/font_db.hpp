// The font database of one text system: face records (source, index, names, style, weight),
// loaded from the system's fonts, from files and from bytes, with faces opened for shaping and
// drawing on demand. Not shared between threads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

typedef struct FT_LibraryRec_* FT_Library;
typedef struct FT_FaceRec_* FT_Face;
typedef struct hb_font_t hb_font_t;
struct _FcConfig;

namespace qm_engine::text {

using FaceId = std::uint32_t;

struct FaceRecord {
  std::string path;  // empty when the face lives in `bytes` only
  std::shared_ptr<const std::vector<unsigned char>> bytes;
  unsigned index = 0;
  std::vector<std::string> families;
  std::string postscript;
  bool italic = false;
  std::uint16_t weight = 400;
  std::uint16_t stretch = 5;
  bool monospace = false;
};

// An opened face: FreeType for outlines and bitmaps, HarfBuzz (at a scale of one unit per
// font unit) for shaping.
struct OpenFace {
  FT_Face ft = nullptr;
  hb_font_t* hb = nullptr;
  int upem = 1000;
  float ascent = 0.8f;   // em
  float descent = 0.2f;  // em, positive below the baseline
  bool scalable = true;
  bool color = false;
};

enum class Generic : std::uint8_t { SansSerif, Serif, Monospace, Cursive, Fantasy };

class FontDatabase {
 public:
  FontDatabase();
  ~FontDatabase();
  FontDatabase(const FontDatabase&) = delete;
  FontDatabase& operator=(const FontDatabase&) = delete;

  // Every font fontconfig knows, in path order.
  void load_system_fonts();
  // The faces of one file or buffer; none when it is no font.
  std::vector<FaceId> load_file(const std::filesystem::path& path);
  std::vector<FaceId> load_bytes(std::shared_ptr<const std::vector<unsigned char>> bytes);
  FaceId add(FaceRecord record);
  bool remove(FaceId id);
  const FaceRecord* face(FaceId id) const;
  const std::map<FaceId, FaceRecord>& faces() const { return faces_; }

  // Null when the face's data cannot be opened.
  OpenFace* open(FaceId id);
  bool has_glyph(FaceId id, char32_t c);

  // The face of `family` (ASCII case ignored) nearest in style, then weight; none when no face
  // carries the name.
  std::optional<FaceId> select(std::string_view family, std::uint16_t weight, bool italic);
  // The family fontconfig answers for a generic name.
  std::string generic_family(Generic g);
  // The family fontconfig would draw `c` with, when it is in this database.
  std::optional<std::string> platform_family_for(char32_t c);

  FT_Library library() const { return library_; }

 private:
  std::vector<FaceId> load_source(const std::string& path,
                                  std::shared_ptr<const std::vector<unsigned char>> bytes);

  FT_Library library_ = nullptr;
  FaceId next_id_ = 1;
  std::map<FaceId, FaceRecord> faces_;
  struct Opened;
  std::map<std::string, std::unique_ptr<Opened>> opened_;  // by source and index
  std::map<std::string, std::optional<FaceId>> selected_;
  std::map<int, std::string> generics_;
  std::map<char32_t, std::optional<std::string>> platform_;
};

bool ascii_iequal(std::string_view a, std::string_view b);

// The process's fontconfig configuration, loaded once; every fontconfig query of the text code
// goes through it.
_FcConfig* fontconfig();
// Runs `work` on a thread that is joined at exit before the configuration is released, so a
// warm-up still scanning fonts when the program ends finishes first.
void run_until_exit(std::function<void()> work, const char* name);

}  // namespace qm_engine::text
