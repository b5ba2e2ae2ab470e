// The decoder pool: hands a renderer the decoded frame of a media file for a source time. It
// owns the decoders, remembers where each stands, decodes forward while that is cheap and seeks
// otherwise, counts failures, and closes decoders nobody uses. One rendering thread uses a pool
// at a time; read-ahead threads own the decoders lent to them and talk only through a channel.
//
// The frame for a time t is the last frame whose timestamp is at most t + 2 ms. Small animated
// pictures are answered from the frames the process keeps of them once those are decoded (a
// copy, or Unchanged for the frame a reader got in this pass or the one before), never decoded
// again.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "qm/engine/decode/decoded_frame.hpp"

namespace qm_engine::decode::pool {

class KeptFrames;

// No newer frame for this reader than the one it already has.
struct Unchanged {
  bool operator==(const Unchanged&) const = default;
};
// No frame can be given: failed media, nothing at the target.
struct Missing {
  bool operator==(const Missing&) const = default;
};
using FrameAnswer = std::variant<DecodedFrame, Unchanged, Missing>;

// What the pool has done, for tests and diagnostics.
struct PoolCounters {
  std::uint64_t opens = 0;           // decoders opened
  std::uint64_t seeks = 0;           // positionings by seeking
  std::uint64_t forward_frames = 0;  // frames taken by decoding forward
  std::uint64_t read_aheads = 0;     // read-ahead threads started
  std::uint64_t evictions = 0;       // decoders closed by the sweep
  std::uint64_t ahead_requests = 0;  // positionings asked of a background worker
  std::uint64_t adopted = 0;         // decoders a background worker positioned, taken into use
  std::uint64_t proxy_frames = 0;    // frames answered from a proxy file
  std::uint64_t conversions = 0;     // animations' videos begun on the conversion threads
  std::uint64_t kept_frames = 0;     // frames answered from the kept frames, not decoded
};

using Clock = std::function<std::chrono::steady_clock::time_point()>;

// How long the rendering thread waits for one open, seek or frame of a decoder. A decoder that
// takes longer fails its media for the pool's life: its clips are missing from the frame, and
// the call drawing the frame goes on.
inline constexpr std::chrono::milliseconds default_decode_deadline{20000};

class DecoderPool {
 public:
  // `clock` gives the instants of last use (the steady clock unless a test gives its own).
  explicit DecoderPool(Clock clock = {});
  DecoderPool(DecoderPool&&) noexcept;
  DecoderPool& operator=(DecoderPool&&) noexcept;
  ~DecoderPool();

  // Decoders opened from now on read ahead on a thread (exports switch this on).
  void set_read_ahead(bool on);
  bool read_ahead() const;
  void set_for_export(bool on);
  bool for_export() const;
  // Lean: an export that shares its process with the window holds fewer frames at once. Its
  // decoders decode on one thread and read one frame ahead, and a decoder that sat out two
  // passes is closed (an export never comes back to a time it has passed). The same frames
  // come out, somewhat slower.
  void set_lean(bool on);
  bool lean() const;
  // An ample export's frames stand for their decoders' own pictures while this is on
  // (`ReadOptions::planar_kept_while`), for a renderer whose frames of late went to the encoder
  // as their footage's decoded planes (on until told otherwise). Decoders already open follow it
  // from their next frame.
  void keep_decoded_planar(bool on);
  // The most frames the scene may blend into one output frame; 0 = unset.
  void set_blend_budget(std::uint64_t n);
  std::uint64_t blend_budget() const;
  // Frames decoded from now on are kept there by file and time, and a time asked for again is
  // answered from them while the file is unchanged (none: nothing kept, the default). A file
  // that changed is read by new decoders.
  void set_kept_frames(std::shared_ptr<KeptFrames> kept);

  // The deadline of each decoding step from now on (default_decode_deadline unless set).
  void set_decode_deadline(std::chrono::milliseconds limit);

  // Called once per render pass before frames are asked for: counts passes and, every 32nd
  // call, closes decoders idle for over 30 s and the oldest beyond 12.
  void sweep();

  // Microseconds per frame of the decoder serving (path, slot), when its rate is known.
  std::optional<std::int64_t> frame_interval(const std::string& path, std::uint64_t slot) const;

  // The last frame shown of (path, slot), held as a share of its planes for answers of
  // `Unchanged`; the frame is the same whatever is decoded after it.
  void hold_frame(const std::string& path, std::uint64_t slot, const DecodedFrame& frame);
  std::optional<DecodedFrame> held_frame(const std::string& path, std::uint64_t slot) const;

  // The pool keeps no still frames: this answers Missing.
  FrameAnswer still_frame(const std::string& path, std::int64_t t, std::uint32_t flags,
                          std::uint32_t mode) const;

  // Hardware decoding is wanted for the path: the process-wide switch is on and the path has not
  // had it taken away.
  bool hw_wanted(const std::string& path) const;

  // The live preview's switches; exports set none of them, so their pools never start a
  // background worker.
  //
  // Playing: proxy decoders that could decode in hardware are positioned again in the
  // background, half a second ahead.
  void set_playing(bool on);
  // Settled: the paused preview has rested, so originals of proxied media are preferred; they
  // are positioned in the background while the proxy's frame is shown.
  void set_settled(bool on);
  // Media path -> proxy file: a proxied path decodes the proxy file unless settled.
  void set_proxies(std::map<std::string, std::string> proxies);
  // Takes what the background workers have answered; with none stored, waits up to `timeout`
  // for one. True when answers wait to be used by the next frame.
  bool poll(std::chrono::milliseconds timeout);
  // A background positioning is asked for and not answered yet.
  bool has_pending() const;

  // Large animations are read through the video made of them. The pool never makes one on its
  // caller nor inside a deadlined step: the first use of one not made yet starts its making on
  // a thread of the pool's own, one per animation. A pool that waits for conversions (the
  // default: one-off frames and exports, whose frames must show the picture) waits for it;
  // one that doesn't (the live preview) answers Missing meanwhile, has_pending() is true and
  // poll() reports the video's arrival, so the next frame shows it. A conversion that fails
  // leaves the animation read from its own file.
  void set_waits_for_conversions(bool on);
  // Told on the conversion's thread after each frame of the picture is turned (and once at 0).
  using ConversionProgress =
      std::function<void(const std::string& path, std::uint32_t done, std::uint32_t total)>;
  void set_conversion_progress(ConversionProgress progress);
  struct Conversion {
    std::string path;
    std::uint32_t done = 0, total = 0;
    bool operator==(const Conversion&) const = default;
  };
  // The conversions running now.
  std::vector<Conversion> conversions() const;
  // Stops every running conversion within a frame; nothing of their videos is left, a waiting
  // caller's frame goes without the picture, and the next use starts the conversion again.
  // Any thread may call it (a caller waiting on a frame can be cancelled); the pool's end stops
  // them too.
  void cancel_conversions();

  const PoolCounters& counters() const;
  std::size_t decoder_count() const;
  bool has_decoder(const std::string& path, std::uint64_t slot) const;
  // The display text of the error that made the pool give up on the media.
  std::optional<std::string> failure(const std::string& path) const;

 private:
  friend FrameAnswer video_frame_at(DecoderPool& pool, const std::string& path, std::int64_t t,
                                    std::uint64_t slot);
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The frame of `path` for source time t (microseconds) for reader `slot`. Each reader of a file
// positioned at its own time uses its own slot, so two readers never move one decoder back and
// forth.
FrameAnswer video_frame_at(DecoderPool& pool, const std::string& path, std::int64_t t,
                           std::uint64_t slot);

}  // namespace qm_engine::decode::pool
