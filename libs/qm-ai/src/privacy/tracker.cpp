/*
 * Joins the private text found in single video frames into tracks, and turns each track into a
 * padded box with time keys. track_finds walks the frames in order, gives each find to the closest
 * open track that same_find accepts or opens a new one, and retires tracks through
 * split_stale_tracks. After the last frame the tracks are sorted and find_keys writes their keys;
 * from_tracked wraps such a result as a clip's find. Tracks refer to frames by index, so the same
 * frame list, in rising time, has to serve throughout.
 */
#include <algorithm>
#include <bit>
#include <cmath>

#include "qm/ai/privacy/privacy.hpp"
#include "qm/core/text/utf8.hpp"

namespace qm_ai::privacy {

namespace {

namespace utf8 = qm_core::text::utf8;
using qm_core::model::clip::PrivacyKey;

constexpr std::int64_t second_us = 1'000'000;

std::vector<char32_t> chars_of(std::string_view text) {
  std::vector<char32_t> out;
  for (std::size_t at = 0; at < text.size();) out.push_back(utf8::next(text, at));
  return out;
}

// Counts single-character inserts, removals and swaps with one row instead of a table: before its
// update row[j] still holds the value for the previous character of `a`, and `diagonal` the one to
// the left of that. "abc" against "abd" gives 1.
std::size_t edit_distance(const std::vector<char32_t>& a, const std::vector<char32_t>& b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      std::size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = up;
    }
  }
  return row[b.size()];
}

float centre_x(const Box& b) { return b.x + b.width / 2; }
float centre_y(const Box& b) { return b.y + b.height / 2; }

// Tells whether a find can continue a track. Equal text within a second is enough wherever its box
// is; differing text must also be close in spelling and near the track's last box.
bool same_find(const FindTrack& track, bool taken, const LineFind& find,
               const std::vector<FrameText>& frames, std::size_t i) {
  if (taken || track.kind != find.kind) return false;
  if (frames[i].time_us - frames[track.last_sample].time_us > second_us) return false;
  if (track.text == find.text) return true;
  auto a = chars_of(track.text), b = chars_of(find.text);
  // Up to three tenths of the longer text may differ, which absorbs misread letters: with 10
  // characters 3 edits pass (30 > 30 is false) and 4 don't. Integers avoid rounding at the limit.
  if (edit_distance(a, b) * 10 > 3 * std::max(a.size(), b.size())) return false;
  const Box& last = track.keys.back().box;
  if (std::fabs(centre_y(last) - centre_y(find.box)) >
      1.5f * std::max(last.height, find.box.height))
    return false;
  return std::fabs(centre_x(last) - centre_x(find.box)) <= std::max(last.width, find.box.width);
}

// Maps a float to an integer that sorts in total order, so NaN has a fixed place too. Negative
// values get their lower 31 bits flipped: -0.0 becomes -1, just below the 0 of 0.0.
std::int32_t total_key(float f) {
  auto bits = std::bit_cast<std::int32_t>(f);
  return bits ^ static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 31) >> 1);
}

// Both margins follow the line's height, so a long line gets no wider margin than a short one. A
// height of 0.1 adds 0.032 at each side and 0.017 above and below, cut off at the frame's edges 0
// and 1.
Box padded(const Box& b) {
  float hp = 0.3f * b.height + 0.002f, vp = 0.15f * b.height + 0.002f;
  float left = std::max(b.x - hp, 0.0f), top = std::max(b.y - vp, 0.0f);
  float right = std::min(b.x + b.width + hp, 1.0f), bottom = std::min(b.y + b.height + vp, 1.0f);
  return {left, top, right - left, bottom - top};
}

PrivacyKey key_at(std::int64_t t, const Box& b) {
  return {qm_core::Time{t}, b.x, b.y, b.width, b.height};
}
bool same_box(const PrivacyKey& k, const Box& b) {
  return k.x == b.x && k.y == b.y && k.w == b.width && k.h == b.height;
}

// Takes the track by value because its label is moved out; `track.keys` must hold at least one
// sample.
TrackedFind find_keys(FindTrack track, const std::vector<FrameText>& frames, std::int64_t end_us) {
  const auto& s = track.keys;
  const std::size_t first = track.first_sample, last_seen = track.last_sample;
  // The text may have appeared at any moment since the frame before, so the span opens 1 µs after
  // it: with frames 125000 µs apart, a track first seen in frame 2 starts at 125001. The end
  // mirrors this up to the next frame, or up to `end_us` after the last one.
  std::int64_t start = first == 0 ? 0 : frames[first - 1].time_us + 1;
  std::int64_t end = last_seen + 1 < frames.size() ? frames[last_seen + 1].time_us - 1
                                                   : std::max(frames[last_seen].time_us, end_us);
  std::vector<PrivacyKey> keys{key_at(start, padded(s[0].box))};
  for (std::size_t k = 1; k < s.size(); ++k) {
    bool last = k + 1 == s.size();
    // Keeps only the ends of a run of equal boxes. For boxes A A A B the second is dropped, the
    // third stays so that the box holds still until then, and B is kept as the last. Testing
    // `last` first keeps s[k + 1] in range.
    if (last || !(s[k].box == s[k - 1].box) || !(s[k].box == s[k + 1].box))
      keys.push_back(key_at(frames[s[k].sample].time_us, padded(s[k].box)));
  }
  Box p = padded(s.back().box);
  // When the last two keys already hold the final box, the later one is moved to the end instead
  // of adding a third equal key.
  if (keys.size() >= 2 && same_box(keys.back(), p) && same_box(keys[keys.size() - 2], p))
    keys.back().t = qm_core::Time{end};
  else if (keys.back().t.us < end)
    keys.push_back(key_at(end, p));
  return {std::move(track.label), std::move(keys), track.kind};
}

}  // namespace

std::pair<std::vector<FindTrack>, std::vector<FindTrack>> split_stale_tracks(
    std::vector<FindTrack> open, std::size_t current, const std::vector<FrameText>& samples) {
  std::vector<FindTrack> still, closed;
  for (FindTrack& t : open) {
    if (samples[current].time_us - samples[t.last_sample].time_us > second_us)
      closed.push_back(std::move(t));
    else
      still.push_back(std::move(t));
  }
  return {std::move(still), std::move(closed)};
}

// Orders by first frame, then from top to bottom. Raw bits of floats that aren't negative sort as
// their values do.
bool closed_track_order(const FindTrack& a, const FindTrack& b) {
  if (a.first_sample != b.first_sample) return a.first_sample < b.first_sample;
  return std::bit_cast<std::uint32_t>(a.keys.front().box.y) <
         std::bit_cast<std::uint32_t>(b.keys.front().box.y);
}

std::vector<TrackedFind> track_finds(const std::vector<FrameText>& frames,
                                     const FindOptions& options, std::int64_t end_us) {
  std::vector<FindTrack> active, finished;
  std::vector<LineFind> previous;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    std::vector<LineFind> finds;
    // A frame without a line list wasn't read, so the finds before it are repeated and their
    // tracks live on. An empty list differs: it was read and yields no finds.
    if (!frames[i].lines) {
      finds = previous;
    } else {
      for (const auto& line : *frames[i].lines) {
        auto more = rules::find_private_text(line, options);
        std::move(more.begin(), more.end(), std::back_inserter(finds));
      }
    }
    // Runs parallel to `active`, so both must grow together. A new track counts as taken at once,
    // which keeps a second find of the same frame from joining it.
    std::vector<bool> taken(active.size(), false);
    for (const auto& find : finds) {
      std::optional<std::size_t> candidate;
      float best = 0;
      for (std::size_t k = 0; k < active.size(); ++k) {
        if (!same_find(active[k], taken[k], find, frames, i)) continue;
        const Box& last = active[k].keys.back().box;
        float dx = centre_x(last) - centre_x(find.box), dy = centre_y(last) - centre_y(find.box);
        // Other text costs 10, while the squared distance between centres inside the frame is at
        // most 2, so equal text wins over any nearer track with different text. On a tie the
        // earlier track stays.
        float score = dx * dx + dy * dy + (active[k].text == find.text ? 0.0f : 10.0f);
        if (!candidate || total_key(score) < total_key(best)) candidate = k, best = score;
      }
      if (candidate) {
        auto& t = active[*candidate];
        taken[*candidate] = true;
        t.last_sample = i;
        t.keys.push_back({i, find.box});
      } else {
        active.push_back({find.text, find.label, {{i, find.box}}, i, i, find.kind});
        taken.push_back(true);
      }
    }
    auto [still, closed] = split_stale_tracks(std::move(active), i, frames);
    std::move(closed.begin(), closed.end(), std::back_inserter(finished));
    active = std::move(still);
    previous = std::move(finds);
  }
  std::move(active.begin(), active.end(), std::back_inserter(finished));
  std::stable_sort(finished.begin(), finished.end(), closed_track_order);
  std::vector<TrackedFind> out;
  for (auto& t : finished) out.push_back(find_keys(std::move(t), frames, end_us));
  return out;
}

qm_core::model::clip::PrivacyFind from_tracked(TrackedFind tracked) {
  qm_core::model::clip::PrivacyFind find;
  find.id = qm_core::rec::Uuid::random();
  find.kind = tracked.kind;
  find.label = std::move(tracked.label);
  find.on = true;
  find.keys = std::move(tracked.keys);
  return find;
}

}  // namespace qm_ai::privacy
