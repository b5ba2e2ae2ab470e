/*
 * Takes single frames from a video or still picture and describes them with tags and, in the notes
 * variant, with the text read from them. `grab_frame` gets one frame, decoding a PNG directly
 * where it can and running the converter otherwise. `each_frame` repeats this over a list of times
 * and hands each frame to a callback that builds the result. The functions ending in `_with` use
 * models the caller has already loaded, while `grab_frames` and `note_frames` load them on each
 * call and then pass them on.
 */
#include "qm/ai/vision/frame_notes.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "total_order.hpp"
#include "qm/ai/resample.hpp"
#include "qm/engine/picture/picture.hpp"

namespace qm_ai::vision {

namespace {

// `frame_grab_args` has the same limit written into its scale filter, so the two must change
// together for both routes to give equal widths.
constexpr std::uint32_t k_widest = 1920;

// Keeps "unavailable" as its own kind, so a caller can tell it from a failure; the other errors
// become plain text.
TextReadError read_error(const VisionError& error) {
  if (std::holds_alternative<Unavailable>(error)) return ReadUnavailable{};
  return Message{error_text(error)};
}

bool is_png(const std::string& media) {
  std::string ext = std::filesystem::path(media).extension().string();
  // Lowers ASCII letters only, whatever the locale, so ".PNG" matches too.
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return ext == ".png";
}

// A still PNG decoded here, at most 1920 wide, as RGB; none when it doesn't decode.
std::optional<PixelFrame> decoded_png(const std::string& media) {
  auto picture = qm_engine::sprite::load_png_file(media);
  if (!picture || picture->width == 0 || picture->height == 0) return std::nullopt;
  if (picture->width > k_widest) {
    // 3840 × 2160 becomes 1920 × 1080. A very flat picture could round to no rows: 4000 × 1 gives
    // 0.48, which is raised to 1.
    const auto height = static_cast<std::uint32_t>(std::max<double>(
        1.0, std::round(static_cast<double>(picture->height) * k_widest / picture->width)));
    *picture = picture::resample(*picture, k_widest, height, picture::Filter::triangle);
  }
  PixelFrame frame;
  frame.width = picture->width;
  frame.height = picture->height;
  frame.pixels.resize(std::size_t{frame.width} * frame.height * 3);
  // The source has four bytes a pixel and the frame three; the fourth is dropped, not blended.
  for (std::size_t i = 0, n = std::size_t{frame.width} * frame.height; i < n; ++i)
    std::copy_n(&picture->pixels[i * 4], 3, &frame.pixels[i * 3]);
  return frame;
}

}  // namespace

std::vector<std::string> frame_grab_args(const std::string& media, std::int64_t time_us,
                                         bool still) {
  std::vector<std::string> args{"-hide_banner", "-loglevel", "error"};
  if (!still) {
    // Placed before "-i", the option seeks in the input instead of decoding everything up to that
    // time. 1500000 µs is written as "1.500".
    args.emplace_back("-ss");
    args.push_back(fmt::format("{:.3f}", static_cast<double>(time_us) / 1000000.0));
  }
  args.emplace_back("-i");
  args.push_back(media);
  // The width is limited to 1920 without enlarging smaller pictures; -2 keeps the proportions and
  // makes the height even.
  for (const char* a : {"-frames:v", "1", "-vf", "scale='min(1920,iw)':-2,format=rgb24", "-f",
                        "image2pipe", "-c:v", "ppm", "pipe:1"})
    args.emplace_back(a);
  return args;
}

std::expected<std::optional<PixelFrame>, TextReadError> grab_frame(const std::string& media,
                                                                   std::int64_t time_us,
                                                                   bool still) {
  // A PNG that doesn't decode here isn't an error yet: it falls through to the converter.
  if (still && is_png(media))
    if (auto frame = decoded_png(media)) return std::optional<PixelFrame>(std::move(*frame));
  auto converter = Converter::start(frame_grab_args(media, time_us, still));
  if (!converter) return std::unexpected(read_error(converter.error()));
  auto frame = converter->read_frame("P6", 3);
  if (!frame) {
    converter->stop();
    return std::unexpected(Message{error_text(frame.error())});
  }
  // The converter was asked for one frame only, so it ends by itself. The optional is empty if it
  // sent none.
  converter->wait();
  return std::move(*frame);
}

namespace {

// `make` for each time's frame, in order; times without a frame left out. The stop flag is
// read before each grab.
template <class T, class Make>
std::expected<std::vector<T>, TextReadError> each_frame(const std::string& media,
                                                        const std::vector<std::int64_t>& times,
                                                        bool still, const std::atomic<bool>& stop,
                                                        const Make& make) {
  std::vector<T> out;
  for (const std::int64_t t : times) {
    if (stop.load()) return std::unexpected(Stopped{});
    auto frame = grab_frame(media, t, still);
    if (!frame) return std::unexpected(frame.error());
    // A time that gives no frame is skipped, so the result can be shorter than `times`; match
    // results by their time, not by index.
    if (!*frame) continue;
    auto made = make(t, **frame);
    // The first failure ends the run and drops the results gathered so far.
    if (!made) return std::unexpected(made.error());
    out.push_back(std::move(*made));
  }
  return out;
}

}  // namespace

std::expected<std::vector<TaggedFrame>, TextReadError> grab_frames_with(
    tags_onnx::TagModel& model, const std::string& media, const std::vector<std::int64_t>& times,
    bool still, const std::atomic<bool>& stop) {
  return each_frame<TaggedFrame>(
      media, times, still, stop,
      [&](std::int64_t t, PixelFrame& frame) -> std::expected<TaggedFrame, TextReadError> {
        // Tagging must come before the return, which moves the pixels out of `frame`.
        auto tags = tags_onnx::tag_picture(model, frame.width, frame.height, frame.pixels);
        if (!tags) return std::unexpected(Message{tags.error()});
        return TaggedFrame{t, std::move(frame), std::move(*tags)};
      });
}

std::expected<std::vector<TaggedFrame>, TextReadError> grab_frames(
    const std::string& media, const std::vector<std::int64_t>& times, bool still,
    const std::atomic<bool>& stop) {
  auto model = tags_onnx::load_tag_model();
  if (!model) return std::unexpected(Message{error_text(model.error())});
  return grab_frames_with(*model, media, times, still, stop);
}

std::expected<std::vector<TaggedFrame>, TextReadError> frames_at_times(
    const std::string& media, const std::vector<std::int64_t>& times, bool still,
    const std::atomic<bool>& stop, const FrameGrabber& grabber) {
  // A still has one frame, so `times` is ignored, even when empty, and the grabber is asked for
  // time 0.
  if (still) return grabber(media, std::vector<std::int64_t>{0}, true, stop);
  // Returns before the grabber is called, so no model is loaded for nothing.
  if (times.empty()) return std::vector<TaggedFrame>{};
  return grabber(media, std::vector<std::int64_t>(times), false, stop);
}

// The weights add up to 256, so white stays 255; pure red gives 77 * 255 / 256 = 76. If `pixels`
// is shorter than the size says, the remaining grey values stay 0.
std::vector<unsigned char> grey_of(const PixelFrame& rgb) {
  const std::size_t n = std::size_t{rgb.width} * rgb.height;
  std::vector<unsigned char> grey(n);
  for (std::size_t i = 0; i < n && i * 3 + 2 < rgb.pixels.size(); ++i) {
    const unsigned r = rgb.pixels[i * 3], g = rgb.pixels[i * 3 + 1], b = rgb.pixels[i * 3 + 2];
    grey[i] = static_cast<unsigned char>((77 * r + 150 * g + 29 * b) / 256);
  }
  return grey;
}

// Text is optional and tags are not: with no reader, or when reading fails, `texts` stays empty,
// but a tagging failure fails the whole call.
std::expected<std::vector<FrameNotes>, TextReadError> note_frames_with(
    tags_onnx::TagModel& tags, TextReader* reader, const std::string& media,
    const std::vector<std::int64_t>& times, bool still, const std::atomic<bool>& stop) {
  return each_frame<FrameNotes>(
      media, times, still, stop,
      [&](std::int64_t t, PixelFrame& rgb) -> std::expected<FrameNotes, TextReadError> {
        FrameNotes notes;
        notes.time_us = t;
        if (reader != nullptr) {
          const std::vector<unsigned char> grey = grey_of(rgb);
          if (auto lines = reader->read_text(rgb.width, rgb.height, grey)) {
            // Orders the lines from top to bottom; lines with equal keys keep the reader's order.
            std::stable_sort(lines->begin(), lines->end(),
                             [](const TextLine& a, const TextLine& b) {
                               return total_order_key(a.box.y) < total_order_key(b.box.y);
                             });
            for (TextLine& line : *lines) notes.texts.push_back(std::move(line.text));
          }
        }
        auto tagged = tags_onnx::tag_picture(tags, rgb.width, rgb.height, rgb.pixels);
        if (!tagged) return std::unexpected(Message{tagged.error()});
        notes.tags = std::move(*tagged);
        return notes;
      });
}

std::expected<std::vector<FrameNotes>, TextReadError> note_frames(
    const std::string& media, const std::vector<std::int64_t>& times, bool still,
    const std::atomic<bool>& stop) {
  auto tags = tags_onnx::load_tag_model();
  if (!tags) return std::unexpected(Message{error_text(tags.error())});
  // A reader that can't be loaded is passed on as null, so the frames still get their tags.
  auto reader = TextReader::load(nullptr);
  return note_frames_with(*tags, reader ? &*reader : nullptr, media, times, still, stop);
}

}  // namespace qm_ai::vision
