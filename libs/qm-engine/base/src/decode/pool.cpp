#include "qm/engine/decode/pool.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <expected>
#include <limits>
#include <map>
#include <set>
#include <unordered_map>
#include <vector>

#include "decode/read_ahead.hpp"
#include "qm/engine/decode/video_decoder.hpp"

namespace qm_engine::decode::pool {
namespace {

using Instant = std::chrono::steady_clock::time_point;

constexpr std::int64_t tolerance_us = 2000;
constexpr std::int64_t seek_ahead_us = 2'000'000;
constexpr std::uint64_t sweep_every = 32;
constexpr auto idle_limit = std::chrono::seconds(30);
constexpr std::size_t max_busy_decoders = 12;
constexpr std::uint32_t soft_error_limit = 3;
constexpr std::uint32_t hw_error_limit = 3;

// Every decoder opened here decodes in software, so switching a decoder between hardware and
// software would only reopen the same kind of decoder.
constexpr bool hardware_decoding_available = false;

std::string decoder_key(const std::string& path, std::uint64_t slot) {
  if (slot == 0) return path;
  std::string key = path;
  key.push_back('\0');
  key += std::to_string(slot);
  return key;
}

std::string media_of(const std::string& key) { return key.substr(0, key.find('\0')); }

using Step = std::expected<std::optional<DecodedFrame>, DecodeError>;

// A decoder and its read-ahead; the decoder is absent while lent to the read-ahead thread.
struct DecoderSlot {
  std::optional<VideoDecoder> decoder;
  std::unique_ptr<ReadAhead> read_ahead;
  bool hw = false;
  bool read_ahead_on = false;

  void stop_read_ahead() {
    if (!read_ahead) return;
    auto back = read_ahead->stop();
    read_ahead.reset();
    decoder = std::move(back);
  }

  Step next_frame(PoolCounters& counters) {
    if (!read_ahead_on) {
      if (!decoder) return std::optional<DecodedFrame>{};
      return decoder->next_frame();
    }
    if (!read_ahead) {
      if (!decoder) return std::optional<DecodedFrame>{};
      read_ahead = ReadAhead::start(decoder);
      if (!read_ahead) return std::optional<DecodedFrame>{};
      ++counters.read_aheads;
    }
    return read_ahead->receive();
  }
};

struct DecoderEntry {
  std::optional<double> frame_rate;
  DecoderSlot slot;
  bool has_position = false;
  std::int64_t position = 0;
  std::optional<DecodedFrame> current_frame;
  std::optional<DecodedFrame> lookahead_frame;
  std::uint64_t last_pass = 0;
  bool at_end = false;
};

std::optional<double> rate_of(const VideoDecoder& d) {
  if (d.frame_rate_num() > 0 && d.frame_rate_den() > 0)
    return static_cast<double>(d.frame_rate_num()) / d.frame_rate_den();
  return std::nullopt;
}

// Between advance_entry and decode_at only: a decode error.
using Advance = std::variant<DecodedFrame, Unchanged, Missing, DecodeError>;

}  // namespace

struct DecoderPool::Impl {
  Clock clock;
  std::map<std::string, DecoderEntry> decoders;
  std::map<std::string, std::string> failed_media;
  std::map<std::string, std::uint32_t> soft_errors;
  std::set<std::string> hw_disabled;
  std::map<std::string, std::uint32_t> hw_errors;
  std::map<std::string, Instant> last_used;
  std::map<std::pair<std::string, std::uint64_t>, DecodedFrame> held_frames;
  std::uint64_t render_pass = 0;
  std::uint64_t blend_budget = 0;
  bool read_ahead = false;
  bool for_export = false;
  PoolCounters counters;

  Instant now() const { return clock ? clock() : std::chrono::steady_clock::now(); }

  bool hw_wanted(const std::string& path) const {
    return hw_decode_enabled() && !hw_disabled.contains(path);
  }

  std::expected<VideoDecoder, DecodeError> open(const std::string& path, bool hw) {
    ++counters.opens;
    return VideoDecoder::open(path, hw);
  }

  DecoderEntry make_entry(VideoDecoder dec) {
    DecoderEntry e;
    e.frame_rate = rate_of(dec);
    e.slot.hw = dec.hardware();
    e.slot.read_ahead_on = read_ahead;
    e.slot.decoder = std::move(dec);
    return e;
  }

  Advance seek(DecoderEntry& e, const std::string& path, std::int64_t t) {
    const bool wanted = hw_wanted(path);
    if (hardware_decoding_available && wanted && e.slot.hw != wanted) {
      if (auto fresh = open(path, wanted)) {
        DecoderEntry swapped = make_entry(std::move(*fresh));
        e.slot = std::move(swapped.slot);
        e.frame_rate = swapped.frame_rate;
      }
    }
    e.slot.stop_read_ahead();
    std::optional<DecodedFrame> f, n;
    if (e.slot.decoder) {
      ++counters.seeks;
      auto pair = e.slot.decoder->frames_at(std::max<std::int64_t>(t, 0));
      if (!pair) return pair.error();
      f = std::move(pair->first);
      n = std::move(pair->second);
    }
    e.has_position = f.has_value();
    if (f) e.position = f->time_us();
    e.at_end = !n.has_value();
    e.lookahead_frame = std::move(n);
    if (!f) return Missing{};
    return std::move(*f);
  }

  Advance advance_entry(const std::string& path, const std::string& key, std::int64_t t) {
    auto it = decoders.find(key);
    if (it == decoders.end()) return Missing{};
    DecoderEntry& e = it->second;
    std::optional<DecodedFrame> c = std::move(e.current_frame);
    e.current_frame.reset();
    if (!c && e.last_pass + 1 < render_pass) {
      // Not used in this pass or the one before: wherever it stands is stale.
      e.last_pass = render_pass;
      return seek(e, path, t);
    }
    if (c) {
      e.position = c->time_us();
      e.has_position = true;
    }
    const bool ahead = e.lookahead_frame && e.lookahead_frame->time_us() + seek_ahead_us >= t;
    e.last_pass = render_pass;
    if (!(e.has_position && t + tolerance_us >= e.position)) return seek(e, path, t);
    if (t - e.position >= seek_ahead_us && !e.at_end && !ahead) return seek(e, path, t);
    for (;;) {
      std::optional<DecodedFrame> n;
      if (e.lookahead_frame) {
        n = std::move(e.lookahead_frame);
        e.lookahead_frame.reset();
      } else if (e.at_end) {
        break;
      } else {
        auto step = e.slot.next_frame(counters);
        if (!step) return step.error();
        if (!*step) {
          e.at_end = true;
          break;
        }
        ++counters.forward_frames;
        n = std::move(*step);
      }
      if (n->time_us() > t + tolerance_us) {
        e.lookahead_frame = std::move(n);
        break;
      }
      e.position = n->time_us();
      e.has_position = true;
      c = std::move(n);
    }
    if (c) return std::move(*c);
    return Unchanged{};
  }

  FrameAnswer decode_at(const std::string& path, const std::string& key, std::int64_t t) {
    if (failed_media.contains(path)) return Missing{};
    last_used[key] = now();
    if (!decoders.contains(key)) {
      auto dec = open(path, hw_wanted(path));
      if (!dec) {
        failed_media[path] = dec.error().text();
        return Missing{};
      }
      decoders.emplace(key, make_entry(std::move(*dec)));
    }
    Advance r = advance_entry(path, key, t);
    if (auto* err = std::get_if<DecodeError>(&r)) {
      auto it = decoders.find(key);
      const bool was_hw = it != decoders.end() && it->second.slot.hw;
      if (it != decoders.end()) decoders.erase(it);
      if (was_hw) {
        if (++hw_errors[path] > hw_error_limit) hw_disabled.insert(path);
        if (auto soft = open(path, false)) {
          decoders.emplace(key, make_entry(std::move(*soft)));
          return decode_at(path, key, t);
        }
      }
      if (++soft_errors[path] >= soft_error_limit) {
        fprintf(stderr, "[decode] giving up on %s: %s\n", path.c_str(), err->text().c_str());
        failed_media[path] = err->text();
      }
      return Missing{};
    }
    soft_errors.erase(path);
    if (auto* f = std::get_if<DecodedFrame>(&r)) return std::move(*f);
    if (std::holds_alternative<Unchanged>(r)) return Unchanged{};
    return Missing{};
  }

  void sweep() {
    ++render_pass;
    if (render_pass % sweep_every != 0) return;
    const Instant t = now();
    std::vector<std::string> evict;
    std::vector<std::pair<Instant, std::string>> busy;
    for (const auto& [key, entry] : decoders) {
      auto used = last_used.find(key);
      if (used == last_used.end() || t - used->second > idle_limit) {
        evict.push_back(key);
      } else {
        busy.emplace_back(used->second, key);
      }
    }
    if (busy.size() > max_busy_decoders) {
      std::stable_sort(busy.begin(), busy.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
      for (std::size_t i = 0; i < busy.size() - max_busy_decoders; ++i) evict.push_back(busy[i].second);
    }
    if (evict.empty()) return;
    for (const auto& key : evict) {
      decoders.erase(key);
      last_used.erase(key);
      ++counters.evictions;
    }
    std::set<std::string> media;
    for (const auto& [key, entry] : decoders) media.insert(media_of(key));
    std::erase_if(held_frames, [&](const auto& kv) { return !media.contains(kv.first.first); });
  }
};

DecoderPool::DecoderPool(Clock clock) : impl_(std::make_unique<Impl>()) {
  impl_->clock = std::move(clock);
}
DecoderPool::DecoderPool(DecoderPool&&) noexcept = default;
DecoderPool& DecoderPool::operator=(DecoderPool&&) noexcept = default;
DecoderPool::~DecoderPool() = default;

void DecoderPool::set_read_ahead(bool on) { impl_->read_ahead = on; }
bool DecoderPool::read_ahead() const { return impl_->read_ahead; }
void DecoderPool::set_for_export(bool on) { impl_->for_export = on; }
bool DecoderPool::for_export() const { return impl_->for_export; }
void DecoderPool::set_blend_budget(std::uint64_t n) { impl_->blend_budget = n; }
std::uint64_t DecoderPool::blend_budget() const { return impl_->blend_budget; }
void DecoderPool::sweep() { impl_->sweep(); }
bool DecoderPool::hw_wanted(const std::string& path) const { return impl_->hw_wanted(path); }
const PoolCounters& DecoderPool::counters() const { return impl_->counters; }
std::size_t DecoderPool::decoder_count() const { return impl_->decoders.size(); }

bool DecoderPool::has_decoder(const std::string& path, std::uint64_t slot) const {
  return impl_->decoders.contains(decoder_key(path, slot));
}

std::optional<std::string> DecoderPool::failure(const std::string& path) const {
  auto it = impl_->failed_media.find(path);
  if (it == impl_->failed_media.end()) return std::nullopt;
  return it->second;
}

std::optional<std::int64_t> DecoderPool::frame_interval(const std::string& path,
                                                        std::uint64_t slot) const {
  auto it = impl_->decoders.find(decoder_key(path, slot));
  if (it == impl_->decoders.end() || !it->second.frame_rate || !(*it->second.frame_rate > 1.0))
    return std::nullopt;
  const double us = std::round(1e6 / *it->second.frame_rate);
  if (std::isnan(us)) return 0;
  if (us >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(us);
}

void DecoderPool::hold_frame(const std::string& path, std::uint64_t slot, const DecodedFrame& frame) {
  impl_->held_frames.insert_or_assign({path, slot}, frame.try_clone());
}

std::optional<DecodedFrame> DecoderPool::held_frame(const std::string& path,
                                                    std::uint64_t slot) const {
  auto it = impl_->held_frames.find({path, slot});
  if (it == impl_->held_frames.end()) return std::nullopt;
  return it->second.try_clone();
}

FrameAnswer DecoderPool::still_frame(const std::string&, std::int64_t, std::uint32_t,
                                     std::uint32_t) const {
  return Missing{};
}

FrameAnswer video_frame_at(DecoderPool& pool, const std::string& path, std::int64_t t,
                           std::uint64_t slot) {
  return pool.impl_->decode_at(path, decoder_key(path, slot), t);
}

}  // namespace qm_engine::decode::pool
