/*
 * An audio track that encodes nothing: add_stream() answers with Unavailable, present() is false,
 * push_samples() drops its samples yet reports success, and finish() returns a default summary.
 */
#include "encode/audio_track.hpp"

namespace qm_engine::encode {

// These empty definitions make the nested types complete ahead of the defaulted moves and
// destructor below.
struct AudioTrack::Configured {};
struct AudioTrack::Running {};

AudioTrack::AudioTrack() = default;
AudioTrack::AudioTrack(AudioTrack&&) noexcept = default;
AudioTrack& AudioTrack::operator=(AudioTrack&&) noexcept = default;
AudioTrack::~AudioTrack() = default;

std::expected<AudioTrack, EncoderError> AudioTrack::add_stream(AVFormatContext*, bool, SoundCodec) {
  return std::unexpected<EncoderError>(Unavailable{"aac"});
}
bool AudioTrack::present() const { return false; }
void AudioTrack::set_peak_guard(std::uint32_t, float) {}
void AudioTrack::header_written(AVFormatContext*) {}
std::expected<void, EncoderError> AudioTrack::push_samples(std::span<const float>, AVFormatContext*) { return {}; }
std::expected<AudioTrackSummary, EncoderError> AudioTrack::finish(AVFormatContext*) { return AudioTrackSummary{}; }
std::vector<std::string> AudioTrack::thread_names() const { return thread_names_; }

}  // namespace qm_engine::encode
