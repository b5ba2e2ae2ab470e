// The model catalogue: which outside AI models the person can use, their defaults and prices.
// One catalogue is current per process, an immutable snapshot that readers share; it starts as
// the catalogue built into the program and is replaced only by one of a higher revision. Newer
// catalogues come as the signed file "models-v1.json" in the cache folder. Nothing here raises:
// every failure is a returned value.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qm/core/rec/forms.hpp"
#include "qm/languages/signed_file.hpp"

namespace qm_languages::models {

// US dollars per million tokens: input, cache write kept 5 minutes, cache write kept 1 hour,
// cache read, output.
using Prices = std::array<double, 5>;

struct Defaults {
  std::string anthropic;
  std::string openai;
  std::string gemini;
  std::string gemini_image;  // picture generation and extension
  bool operator==(const Defaults&) const = default;
};

struct Model {
  std::string key;       // the catalogue's own name of the entry
  std::string provider;  // "anthropic", "openai" or "gemini"
  std::string id;        // the provider's model id
  std::string name;
  std::optional<std::string> badge;  // "deep" or "mostCapable"
  std::string effort;                // "low", "medium", "high", "xhigh" or "max"
  std::string tier;                  // "full" or "lite"
  std::optional<std::string> min_app;
  bool operator==(const Model&) const = default;
};

// The prices above a prompt size of `over` tokens.
struct LongPrice {
  std::uint64_t over = 0;
  Prices usd{};
  bool operator==(const LongPrice&) const = default;
};

struct Price {
  std::string prefix;  // applies to every model id beginning with it
  Prices usd{};
  std::optional<LongPrice> long_prompt;
  bool operator==(const Price&) const = default;
};

struct Catalog {
  std::uint32_t format = 0;
  std::string kind;
  std::uint64_t revision = 0;
  std::string default_key;
  Defaults defaults;
  std::vector<Model> models;
  std::map<std::string, std::string> replaces;
  std::vector<Price> prices;
  bool operator==(const Catalog&) const = default;
};

// "models-v1.json": the catalogue's JSON text and its signature.
struct Signed {
  std::string payload;
  std::string signature;
  bool operator==(const Signed&) const = default;
};

const qm_core::rec::RecordDesc& describe(const Defaults*);
const qm_core::rec::RecordDesc& describe(const Model*);
const qm_core::rec::RecordDesc& describe(const LongPrice*);
const qm_core::rec::RecordDesc& describe(const Price*);
const qm_core::rec::RecordDesc& describe(const Catalog*);
const qm_core::rec::RecordDesc& describe(const Signed*);

inline constexpr std::string_view catalog_file_name = "models-v1.json";

struct CatalogError {
  enum class Kind : std::uint8_t {
    off,            // the build has no catalogue key
    not_found,      // no location yielded the file
    bad_signature,  // the signature does not verify
    invalid,        // the envelope or the catalogue does not read, or fails the check
    older,          // the catalogue's revision is below the current one
    io,             // the cached file could not be read or written
  };
  Kind kind = Kind::invalid;
  std::string message;  // invalid: what is wrong; io: the system's description
  std::uint64_t revision = 0;          // older: the catalogue's revision
  std::uint64_t current_revision = 0;  // older: the current one
  bool operator==(const CatalogError&) const = default;
};

// Where a cache read or a download works from.
struct ModelsSource {
  // The cache folder holds "models-v1.json". The locations are QM_MODELS_URL (when it holds
  // more than white space) or the download server, without trailing "/", with "/beta" first on
  // the beta channel.
  ModelsSource(std::filesystem::path cache_folder, bool beta, std::optional<PublicKey> key,
               std::string app_version);

  std::filesystem::path cache_folder;
  std::vector<std::string> locations;
  std::string app_version;
  std::optional<PublicKey> key;
};

// Reads `payload` as a catalogue and checks it: models this application version can't use are
// dropped (with no version, `minApp` is not tested), unknown badges, repeated keys and bad
// `replaces` entries are cleaned, and a wrong format or kind, an empty model list, a bad default
// model id or a bad price fails.
std::expected<Catalog, CatalogError> check_catalog(std::string_view payload,
                                                   std::optional<std::string_view> app_version);

// Whether this application version can offer the entry.
bool model_is_usable(const Model& model, std::optional<std::string_view> app_version);

// A signed envelope: read, signature checked against `key`, then the payload checked.
std::expected<Catalog, CatalogError> open_signed_catalog(std::string_view envelope,
                                                         const PublicKey& key,
                                                         std::string_view app_version);

// The stored "models-v1.json" of the source's cache folder, opened and checked.
std::expected<Catalog, CatalogError> load_cached_catalog(const ModelsSource& source);

// Makes `catalog` current when its revision is above the current one's; answers whether it did.
bool install_catalog(Catalog catalog);

// The current catalogue; it stays valid and unchanged however long it is kept.
std::shared_ptr<const Catalog> current_catalog();

// The defaults of the current catalogue, with the program's own when a text is empty.
std::string default_anthropic_model();
std::string default_gemini_image_model();

// Whether the first model of the current catalogue with this id is a lite one; none when no
// model has the id.
std::optional<bool> model_is_lite(std::string_view model_id);

// The prices of the first entry whose prefix begins `model_id` (empty: the default Anthropic
// model), those of its long-prompt entry when the prompt is larger than that entry's size; none
// when no entry matches.
std::optional<Prices> price_for_model(const Catalog& catalog, std::string_view model_id,
                                      std::uint64_t prompt_tokens);

// The cached catalogue of `folder`, made current when it opens with this build's key, holds
// models for `app_version` and is newer than the current one. A missing or unusable file is no
// error: the answer is false and the current catalogue stays.
bool load_cached_models_catalog(const std::filesystem::path& folder, std::string_view app_version);

}  // namespace qm_languages::models
