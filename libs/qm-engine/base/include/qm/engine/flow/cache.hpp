#pragma once

// The flow cache on disk: computed flow chunks kept across restarts, one file per chunk, trimmed
// to a size budget, least recently used first. A file is only ever trusted after its header,
// sizes and length check out; anything else reads as absent and the chunk is computed again.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qm/engine/flow/flow_field.hpp"

namespace qm_engine::flow {

// $QM_FLOW_CACHE when set (as given), else "flow" in the application's cache folder.
std::filesystem::path cache_dir();
// $QM_FLOW_CACHE_MB mebibytes (an optional leading "+", digits only), else 2048 MiB.
std::uint64_t cache_budget();

// "<stem>.v1.c<chunk>.flow" and "<stem>.v1.info".
std::string chunk_file_name(std::string_view stem, std::int64_t chunk);
std::string info_file_name(std::string_view stem);
// Whether a folder entry is a file the cache wrote: trims and clears touch nothing else, since
// $QM_FLOW_CACHE may name a folder that holds other files too.
bool is_cache_file_name(std::string_view name);

struct CacheFile {
  std::filesystem::path path;
  std::uint64_t size = 0;
  std::filesystem::file_time_type modified{};
};
// The cache's own plain files directly in `folder`; an unreadable folder gives none.
std::vector<CacheFile> list_cache_files(const std::filesystem::path& folder);

// Reads one chunk file written for `plan`; none when it is missing or does not check out
// (short, foreign, zeroed, another flow size, corrupt or truncated data). A good read marks
// the file as recently used.
std::optional<std::shared_ptr<const FlowChunk>> read_chunk(const std::filesystem::path& folder,
                                                           std::string_view stem,
                                                           std::int64_t chunk, const Info& plan);

std::uint64_t clear_generation() noexcept;

struct SaveJob {
  std::string stem;
  std::int64_t chunk = 0;
  std::uint32_t w = 0;
  std::uint32_t h = 0;
  FlowChunk entries;
  std::uint64_t generation = 0;  // clear_generation() when the chunk was handed over
};
struct SaveOutcome {
  bool written = false;
  std::vector<std::string> removed;  // file names the trim deleted
};
// Writes the chunk file under a temporary name and renames it into place, so a failed write
// never replaces a good file; then trims the cache to its budget. Writes nothing when the cache
// was cleared after the job was made. Errors are not reported: the chunk is simply not kept.
SaveOutcome save_chunk(const std::filesystem::path& folder, const SaveJob& job);

// Deletes every cache file; the bytes freed.
std::uint64_t clear_cache(const std::filesystem::path& folder);

}  // namespace qm_engine::flow
