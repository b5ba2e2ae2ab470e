/*
 * Stores flow chunks on disk, each in a file with a fixed header and a raw DEFLATE payload, and
 * keeps the folder within a byte budget. Saving packs the entries, writes the file and then
 * removes the files with the oldest modification times; a successful read renews that time, which
 * makes the order one of last use. Saves and clears take one lock within the process, reads don't.
 * A generation number, raised by each clear, stops jobs prepared before it from bringing old data
 * back.
 */
#include "qm/engine/flow/cache.hpp"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <mutex>
#include <system_error>

#include <fmt/format.h>

#include "fs/atomic_write.hpp"
#include "qm/engine/flow/state.hpp"

namespace qm_engine::flow {

namespace fs = std::filesystem;

namespace {

constexpr char kMagic[8] = {'Q', 'M', 'F', 'L', 'O', 'W', 0x00, 0x01};
// 8 bytes of magic, then width, height, entry count and unpacked payload length at 8, 12, 16 and
// 20, each 4 bytes.
constexpr std::size_t kHeader = 24;
constexpr std::uint64_t kDefaultBudget = 2048ull << 20;

std::mutex& cache_lock() {
  static std::mutex lock;
  return lock;
}
std::atomic<std::uint64_t> g_clear_generation{0};

// Low byte first whatever the machine's own order. The cast through unsigned char stops a byte of
// 0x80 or more from spreading its sign into the higher bits. The caller checks that four bytes are
// there.
std::uint32_t get_u32(const std::string& b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}
void put_u32(std::string& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// The largest payload a chunk of `entries` entries of this size can have.
std::uint64_t payload_limit(std::uint64_t entries, std::uint32_t w, std::uint32_t h) {
  // One marker byte, then 8 bytes of flow and 2 of confidence for each cell: a 4 x 3 field takes 1
  // + 120 = 121 bytes.
  return entries * (1 + static_cast<std::uint64_t>(w) * h * 10);
}

// Raw DEFLATE into exactly `length` bytes: the stream must end, use all the input and fill the
// output, or the data is not what its header says.
std::optional<std::string> inflate_exact(std::string_view in, std::size_t length) {
  z_stream z{};
  // Negative window bits mean raw DEFLATE, with no zlib header or checksum; deflate_raw must use
  // the same setting.
  if (inflateInit2(&z, -15) != Z_OK) return std::nullopt;
  std::string out(length + 1, '\0');  // one spare byte shows an overlong stream
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = inflate(&z, Z_FINISH);
  const bool whole = rc == Z_STREAM_END && z.total_out == length && z.avail_in == 0;
  inflateEnd(&z);
  if (!whole) return std::nullopt;
  out.resize(length);
  return out;
}

std::optional<std::string> deflate_raw(const std::string& in) {
  z_stream z{};
  if (deflateInit2(&z, 2, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return std::nullopt;
  // With room for the worst case, a single deflate call can finish the stream; the unused tail is
  // cut off afterwards.
  std::string out(deflateBound(&z, static_cast<uLong>(in.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, Z_FINISH);
  out.resize(out.size() - z.avail_out);
  deflateEnd(&z);
  if (rc != Z_STREAM_END) return std::nullopt;
  return out;
}

std::optional<std::string> read_whole(const fs::path& path, std::uint64_t limit) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  // The size is checked before the buffer is allocated, so an oversized file costs no memory. If
  // the file shrinks before it is read, the short read gives nothing.
  if (ec || size > limit) return std::nullopt;
  std::ifstream f(path, std::ios::binary);
  if (!f) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(size), '\0');
  if (!f.read(bytes.data(), static_cast<std::streamsize>(size))) return std::nullopt;
  return bytes;
}

}  // namespace

fs::path cache_dir() {
  // This variable names the folder itself, with nothing added; the other choices get the two
  // subfolders at the end.
  if (const char* v = std::getenv("QM_FLOW_CACHE")) return fs::path(v);
  fs::path base;
  if (const char* x = std::getenv("XDG_CACHE_HOME"); x && *x && fs::path(x).is_absolute()) base = x;
  if (base.empty()) {
    const char* home = std::getenv("HOME");
    base = fs::path(home && *home ? home : "") / ".cache";
  }
  return base / "app.quillmont" / "flow";
}

std::uint64_t cache_budget() {
  const char* v = std::getenv("QM_FLOW_CACHE_MB");
  if (!v) return kDefaultBudget;
  std::string_view text(v);
  // from_chars doesn't accept a leading plus, so it is taken off here: "+512" gives 512 << 20 =
  // 536870912 bytes. Text such as "12MB" or "-1" falls back to the default. A plain 0 is accepted
  // and makes the trim in save_chunk remove all the cache files it can.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; }))
    return kDefaultBudget;
  std::uint64_t mib = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), mib);
  if (ec != std::errc{} || end != text.data() + text.size()) return kDefaultBudget;
  // A byte count past 64 bits is no limit at all.
  if (mib > (std::numeric_limits<std::uint64_t>::max() >> 20))
    return std::numeric_limits<std::uint64_t>::max();
  return mib << 20;
}

std::string chunk_file_name(std::string_view stem, std::int64_t chunk) {
  return fmt::format("{}.v1.c{}.flow", stem, chunk);
}
std::string info_file_name(std::string_view stem) { return fmt::format("{}.v1.info", stem); }

// Partly written files count as cache files, with any text after ".part", so leftovers of a broken
// save are counted in the budget and can be removed by trimming or clearing.
bool is_cache_file_name(std::string_view name) {
  return name.ends_with(".flow") || name.ends_with(".info") ||
         name.find(".flow.part") != std::string_view::npos;
}

std::vector<CacheFile> list_cache_files(const fs::path& folder) {
  std::vector<CacheFile> files;
  std::error_code ec;
  // A folder that can't be opened, such as one not made yet, counts as an empty cache.
  fs::directory_iterator it(folder, ec);
  if (ec) return files;
  for (const auto& entry : it) {
    std::error_code e;
    if (!entry.is_regular_file(e) || e) continue;
    if (!is_cache_file_name(entry.path().filename().native())) continue;
    const auto size = entry.file_size(e);
    if (e) continue;
    auto modified = entry.last_write_time(e);
    if (e) modified = fs::file_time_type{};
    files.push_back(CacheFile{entry.path(), size, modified});
  }
  return files;
}

// No value means the file can't be used, whether missing, damaged or made for another size. A null
// entry inside a returned chunk is different: that pair was saved without a field.
std::optional<std::shared_ptr<const FlowChunk>> read_chunk(const fs::path& folder,
                                                           std::string_view stem,
                                                           std::int64_t chunk, const Info& plan) {
  const fs::path path = folder / chunk_file_name(stem, chunk);
  const std::uint64_t limit = payload_limit(kChunkPairs, plan.w, plan.h);
  // Even incompressible data grows by well under 1 % plus a few bytes.
  const auto bytes = read_whole(path, kHeader + limit + limit / 64 + 1024);
  if (!bytes || bytes->size() < kHeader || std::memcmp(bytes->data(), kMagic, 8) != 0)
    return std::nullopt;
  const std::uint32_t w = get_u32(*bytes, 8), h = get_u32(*bytes, 12);
  const std::uint32_t count = get_u32(*bytes, 16), length = get_u32(*bytes, 20);
  // Each entry takes at least its marker byte, so a count above the length is impossible. These
  // checks come before unpacking because the length decides how much memory is allocated for it.
  if (w != plan.w || h != plan.h || count > kChunkPairs || count > length ||
      length > payload_limit(count, w, h))
    return std::nullopt;
  const auto payload = inflate_exact(std::string_view(*bytes).substr(kHeader), length);
  if (!payload) return std::nullopt;

  const std::size_t flow_bytes = static_cast<std::size_t>(w) * h * 8;
  const std::size_t conf_bytes = static_cast<std::size_t>(w) * h * 2;
  // An unknown source size of 0 becomes 1 to keep the division below from dividing by zero.
  const float sw = static_cast<float>(plan.src_w ? plan.src_w : 1);
  const float sh = static_cast<float>(plan.src_h ? plan.src_h : 1);
  auto out = std::make_shared<FlowChunk>();
  std::size_t at = 0;
  const auto* p = reinterpret_cast<const std::uint8_t*>(payload->data());
  for (std::uint32_t i = 0; i < count; ++i) {
    if (at >= payload->size()) return std::nullopt;
    if (p[at] != 1) {
      out->push_back(nullptr);
      ++at;
      continue;
    }
    // The marker at `at` is known to exist, so the subtraction can't wrap; comparing what is left
    // also avoids adding to the position first.
    if (payload->size() - at - 1 < flow_bytes + conf_bytes) return std::nullopt;
    auto field = std::make_shared<FlowField>();
    field->flow.assign(p + at + 1, p + at + 1 + flow_bytes);
    field->confidence.assign(p + at + 1 + flow_bytes, p + at + 1 + flow_bytes + conf_bytes);
    field->w = w;
    field->h = h;
    // The id isn't stored in the file: each load gives the field a new one.
    field->id = next_field_id();
    // The share of the source the field spans: with factor 8 and w 240, a source 1920 wide gives
    // 1.0 and one 1924 wide about 0.998.
    field->cover = {static_cast<float>(plan.factor) * static_cast<float>(w) / sw,
                    static_cast<float>(plan.factor) * static_cast<float>(h) / sh};
    out->push_back(std::move(field));
    at += 1 + flow_bytes + conf_bytes;
  }
  // Our writer leaves nothing after the last entry; leftovers mean the header lies.
  if (at != payload->size()) return std::nullopt;
  std::error_code ec;
  // Marks the chunk as just used for the trim in save_chunk. A failure is ignored, since the data
  // is already read and checked.
  fs::last_write_time(path, fs::file_time_type::clock::now(), ec);
  return std::shared_ptr<const FlowChunk>(std::move(out));
}

std::uint64_t clear_generation() noexcept { return g_clear_generation.load(); }

SaveOutcome save_chunk(const fs::path& folder, const SaveJob& job) {
  SaveOutcome outcome;
  std::lock_guard guard(cache_lock());
  // Compared under the lock: a save that got the lock before a clear has its file removed by that
  // clear, and one that gets it later sees the new number and writes nothing.
  if (g_clear_generation.load() != job.generation) return outcome;

  const std::size_t flow_bytes = static_cast<std::size_t>(job.w) * job.h * 8;
  const std::size_t conf_bytes = static_cast<std::size_t>(job.w) * job.h * 2;
  const std::size_t count = std::min(job.entries.size(), kChunkPairs);
  std::string payload;
  for (std::size_t i = 0; i < count; ++i) {
    const auto& e = job.entries[i];
    // A field whose sizes don't match the job is stored as absent, since the reader steps through
    // the payload by sizes worked out from the header alone.
    if (e && e->flow.size() == flow_bytes && e->confidence.size() == conf_bytes) {
      payload.push_back(1);
      payload.append(reinterpret_cast<const char*>(e->flow.data()), flow_bytes);
      payload.append(reinterpret_cast<const char*>(e->confidence.data()), conf_bytes);
    } else {
      payload.push_back(0);
    }
  }
  // The header keeps the length in 32 bits. A payload too large for that is not written, but the
  // trim below still runs.
  if (payload.size() <= std::numeric_limits<std::uint32_t>::max()) {
    if (auto packed = deflate_raw(payload)) {
      std::string bytes(kMagic, 8);
      put_u32(bytes, job.w);
      put_u32(bytes, job.h);
      put_u32(bytes, static_cast<std::uint32_t>(count));
      put_u32(bytes, static_cast<std::uint32_t>(payload.size()));
      bytes += *packed;
      std::error_code ec;
      fs::create_directories(folder, ec);
      if (!ec || fs::is_directory(folder, ec))
        outcome.written = qm_library::posix::write_file_atomically(
                              folder / chunk_file_name(job.stem, job.chunk), bytes, ".part")
                              .has_value();
    }
  }

  // Trim to the budget, least recently used first.
  auto files = list_cache_files(folder);
  std::uint64_t sum = 0;
  for (const auto& f : files) sum += f.size;
  const std::uint64_t budget = cache_budget();
  if (sum > budget) {
    std::ranges::stable_sort(files, {}, &CacheFile::modified);
    // With a budget of 100 and files of 60, 30 and 50 from oldest to newest, the sum is 140;
    // removing the first leaves 80 and the loop stops. A file that can't be removed stays in the
    // sum, so the next one is tried.
    for (const auto& f : files) {
      if (sum <= budget) break;
      std::error_code ec;
      if (!fs::remove(f.path, ec) || ec) continue;
      outcome.removed.push_back(f.path.filename().string());
      sum -= std::min(sum, f.size);
    }
  }
  forget_removed_files(outcome.removed);  // the cache lock comes before the state's
  return outcome;
}

std::uint64_t clear_cache(const fs::path& folder) {
  // Raised before waiting for the lock, so jobs with the older number that are queued behind this
  // clear are turned away once they get the lock.
  g_clear_generation.fetch_add(1);
  std::lock_guard guard(cache_lock());
  std::uint64_t freed = 0;
  for (const auto& f : list_cache_files(folder)) {
    std::error_code ec;
    if (fs::remove(f.path, ec) && !ec) freed += f.size;
  }
  // Runs with the cache lock still held, the same order of locks as in save_chunk; the opposite
  // order elsewhere could deadlock.
  forget();
  return freed;
}

}  // namespace qm_engine::flow
