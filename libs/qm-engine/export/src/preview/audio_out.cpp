/*
 * Runs preview sound on one output thread that renders a project in blocks of 100 ms, fits each
 * block to a play clock and pushes it to the audio device. AudioOut is the senders' side:
 * begin_command raises the generation and resets the shared clock, and must come before send
 * because commands carry that generation. The thread compares its play's generation with the
 * counter between steps and gives up a play that was overtaken. A play without a clock hint starts
 * the clock once enough sound is prepared, while a hinted one joins a clock already running and
 * takes over from the old sound.
 */
#include "qm/engine/preview/audio_out.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>
#include <set>
#include <system_error>

#include "preview/thread_count.hpp"
#include "qm/engine/audio/preview_mixer.hpp"
#include "qm/engine/thread_name.hpp"

namespace qm_engine::preview {

namespace {

using std::chrono::microseconds;
using Timing = AudioOutTiming;

std::int64_t us_between(DeviceClock::time_point from, DeviceClock::time_point to) {
  return std::chrono::duration_cast<microseconds>(to - from).count();
}

// Counts stereo frames at 48 kHz, so 100000 us is 4800 frames and 9600 samples. Zero and negative
// times give 0.
std::size_t frames_of_us(std::int64_t us) {
  return us <= 0 ? 0 : static_cast<std::size_t>(us * 48000 / 1000000);
}

std::once_flag no_device_said;

// Said once per process, however many outputs fail to find a device.
void say_no_device() {
  std::call_once(no_device_said, [] {
    std::fprintf(
        stderr,
        "preview sound: no sound device; the preview clock runs from the monotonic clock\n");
  });
}

// The command channel: any number of senders, the output thread receiving.
struct Channel {
  std::mutex lock;
  std::condition_variable wake;
  std::deque<AudioCommand> queue;
  // Set by AudioOut::join once the thread has ended; send then drops commands instead of queueing
  // them for nobody.
  bool receiver_gone = false;

  // The newest command waiting (older ones dropped), waiting up to `wait` on `time` (none: no
  // limit).
  std::optional<AudioCommand> receive(DeviceTime& time, std::optional<microseconds> wait) {
    // Returns nothing when the wait runs out. Skipping to the newest command is possible because a
    // new command ends the play before it, so the older ones would be cut off at once.
    std::unique_lock hold(lock);
    const std::function<bool()> ready = [&] { return !queue.empty(); };
    time.wait_until(wake, hold, wait ? time.now() + *wait : DeviceClock::time_point::max(), ready);
    if (queue.empty()) return std::nullopt;
    AudioCommand newest = std::move(queue.back());
    queue.clear();
    return newest;
  }
};

// position is the timeline time of the first sample in microseconds; samples holds left and right
// in turn.
struct PreparedBlock {
  std::int64_t position = 0;
  std::vector<float> samples;
};

// Everything that belongs to one play. OutputThread holds it in an optional, so resetting that
// optional is how a play ends.
struct PlayState {
  audio::AudioMixer mixer;
  std::deque<PreparedBlock> prepared;
  std::optional<ClockPoint> clock;
  std::uint64_t generation = 0;
  std::int64_t render_position = 0;
  // The last five render durations in microseconds. Starting them all at 20000 keeps the median at
  // 20 ms until at least three real ones are in.
  std::array<std::int64_t, 5> render_times{20000, 20000, 20000, 20000, 20000};
  std::uint64_t render_count = 0;
  // Chooses the tolerances fit_block applies. It is set after a successful push and cleared when
  // the device runs low or a block is dropped.
  bool in_step = false;
  // True while the device still holds the sound of the play before this one, which the first
  // fitting block is to replace.
  bool clear_pending = false;
  std::set<qm_core::ClipId> streamed;  // sources read from their files in this play

  std::size_t prepared_frames() const {
    std::size_t n = 0;
    for (const auto& b : prepared) n += b.samples.size() / 2;
    return n;
  }
  // The middle of five, so one or two unusually slow renders do not push the next start far ahead.
  std::int64_t median_render_time() const {
    auto sorted = render_times;
    std::ranges::sort(sorted);
    return sorted[2];
  }
};

// Files shorter than this are decoded whole ahead of the play, so they never wait on a feed.
constexpr std::int64_t kPrepareWholeUpTo = 30000000;

// The sources worth preparing whole: those whose media is short. Each is known by its clip and
// its file, so an edit that gives a clip another file never plays the old one's sound.
audio::ProjectSound short_sources(const qm_core::model::project::Project& project) {
  auto sound = audio::ProjectSound::of(project);
  // A file whose duration is unknown is left out as well, and so is a source whose path is not
  // among the project's media.
  std::erase_if(sound.sources, [&](const audio::WantedSource& s) {
    for (const auto& m : project.media)
      if (m.path == s.path) return !m.duration || m.duration->us > kPrepareWholeUpTo;
    return true;
  });
  // take_prepared looks entries up by the clip id followed by a bar, so the path has to come after
  // it and both places must change together.
  for (auto& s : sound.sources) s.key += "|" + s.path;
  return sound;
}

class OutputThread {
 public:
  OutputThread(std::shared_ptr<Channel> channel, std::shared_ptr<AudioClock> clock,
               DeviceOpener opener, std::shared_ptr<DeviceTime> time)
      : channel_(std::move(channel)),
        clock_(std::move(clock)),
        opener_(std::move(opener)),
        time_(std::move(time)) {}

  // Without a play the thread sleeps until a command comes. With one it also wakes after kWait to
  // top up the device. handled goes up after the command has been carried out but before feed runs
  // for it, and it counts commands carried out, not those skipped in the channel.
  void run() {
    for (;;) {
      std::optional<microseconds> wait;
      if (play_) wait = Timing::kWait;
      auto command = channel_->receive(*time_, wait);
      if (command) {
        if (std::holds_alternative<QuitCommand>(*command)) break;
        handle(std::move(*command));
        const std::scoped_lock hold(clock_->lock);
        ++clock_->handled;
      }
      feed();
    }
    play_.reset();
    device_.reset();
    ahead_.reset();
  }

 private:
  // The generation is compared under the lock, so a failing old play cannot mark a newer command
  // as failed. query_clock reads the flag and then lets the clock run without sound.
  void mark_failed(std::uint64_t generation) {
    const std::scoped_lock hold(clock_->lock);
    if (clock_->generation == generation) clock_->failed = true;
  }

  // Reads the atomic counter without the lock, which makes it cheap enough to ask between blocks.
  // After quit or the end of the last handle it is false for any earlier generation.
  bool current(std::uint64_t generation) const { return clock_->counter.load() == generation; }

  void handle(AudioCommand command) {
    // A play that a newer command overtook between two blocks still sounds in the device: a
    // hinted Play keeps that sound too, whichever of the two the thread noticed first.
    const bool was_playing = play_.has_value() || overtaken_;
    overtaken_ = false;
    play_.reset();
    const bool is_stop = std::holds_alternative<StopCommand>(command);
    // The device is opened by the first command that needs one and then kept. If opening fails,
    // the next such command tries again; a stop does not open one.
    if (!device_ && !is_stop) {
      device_ = opener_ ? opener_() : AudioDevice::open();
      if (!device_) say_no_device();
    }
    const auto* play = std::get_if<PlayCommand>(&command);
    // A hinted play that follows another play leaves the old sound in the device, and feed
    // replaces it later. In the other cases the device is emptied at once.
    if (device_ && !(was_playing && play && play->clock_hint)) device_->clear();
    if (play) {
      start_play(*play);
    } else if (auto* samples = std::get_if<PlaySamplesCommand>(&command)) {
      if (!device_) return;
      // Pushing piece by piece lets a newer command cut in before the whole buffer is queued.
      for (std::size_t at = 0; at < samples->samples.size(); at += Timing::kPieceSamples) {
        if (!current(samples->generation)) return;
        const std::size_t n = std::min(Timing::kPieceSamples, samples->samples.size() - at);
        if (!device_->push(std::span<const float>(samples->samples).subspan(at, n))) return;
      }
    }
    if (!play_ && ahead_) audio::PreviewAudio::set_paused(*ahead_, true);
  }

  void start_play(const PlayCommand& c) {
    static const audio::Substitutes none;
    auto mixer = audio::AudioMixer::build(*c.project, c.substitutes ? *c.substitutes : none);
    mixer.background_feed = true;
    // No device and nothing to be heard are both treated as a failed play, so the clock does not
    // wait for blocks that will not come.
    if (!device_ ||
        (mixer.sources.empty() && mixer.one_shots.empty() && mixer.room_tone_beds.empty())) {
      mark_failed(c.generation);
      if (device_) device_->clear();
      return;
    }
    mixer.level_queue = audio::level_queue();
    std::int64_t start = c.position;
    // Time has passed since the hint was taken, so the start moves on with it: a hint of position
    // 2000000 taken 150 ms ago gives 2150000. A later requested position wins.
    if (c.clock_hint)
      start =
          std::max(start, c.clock_hint->position + us_between(c.clock_hint->instant, time_->now()));
    play_.emplace();
    play_->mixer = std::move(mixer);
    play_->clock = c.clock_hint;
    play_->generation = c.generation;
    play_->render_position = start;
    play_->clear_pending = c.clock_hint.has_value();

    // The preparer is created for the first play and reused, being given the current project and
    // position each time.
    if (!ahead_) ahead_ = audio::PreviewMixer::with_file_preparer();
    audio::PreviewAudio::set_project(*ahead_, short_sources(*c.project));
    ahead_->set_position(qm_core::Time{start});
    audio::PreviewAudio::set_paused(*ahead_, false);
  }

  // Short sources that the preparer has decoded whole play from memory (it looks 4 s ahead):
  // every one whose file this play has not begun to stream. One heard
  // in the next block while still being decoded is waited for, at most as long as a feed's
  // first read would wait.
  void take_prepared() {
    // Called before each block is rendered, so a source can change from streaming to memory only
    // before its first block is read. One already preloaded, ended or streamed in this play is
    // passed over.
    if (!ahead_) return;
    const std::int64_t p = std::max<std::int64_t>(play_->render_position, 0);
    const std::int64_t block_end = p + 100000;
    ahead_->set_position(qm_core::Time{p});
    (void)audio::PreviewAudio::render_ahead(*ahead_, 4000000);
    // Set once before the loop, so the 300 ms are shared by all the sources of this block and not
    // granted to each.
    const auto give_up = time_->now() + std::chrono::milliseconds(300);
    const auto& wanted = ahead_->project().sources;
    for (auto& s : play_->mixer.sources) {
      if (s.preloaded || s.end.us <= p || play_->streamed.contains(s.clip_id)) continue;
      const std::string id = s.clip_id.to_string() + "|";
      const auto w = std::ranges::find_if(
          wanted, [&](const audio::WantedSource& x) { return x.key.starts_with(id); });
      if (w == wanted.end()) continue;
      // Only a source that starts before the block ends is worth waiting for. The wait also ends
      // when the preparer has nothing pending, and each receive takes at most 20 ms so that the
      // deadline is looked at regularly.
      if (s.start.us < block_end)
        while (!ahead_->prepared(w->key) && audio::PreviewAudio::has_pending(*ahead_) &&
               time_->now() < give_up)
          if (auto answer = ahead_->first_input().receive(std::chrono::milliseconds(20)))
            ahead_->accept(std::move(*answer));
      // An answer without samples leaves the source to be streamed from its file.
      if (auto ready = ahead_->prepared(w->key); ready && *ready && !(*ready)->empty())
        s.preloaded = *ready;
    }
  }

  PreparedBlock render_block() {
    take_prepared();
    // Taken after take_prepared, so time spent waiting for the preparer does not count as render
    // time.
    const auto t0 = time_->now();
    const std::int64_t p = std::max<std::int64_t>(play_->render_position, 0);
    play_->mixer.phone_check = audio::phone_check_switch();
    auto samples = play_->mixer.render(qm_core::Time{p}, Timing::kBlockFrames);
    // Records the sources this block read from their files, which take_prepared then leaves alone.
    // A source starting exactly at the block's end does not count yet.
    for (const auto& s : play_->mixer.sources)
      if (!s.preloaded && s.start.us < p + 100000 && s.end.us > p)
        play_->streamed.insert(s.clip_id);
    // Pads a short mix with silence, so each block covers its full length and the next one can
    // start 100 ms later.
    samples.resize(2 * Timing::kBlockFrames, 0.0f);
    play_->render_position = p + 100000;
    play_->render_times[play_->render_count % 5] = us_between(t0, time_->now());
    ++play_->render_count;
    return {p, std::move(samples)};
  }

  // Goes round until the device holds kAhead of sound or the play ends. A play first needs a
  // clock, then, if it was hinted, a block that can follow the old sound, and after that each
  // round pushes one block. The generation is asked again after rendering, because a command may
  // have come in meanwhile.
  void feed() {
    bool replacing = false;  // the next push takes the place of what the device holds
    for (;;) {
      if (!play_ || !device_) return;
      PlayState& play = *play_;
      if (!current(play.generation)) {
        play_.reset();
        overtaken_ = true;
        return;
      }
      // query_clock may have started the clock from another thread after giving up on the sound.
      // The play then follows that clock instead of setting its own.
      if (!play.clock) {
        const std::scoped_lock hold(clock_->lock);
        if (clock_->generation == play.generation && clock_->clock) play.clock = clock_->clock;
      }
      if (!play.clock) {
        if (play.prepared_frames() >= Timing::kPrebufferFrames) {
          // The clock starts when the first sample will be heard, not when it is pushed, so the
          // device's latency is added.
          const auto start = time_->now() + device_->latency();
          const std::scoped_lock hold(clock_->lock);
          // Checked under the same lock that begin_command takes, so an overtaken play cannot
          // write its start into a newer command's clock. This play has pushed nothing yet, so
          // overtaken_ is left as it is.
          if (clock_->generation != play.generation) {
            play_.reset();
            return;
          }
          if (!clock_->clock) clock_->clock = ClockPoint{start, play.prepared.front().position};
          play.clock = clock_->clock;
        } else {
          play.prepared.push_back(render_block());
        }
        continue;
      }
      if (play.clear_pending) {
        // The old sound plays on until the new play has a block that can follow it: one that
        // came too late for its place is rendered again further on first.
        if (play.prepared.empty()) play.prepared.push_back(render_block());
        if (!current(play.generation)) {
          play_.reset();
          overtaken_ = true;
          return;
        }
        // The timeline position due to be heard if a block were pushed now. The queue is left out
        // because the old sound in it is about to be cut.
        const std::int64_t expected =
            play.clock->position +
            us_between(play.clock->instant, time_->now() + device_->latency());
        const auto& first = play.prepared.front();
        if (fit_block(expected - first.position, false, first.samples.size() / 2).drop) {
          play.prepared.clear();
          // Jumps past the due position by one typical render: with 1000000 expected, a median of
          // 20000 and the render position at 900000, the next block starts at 1020000. The bound
          // of 0 keeps it from moving backwards.
          play.render_position += std::max<std::int64_t>(
              expected + play.median_render_time() - play.render_position, 0);
          continue;
        }
        // The old sound gives way to the new in one step, so the device never runs dry between.
        replacing = true;
        play.clear_pending = false;
      }
      // A replacing block skips this limit, since the sound that fills the queue is what it pushes
      // out.
      if (!replacing && device_->queued() >= Timing::kAhead) return;
      PreparedBlock block;
      if (!play.prepared.empty()) {
        block = std::move(play.prepared.front());
        play.prepared.pop_front();
      } else {
        block = render_block();
      }
      if (!current(play.generation)) {
        play_.reset();
        overtaken_ = true;
        return;
      }
      const auto q = replacing ? std::chrono::microseconds(0) : device_->queued();
      // The device has nearly run dry or has done so, so the next fit is judged as for a play that
      // is finding its place again.
      if (q < Timing::kUnderrun) play.in_step = false;
      const auto heard_at = time_->now() + q + device_->latency();
      const std::int64_t expected =
          play.clock->position + us_between(play.clock->instant, heard_at);
      // Positive when the clock will already be past the block's start by the time it is heard,
      // negative when the block is early.
      const std::int64_t late = expected - block.position;
      const auto fit = fit_block(late, play.in_step, block.samples.size() / 2);
      if (fit.drop) {
        // The other prepared blocks were made for the old position and go too; rendering starts
        // again from the jump.
        play.prepared.clear();
        const std::int64_t m = play.median_render_time();
        play.render_position += std::max<std::int64_t>(expected + m - play.render_position, 0);
        play.in_step = false;
        continue;
      }
      // Cuts off the part whose time has gone. The sound now begins in the middle of a wave, so
      // its gain rises from 0 to avoid a click.
      if (fit.trim_frames > 0) {
        block.samples.erase(
            block.samples.begin(),
            block.samples.begin() + static_cast<std::ptrdiff_t>(2 * fit.trim_frames));
        const std::size_t n = std::min(block.samples.size() / 2, Timing::kFadeFrames);
        for (std::size_t i = 0; i < n; ++i) {
          const float g = static_cast<float>(i) / static_cast<float>(n);
          block.samples[2 * i] *= g;
          block.samples[2 * i + 1] *= g;
        }
      }
      bool pushed = true;
      if (replacing) {
        // An early block follows as much more of the old sound as it is early.
        pushed = device_->replace(fit.silence_frames, block.samples);
        replacing = false;
      } else {
        if (fit.silence_frames > 0)
          pushed = device_->push(std::vector<float>(2 * fit.silence_frames, 0.0f));
        if (pushed) pushed = device_->push(block.samples);
      }
      if (!pushed) {
        mark_failed(play.generation);
        play_.reset();
        return;
      }
      play.in_step = true;
    }
  }

  std::shared_ptr<Channel> channel_;
  std::shared_ptr<AudioClock> clock_;
  DeviceOpener opener_;
  std::shared_ptr<DeviceTime> time_;
  std::optional<AudioDevice> device_;
  std::optional<PlayState> play_;
  std::unique_ptr<audio::PreviewMixer> ahead_;
  bool overtaken_ = false;
};

}  // namespace

// Decides what to do with a block that is late_us behind its time. Past the tolerance, a late
// block of 4800 frames loses 2400 frames at 50000 us and is dropped at 100000 us, where nothing
// would be left. A block too early by 50000 us gets 2400 frames of silence before it, capped by
// kLongestSilence. Within the tolerances, limits included, it goes out as it is.
BlockFit fit_block(std::int64_t late_us, bool in_step, std::size_t block_frames) {
  const std::int64_t late_tolerance = in_step ? Timing::kLateInStep : Timing::kLateOutOfStep;
  const std::int64_t early_tolerance = in_step ? Timing::kEarlyInStep : Timing::kEarlyOutOfStep;
  BlockFit fit;
  if (late_us > late_tolerance) {
    const std::size_t skip = frames_of_us(late_us);
    if (skip >= block_frames)
      fit.drop = true;
    else
      fit.trim_frames = skip;
  } else if (late_us < -early_tolerance) {
    fit.silence_frames = frames_of_us(std::min(-late_us, Timing::kLongestSilence));
  }
  return fit;
}

// State shared by the copies of an AudioOut. The thread holds the channel and the clock but not
// this object, so a running thread does not keep it alive and the destructor can end it.
struct AudioOut::Shared {
  std::shared_ptr<Channel> channel = std::make_shared<Channel>();
  std::shared_ptr<AudioClock> clock = std::make_shared<AudioClock>();
  std::shared_ptr<DeviceTime> time;
  mutable std::mutex substitutes_lock;
  SharedSubstitutes substitutes = std::make_shared<const audio::Substitutes>();
  std::mutex thread_lock;
  std::thread thread;

  // The last handle gone: nobody can send any more, so the thread ends.
  ~Shared() {
    // Raising the counter first makes a play in progress stop at its next check, so the join does
    // not wait for it to fill the device.
    clock->counter.fetch_add(1);
    {
      const std::scoped_lock hold(channel->lock);
      channel->queue.emplace_back(QuitCommand{});
    }
    channel->wake.notify_all();
    if (thread.joinable()) thread.join();
  }
};

std::optional<AudioOut> AudioOut::start(DeviceOpener open_device, bool preview,
                                        std::shared_ptr<DeviceTime> time) {
  AudioOut out;
  out.shared_ = std::make_shared<Shared>();
  out.shared_->time = time ? std::move(time) : monotonic_time();
  try {
    out.shared_->thread =
        std::thread([channel = out.shared_->channel, clock = out.shared_->clock,
                     opener = std::move(open_device), preview, time = out.shared_->time]() mutable {
          std::optional<ThreadCount> counted;
          if (preview) counted.emplace();
          qm_engine::name_this_thread(preview ? "qm-preview-audio" : "sound-preview");
          // An exception leaving a thread's function would end the whole process, so it is caught
          // and reported here.
          try {
            OutputThread(std::move(channel), std::move(clock), std::move(opener), std::move(time))
                .run();
          } catch (const std::exception& e) {
            std::fprintf(stderr, "preview sound: the output stopped: %s\n", e.what());
          }
        });
  } catch (const std::system_error& e) {
    std::fprintf(stderr, "preview sound: the output could not start: %s\n", e.what());
    return std::nullopt;
  }
  return out;
}

// The counter, the generation and the clock fields change under one lock, so whoever holds it sees
// them belong together. The earlier clock is discarded even when no hint replaces it, and
// requested_position is kept for query_clock to start from.
std::uint64_t AudioOut::begin_command(std::int64_t requested_position,
                                      std::optional<ClockPoint> clock_hint) {
  AudioClock& c = *shared_->clock;
  const std::scoped_lock hold(c.lock);
  const std::uint64_t generation = c.counter.fetch_add(1) + 1;
  c.generation = generation;
  c.clock = clock_hint;
  c.requested_position = requested_position;
  c.failed = false;
  return generation;
}

void AudioOut::send(AudioCommand command) {
  Channel& ch = *shared_->channel;
  {
    const std::scoped_lock hold(ch.lock);
    if (ch.receiver_gone) return;
    ch.queue.push_back(std::move(command));
  }
  ch.wake.notify_all();
}

// The samples are copied into the command, so the caller may release the span as soon as this
// returns.
void AudioOut::play_samples(std::span<const float> samples) {
  const std::uint64_t g = begin_command(0, std::nullopt);
  send(PlaySamplesCommand{std::vector<float>(samples.begin(), samples.end()), g});
}

// A stop takes a generation too, which ends the current play before the command itself is
// received.
void AudioOut::stop() {
  (void)begin_command(0, std::nullopt);
  send(StopCommand{});
}

// Raises just the counter, so the clock's own generation and time stay readable as they were.
void AudioOut::quit() {
  shared_->clock->counter.fetch_add(1);
  send(QuitCommand{});
}

// Blocks until the thread has ended, which normally takes a quit first. The thread cannot join
// itself, so a call from it does nothing. With several callers the first one joins, and the rest
// wait on thread_lock and find nothing to join.
void AudioOut::join() {
  const std::scoped_lock hold(shared_->thread_lock);
  if (shared_->thread.joinable() && shared_->thread.get_id() != std::this_thread::get_id()) {
    shared_->thread.join();
    const std::scoped_lock gone(shared_->channel->lock);
    shared_->channel->receiver_gone = true;
  }
}

// Empty while the sound has not started yet. When the caller gives up or the play has failed, the
// clock starts now at the requested position, and feed takes that clock over if sound comes later.
std::optional<ClockPoint> AudioOut::query_clock(bool give_up) {
  AudioClock& c = *shared_->clock;
  const std::scoped_lock hold(c.lock);
  if (!c.clock && (give_up || c.failed))
    c.clock = ClockPoint{shared_->time->now(), c.requested_position};
  return c.clock;
}

const std::shared_ptr<AudioClock>& AudioOut::clock() const { return shared_->clock; }

SharedSubstitutes AudioOut::substitutes() const {
  const std::scoped_lock hold(shared_->substitutes_lock);
  return shared_->substitutes;
}

// The map is built before the lock is taken and then swapped in whole. Anyone still holding the
// previous one through substitutes() keeps an unchanged map.
void AudioOut::set_substitutes(audio::Substitutes map) {
  auto shared = std::make_shared<const audio::Substitutes>(std::move(map));
  const std::scoped_lock hold(shared_->substitutes_lock);
  shared_->substitutes = std::move(shared);
}

}  // namespace qm_engine::preview
