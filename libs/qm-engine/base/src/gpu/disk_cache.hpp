// Compiled shaders and the driver's pipeline cache kept in the cache folder between runs. Each
// file carries a header: a magic, the key it was stored under, the payload's size and its hash;
// a file that is short, long, garbled or stored under another key reads as absent, and the
// caller makes the thing again and stores it over the bad file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qm_engine::gpu::disk_cache {

struct Key {
  std::uint64_t a = 0;
  std::uint64_t b = 0;
  bool operator==(const Key&) const = default;
};

// Two 64-bit FNV-1a hashes of the bytes from different starting states.
Key key_of(std::string_view bytes);

// The folder set by gpu_set_cache_folder, else QM_GPU_CACHE_DIR, else "gpu" in the program's
// cache folder; empty when the disk cache is off.
std::filesystem::path folder();

// The payload stored in `file` under `key`; none when the file is absent or not whole.
std::optional<std::string> load(const std::filesystem::path& file, Key key);
// Writes the file beside itself and renames it into place, so a reader never meets half a
// file; failures are ignored (the cache is only a cache).
void store(const std::filesystem::path& file, Key key, std::string_view payload);

// The name of the driver's own cache inside the folder its variable names.
inline constexpr std::string_view driver_cache_name = "mesa_shader_cache";

// Copies `seed`'s driver cache into `folder` when the folder's is missing or empty, whole or not
// at all (copied beside and renamed into place, so that a process starting meanwhile sees all of
// it or none). True when it copied.
bool seed_driver_cache(const std::filesystem::path& seed, const std::filesystem::path& folder);

}  // namespace qm_engine::gpu::disk_cache
