/*
 * Lists, loads, installs and removes language packs for the page. Each command opens a fresh
 * LanguagePacks over the same data folder, so installs and removals are kept apart by a lock
 * shared by the whole program, not by the store. Listing and loading don't take that lock. Store
 * failures are answered under a single error code with their own text.
 */
#include "commands/updates/language_commands.hpp"

#include <atomic>
#include <mutex>
#include <string>

#include "services/host.hpp"
#include "app/progress_events.hpp"
#include "net/http_client.hpp"
#include "qm/core/folders.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/core/version.hpp"

namespace qm_desktop::commands {

namespace {

namespace rec = qm_core::rec;

// At most one install or removal at a time in the whole program.
std::mutex& install_lock() {
  // A function-local static is created once, on first use, even when several threads arrive
  // together.
  static std::mutex m;
  return m;
}
std::atomic<std::size_t> turns_waiting{0};

std::unique_lock<std::mutex> take_turn() {
  std::unique_lock hold(install_lock(), std::defer_lock);
  // Trying first means that only callers who really have to wait are counted: with three at once,
  // one holds the lock and the counter can reach 2.
  if (!hold.try_lock()) {
    ++turns_waiting;
    hold.lock();
    --turns_waiting;
  }
  // Ownership of the lock moves to the caller, whose variable keeps it until the end of its scope.
  return hold;
}

Result pack_answer(const qm_languages::LanguageResult<qm_languages::LanguagePack>& pack) {
  if (!pack) return reject(language_error_reply(pack.error()));
  return Answer::json_text(rec::to_text(*pack));
}

}  // namespace

qm_languages::LanguagePacks language_store_open() {
  // The index and the packs come through the program's one HTTP client.
  auto fetch = [](const std::string& url, std::uint64_t limit,
                  const qm_languages::LanguageProgress& progress)
      -> std::expected<std::string, std::string> {
    net::Request request;
    request.url = url;
    request.timeout = std::chrono::seconds(60);
    request.max_bytes = limit;
    if (progress) request.progress = progress;
    auto got = net::get(request);
    if (!got) return std::unexpected(got.error().message);
    // Stricter than a check for any 2xx: a 204 or 206 is an error too, so its body is never taken
    // for a whole file.
    if (got->status != 200)
      return std::unexpected("the server answered " + std::to_string(got->status));
    return std::move(got->body);
  };
  return qm_languages::LanguagePacks(
      qm_core::folders::data_dir() / "languages", qm_languages::language_index_location(),
      qm_languages::builtin_catalogue_key(), std::string(qm_core::version()), std::move(fetch));
}

base::AppError language_error_reply(const qm_languages::LanguageError& error) {
  return base::app_error_coded("language.unavailable", {}, error.text());
}

Result list_languages(const qm_languages::LanguagePacks& store, bool force) {
  auto rows = store.list(force ? 0 : 86400);
  if (!rows) return reject(language_error_reply(rows.error()));
  return Answer::json_text(rec::to_text(*rows));
}

Result load_language(const qm_languages::LanguagePacks& store, std::string_view locale) {
  return pack_answer(store.load(locale));
}

Result install_language(const qm_languages::LanguagePacks& store, std::string_view locale,
                        const qm_languages::LanguageProgress& report) {
  // Taken before looking at the kept pack, so a second request for the same locale waits and then
  // finds what the first one installed.
  const auto turn = take_turn();
  if (auto kept = store.load(locale)) {
    if (auto rows = store.list(86400)) {
      for (const auto& row : *rows) {
        if (row.locale == locale) {
          // With version 3 both kept and listed, the kept pack is answered without a download. A
          // differing version, an unlisted locale, or a failed load or listing falls through to
          // the install.
          if (row.pack_version == kept->pack_version) return pack_answer(kept);
          break;
        }
      }
    }
  }
  return pack_answer(store.install(locale, report));
}

Result remove_language(const qm_languages::LanguagePacks& store, std::string_view locale) {
  const auto turn = take_turn();
  // A failed removal is rejected; success is answered with null, as there is no pack to return.
  if (auto gone = store.remove(locale); !gone) return reject(language_error_reply(gone.error()));
  return Answer(nullptr);
}

// A momentary count of callers blocked in take_turn; the one holding the lock isn't included.
std::size_t language_changes_waiting() { return turns_waiting.load(); }

Result language_list(UpdatesContext& c) {
  return list_languages(language_store_open(), c.args.optional<bool>("force").value_or(false));
}

Result language_load(UpdatesContext& c) {
  return load_language(language_store_open(), c.args.at<std::string>("locale"));
}

Result language_install(UpdatesContext& c) {
  const auto& locale = c.args.at<std::string>("locale");
  // The progress reporter is a temporary that lives until install_language returns, so it covers
  // the whole install.
  return install_language(language_store_open(), locale,
                          app::LanguageProgress(c.owner.host, locale));
}

Result language_remove(UpdatesContext& c) {
  return remove_language(language_store_open(), c.args.at<std::string>("locale"));
}

}  // namespace qm_desktop::commands
