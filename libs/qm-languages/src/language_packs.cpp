/*
 * Lists, installs, loads and removes signed language packs kept in a cache folder. An index comes
 * from the base location (a local folder or a URL) and is parsed only after its signature holds;
 * its entries carry the hash that ties each pack file to it. install stores the pack together with
 * the exact index bytes that vouched for it, and load and installed verify again from those two
 * files. The methods are const and share no state in memory: what they have in common is the
 * folder on disk, where list also keeps the latest index and a note of when it was fetched.
 */
#include "qm/languages/language_packs.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <utility>

#include <nlohmann/json.hpp>

#include "child.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/core/rec/desc.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/languages/curl_fetch.hpp"

namespace qm_languages {

namespace fs = std::filesystem;
namespace rec = qm_core::rec;

// The unnamed pointer only selects the overload by type and is not read. The descriptor is static,
// so the returned reference stays valid.
const rec::RecordDesc& describe(const SignedIndex*) {
  using T = SignedIndex;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::payload>("payload", rec::required),
      rec::field<&T::signature>("signature", rec::required),
  };
  static constexpr rec::RecordDesc desc{"SignedIndex", fields,
                                        "The language index and its signature.",
                                        "qm_languages::SignedIndex", rec::record_no_array};
  return desc;
}

// Every field is required, so an index entry lacking one of them fails the parse of the whole
// index.
const rec::RecordDesc& describe(const LanguageEntry*) {
  using T = LanguageEntry;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::locale>("locale", rec::required),
      rec::field<&T::name>("name", rec::required),
      rec::field<&T::dir>("dir", rec::required),
      rec::field<&T::pack_version>("packVersion", rec::required),
      rec::field<&T::min_app>("minApp", rec::required),
      rec::field<&T::size>("size", rec::required),
      rec::field<&T::sha256>("sha256", rec::required),
  };
  static constexpr rec::RecordDesc desc{"LanguageEntry", fields, "One pack of the language index.",
                                        "qm_languages::LanguageEntry", rec::record_no_array};
  return desc;
}

const rec::RecordDesc& describe(const LanguageIndex*) {
  using T = LanguageIndex;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::format>("format", rec::required),
      rec::field<&T::packs>("packs", rec::required),
  };
  static constexpr rec::RecordDesc desc{"LanguageIndex", fields, "The packs that exist.",
                                        "qm_languages::LanguageIndex", rec::record_no_array};
  return desc;
}

// The first five fields repeat the index entry, and check_language_pack compares all of them but
// the name. Only source, windows and linux may be absent.
const rec::RecordDesc& describe(const LanguagePack*) {
  using T = LanguagePack;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::locale>("locale", rec::required),
      rec::field<&T::name>("name", rec::required),
      rec::field<&T::dir>("dir", rec::required),
      rec::field<&T::pack_version>("packVersion", rec::required),
      rec::field<&T::min_app>("minApp", rec::required),
      rec::field<&T::source>("source", rec::optional_defaulted),
      rec::field<&T::messages>("messages", rec::required),
      rec::field<&T::windows>("windows", rec::optional_defaulted),
      rec::field<&T::linux>("linux", rec::optional_defaulted),
  };
  static constexpr rec::RecordDesc desc{"LanguagePack", fields,
                                        "A language's texts by message key.",
                                        "qm_languages::LanguagePack", rec::record_no_array};
  return desc;
}

// Built by list and installed rather than read from a pack; `installed` holds the version on disk,
// and is empty for a pack that isn't installed.
const rec::RecordDesc& describe(const LanguageRow*) {
  using T = LanguageRow;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::locale>("locale", rec::required),
      rec::field<&T::name>("name", rec::required),
      rec::field<&T::dir>("dir", rec::required),
      rec::field<&T::pack_version>("packVersion", rec::required),
      rec::field<&T::size>("size", rec::required),
      rec::field<&T::installed>("installed", rec::required),
  };
  static constexpr rec::RecordDesc desc{"LanguageRow", fields, "One row of the language list.",
                                        "qm_languages::LanguageRow", rec::record_no_array};
  return desc;
}

std::string LanguageError::text() const {
  switch (kind) {
    case Kind::no_key:
      return "no language-pack key in this build";
    case Kind::download:
      return "couldn't download " + detail;
    case Kind::unsigned_index:
      return "index.json isn't signed with the language-pack key";
    case Kind::mismatch:
      return "the pack doesn't match the index";
    case Kind::bad_file:
      return "bad language file: " + detail;
    case Kind::needs_newer_app:
      return "needs Quillmont " + detail + " or later";
    case Kind::no_pack:
      return "no pack for " + detail;
    case Kind::cache:
      return "language cache: " + detail;
  }
  // Reached only by a kind outside the listed ones; the switch has no default.
  return detail;
}

namespace {

constexpr std::string_view index_name = "index.json";
constexpr std::string_view checked_name = "checked.json";
constexpr std::string_view default_location = "https://downloads.quillmont.app/languages";

// The unexpected value converts to a LanguageResult of whatever type the caller returns, so one
// helper serves them all.
std::unexpected<LanguageError> fail(LanguageError::Kind kind, std::string detail = {}) {
  return std::unexpected(LanguageError{kind, std::move(detail)});
}
std::unexpected<LanguageError> cache_failure(std::error_code code) {
  return fail(LanguageError::Kind::cache, code.message());
}

// The same name is used at the base location and in the cache, "de" giving "de.json.gz". The
// locale must have passed check_locale_tag, which keeps slashes and dots out of the path.
std::string pack_file(std::string_view locale) { return std::string(locale) + ".json.gz"; }
std::string index_copy(std::string_view locale) { return std::string(locale) + ".index.json"; }

std::expected<std::string, std::error_code> read_file(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(std::error_code(errno, std::system_category()));
  std::string text;
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // The error is saved first because close may overwrite errno.
      const std::error_code code(errno, std::system_category());
      ::close(fd);
      return std::unexpected(code);
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}

// A file of a local base location, no larger than `limit`.
LanguageResult<std::string> read_local(const fs::path& folder, const std::string& name,
                                       std::uint64_t limit) {
  // The size is looked up before reading, so an oversized file is refused without being loaded. A
  // missing or unreadable file counts as a failed download, like its remote counterpart.
  std::error_code ec;
  const auto size = fs::file_size(folder / name, ec);
  if (ec) return fail(LanguageError::Kind::download, name);
  if (size > limit) return fail(LanguageError::Kind::bad_file, name + " is too large");
  auto bytes = read_file(folder / name);
  if (!bytes) return fail(LanguageError::Kind::download, name);
  return std::move(*bytes);
}

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The result points into `index` and lives no longer than it. With duplicate locales the first
// entry wins, for every caller alike.
const LanguageEntry* first_entry(const LanguageIndex& index, std::string_view locale) {
  for (const auto& e : index.packs)
    if (e.locale == locale) return &e;
  return nullptr;
}

// Lets the index write its hashes in either case, as sha256_hex yields lower case. The step of 32
// takes 'A' (65) to 'a' (97).
std::string lower_ascii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return text;
}

std::string sha256_hex(std::string_view bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : digest) {
    // High half first, so the byte 0xAF becomes "af".
    out += hex[b >> 4];
    out += hex[b & 15];
  }
  return out;
}

// The first gzip member, at most `limit` bytes of it (the caller tells one byte more apart).
std::expected<std::string, std::string> gunzip(std::string_view bytes, std::size_t limit) {
  z_stream z{};
  // Adding 16 to the window bits makes zlib accept the gzip format only, not its own zlib header.
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return std::unexpected(std::string("zlib"));
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  std::string out;
  char buffer[65536];
  int rc = Z_OK;
  while (out.size() < limit) {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    // Capping the output room at what remains keeps `out` from ever growing past `limit`, however
    // far the stream would expand.
    z.avail_out = static_cast<uInt>(std::min(sizeof buffer, limit - out.size()));
    rc = inflate(&z, Z_NO_FLUSH);
    out.append(buffer, static_cast<std::size_t>(reinterpret_cast<char*>(z.next_out) - buffer));
    if (rc == Z_STREAM_END) break;
    if (rc != Z_OK) break;
  }
  // Copied before inflateEnd ends the stream. Z_BUF_ERROR means inflate could make no progress:
  // the output has room, so the input ran out before the end marker.
  const std::string message =
      z.msg ? z.msg : (rc == Z_BUF_ERROR ? "the gzip stream ends early" : "");
  inflateEnd(&z);
  // A full buffer counts as success even if the stream goes on. check_language_pack therefore asks
  // for one byte more than it allows: with an allowance of 100 it passes 101, and a result of 101
  // bytes means too large while 100 passes.
  if (rc == Z_STREAM_END || out.size() >= limit) return out;
  return std::unexpected(message.empty() ? std::string("not a gzip stream") : message);
}

std::uint64_t now_seconds() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto s = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  // A clock set before 1970 gives 0 instead of wrapping to a huge unsigned number.
  return s < 0 ? 0 : static_cast<std::uint64_t>(s);
}

// Creates the cache folder on first use, then replaces the target through a temporary, so a failed
// write leaves the earlier file in place.
LanguageResult<void> write_cache(const fs::path& target, std::string_view bytes) {
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  if (ec) return cache_failure(ec);
  if (auto w = write_replacing(target, bytes); !w) return cache_failure(w.error());
  return {};
}

}  // namespace

// Accepts a first part of 2 to 3 letters, then parts of 2 to 8 letters or digits, joined by
// dashes. "pt-BR" and "zh-Hant-TW" pass; "", "e", "de-" and "en-x-a" fail, the empty or
// one-character part being too short. Locales become file names, so this check has to come before
// a path is built from one.
LanguageResult<void> check_locale_tag(std::string_view locale) {
  const auto bad = [&] {
    return fail(LanguageError::Kind::bad_file, "locale " + std::string(locale));
  };
  std::size_t start = 0;
  bool first = true;
  for (;;) {
    // For "pt-BR" the dash is at 2, so the first part is "pt" and the next search starts at 3.
    const auto dash = locale.find('-', start);
    const std::string_view sub = locale.substr(
        start, dash == std::string_view::npos ? std::string_view::npos : dash - start);
    if (first) {
      if (sub.size() < 2 || sub.size() > 3 || !std::all_of(sub.begin(), sub.end(), is_letter))
        return bad();
    } else if (sub.size() < 2 || sub.size() > 8 || !std::all_of(sub.begin(), sub.end(), [](char c) {
                 return is_letter(c) || is_digit(c);
               })) {
      return bad();
    }
    if (dash == std::string_view::npos) return {};
    start = dash + 1;
    first = false;
  }
}

std::string language_index_location() {
  // An unset, blank or non-UTF-8 variable falls back to the default location.
  if (const char* env = std::getenv("QM_LANGUAGES_URL");
      env && qm_core::text::utf8::valid(env) && !qm_core::text::utf8::trim_white_space(env).empty())
    return env;
  return std::string(default_location);
}

// The signature covers the payload's text byte for byte, which is why the index travels as a
// string inside the envelope. It is parsed as an index only after the signature holds.
LanguageResult<LanguageIndex> verify_language_index(std::string_view bytes, const PublicKey& key) {
  auto envelope = rec::from_text<SignedIndex>(bytes);
  if (!envelope) return fail(LanguageError::Kind::bad_file, envelope.error().message);
  if (!verify_signed_payload(envelope->payload, envelope->signature, key))
    return fail(LanguageError::Kind::unsigned_index);
  auto index = rec::from_text<LanguageIndex>(envelope->payload);
  if (!index) return fail(LanguageError::Kind::bad_file, index.error().message);
  if (index->format != 1)
    return fail(LanguageError::Kind::bad_file, "index format " + std::to_string(index->format));
  // One malformed locale refuses the whole index, so later code can build file names from its
  // entries.
  for (const auto& e : index->packs)
    if (auto ok = check_locale_tag(e.locale); !ok) return std::unexpected(ok.error());
  return std::move(*index);
}

// The entry must come from a verified index, since its hash is what extends the signature to the
// pack. The hash is taken over the compressed bytes and checked first, so zlib and the parser see
// only bytes the index names.
LanguageResult<LanguagePack> check_language_pack(std::string_view bytes, const LanguageEntry& entry,
                                                 std::string_view app_version) {
  if (sha256_hex(bytes) != lower_ascii(entry.sha256)) return fail(LanguageError::Kind::mismatch);
  auto text = gunzip(bytes, language_unpacked_limit + 1);
  if (!text) return fail(LanguageError::Kind::bad_file, text.error());
  if (text->size() > language_unpacked_limit)
    return fail(LanguageError::Kind::bad_file, "the pack is too large");
  auto pack = rec::from_text<LanguagePack>(*text);
  if (!pack) return fail(LanguageError::Kind::bad_file, pack.error().message);
  // Guards against an index entry that points at another language's or another version's file.
  // Name and size are not compared.
  if (pack->locale != entry.locale || pack->pack_version != entry.pack_version ||
      pack->min_app != entry.min_app || pack->dir != entry.dir)
    return fail(LanguageError::Kind::bad_file, "the pack's header doesn't match the index");
  if (pack->dir != "ltr" && pack->dir != "rtl")
    return fail(LanguageError::Kind::bad_file, "direction " + pack->dir);
  // Checked on each load too, so an installed pack is refused if the app is later replaced by an
  // older one.
  if (!version_at_least(app_version, pack->min_app))
    return fail(LanguageError::Kind::needs_newer_app, pack->min_app);
  return std::move(*pack);
}

// Trailing slashes go because the base is joined to file names with "/" and is also compared as
// text with the source in the checked note; with or without the slash it is the same location.
LanguagePacks::LanguagePacks(fs::path cache_folder, std::string base, std::optional<PublicKey> key,
                             std::string app_version, LanguageFetch fetch)
    : cache_(std::move(cache_folder)),
      base_(std::move(base)),
      key_(key),
      app_version_(std::move(app_version)),
      fetch_(std::move(fetch)) {
  while (base_.ends_with('/')) base_.pop_back();
}

// Returns raw, unverified bytes; callers pass them to verify_language_index and may store them
// unchanged.
LanguageResult<std::string> LanguagePacks::fetch_index() const {
  if (const auto local = local_path_of(base_))
    return read_local(*local, std::string(index_name), language_index_limit);
  const std::string url = base_ + "/" + std::string(index_name);
  auto body =
      fetch_ ? fetch_(url, language_index_limit, {}) : curl_fetch(url, language_index_limit);
  if (!body) return fail(LanguageError::Kind::download, std::string(index_name));
  // Applies to the supplied fetch function as well, which might not keep to the limit it was
  // given.
  if (body->size() > language_index_limit)
    return fail(LanguageError::Kind::download, std::string(index_name));
  return std::move(*body);
}

// Takes one of three routes: a local folder, the supplied fetch function, or a curl child writing
// to a file. The bytes are unchecked apart from their size. `expected` only serves progress, where
// the total is the larger of it and the bytes done: with 1000 expected and 1200 done, the report
// is 1200 of 1200.
LanguageResult<std::string> LanguagePacks::download(const std::string& file_name,
                                                    std::uint64_t expected,
                                                    const LanguageProgress& progress) const {
  if (const auto local = local_path_of(base_)) {
    auto bytes = read_local(*local, file_name, language_pack_limit);
    if (!bytes) return bytes;
    const std::uint64_t length = bytes->size();
    if (progress) progress(length, std::max(length, expected));
    return bytes;
  }
  if (fetch_) {
    auto body = fetch_(base_ + "/" + file_name, language_pack_limit,
                       [&](std::uint64_t done, std::uint64_t) {
                         if (progress) progress(done, std::max(done, expected));
                       });
    if (!body) return fail(LanguageError::Kind::download, file_name);
    if (body->size() > language_pack_limit)
      return fail(LanguageError::Kind::bad_file, file_name + " is too large");
    return std::move(*body);
  }
  std::error_code ec;
  fs::create_directories(cache_, ec);
  if (ec) return cache_failure(ec);
  // For "de" this is ".de.json.gz.part", a name that installed() doesn't match, so a partial
  // download can't appear as a pack.
  const fs::path part = cache_ / ("." + file_name + ".part");
  auto argv = curl_command(base_ + "/" + file_name, language_pack_limit);
  // curl writes to the file itself, so its growth can be watched from here and no pipe needs
  // draining.
  argv.insert(argv.end(), {"--output", part.string(), base_ + "/" + file_name});
  auto child = detail::start_child(argv, false);
  if (!child) {
    fs::remove(part, ec);
    return fail(LanguageError::Kind::download, file_name);
  }
  std::uint64_t last = 0;
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(child->pid, &status, WNOHANG);
    if (done < 0 && errno == EINTR) continue;
    // With WNOHANG, 0 means curl is still running. Anything else ends the loop, and only a normal
    // exit with status 0 counts as a finished download.
    if (done != 0) {
      if (done < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fs::remove(part, ec);
        return fail(LanguageError::Kind::download, file_name);
      }
      break;
    }
    const auto size = fs::file_size(part, ec);
    // Until curl has created the file the lookup fails and counts as 0 bytes, which is no error.
    const std::uint64_t now = ec ? 0 : size;
    if (now != last) {
      last = now;
      if (progress) progress(now, std::max(now, expected));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  auto bytes = read_file(part);
  // The part file goes whether or not the read succeeded. `ec` is not looked at, so a failed
  // removal doesn't spoil the download.
  fs::remove(part, ec);
  if (!bytes) return cache_failure(bytes.error());
  if (bytes->size() > language_pack_limit)
    return fail(LanguageError::Kind::bad_file, file_name + " is too large");
  return std::move(*bytes);
}

// A pack counts as installed when its index copy verifies, that index lists the locale, and the
// pack file exists. Files failing one of these are skipped without an error. The pack's own hash
// is left to load, which keeps listing cheap.
std::vector<LanguageRow> LanguagePacks::installed() const {
  std::vector<LanguageRow> rows;
  // Without a key no index copy can be verified, so nothing is listed.
  if (!key_) return rows;
  std::error_code ec;
  fs::directory_iterator it(cache_, ec);
  if (ec) return rows;
  constexpr std::string_view ending = ".index.json";
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const std::string name = qm_core::text::utf8::lossy(it->path().filename().native());
    // The ending has 11 characters: "de.index.json" yields "de", while the shared "index.json" has
    // only 10 and is passed over.
    if (name.size() < 11 || !name.ends_with(ending)) continue;
    const std::string locale = name.substr(0, name.size() - ending.size());
    auto bytes = read_file(it->path());
    if (!bytes) continue;
    auto index = verify_language_index(*bytes, *key_);
    if (!index) continue;
    const LanguageEntry* entry = first_entry(*index, locale);
    if (!entry) continue;
    std::error_code size_ec;
    // The size on disk, not the one the index states.
    const auto size = fs::file_size(cache_ / pack_file(locale), size_ec);
    if (size_ec) continue;
    rows.push_back(
        {locale, entry->name, entry->dir, entry->pack_version, size, entry->pack_version});
  }
  // Directory order is unspecified, so sorting gives callers a steady list.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const auto& a, const auto& b) { return a.locale < b.locale; });
  return rows;
}

// Merges the index with the installed packs. An index younger than `max_age_seconds` is taken from
// the cache; otherwise it is fetched, with the cached one as a fallback whatever its age. Passing
// 0 asks for a fetch every time.
LanguageResult<std::vector<LanguageRow>> LanguagePacks::list(std::uint64_t max_age_seconds) const {
  std::vector<LanguageRow> installed_rows = installed();
  if (!key_) return fail(LanguageError::Kind::no_key);
  const auto cached_index = [&]() -> LanguageResult<LanguageIndex> {
    auto bytes = read_file(cache_ / index_name);
    if (!bytes) return cache_failure(bytes.error());
    // The cached index is verified on each read, so a damaged or altered file is treated like a
    // missing one.
    return verify_language_index(*bytes, *key_);
  };
  bool fresh = false;
  if (max_age_seconds > 0) {
    if (auto checked = read_file(cache_ / checked_name)) {
      // With exceptions turned off, broken JSON gives a value that is not an object, and the note
      // is simply ignored.
      const auto j = nlohmann::json::parse(*checked, nullptr, false);
      // The note counts only for the location it was written for, so changing the base leads to a
      // new fetch.
      if (j.is_object() && j.contains("source") && j["source"].is_string() &&
          j["source"].get<std::string>() == base_) {
        const std::uint64_t at =
            j.contains("at") && j["at"].is_number_unsigned() ? j["at"].get<std::uint64_t>() : 0;
        const std::uint64_t now = now_seconds();
        // With a note from 1000 and a clock at 1300 the age is 300: fresh under a limit of 600,
        // stale under 300. A clock set back behind the note gives age 0 rather than an unsigned
        // wrap.
        const std::uint64_t age = now < at ? 0 : now - at;
        fresh = age < max_age_seconds;
      }
    }
  }
  // A placeholder that is replaced on both paths below; this error does not reach the caller.
  LanguageResult<LanguageIndex> index = fail(LanguageError::Kind::no_key);
  if (fresh) index = cached_index();
  // A fresh note beside an unreadable or unverifiable index still leads to a fetch.
  if (!fresh || !index) {
    auto bytes = fetch_index();
    LanguageResult<LanguageIndex> fetched =
        bytes ? verify_language_index(*bytes, *key_)
              : LanguageResult<LanguageIndex>(std::unexpected(bytes.error()));
    if (fetched) {
      // dump() quotes and escapes the base, so the note stays valid JSON whatever the location
      // contains.
      std::string note = "{\"at\":" + std::to_string(now_seconds()) +
                         ",\"source\":" + nlohmann::json(base_).dump() + "}";
      auto wrote = write_cache(cache_ / index_name, *bytes);
      // The note follows the index, so its new time is not recorded for an index that failed to be
      // written.
      if (wrote) wrote = write_cache(cache_ / checked_name, note);
      // A failed cache write turns the fetched index into an error, which the fallback to
      // installed rows below may still cover.
      if (!wrote) fetched = std::unexpected(wrote.error());
      index = std::move(fetched);
    } else if (auto kept = cached_index()) {
      index = std::move(kept);
    } else {
      index = std::move(fetched);
    }
  }
  if (!index) {
    // Offline or with a bad index, installed packs are still shown and the error is dropped; it
    // surfaces only when there is nothing to show.
    if (!installed_rows.empty()) return installed_rows;
    return std::unexpected(index.error());
  }
  std::vector<LanguageRow> rows;
  for (const auto& e : index->packs) {
    // Packs this app is too old for are not offered, though one already installed comes back
    // through the last loop.
    if (!version_at_least(app_version_, e.min_app)) continue;
    LanguageRow row{e.locale, e.name, e.dir, e.pack_version, e.size, std::nullopt};
    for (const auto& i : installed_rows) {
      if (i.locale == e.locale) {
        // The row keeps the index's pack version beside the installed one, so a caller can see
        // that 4 is offered while 3 is on disk.
        row.installed = i.installed;
        row.size = i.size;
        break;
      }
    }
    rows.push_back(std::move(row));
  }
  // Installed packs that got no row above are appended after the index's own rows.
  for (const auto& i : installed_rows) {
    if (std::none_of(rows.begin(), rows.end(), [&](const auto& r) { return r.locale == i.locale; }))
      rows.push_back(i);
  }
  return rows;
}

LanguageResult<LanguagePack> LanguagePacks::load(std::string_view locale) const {
  if (auto ok = check_locale_tag(locale); !ok) return std::unexpected(ok.error());
  if (!key_) return fail(LanguageError::Kind::no_key);
  // Uses the index copy saved with this pack, not the shared index.json: that one may already
  // describe a newer version, whose hash the installed file wouldn't match.
  auto bytes = read_file(cache_ / index_copy(locale));
  if (!bytes) return cache_failure(bytes.error());
  auto index = verify_language_index(*bytes, *key_);
  if (!index) return std::unexpected(index.error());
  const LanguageEntry* entry = first_entry(*index, locale);
  if (!entry) return fail(LanguageError::Kind::no_pack, std::string(locale));
  auto pack = read_file(cache_ / pack_file(locale));
  if (!pack) return cache_failure(pack.error());
  return check_language_pack(*pack, *entry, app_version_);
}

// Nothing is written until the pack has passed every check, so a failed download or a mismatch
// leaves an installed version untouched.
LanguageResult<LanguagePack> LanguagePacks::install(std::string_view locale,
                                                    const LanguageProgress& progress) const {
  if (auto ok = check_locale_tag(locale); !ok) return std::unexpected(ok.error());
  if (!key_) return fail(LanguageError::Kind::no_key);
  auto index_bytes = fetch_index();
  // Only a failed fetch falls back to the cached index. One that arrives but doesn't verify ends
  // the install.
  if (!index_bytes) {
    auto kept = read_file(cache_ / index_name);
    if (!kept) return cache_failure(kept.error());
    index_bytes = std::move(*kept);
  }
  auto index = verify_language_index(*index_bytes, *key_);
  if (!index) return std::unexpected(index.error());
  const LanguageEntry* found = first_entry(*index, locale);
  if (!found) return fail(LanguageError::Kind::no_pack, std::string(locale));
  const LanguageEntry entry = *found;
  if (!version_at_least(app_version_, entry.min_app))
    return fail(LanguageError::Kind::needs_newer_app, entry.min_app);
  if (progress) progress(0, entry.size);
  auto bytes = download(pack_file(locale), entry.size, progress);
  if (!bytes) return std::unexpected(bytes.error());
  auto pack = check_language_pack(*bytes, entry, app_version_);
  if (!pack) return pack;
  // The pack goes first. installed() starts from index copies, so a first install that stops
  // between the two writes isn't listed.
  if (auto w = write_cache(cache_ / pack_file(locale), *bytes); !w)
    return std::unexpected(w.error());
  // Stored byte for byte, since load checks the signature again.
  if (auto w = write_cache(cache_ / index_copy(locale), *index_bytes); !w)
    return std::unexpected(w.error());
  const std::uint64_t length = bytes->size();
  if (progress) progress(length, std::max(length, entry.size));
  return pack;
}

// Needs no key. A file that is already gone is no error, so removing a pack twice succeeds.
LanguageResult<void> LanguagePacks::remove(std::string_view locale) const {
  if (auto ok = check_locale_tag(locale); !ok) return ok;
  for (const auto& name : {pack_file(locale), index_copy(locale)}) {
    std::error_code ec;
    fs::remove(cache_ / name, ec);
    if (ec) return cache_failure(ec);
  }
  return {};
}

}  // namespace qm_languages
