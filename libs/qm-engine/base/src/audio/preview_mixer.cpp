/*
 * Gets the preview's sounds ready ahead of the play position. PreviewMixer asks its preparer for
 * the sources that fall in a time window and notes them as pending; FilePreparer decodes them one
 * by one on its own thread and sends the answers through a MixInput queue. Accepting an answer
 * moves its key from pending to prepared. The queues are locked but the mixer's own maps are not,
 * so a mixer must not be used from two threads at once.
 */
#include "qm/engine/audio/preview_mixer.hpp"

#include <algorithm>
#include <limits>
#include <cstdio>
#include <set>
#include <system_error>
#include <utility>

#include "qm/engine/audio/audio_fingerprint.hpp"
#include "qm/engine/audio/mixer.hpp"
#include "qm/engine/thread_name.hpp"

namespace qm_engine::audio {

// A message sent after close() is dropped without notice to the sender.
void MixInput::send(MixMessage message) {
  {
    const std::scoped_lock hold(lock_);
    if (closed_) return;
    queue_.push_back(std::move(message));
  }
  // Notifying after the lock is released spares the woken receiver from waiting for it at once.
  arrived_.notify_one();
}

void MixInput::close() {
  {
    const std::scoped_lock hold(lock_);
    closed_ = true;
  }
  arrived_.notify_all();
}

bool MixInput::is_open() const {
  const std::scoped_lock hold(lock_);
  return !closed_;
}

// Waits until a message arrives, the input closes or the time is up. Messages queued before the
// close are still handed out, and a wait of zero just polls.
std::optional<MixMessage> MixInput::receive(std::chrono::microseconds wait) {
  std::unique_lock hold(lock_);
  arrived_.wait_for(hold, wait, [&] { return closed_ || !queue_.empty(); });
  if (queue_.empty()) return std::nullopt;
  MixMessage m = std::move(queue_.front());
  queue_.pop_front();
  return m;
}

ProjectSound ProjectSound::of(const qm_core::model::project::Project& project) {
  ProjectSound sound;
  sound.fingerprint = audio_fingerprint(project);
  for (const auto* clip : audible_clips(project)) {
    if (!clip->media_id) continue;
    const auto* media = qm_core::model::project::find_media(project, *clip->media_id);
    if (!media) continue;
    // The key is the clip's id, so two clips of one file are two sources with an answer each.
    sound.sources.push_back(WantedSource{clip->id.to_string(), media->path, clip->start,
                                         qm_core::Time{clip->start.us + clip->duration.us}});
  }
  return sound;
}

FilePreparer::FilePreparer() {
  try {
    thread_ = std::thread([this] {
      qm_engine::name_this_thread("qm-mix-prepare");
      run();
    });
  } catch (const std::system_error& e) {
    // A failed start is not fatal: the thread stays unjoinable, which ask() tests.
    std::fprintf(stderr, "preview sound: the source preparer could not start: %s\n", e.what());
  }
}

FilePreparer::~FilePreparer() {
  {
    const std::scoped_lock hold(lock_);
    ending_ = true;
    // Waiting jobs are thrown away unanswered, but the join still waits for a decode that is under
    // way.
    jobs_.clear();
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void FilePreparer::ask(const WantedSource& source, std::shared_ptr<MixInput> answer) {
  if (!thread_.joinable()) {
    // Without its thread nothing is decoded: the source is answered as not heard.
    answer->send({source.key, std::nullopt});
    return;
  }
  {
    const std::scoped_lock hold(lock_);
    if (ending_) return;
    jobs_.push_back({source, std::move(answer)});
  }
  wake_.notify_one();
}

void FilePreparer::run() {
  for (;;) {
    Job job;
    {
      std::unique_lock hold(lock_);
      wake_.wait(hold, [&] { return ending_ || !jobs_.empty(); });
      if (ending_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    std::optional<DecodedAudio> sound;
    // Decoding runs outside the lock, so ask() can queue more jobs meanwhile.
    if (auto samples = decode_audio_file(job.source.path))
      sound = std::make_shared<const std::vector<float>>(std::move(*samples));
    // A failed decode is answered as well, with no samples; otherwise its key would stay pending.
    job.answer->send({job.source.key, std::move(sound)});
  }
}

PreviewMixer::PreviewMixer(Preparer preparer) : preparer_(std::move(preparer)) {}

std::unique_ptr<PreviewMixer> PreviewMixer::with_file_preparer() {
  auto files = std::make_shared<FilePreparer>();
  auto mixer = std::make_unique<PreviewMixer>(nullptr);
  mixer->files_ = files;
  // The lambda shares ownership of the answer queue instead of pointing at the mixer, so a decode
  // that finishes after the mixer is gone still has a valid place to send to. It is set after
  // construction because it needs the mixer's `first_`.
  mixer->preparer_ = [files, answer = mixer->first_](const WantedSource& source, MixInput&) {
    files->ask(source, answer);
  };
  return mixer;
}

void PreviewMixer::set_project(ProjectSound sound) {
  if (sound == sound_) return;
  sound_ = std::move(sound);
  drop_unwanted();
}

// Forgets keys that the current project no longer wants. An answer still on its way for such a key
// is discarded by accept().
void PreviewMixer::drop_unwanted() {
  std::set<std::string> wanted;
  for (const auto& s : sound_.sources) wanted.insert(s.key);
  std::erase_if(pending_, [&](const auto& e) { return !wanted.contains(e.first); });
  std::erase_if(prepared_, [&](const auto& e) { return !wanted.contains(e.first); });
  // An answer that came while an entry was still counted as pending settles it.
  std::erase_if(pending_, [&](const auto& e) { return prepared_.contains(e.first); });
}

// Takes in all waiting answers before looking for gaps, so that nothing just answered is asked for
// again, and returns how many sources were newly asked for.
std::size_t PreviewMixer::prepare(std::optional<MixMessage> message, std::int64_t limit_us) {
  if (message) accept(std::move(*message));
  while (auto waiting = first_->receive(std::chrono::microseconds(0))) accept(std::move(*waiting));
  const std::int64_t from = position_.us;
  constexpr std::int64_t kLatest = std::numeric_limits<std::int64_t>::max();
  const std::int64_t ahead = std::max<std::int64_t>(limit_us, 0);
  // The sum stops at the largest time instead of overflowing.
  const std::int64_t until = from > kLatest - ahead ? kLatest : from + ahead;
  std::size_t asked = 0;
  for (const auto& source : sound_.sources) {
    // The window is half open. From 2 s with a limit of 3 s, a source starting at 5 s is left for
    // later, while one that began at 1 s and still sounds is asked for.
    if (source.end.us <= from || source.start.us >= until) continue;
    if (prepared_.contains(source.key) || pending_.contains(source.key)) continue;
    pending_.emplace(source.key, source.start);
    ++asked;
    if (preparer_) preparer_(source, *first_);
  }
  return asked;
}

void PreviewMixer::accept(MixMessage message) {
  const bool wanted =
      std::ranges::any_of(sound_.sources, [&](const auto& s) { return s.key == message.key; });
  pending_.erase(message.key);
  if (!wanted) return;
  // A failure is stored as an empty sound, which counts as prepared and so keeps prepare() from
  // asking again and again.
  prepared_[message.key] = message.samples ? *message.samples : DecodedAudio{};
}

// No value means not answered yet; an empty sound inside the value means answered, with nothing to
// hear.
std::optional<DecodedAudio> PreviewMixer::prepared(const std::string& key) const {
  const auto it = prepared_.find(key);
  if (it == prepared_.end()) return std::nullopt;
  return it->second;
}

void PreviewMixer::set_live(bool live) {
  const bool was = live_;
  live_ = live;
  // Unwanted entries are cleared on the change from live to not live, not on repeated calls.
  if (was && !live) drop_unwanted();
}

void PreviewMixer::set_paused(bool paused) {
  paused_ = paused;
  if (!paused) return;
  while (auto waiting = first_->receive(std::chrono::microseconds(0))) accept(std::move(*waiting));
}

void PreviewAudio::set_paused(PreviewMixer& mixer, bool paused) {
  mixer.set_paused(paused);
  mixer.pause_dependent = paused ? 3 : 16;
}

void PreviewAudio::set_project(PreviewMixer& mixer, ProjectSound sound) {
  mixer.set_project(std::move(sound));
}

// Returns true while answers are outstanding. With requests pending it returns at once; `wait` is
// spent only when nothing is pending.
bool PreviewAudio::render_ahead(PreviewMixer& mixer, std::int64_t limit_us,
                                std::chrono::microseconds wait) {
  (void)mixer.prepare(std::nullopt, limit_us);
  if (mixer.has_pending()) return true;
  // The second input is listened to only while the mixer is live and that input is open; otherwise
  // the first is used.
  MixInput& from =
      mixer.live() && mixer.second_input().is_open() ? mixer.second_input() : mixer.first_input();
  auto message = from.receive(wait);
  if (!message) return false;
  mixer.accept(std::move(*message));
  return mixer.has_pending();
}

void PreviewAudio::set_live(PreviewMixer& mixer, bool live) { mixer.set_live(live); }

bool PreviewAudio::has_pending(const PreviewMixer& mixer) { return mixer.has_pending(); }

}  // namespace qm_engine::audio
