/*
 * Turns a project's caption clips into the text of a subtitle file, WebVTT or the numbered form
 * with comma milliseconds. `caption_file_text` gathers one cue for each caption clip that has
 * text, sorts the cues by start, then writes them out; the helpers clean the text and keep the
 * times in range.
 */
#include "qm/core/model/project/caption_file.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

#include <fmt/core.h>

#include "qm/core/model/project/project.hpp"
#include "qm/core/text/utf8.hpp"

namespace qm_core::model::project {

namespace {

struct Cue {
  std::int64_t start = 0, end = 0;
  std::string text;
};

// Negative times become 0 and part milliseconds are cut off, not rounded: 3,723,456,789 µs gives
// 01:02:03.456. Hours aren't wrapped, so from 100 on they take more digits.
std::string timestamp(std::int64_t us, char before_ms) {
  const std::int64_t ms = std::max<std::int64_t>(us, 0) / 1000;
  return fmt::format("{:02}:{:02}:{:02}{}{:03}", ms / 3'600'000, ms / 60'000 % 60, ms / 1000 % 60,
                     before_ms, ms % 1000);
}

bool blank(std::string_view line) { return text::utf8::trim_ascii_space(line).empty(); }

// The caption's lines without blank ones, joined by line feeds; WebVTT's markup characters
// escaped.
std::string cue_text(std::string_view text, CaptionFileFormat format) {
  std::string out;
  std::size_t at = 0;
  // `<=` lets an empty last line have its turn; `at` then becomes size + 1 and ends the loop.
  // Blank lines must go because one would end the cue early.
  while (at <= text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!blank(line)) {
      if (!out.empty()) out += '\n';
      for (const char c : line) {
        if (format == CaptionFileFormat::vtt && c == '&')
          out += "&amp;";
        else if (format == CaptionFileFormat::vtt && c == '<')
          out += "&lt;";
        else if (format == CaptionFileFormat::vtt && c == '>')
          out += "&gt;";
        else
          out += c;
      }
    }
    at = end + 1;
  }
  return out;
}

std::int64_t saturated_end(std::int64_t start, std::int64_t duration) {
  constexpr std::int64_t top = std::numeric_limits<std::int64_t>::max();
  // Subtracting from `top` tests for overflow without causing it. A negative duration counts as 0.
  if (duration > 0 && start > top - duration) return top;
  return start + std::max<std::int64_t>(duration, 0);
}

}  // namespace

std::string caption_file_text(const Project& project, CaptionFileFormat format) {
  std::vector<Cue> cues;
  for (const clip::Clip& c : project.timeline.clips) {
    if (c.kind != clip::ClipKind::Caption || !c.content) continue;
    const auto* text = std::get_if<clip::TextContent>(&*c.content);
    if (!text) continue;
    std::string body = cue_text(text->text, format);
    if (body.empty()) continue;
    cues.push_back({c.start.us, saturated_end(c.start.us, c.duration.us), std::move(body)});
  }
  // Clips stand lane by lane, so captions from several lanes need merging; equal starts keep
  // timeline order.
  std::stable_sort(cues.begin(), cues.end(),
                   [](const Cue& a, const Cue& b) { return a.start < b.start; });

  const bool vtt = format == CaptionFileFormat::vtt;
  const char before_ms = vtt ? '.' : ',';
  std::string out = vtt ? "WEBVTT\n\n" : "";
  std::size_t number = 0;
  for (const Cue& cue : cues) {
    // Counted here, after skipped clips are gone, so numbers run from 1 without gaps.
    if (!vtt) out += fmt::format("{}\n", ++number);
    out += timestamp(cue.start, before_ms) + " --> " + timestamp(cue.end, before_ms) + "\n";
    out += cue.text + "\n\n";
  }
  return out;
}

}  // namespace qm_core::model::project
