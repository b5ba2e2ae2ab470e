// Language packs: the window's texts in further languages. A signed index ("index.json", the
// signed envelope of signed_file.hpp) lists the packs; each pack is one gzip-compressed JSON file
// trusted through the SHA-256 digest the index gives for it. An installed pack is kept in the
// cache folder with a copy of the index that vouched for it, and is checked again, without a
// network, every time it is loaded. Nothing here keeps threads or locks; every operation blocks
// its caller (downloads up to curl's 60-second limit).
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qm/core/rec/forms.hpp"
#include "qm/languages/signed_file.hpp"

namespace qm_languages {

inline constexpr std::uint64_t language_index_limit = 262144;
inline constexpr std::uint64_t language_pack_limit = 2097152;
inline constexpr std::uint64_t language_unpacked_limit = 8388608;

// "index.json": the index's JSON text and its signature.
struct SignedIndex {
  std::string payload;
  std::string signature;
  bool operator==(const SignedIndex&) const = default;
};

// One pack of the index.
struct LanguageEntry {
  std::string locale;
  std::string name;
  std::string dir;
  std::uint32_t pack_version = 0;
  std::string min_app;
  std::uint64_t size = 0;  // of the compressed pack file
  std::string sha256;      // of the compressed pack file, 64 hexadecimal digits of either case
  bool operator==(const LanguageEntry&) const = default;
};

struct LanguageIndex {
  std::uint32_t format = 0;
  std::vector<LanguageEntry> packs;
  bool operator==(const LanguageIndex&) const = default;
};

// A pack file, decompressed; also what the window is answered, members in this order.
struct LanguagePack {
  std::string locale;
  std::string name;
  std::string dir;
  std::uint32_t pack_version = 0;
  std::string min_app;
  std::string source;
  std::map<std::string, std::string> messages;
  std::map<std::string, std::string> windows;
  std::map<std::string, std::string> linux;
  bool operator==(const LanguagePack&) const = default;
};

// One row of the list.
struct LanguageRow {
  std::string locale;
  std::string name;
  std::string dir;
  std::uint32_t pack_version = 0;
  std::uint64_t size = 0;  // the installed file's size when installed, else the index's
  std::optional<std::uint32_t> installed;
  bool operator==(const LanguageRow&) const = default;
};

const qm_core::rec::RecordDesc& describe(const SignedIndex*);
const qm_core::rec::RecordDesc& describe(const LanguageEntry*);
const qm_core::rec::RecordDesc& describe(const LanguageIndex*);
const qm_core::rec::RecordDesc& describe(const LanguagePack*);
const qm_core::rec::RecordDesc& describe(const LanguageRow*);

struct LanguageError {
  enum class Kind : std::uint8_t {
    no_key,
    download,
    unsigned_index,
    mismatch,
    bad_file,
    needs_newer_app,
    no_pack,
    cache
  };
  Kind kind = Kind::bad_file;
  std::string detail;  // download: the file name; bad file, cache: what; newer app: the version; no
                       // pack: the locale
  bool operator==(const LanguageError&) const = default;
  // "no language-pack key in this build", "couldn't download fr.json.gz", ...
  std::string text() const;
};

template <class T>
using LanguageResult = std::expected<T, LanguageError>;

// (bytes done, bytes expected) of a pack's download, on the caller's thread.
using LanguageProgress = std::function<void(std::uint64_t, std::uint64_t)>;

// The first subtag 2 or 3 ASCII letters, each further one ("-" separated) 2 to 8 letters or
// digits; else the bad-file error "locale <tag>". Case is kept: pt-BR and pt-br differ.
LanguageResult<void> check_locale_tag(std::string_view locale);

// QM_LANGUAGES_URL when it holds more than white space (unchanged), else the download server's
// "/languages".
std::string language_index_location();

// The envelope read, its signature checked with `key`, the index read and its locales checked.
LanguageResult<LanguageIndex> verify_language_index(std::string_view bytes, const PublicKey& key);

// The pack file's bytes checked against its entry: digest, gzip, size, header, direction and the
// program version it needs.
LanguageResult<LanguagePack> check_language_pack(std::string_view bytes, const LanguageEntry& entry,
                                                 std::string_view app_version);

// The body of `url`, at most `limit` bytes, with (bytes so far, announced total) reported as it
// arrives; an error text when it can't be had (the store answers its own download error).
using LanguageFetch = std::function<std::expected<std::string, std::string>(
    const std::string& url, std::uint64_t limit, const LanguageProgress& progress)>;

class LanguagePacks {
 public:
  // `base` loses its trailing "/"; it may be local ("file://", "/") or fetched, through `fetch`
  // when one is given (the program's own HTTP client), else with curl.
  LanguagePacks(std::filesystem::path cache_folder, std::string base, std::optional<PublicKey> key,
                std::string app_version, LanguageFetch fetch = {});

  // The index's packs this version can use, then packs installed but no longer offered. The
  // index is fetched again when the kept copy is `max_age_seconds` old or older (0: always) or
  // came from elsewhere; a failed fetch falls back to the kept copy, then to the installed packs.
  LanguageResult<std::vector<LanguageRow>> list(std::uint64_t max_age_seconds) const;
  LanguageResult<LanguagePack> load(std::string_view locale) const;
  LanguageResult<LanguagePack> install(std::string_view locale,
                                       const LanguageProgress& progress) const;
  LanguageResult<void> remove(std::string_view locale) const;
  std::vector<LanguageRow> installed() const;

  const std::filesystem::path& cache_folder() const { return cache_; }
  const std::string& base() const { return base_; }

 private:
  LanguageResult<std::string> fetch_index() const;
  LanguageResult<std::string> download(const std::string& file_name, std::uint64_t expected,
                                       const LanguageProgress& progress) const;

  std::filesystem::path cache_;
  std::string base_;
  std::optional<PublicKey> key_;
  std::string app_version_;
  LanguageFetch fetch_;
};

}  // namespace qm_languages
