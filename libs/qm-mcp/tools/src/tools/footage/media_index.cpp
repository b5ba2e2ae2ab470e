/*
 * Turns what the on-device reader saw in sampled frames into index entries. Each frame's lines
 * first pass the privacy rules, and only those left are measured for the kind words added to its
 * tags, so a dropped line shapes neither the stored text nor the kinds. A stop, an uninstalled tag
 * model and other reader errors come back as separate failures.
 */
#include "tools/footage/media_index.hpp"

#include <algorithm>

#include "qm/ai/privacy/privacy.hpp"
#include "qm/ai/vision/frame_notes.hpp"
#include "qm/ai/vision/tags.hpp"
#include "qm/core/text/utf8.hpp"
#include "tools/footage/index_steps.hpp"

namespace qm_mcp::media_index {

namespace utf8 = qm_core::text::utf8;

namespace {

// A single mark anywhere in the line is enough, so the caller asks for a share of the lines rather
// than for one.
bool code_like(std::string_view line) {
  if (line.find_first_of("{}") != std::string_view::npos) return true;
  for (const char* mark : {"();", "=>", "->", "::", "</", "/>", "==", "!=", "&&", "||", "fn ",
                           "def ", "const ", "let ", "import ", "return ", "function", "#include"})
    if (line.find(mark) != std::string_view::npos) return true;
  return line.ends_with(';');
}

// At least 70% of the visible characters must be digits or counting marks: "$1,200 up" has 6 of 8,
// 60 against 56, and counts. A line with no visible characters doesn't.
bool numeric(std::string_view line) {
  static constexpr std::u32string_view counted = U"%$€£.,:-+kKmM";
  const std::vector<char32_t> chars = visible_chars(line);
  const auto hits = std::ranges::count_if(chars, [](char32_t c) {
    return (c >= U'0' && c <= U'9') || counted.find(c) != std::u32string_view::npos;
  });
  return !chars.empty() && static_cast<std::size_t>(hits) * 10 >= chars.size() * 7;
}

}  // namespace

std::vector<std::string> keep_public_lines(const std::vector<std::string>& lines) {
  const qm_ai::privacy::FindOptions options;  // every built-in kind but the person's own words
  std::vector<std::string> kept;
  for (const std::string& line : lines) {
    const std::string_view trimmed = utf8::trim_white_space(line);
    if (trimmed.empty()) continue;
    qm_ai::privacy::TextLine text;
    text.text = std::string(trimmed);
    text.box = {0, 0, 1, 1};
    // A find drops the whole line instead of masking a part, so no remainder of it reaches the
    // index.
    if (!qm_ai::privacy::rules::find_private_text(text, options).empty()) continue;
    kept.push_back(std::move(text.text));
  }
  return kept;
}

IndexedReading analyze_frame_reading(FrameReading reading) {
  IndexedReading out;
  out.time = reading.time;
  for (TagScore& tag : reading.tags) out.tags.push_back(std::move(tag.word));
  out.lines = keep_public_lines(reading.lines);
  const std::size_t n = out.lines.size();
  if (n == 0) return out;
  std::size_t total = 0, code = 0, numbers = 0;
  std::vector<std::size_t> counts = line_lengths(out.lines);
  for (const std::size_t chars : counts) total += chars;
  for (const std::string& line : out.lines) {
    code += code_like(line) ? 1 : 0;
    numbers += numeric(line) ? 1 : 0;
  }
  std::sort(counts.begin(), counts.end());
  // For an even number of lines this is the upper middle: lengths 5, 10, 20, 40, 50, 60 give 40,
  // too long for "ui".
  const std::size_t median = counts[n / 2];
  std::vector<const char*> kinds{"text"};
  // At least 30% of three or more lines must look like code: of 7 lines, 2 give 20 against 21 and
  // fall short, while 3 pass.
  if (n >= 3 && code * 10 >= n * 3) kinds.push_back("code");
  if (n >= 5 && median < 31) kinds.push_back("ui");
  if (n >= 15 || total >= 400) kinds.push_back("text-heavy");
  if (numbers >= 4) kinds.push_back("chart");
  // The reader's own tags may already hold a kind word, which is then not added again.
  for (const char* kind : kinds)
    if (std::find(out.tags.begin(), out.tags.end(), kind) == out.tags.end())
      out.tags.emplace_back(kind);
  return out;
}

std::vector<IndexedReading> analyze_frame_readings(std::vector<FrameReading> readings) {
  std::vector<IndexedReading> out;
  out.reserve(readings.size());
  for (FrameReading& r : readings) out.push_back(analyze_frame_reading(std::move(r)));
  return out;
}

std::expected<std::vector<IndexedReading>, LookFailure> read_frames_on_device(
    const std::string& media, const std::vector<std::int64_t>& times, bool still,
    const std::atomic<bool>& stop) {
  // Tested before the model, so a stop is reported as stopped even where no model is installed.
  if (stop.load()) return std::unexpected(LookFailure::stopped);
  if (!qm_ai::tags_onnx::tag_model_installed()) return std::unexpected(LookFailure::unavailable);
  // A still picture has one frame, read once.
  auto notes =
      qm_ai::vision::note_frames(media, still ? std::vector<std::int64_t>{0} : times, still, stop);
  if (!notes) {
    if (std::holds_alternative<qm_ai::vision::Stopped>(notes.error()))
      return std::unexpected(LookFailure::stopped);
    return std::unexpected(LookFailure::failed);
  }
  std::vector<FrameReading> readings;
  for (qm_ai::vision::FrameNotes& n : *notes) {
    FrameReading r;
    r.lines = std::move(n.texts);
    for (qm_ai::PictureTag& t : n.tags) r.tags.push_back(TagScore{std::move(t.label), t.score});
    r.time = n.time_us;
    readings.push_back(std::move(r));
  }
  return analyze_frame_readings(std::move(readings));
}

}  // namespace qm_mcp::media_index
