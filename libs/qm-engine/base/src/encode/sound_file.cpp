/*
 * Writes float samples as AAC into a fragmented file whose container follows from the path, so
 * finished fragments stay readable if writing stops early. open writes the header, write feeds the
 * track, and finish comes last: it empties the track, writes the trailer and closes the file.
 */
#include "qm/engine/encode/sound_file.hpp"

#include "encode/audio_track.hpp"
#include "encode/ffmpeg_handles.hpp"

namespace qm_engine::encode {

struct SoundFileWriter::State {
  AVFormatContext* out = nullptr;
  // Declared last so it is released first: its threads are joined before the file is closed.
  AudioTrack audio;

  State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() {
    // Done by hand because this body runs before the members are destroyed: left to member order,
    // the track would outlive the file it writes to.
    audio = AudioTrack();
    if (!out) return;
    if (out->pb) {
      // What the muxer holds of an unfinished fragment is dropped; whole ones are on disk.
      avio_closep(&out->pb);
    }
    avformat_free_context(out);
  }
};

std::expected<SoundFileWriter, EncoderError> SoundFileWriter::open(const std::string& path) {
  auto st = std::make_unique<State>();
  if (const int rc = avformat_alloc_output_context2(&st->out, nullptr, nullptr, path.c_str());
      rc < 0 || !st->out)
    return ffmpeg_failure(rc < 0 ? rc : AVERROR_UNKNOWN);
  AVFormatContext* oc = st->out;
  if (const int rc = avio_open(&oc->pb, path.c_str(), AVIO_FLAG_WRITE); rc < 0)
    return ffmpeg_failure(rc);
  const bool global_header = (oc->oformat->flags & AVFMT_GLOBALHEADER) != 0;
  auto track = AudioTrack::add_stream(oc, global_header, SoundCodec::Aac);
  if (!track) return std::unexpected(track.error());
  st->audio = std::move(*track);
  AVDictionary* options = nullptr;
  av_dict_set(&options, "movflags", "+empty_moov+default_base_moof", 0);
  // In microseconds: about one fragment per second of sound.
  av_dict_set(&options, "frag_duration", "1000000", 0);
  const int rc = avformat_write_header(oc, &options);
  av_dict_free(&options);
  if (rc < 0) return ffmpeg_failure(rc);
  oc->flush_packets = 1;
  // Comes after the header, because avformat_write_header may change the stream's time base.
  st->audio.header_written(oc);
  return SoundFileWriter(std::move(st));
}

SoundFileWriter::SoundFileWriter(std::unique_ptr<State> state) : state_(std::move(state)) {}
SoundFileWriter::SoundFileWriter(SoundFileWriter&&) noexcept = default;
SoundFileWriter& SoundFileWriter::operator=(SoundFileWriter&&) noexcept = default;
SoundFileWriter::~SoundFileWriter() = default;

std::expected<void, EncoderError> SoundFileWriter::write(std::span<const float> samples) {
  return state_->audio.push_samples(samples, state_->out);
}

// Uses the writer up; on an early return `st` still closes and frees the output.
std::expected<void, EncoderError> SoundFileWriter::finish() && {
  const std::unique_ptr<State> st = std::move(state_);
  if (auto done = st->audio.finish(st->out); !done) return std::unexpected(done.error());
  if (const int rc = av_write_trailer(st->out); rc < 0) return ffmpeg_failure(rc);
  // Bytes still buffered are written here, so a full disk may show only now. It also nulls pb, so
  // ~State doesn't close it again.
  if (const int rc = avio_closep(&st->out->pb); rc < 0) return ffmpeg_failure(rc);
  return {};
}

}  // namespace qm_engine::encode
