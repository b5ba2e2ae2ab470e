// A "qm-decode-ahead" worker: on request it positions a decoder of a media file at a time (the
// frame for that time and the one after it decoded), off the rendering thread, and it keeps the
// decoders readers hand back so that the next request for the same file needs no new open.
//
// Requests, replies and returned decoders travel on three unbounded channels; the only state the
// pool and the worker share is the busy record. Dropping the handle closes the request channel:
// the thread (detached, never joined) ends after the job in hand and closes every idle decoder.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "qm/engine/decode/video_decoder.hpp"

namespace qm_engine::decode::ahead {

using Instant = std::chrono::steady_clock::time_point;

struct AheadRequest {
  std::string key;   // the reader that asked; a newer decode request with it supersedes this one
  std::string path;  // the media file
  std::int64_t time = 0;
  bool hardware = false;
  bool forget = false;  // drop the idle decoders of `path`, prepare nothing
};

struct PreparedDecoder {
  VideoDecoder decoder;  // stands just after the frames below
  std::optional<DecodedFrame> frame;
  std::optional<DecodedFrame> next;
};

struct AheadReply {
  std::string key;
  std::int64_t time = 0;
  std::optional<PreparedDecoder> prepared;  // none: every attempt failed, or nothing there
};

struct BusyRecord {
  Instant since{};
  std::string path;
};

struct AheadOptions {
  std::size_t path_limit = 4;  // paths with idle decoders kept, least recently returned first out
  std::size_t per_path_limit = 2;  // idle decoders kept per path
  // Called on the worker before each decode request is prepared (tests hold the worker here).
  std::function<void(const AheadRequest&)> before_prepare;
};

struct Channels;

class AheadHandle {
 public:
  // Starts the worker; none when its thread can't be started.
  static std::unique_ptr<AheadHandle> start(AheadOptions options);
  ~AheadHandle();
  AheadHandle(const AheadHandle&) = delete;
  AheadHandle& operator=(const AheadHandle&) = delete;

  // False once the worker has gone.
  bool request(AheadRequest request);
  // Hands a decoder back; it is closed when the worker is gone.
  void give_back(std::string path, VideoDecoder decoder);
  // A waiting reply, without waiting.
  std::optional<AheadReply> try_reply();
  // The next reply, waiting until `deadline` at most.
  std::optional<AheadReply> reply_until(Instant deadline);
  // Since when and on which file the worker has been preparing; none while idle.
  std::optional<BusyRecord> busy() const;
  // Decoders the worker has opened, for tests and diagnostics.
  std::uint64_t opened() const;

 private:
  explicit AheadHandle(std::shared_ptr<Channels> channels);
  std::shared_ptr<Channels> channels_;
};

// Positions `decoder` (or a newly opened one) at `time`: nothing when the file can't be opened
// or decoded there.
std::optional<PreparedDecoder> decode_ahead_prepare(const std::string& path, std::int64_t time,
                                                    bool hardware,
                                                    std::optional<VideoDecoder> decoder,
                                                    std::uint64_t* opened = nullptr);

}  // namespace qm_engine::decode::ahead
