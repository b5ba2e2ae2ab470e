/*
 * Fetches the signed models catalogue from the first location that yields one, checks it and
 * stores it in the cache folder. Nothing is written until the signature check and the revision
 * check have passed, so a refused catalogue leaves the cached one alone.
 */
#include "qm/languages/models_fetch.hpp"

#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>

#include "qm/core/text/utf8.hpp"
#include "qm/languages/curl_fetch.hpp"
#include "qm/languages/signed_file.hpp"

namespace qm_languages::models {

namespace fs = std::filesystem;

namespace {

// Every failure, including a file over the size limit or text that isn't UTF-8, gives an empty
// result, which sends the caller on to the next location.
std::optional<std::string> read_local(const fs::path& file) {
  std::error_code ec;
  const auto size = fs::file_size(file, ec);
  if (ec || size > most_catalog_bytes) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad() || !qm_core::text::utf8::valid(text.str())) return std::nullopt;
  return text.str();
}

}  // namespace

std::expected<Catalog, CatalogError> fetch_models_catalog(const ModelsSource& source,
                                                          std::uint64_t current_revision,
                                                          const CatalogFetch& fetch) {
  if (!source.key) return std::unexpected(CatalogError{CatalogError::Kind::off, {}});
  std::optional<std::string> content;
  // Locations are tried in order, and only a failure to get content moves on. The first content
  // found is the one verified; a bad signature ends the call.
  for (const std::string& location : source.locations) {
    if (const auto folder = local_path_of(location)) {
      content = read_local(*folder / catalog_file_name);
    } else {
      const std::string url = location + "/" + std::string(catalog_file_name);
      auto got = fetch ? fetch(url, most_catalog_bytes) : curl_fetch(url, most_catalog_bytes);
      if (got && got->size() <= most_catalog_bytes) content = std::move(*got);
    }
    if (content) break;
  }
  if (!content) return std::unexpected(CatalogError{CatalogError::Kind::not_found, {}});
  auto catalog = open_signed_catalog(*content, *source.key, source.app_version);
  if (!catalog) return catalog;
  // An equal revision passes, so fetching again is harmless: with 7 current, 7 is accepted and 6
  // is refused.
  if (catalog->revision < current_revision) {
    CatalogError older{CatalogError::Kind::older, {}};
    older.revision = catalog->revision;
    older.current_revision = current_revision;
    return std::unexpected(std::move(older));
  }
  const auto io = [](const std::error_code& ec) {
    return std::unexpected(CatalogError{CatalogError::Kind::io, ec.message()});
  };
  std::error_code ec;
  fs::create_directories(source.cache_folder, ec);
  if (ec) return io(ec);
  // Stores the bytes as received, signature included, not the parsed catalogue.
  if (auto written = write_replacing(source.cache_folder / catalog_file_name, *content); !written)
    return io(written.error());
  return catalog;
}

}  // namespace qm_languages::models
