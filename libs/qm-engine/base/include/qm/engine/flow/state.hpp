#pragma once

// The process-wide flow state: finished flow chunks in memory (at most six, least recently
// published or used going first), the chunks known to be on disk or to have failed, the
// plans of the probed sources, and the counters the preview watches.

#include <chrono>
#include <expected>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "qm/core/ids.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/engine/flow/flow_field.hpp"

namespace qm_engine::flow {

struct FlowKey {
  qm_core::MediaId media;
  std::int64_t chunk = 0;
  auto operator<=>(const FlowKey&) const = default;
  bool operator==(const FlowKey&) const = default;
};

// The flow plan for a decoded picture size and frame rate (none or not above 1: 30 fps);
// none for pictures below 16 pixels a side.
std::optional<Info> plan_for(std::uint32_t width, std::uint32_t height, std::optional<double> rate);

// A source's plan as its info file holds it (compact JSON), and back. Reading checks that the
// numbers are a plan this program could have made, so a damaged file is probed again.
std::string info_text(const Info& plan);
std::optional<Info> info_from_text(std::string_view text);
// The info record as written (an object in any key order, or an array of the six values in
// field order), without the plan check; the reader's error otherwise.
std::expected<Info, qm_core::rec::ReadError> read_info_record(std::string_view text);
const qm_core::rec::RecordDesc& describe(const Info*);
std::optional<Info> read_info(const std::filesystem::path& folder, std::string_view stem);
void write_info(const std::filesystem::path& folder, std::string_view stem, const Info& plan);

struct FlowSource {
  std::optional<Info> plan;  // none: the source gets no flow
  std::string stem;
  std::filesystem::path path;
  bool settled = false;
};

std::uint64_t generation() noexcept;
// Adds 1 to the generation: a probe finished or a chunk came in, so the preview redraws.
void bump_generation() noexcept;
// The preview's playing switch, set by its play and pause; flow analysis slows down while it is
// on, so that it takes at most about half of the machine.
void set_playing(bool playing) noexcept;
bool playing() noexcept;

// Screen recordings and voice-overs in progress. The recorder holds a `RunningRecording` for the
// length of each; flow analysis waits while any runs, as it does for exports.
std::uint64_t running_recording_count() noexcept;
class RunningRecording {
 public:
  RunningRecording() noexcept;
  ~RunningRecording();
  RunningRecording(const RunningRecording&) = delete;
  RunningRecording& operator=(const RunningRecording&) = delete;
};

// Records a source's probe result; a changed stem (the file changed) forgets its old chunks.
void set_source(const qm_core::MediaId& media, FlowSource source);
std::optional<FlowSource> source(const qm_core::MediaId& media);

// The chunk the flow worker is computing, and how far it got.
struct FlowProgress {
  bool active = false;
  FlowKey key;
  float progress = 0;
};
FlowProgress progress();

// What the flow worker did since the process started.
struct WorkerCounts {
  std::uint64_t computed = 0;    // chunks computed on the GPU
  std::uint64_t from_cache = 0;  // chunks read back from their cache files
  std::uint64_t failed = 0;      // chunks that could not be computed
};
WorkerCounts worker_counts();

// Queues a request for the chunk (renewing one already queued; urgent stays urgent) and makes
// sure the flow worker "qm-flow" runs. Stale requests nobody renewed for 10 s are dropped.
void enqueue(const FlowKey& key, bool urgent);
// True while the flow worker runs.
bool worker_running();

// The flow of the source frame pair that starts at `source_us`, when it is in memory. Without
// `blocking` a missing probe or chunk is requested and none is answered at once; `blocking`
// probes, reads the cache or waits for the worker until the chunk is stored or failed.
std::shared_ptr<const FlowField> flow_at(const qm_core::MediaId& media,
                                         const std::filesystem::path& path, bool blocking,
                                         double source_us);

// Stores a finished chunk, keeping at most six in memory.
void publish(const FlowKey& key, std::shared_ptr<const FlowChunk> chunk);
std::shared_ptr<const FlowChunk> stored(const FlowKey& key);
void mark_failed(const FlowKey& key);
// True when the chunk needs no request: in memory, known on disk or failed, or its file exists
// in `folder`.
bool has_chunk(const FlowKey& key, const std::filesystem::path& folder);
// After a trim: the chunks whose files were deleted are no longer known on disk.
void forget_removed_files(std::span<const std::string> removed_names);
// Drops every chunk in memory and what is known of the disk, and lets unplanned sources be
// probed again; plans stay.
void forget();

inline constexpr std::size_t kChunksInMemory = 6;

}  // namespace qm_engine::flow

namespace qm_engine::flow {

// Makes sure the flow state holds a current probe of the source (its file's fingerprint, its
// info file in the cache, or the decoded picture's size and frame rate); true when the source
// gets flow. A source that gets none is not probed again until `forget`.
bool probe_media(const qm_core::MediaId& media, const std::filesystem::path& path);

}  // namespace qm_engine::flow
