/*
 * Runs the converter program and cuts its output into pixel frames. Bytes flow from the child's
 * pipe through FrameStream's buffer to `read_pixel_frame`, which parses a text header and then
 * takes exactly the pixel bytes it announces. Frames follow each other without a separator, so
 * each read must stop precisely where the next header starts. Converter ties the child and the
 * stream together and ends a child that stays silent too long.
 */
#include "qm/ai/vision/frame_pipe.hpp"

#include <algorithm>
#include <charconv>
#include <utility>
#include <mutex>

#include "vision/child_process.hpp"

namespace qm_ai::vision {

// Overwrites the buffer from its start, so it may be called only when `at_` equals `end_`;
// otherwise unread bytes are lost. False means the end of the stream.
std::expected<bool, std::error_code> FrameStream::fill() {
  auto got = source_(buffer_);
  if (!got) return std::unexpected(got.error());
  at_ = 0;
  end_ = *got;
  return end_ > 0;
}

std::expected<std::optional<unsigned char>, std::error_code> FrameStream::next_byte() {
  if (at_ == end_) {
    auto more = fill();
    if (!more) return std::unexpected(more.error());
    if (!*more) return std::nullopt;
  }
  return buffer_[at_++];
}

// Fills all of `into` or fails. With 10 bytes buffered and 25 wanted, it copies 10, refills and
// copies up to 15 more. An end of stream on the way is an error here, unlike in `next_byte`.
std::expected<void, std::error_code> FrameStream::read_exact(std::span<unsigned char> into) {
  std::size_t done = 0;
  while (done < into.size()) {
    if (at_ == end_) {
      auto more = fill();
      if (!more) return std::unexpected(more.error());
      if (!*more) return std::unexpected(std::make_error_code(std::errc::io_error));
    }
    auto take = std::min(end_ - at_, into.size() - done);
    std::copy_n(buffer_.begin() + static_cast<std::ptrdiff_t>(at_), take,
                into.begin() + static_cast<std::ptrdiff_t>(done));
    at_ += take;
    done += take;
  }
  return {};
}

namespace {

bool is_space(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

std::optional<std::uint32_t> header_number(std::string_view token) {
  // from_chars doesn't accept a plus sign, so one is removed first; a second one fails the digit
  // check.
  if (!token.empty() && token.front() == '+') token.remove_prefix(1);
  if (token.empty()) return std::nullopt;
  for (char c : token)
    if (c < '0' || c > '9') return std::nullopt;
  std::uint32_t value = 0;
  auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
  // Digits too large for 32 bits, such as 4294967296, end here with an out-of-range error.
  if (ec != std::errc() || end != token.data() + token.size()) return std::nullopt;
  return value;
}

// A header token longer than this is not a header (widths fit in ten digits).
constexpr std::size_t longest_token = 16;

VisionError bad_frames() { return message("couldn't read the video's frames"); }

}  // namespace

// Reads one frame, such as "P6 640 360 255" followed by 640 * 360 * 3 = 691200 bytes. An end of
// stream before the header is complete gives an empty optional; one inside the pixels gives an
// error.
std::expected<std::optional<PixelFrame>, VisionError> read_pixel_frame(FrameStream& stream,
                                                                       std::string_view magic,
                                                                       unsigned channels) {
  std::vector<std::string> tokens;
  std::string current;
  while (tokens.size() < 4) {
    auto byte = stream.next_byte();
    if (!byte) return std::unexpected(Io{byte.error()});
    if (!*byte) return std::nullopt;
    unsigned char c = **byte;
    if (is_space(c)) {
      // A token is complete only at the space after it. The fourth one therefore uses up exactly
      // one space and ends the loop with the stream at the first pixel byte; skipping more spaces
      // would eat pixels of equal value.
      if (!current.empty()) tokens.push_back(std::exchange(current, {}));
      continue;
    }
    if (current.size() == longest_token) return std::unexpected(bad_frames());
    current.push_back(static_cast<char>(c));
  }
  auto width = header_number(tokens[1]);
  auto height = header_number(tokens[2]);
  const bool sized =
      tokens[0] == magic && width && height && *width != 0 && *height != 0 && tokens[3] == "255";
  const std::uint64_t bytes = sized ? std::uint64_t{*width} * *height * channels : 0;
  // The size is checked before the pixel vector is allocated.
  if (!sized || bytes > largest_frame_bytes) return std::unexpected(bad_frames());
  PixelFrame frame{*width, *height, std::vector<unsigned char>(static_cast<std::size_t>(bytes))};
  if (auto read = stream.read_exact(frame.pixels); !read) return std::unexpected(Io{read.error()});
  return frame;
}

// `middle` holds the input and filters and goes before the output options. The choice decides what
// must be read back: pgm is "P5" with one channel, ppm is "P6" with three.
std::vector<std::string> converter_args(const std::vector<std::string>& middle, bool grey) {
  std::vector<std::string> args{"-hide_banner", "-loglevel", "error"};
  args.insert(args.end(), middle.begin(), middle.end());
  for (const char* a : {"-f", "image2pipe", "-c:v", grey ? "pgm" : "ppm", "pipe:1"})
    args.emplace_back(a);
  return args;
}

namespace {
std::mutex program_lock;
std::optional<std::string> program_for_tests;
}  // namespace

// The stream's callback holds `this`, so a State must never change its address. That is why
// Converter keeps it behind a pointer and moves only the pointer.
struct Converter::State {
  ChildProcess child;
  std::chrono::milliseconds answer_within;
  bool hung = false;
  FrameStream stream{
      [this](std::span<unsigned char> into) -> std::expected<std::size_t, std::error_code> {
        auto got = child.read_some(into, answer_within);
        // Silence past the limit ends the child at once. `hung` records the reason, because the
        // stream passes on just the error code.
        if (!got && got.error() == timed_out()) {
          hung = true;
          child.kill_and_wait();
        }
        return got;
      }};
};

void Converter::set_program_for_tests(std::optional<std::string> program) {
  std::scoped_lock hold(program_lock);
  program_for_tests = std::move(program);
}

Converter::Converter(std::unique_ptr<State> state) : state_(std::move(state)) {}
Converter::Converter(Converter&&) noexcept = default;
// Defaulted here because unique_ptr needs the complete State to delete it. Destroying the State
// also ends a child that is still running.
Converter::~Converter() = default;

std::expected<Converter, VisionError> Converter::start(const std::vector<std::string>& args,
                                                       std::chrono::milliseconds answer_within) {
  std::filesystem::path program;
  {
    // The lock covers only the choice of program, not the start of the child.
    std::scoped_lock hold(program_lock);
    program = program_for_tests ? std::filesystem::path(*program_for_tests) : converter_program();
  }
  auto child = ChildProcess::start(program, args, true);
  if (!child) return std::unexpected(Io{child.error()});
  return Converter(std::unique_ptr<State>(new State{std::move(*child), answer_within}));
}

FrameStream& Converter::stream() { return state_->stream; }

std::expected<std::optional<PixelFrame>, VisionError> Converter::read_frame(std::string_view magic,
                                                                            unsigned channels) {
  auto frame = read_pixel_frame(state_->stream, magic, channels);
  // Replaces the bare timeout error with a message that says what happened.
  if (!frame && state_->hung)
    return std::unexpected(message("the frame converter stopped answering and was ended"));
  return frame;
}
// Read the stream to its end first, or use `stop`: a child blocked on a full pipe never exits, and
// this wait has no time limit.
int Converter::wait() { return state_->child.wait(); }
void Converter::stop() { state_->child.kill_and_wait(); }
bool Converter::running() { return state_->child.running(); }

}  // namespace qm_ai::vision
