/*
 * Keeps payloads in checked files between runs and points Mesa's driver at a shader cache of its
 * own. folder() picks the place, callers build a file path under it, store() writes header and
 * payload, and load() gives the payload back only when every header field agrees. The driver's
 * side is separate: gpu_use_own_driver_cache fills an empty driver folder from a seed, then names
 * it in the environment, which reaches only a driver that reads the variable afterwards.
 */
#include "gpu/disk_cache.hpp"

#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

#include <fmt/format.h>

#include "qm/core/folders.hpp"
#include "qm/engine/gpu/context.hpp"

#ifndef QM_BUILT_GPU_SEED_DIR
#define QM_BUILT_GPU_SEED_DIR "gpu-seed"
#endif

namespace qm_engine::gpu {

namespace {

// Guards chosen_folder, which one thread may set while another asks for the folder.
std::mutex folder_mutex;
// No value means nothing was chosen; an empty path is a choice too, and turns the disk cache off.
std::optional<std::filesystem::path> chosen_folder;

}  // namespace

void gpu_set_cache_folder(std::filesystem::path folder) {
  std::scoped_lock lock(folder_mutex);
  chosen_folder = std::move(folder);
}

namespace disk_cache {

namespace {

constexpr std::array<char, 8> magic = {'Q', 'M', 'G', 'P', 'U', 'C', '1', '\n'};
// 8 + 4 * 8 = 40 bytes: magic at 0, key at 8 and 16, payload size at 24, payload hash at 32.
// load() reads at these offsets, so they change together with store().
constexpr std::size_t header_size = magic.size() + 4 * sizeof(std::uint64_t);

// `h` is the starting state. The cast keeps a byte of 0x80 or more from being sign-extended into
// the upper bits.
std::uint64_t fnv1a(std::uint64_t h, std::string_view bytes) {
  for (const char c : bytes) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
  return h;
}

// Lowest byte first on any machine: 0x0102 is written as 02 01 and six zeros.
void put64(std::string& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xffu));
}

// Undoes put64. The caller makes sure that eight bytes follow `at`.
std::uint64_t get64(std::string_view in, std::size_t at) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(in[at + i]);
  return v;
}

}  // namespace

Key key_of(std::string_view bytes) {
  // Two FNV-1a hashes of the bytes from two seeds, in one pass: the two chains of multiplies
  // run side by side.
  std::uint64_t a = 0xcbf29ce484222325u, b = 0x84222325cbf29ce4u;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    a = (a ^ byte) * 0x100000001b3u;
    b = (b ^ byte) * 0x100000001b3u;
  }
  return Key{a, b};
}

std::filesystem::path folder() {
  {
    std::scoped_lock lock(folder_mutex);
    if (chosen_folder) return *chosen_folder;
  }
  // The test run shares one folder among its processes.
  if (const char* env = std::getenv("QM_GPU_CACHE_DIR")) return env;
  return qm_core::folders::cache_dir() / "gpu";
}

std::optional<std::string> load(const std::filesystem::path& file, Key key) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  const std::string all = std::move(bytes).str();
  // The length is checked first, since the reads below use fixed offsets.
  if (all.size() < header_size || std::memcmp(all.data(), magic.data(), magic.size()) != 0)
    return std::nullopt;
  const std::string_view view(all);
  // The pipeline cache's file name leaves out the engine version but its key has it, so a file
  // from another version is turned away here.
  if (Key{get64(view, 8), get64(view, 16)} != key) return std::nullopt;
  const std::uint64_t size = get64(view, 24);
  // A payload of 100 bytes needs a file of exactly 140. The subtraction can't wrap after the
  // length check above.
  if (size != all.size() - header_size) return std::nullopt;
  const std::string_view payload = view.substr(header_size);
  if (fnv1a(0xcbf29ce484222325u, payload) != get64(view, 32)) return std::nullopt;
  return std::string(payload);
}

void store(const std::filesystem::path& file, Key key, std::string_view payload) {
  // Tells apart the threads of one process, which share a pid.
  static std::atomic<std::uint64_t> serial{0};
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  std::string bytes(magic.begin(), magic.end());
  put64(bytes, key.a);
  put64(bytes, key.b);
  put64(bytes, payload.size());
  put64(bytes, fnv1a(0xcbf29ce484222325u, payload));
  bytes.append(payload);
  // Another process may be storing the same file: each writes its own temporary.
  std::filesystem::path temp = file;
  // The temporary sits in the target's own folder, so the rename stays within one file system.
  temp += fmt::format(".{}-{}.tmp", ::getpid(), serial.fetch_add(1));
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open or write leaves the stream in error, so it ends here too and the old file
    // stays untouched.
    if (!out.flush()) {
      out.close();
      std::filesystem::remove(temp, ec);
      return;
    }
  }
  std::filesystem::rename(temp, file, ec);
  if (ec) std::filesystem::remove(temp, ec);
}

bool seed_driver_cache(const std::filesystem::path& seed, const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path from = seed / driver_cache_name, to = folder / driver_cache_name;
  // A cache the driver has already filled is left alone.
  if (fs::exists(to, ec) && !fs::is_empty(to, ec)) return false;
  if (!fs::is_directory(from, ec) || fs::is_empty(from, ec)) return false;
  fs::create_directories(folder, ec);
  const fs::path temp = folder / fmt::format(".{}-{}.seed", driver_cache_name, ::getpid());
  // A copy left by an earlier process with the same pid would otherwise mix with this one.
  fs::remove_all(temp, ec);
  fs::copy(from, temp, fs::copy_options::recursive, ec);
  // An empty `to` is replaced; if another process filled it meanwhile, the rename fails and this
  // copy is dropped.
  if (!ec) fs::rename(temp, to, ec);
  if (!ec) return true;
  std::error_code left;
  fs::remove_all(temp, left);
  return false;
}

}  // namespace disk_cache

void gpu_use_own_driver_cache(const std::filesystem::path& seed) {
  // A folder set from outside wins; an empty value counts as unset.
  if (const char* set = std::getenv("MESA_SHADER_CACHE_DIR"); set && *set) return;
  const std::filesystem::path cache = disk_cache::folder();
  if (cache.empty()) return;
  const std::filesystem::path driver = cache / "driver";
  disk_cache::seed_driver_cache(seed, driver);
  // The driver makes only the last folder of the path it is given.
  std::error_code ec;
  std::filesystem::create_directories(driver, ec);
  ::setenv("MESA_SHADER_CACHE_DIR", driver.c_str(), 1);
}

std::filesystem::path gpu_driver_cache_seed() {
  std::error_code ec;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    // A program at /opt/app/bin/run looks in /opt/app/Resources/gpu-seed.
    const auto beside = program.parent_path().parent_path() / "Resources" / "gpu-seed";
    if (std::filesystem::is_directory(beside, ec)) return beside;
  }
  // Not checked here: seed_driver_cache copies nothing when the folder is missing.
  return QM_BUILT_GPU_SEED_DIR;
}

}  // namespace qm_engine::gpu
