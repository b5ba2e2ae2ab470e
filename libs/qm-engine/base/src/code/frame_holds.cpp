/*
 * Records which frames of a video only repeat the one before, so that a frame number can be traced
 * back to the frame it shows. The runs are pairs of first and last frame, both included, in rising
 * order and never overlapping. of_repeats builds them so, parse refuses text that breaks this, and
 * the binary search in shown depends on it. No runs means that each frame shows itself, which is
 * also the answer for a missing or malformed file.
 */
#include "qm/engine/code/frame_holds.hpp"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <system_error>

namespace qm_engine::code {

namespace fs = std::filesystem;

// Only the video's folder counts, so videos in one folder would share this file.
fs::path holds_file(const fs::path& video) { return video.parent_path() / "frames.holds"; }

// Flags {no, yes, yes, no, yes} give the runs 0-2 and 3-4. The flag of frame 0 is ignored, as
// nothing comes before it.
FrameHolds FrameHolds::of_repeats(const std::vector<bool>& repeats) {
  FrameHolds h;
  for (std::size_t i = 1; i < repeats.size() && i <= UINT32_MAX; ++i) {
    if (!repeats[i]) continue;
    const auto at = std::uint32_t(i);
    if (!h.runs_.empty() && h.runs_.back().second + 1 == at)
      h.runs_.back().second = at;
    else
      h.runs_.emplace_back(at - 1, at);
  }
  return h;
}

FrameHolds FrameHolds::parse(std::string_view text) {
  FrameHolds h;
  const char* c = text.data();
  const char* const end = c + text.size();
  const auto number = [&](std::uint32_t& n) {
    const auto [next, ec] = std::from_chars(c, end, n);
    if (ec != std::errc{}) return false;
    c = next;
    return true;
  };
  while (c < end) {
    std::uint32_t first = 0, last = 0;
    // Each line is "first last", and only the final newline may be absent. One bad line drops all
    // the runs.
    if (!number(first) || c == end || *c++ != ' ' || !number(last) || (c != end && *c++ != '\n'))
      return {};
    if (last <= first || (!h.runs_.empty() && first <= h.runs_.back().second)) return {};
    h.runs_.emplace_back(first, last);
  }
  return h;
}

FrameHolds FrameHolds::read(const fs::path& video) {
  std::ifstream in(holds_file(video), std::ios::binary);
  if (!in) return {};
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return {};
  return parse(text);
}

std::uint32_t FrameHolds::shown(std::uint32_t index) const {
  // Finds the first run that starts after `index`; only the run before it can hold the frame. With
  // runs 0-2 and 3-4, frame 2 shows 0, 4 shows 3 and 5 shows itself.
  auto it = std::upper_bound(runs_.begin(), runs_.end(), index,
                             [](std::uint32_t i, const auto& run) { return i < run.first; });
  if (it == runs_.begin()) return index;
  --it;
  return index <= it->second ? it->first : index;
}

std::string FrameHolds::text() const {
  std::string out;
  for (const auto& [first, last] : runs_)
    out += std::to_string(first) + " " + std::to_string(last) + "\n";
  return out;
}

std::expected<void, std::string> FrameHolds::write(const fs::path& video) const {
  const fs::path file = holds_file(video);
  // Written beside the file and then renamed over it, so a reader never meets half a list.
  const fs::path part = fs::path(file).concat(".part");
  const std::string body = text();
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out.write(body.data(), std::streamsize(body.size()));
    // Closed before the check, so that a failure to flush is seen too.
    out.close();
    if (!out) {
      std::error_code ec;
      fs::remove(part, ec);
      return std::unexpected("couldn't write " + part.string());
    }
  }
  std::error_code ec;
  fs::rename(part, file, ec);
  if (ec) {
    fs::remove(part, ec);
    return std::unexpected(ec.message());
  }
  return {};
}

}  // namespace qm_engine::code
