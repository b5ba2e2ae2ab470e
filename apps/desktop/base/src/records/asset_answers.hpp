// What the asset panels' commands answer: the asset library and its files, the brand kits, the
// cursor pictures, the emoji pictures and the font packs and web fonts. Fields stand in the order
// the answer is written (by key).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qm/core/rec/desc.hpp"
#include "qm/core/rec/json_value.hpp"

namespace qm_desktop::records {

// Members are plain data with no checks, so the code that fills a record keeps the stated values
// and ranges.
struct AssetEntry {
  std::optional<std::string> brand;
  std::string category;
  bool category_set = false;
  // Unset is not the same as 0: a picture has no length, while 2500000 is 2.5 seconds.
  std::optional<std::int64_t> duration_us;
  std::string folder;
  bool generated = false;
  std::string group;
  std::string kind;
  std::int64_t modified_ms = 0;
  std::string name;
  std::string path;
  // The type allows any count and values above 255; the code that fills it keeps to the 64 levels
  // of 0 to 255 that the description promises.
  std::optional<std::vector<std::uint32_t>> peaks;
  std::optional<std::string> poster;
  std::vector<std::string> tags;
};

struct AssetLibrary {
  std::vector<AssetEntry> assets;
  std::string folder;
  std::vector<std::string> folders;
};

struct BrandKitEntry {
  // Held as a JSON value, so this header does not depend on the type of the Brand record.
  qm_core::rec::JsonValue brand;
  std::string folder;
  std::vector<std::string> missing;
  std::uint32_t projects = 0;
  bool shared = false;
};

struct CursorLibrary {
  std::vector<std::string> files;
  std::string folder;
};

struct FontPackChoice {
  bool downloaded = false;
  std::optional<std::string> pack;
  bool system_font = false;
};

struct InstalledPack {
  std::uint64_t bytes = 0;
  std::string family;
  std::string id;
  std::string script;
  bool serif = false;
  std::vector<std::uint32_t> weights;
};

struct FontPacks {
  std::vector<InstalledPack> packs;
  std::vector<std::string> system;
};

struct FontPackJob {
  std::uint64_t done = 0;
  std::string family;
  std::string id;
  bool system_font = false;
  std::uint64_t total = 0;
};

struct FontPackState {
  std::vector<FontPackJob> failed;
  // Unset when nothing is being fetched, so test it before reading the job inside.
  std::optional<FontPackJob> getting;
};

struct WebFontHit {
  std::string category;
  std::string family;
  bool installed = false;
};

// A record type needs both a struct above and an overload here; the pointer's type tells the
// overloads apart, and the definitions never read what it points to.
const qm_core::rec::RecordDesc& describe(const AssetEntry*);
const qm_core::rec::RecordDesc& describe(const AssetLibrary*);
const qm_core::rec::RecordDesc& describe(const BrandKitEntry*);
const qm_core::rec::RecordDesc& describe(const CursorLibrary*);
const qm_core::rec::RecordDesc& describe(const FontPackChoice*);
const qm_core::rec::RecordDesc& describe(const InstalledPack*);
const qm_core::rec::RecordDesc& describe(const FontPacks*);
const qm_core::rec::RecordDesc& describe(const FontPackJob*);
const qm_core::rec::RecordDesc& describe(const FontPackState*);
const qm_core::rec::RecordDesc& describe(const WebFontHit*);

}  // namespace qm_desktop::records
