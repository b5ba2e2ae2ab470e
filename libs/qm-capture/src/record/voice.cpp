/*
 * Records a voice-over into a 16-bit stereo WAV file at 48 kHz. start() writes a header for zero
 * bytes of samples, then opens an audio stream whose callback hands float samples to State::take,
 * which converts, appends and counts them. finish() drops the stream, rewrites the header with the
 * real length and returns the duration in microseconds. The destructor calls finish() if the file
 * is still open.
 */
#include "qm/capture/voice.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <vector>

#include "pw/audio_stream.hpp"
#include "pw/connection.hpp"

namespace qm_capture {

namespace {

constexpr std::uint32_t rate = 48000;
constexpr std::uint16_t channels = 2;
constexpr std::uint16_t bytes_per_sample = 2;

// WAV stores numbers least significant byte first; shifting gives that order on any host. The
// caller keeps at + 3 below 44.
void put_u32(std::array<unsigned char, 44>& h, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i)
    h[at + static_cast<std::size_t>(i)] = static_cast<unsigned char>(v >> (8 * i));
}

void put_u16(std::array<unsigned char, 44>& h, std::size_t at, std::uint16_t v) {
  h[at] = static_cast<unsigned char>(v);
  h[at + 1] = static_cast<unsigned char>(v >> 8);
}

// The canonical 44-byte header of 16-bit PCM with `data_bytes` of samples.
std::array<unsigned char, 44> wav_header(std::uint32_t data_bytes) {
  std::array<unsigned char, 44> h{};
  const auto text = [&h](std::size_t at, const char* four) {
    for (int i = 0; i < 4; ++i)
      h[at + static_cast<std::size_t>(i)] = static_cast<unsigned char>(four[i]);
  };
  text(0, "RIFF");
  // The RIFF size leaves out its own tag and size field, so 44 header bytes count as 36.
  put_u32(h, 4, 36 + data_bytes);
  text(8, "WAVE");
  text(12, "fmt ");
  put_u32(h, 16, 16);
  put_u16(h, 20, 1);
  put_u16(h, 22, channels);
  put_u32(h, 24, rate);
  // Bytes per second: 48000 * 2 * 2 = 192000. The next field is the size of one frame, 4 bytes.
  put_u32(h, 28, rate * channels * bytes_per_sample);
  put_u16(h, 32, channels * bytes_per_sample);
  put_u16(h, 34, 8 * bytes_per_sample);
  text(36, "data");
  put_u32(h, 40, data_bytes);
  return h;
}

}  // namespace

struct VoiceRecorder::State {
  std::FILE* file = nullptr;
  // Guards file, frames and failed between take() and finish().
  std::mutex mutex;
  std::uint64_t frames = 0;
  bool failed = false;
  LevelSink level;
  std::unique_ptr<pw::Connection> connection;
  // Declared after the connection so that it is destroyed before it, the same order finish() uses.
  std::unique_ptr<pw::AudioStream> stream;

  void take(std::span<const float> samples) {
    float peak = 0.0f;
    for (const float v : samples) peak = std::max(peak, std::fabs(v));
    // Reported before clamping and outside the lock, so the peak can exceed 1.0 and the sink is
    // still called after a failed write.
    if (level) level(peak);
    std::vector<unsigned char> bytes(samples.size() * bytes_per_sample);
    for (std::size_t i = 0; i < samples.size(); ++i) {
      const float v = std::clamp(samples[i], -1.0f, 1.0f);
      // The clamp keeps this in 16-bit range: 1.0 becomes 32767 and -1.0 becomes -32767.
      const auto s = static_cast<std::int16_t>(std::lrint(v * 32767.0f));
      bytes[2 * i] = static_cast<unsigned char>(static_cast<std::uint16_t>(s));
      bytes[2 * i + 1] = static_cast<unsigned char>(static_cast<std::uint16_t>(s) >> 8);
    }
    std::lock_guard lock(mutex);
    if (!file || failed) return;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
      failed = true;
      return;
    }
    // Samples of both channels are interleaved, so 960 floats add 480 frames.
    frames += samples.size() / channels;
  }
};

VoiceRecorder::VoiceRecorder(std::unique_ptr<State> state) : state_(std::move(state)) {}

VoiceRecorder::~VoiceRecorder() {
  if (state_ && state_->file) (void)finish();
}

std::expected<std::unique_ptr<VoiceRecorder>, CaptureError> VoiceRecorder::start(
    const std::filesystem::path& wav, const std::optional<std::string>& device, LevelSink level) {
  auto st = std::make_unique<State>();
  st->level = std::move(level);
  auto connection = pw::Connection::open(-1, "qm-capture-voice");
  if (!connection) return std::unexpected(system_failure(connection.error()));
  st->connection = std::move(*connection);
  st->file = std::fopen(wav.c_str(), "wb");
  if (!st->file) return std::unexpected(system_failure("the voice-over file couldn't be made"));
  const auto header = wav_header(0);
  if (std::fwrite(header.data(), 1, header.size(), st->file) != header.size()) {
    std::fclose(st->file);
    return std::unexpected(system_failure("the voice-over file couldn't be written"));
  }
  // The State stays at this heap address when its unique_ptr moves into the recorder, so the
  // callback's pointer remains valid.
  State* raw = st.get();
  auto stream = pw::AudioStream::open(*st->connection, device,
                                      [raw](std::span<const float> s) { raw->take(s); });
  if (!stream) {
    // State has no destructor that closes the file, and no VoiceRecorder exists yet to do it.
    std::fclose(st->file);
    st->file = nullptr;
    return std::unexpected(system_failure(stream.error()));
  }
  st->stream = std::move(*stream);
  return std::unique_ptr<VoiceRecorder>(new VoiceRecorder(std::move(st)));
}

std::expected<std::uint64_t, CaptureError> VoiceRecorder::finish() {
  State& s = *state_;
  // Dropped before the lock is taken: if teardown waits for a running callback, that callback can
  // still get the mutex in take().
  s.stream.reset();
  s.connection.reset();
  std::lock_guard lock(s.mutex);
  if (!s.file) return std::unexpected(system_failure("the voice-over has already finished"));
  const std::uint64_t data = s.frames * channels * bytes_per_sample;
  // Capped so that adding 36 in wav_header can't wrap 32 bits; the cap is reached after about 6.2
  // hours.
  const auto header =
      wav_header(static_cast<std::uint32_t>(std::min<std::uint64_t>(data, 0xFFFFFFFFu - 36)));
  const bool ok = !s.failed && std::fseek(s.file, 0, SEEK_SET) == 0 &&
                  std::fwrite(header.data(), 1, header.size(), s.file) == header.size();
  // Closed even when an earlier step failed; clearing the pointer makes a second finish() return
  // an error.
  const bool closed = std::fclose(s.file) == 0;
  s.file = nullptr;
  if (!ok || !closed)
    return std::unexpected(system_failure("the voice-over file couldn't be written"));
  // Multiplying first keeps the fraction of a second: 24000 frames give 500000.
  return s.frames * 1'000'000 / rate;
}

}  // namespace qm_capture
