// The preview's mixer: the project's sound as the preview plays it, the sources it wants decoded
// before they are heard, and the two inputs their prepared sound arrives on (the first from the
// file preparer, the second from live sources such as a recording in progress). The preview's
// sound thread drives it through `PreviewAudio`.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "qm/core/model/project/project.hpp"
#include "qm/core/time.hpp"
#include "qm/engine/audio/decoded_file.hpp"

namespace qm_engine::audio {

// One source's prepared sound; no samples when it could not be prepared (it is then not heard).
struct MixMessage {
  std::string key;
  std::optional<DecodedAudio> samples;
};

// A channel of prepared sound: any number of senders, one receiver. Closing it wakes the
// receiver; what was sent before is still received.
class MixInput {
 public:
  void send(MixMessage message);
  void close();
  bool is_open() const;
  // The oldest message, waiting up to `wait` for one; none when nothing came or the input is
  // closed and empty.
  std::optional<MixMessage> receive(std::chrono::microseconds wait);

 private:
  mutable std::mutex lock_;
  std::condition_variable arrived_;
  std::deque<MixMessage> queue_;
  bool closed_ = false;
};

// A source the project's sound plays: its key (the clip id's text), the file and when it plays.
struct WantedSource {
  std::string key;
  std::string path;
  qm_core::Time start{};
  qm_core::Time end{};
  bool operator==(const WantedSource&) const = default;
};

// The project's sound as the preview thread rebuilt it after an edit.
struct ProjectSound {
  std::uint64_t fingerprint = 0;  // what the mix hears; equal states have equal fingerprints
  std::vector<WantedSource> sources;
  bool operator==(const ProjectSound& other) const { return fingerprint == other.fingerprint; }
  static ProjectSound of(const qm_core::model::project::Project& project);
};

// Decodes the sources it is asked for, one at a time and in the order asked, on a thread of its
// own ("qm-mix-prepare"), and sends each one's sound to the input it was given. Ending it drops
// what is still queued, lets the file being decoded finish, and joins the thread.
class FilePreparer {
 public:
  FilePreparer();
  ~FilePreparer();
  FilePreparer(const FilePreparer&) = delete;
  FilePreparer& operator=(const FilePreparer&) = delete;
  void ask(const WantedSource& source, std::shared_ptr<MixInput> answer);

 private:
  struct Job {
    WantedSource source;
    std::shared_ptr<MixInput> answer;
  };
  void run();
  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  bool ending_ = false;
  std::thread thread_;
};

class PreviewMixer {
 public:
  // Asked to prepare one source; its answer goes to `first_input()` as a `MixMessage`.
  using Preparer = std::function<void(const WantedSource& source, MixInput& answer)>;
  explicit PreviewMixer(Preparer preparer);
  // A mixer whose sources are decoded from their files by a `FilePreparer` it owns.
  static std::unique_ptr<PreviewMixer> with_file_preparer();

  MixInput& first_input() { return *first_; }
  MixInput& second_input() { return *second_; }
  const std::shared_ptr<MixInput>& first_input_shared() const { return first_; }

  void set_project(ProjectSound sound);
  const ProjectSound& project() const { return sound_; }
  // Where the preview plays from; preparing looks ahead of it.
  void set_position(qm_core::Time position) { position_ = position; }
  // Accepts a message given along and every answer already waiting on the first input, then
  // asks for every source heard between the position and `limit_us` after it that is neither
  // prepared nor asked for yet; the number asked for.
  std::size_t prepare(std::optional<MixMessage> message, std::int64_t limit_us);
  // One prepared source: off the pending table, into the prepared one. Answers for sources the
  // project no longer plays are dropped.
  void accept(MixMessage message);
  bool has_pending() const { return !pending_.empty(); }
  std::size_t pending_count() const { return pending_.size(); }
  // The prepared sound of a source: none while it is pending or unknown; an empty pointer when
  // it could not be prepared.
  std::optional<DecodedAudio> prepared(const std::string& key) const;

  void set_live(bool live);
  bool live() const { return live_; }
  // Pausing settles the pending table: every answer already waiting is accepted.
  void set_paused(bool paused);
  bool paused() const { return paused_; }
  // Blocks of sound kept ready ahead of the device: few while paused, more while playing.
  std::uint64_t pause_dependent = 16;

 private:
  void drop_unwanted();

  Preparer preparer_;
  std::shared_ptr<FilePreparer> files_;  // set by with_file_preparer
  std::shared_ptr<MixInput> first_ = std::make_shared<MixInput>();
  std::shared_ptr<MixInput> second_ = std::make_shared<MixInput>();
  ProjectSound sound_;
  qm_core::Time position_{};
  bool live_ = false;
  bool paused_ = true;
  std::map<std::string, qm_core::Time> pending_;  // key -> when it was asked for (its start)
  std::map<std::string, DecodedAudio> prepared_;  // key -> its sound (empty: failed)
};

// What the desktop's preview sound thread calls on its mixer.
struct PreviewAudio {
  static void set_paused(PreviewMixer& mixer, bool paused);
  static void set_project(PreviewMixer& mixer, ProjectSound sound);
  // Prepares up to `limit_us` ahead; then, unless something is still pending, takes one message
  // (from the second input while live and it is open, else the first) and accepts it. True
  // while sources are still pending.
  static bool render_ahead(PreviewMixer& mixer, std::int64_t limit_us,
                           std::chrono::microseconds wait = std::chrono::microseconds(0));
  static void set_live(PreviewMixer& mixer, bool live);
  static bool has_pending(const PreviewMixer& mixer);
};

}  // namespace qm_engine::audio
