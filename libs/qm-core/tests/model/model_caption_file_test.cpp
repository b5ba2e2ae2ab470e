// Subtitle file text of a project's captions, compared as whole texts: cue order, the two time
// forms, unwrapped hours, negative times, blank lines and WebVTT's markup characters.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/clip/text_content.hpp"
#include "qm/core/model/project/caption_file.hpp"
#include "qm/core/model/project/project.hpp"

namespace model_caption_file_test {

namespace model = qm_core::model;
using model::project::caption_file_text;
using model::project::CaptionFileFormat;
using qm_core::Time;

struct Caption {
  std::int64_t start_us, duration_us;
  std::string text;
  model::clip::ClipKind kind = model::clip::ClipKind::Caption;
};

model::project::Project with(const std::vector<Caption>& captions) {
  model::project::Project p = model::project::new_project("Captions");
  for (const Caption& c : captions) {
    auto clip = model::clip::Clip::make(c.kind, model::clip::TrackKind::Captions, Time{c.start_us},
                                        Time{c.duration_us});
    model::clip::TextContent text;
    text.text = c.text;
    clip.content = model::clip::ClipContent{};
    clip.content->emplace<model::clip::TextContent>(std::move(text));
    p.timeline.clips.push_back(std::move(clip));
  }
  return p;
}

TEST(CaptionFile, CuesInStartOrderInBothForms) {
  const auto p = with({{2'500'000, 1'250'500, "Second"},
                       {0, 999'999, "First"},
                       {2'500'000, 1'000, "Same start, stored later"},
                       {5'000'000, 1'000'000, "A title", model::clip::ClipKind::Title}});
  EXPECT_EQ(caption_file_text(p, CaptionFileFormat::srt),
            "1\n00:00:00,000 --> 00:00:00,999\nFirst\n\n"
            "2\n00:00:02,500 --> 00:00:03,750\nSecond\n\n"
            "3\n00:00:02,500 --> 00:00:02,501\nSame start, stored later\n\n");
  EXPECT_EQ(caption_file_text(p, CaptionFileFormat::vtt),
            "WEBVTT\n\n"
            "00:00:00.000 --> 00:00:00.999\nFirst\n\n"
            "00:00:02.500 --> 00:00:03.750\nSecond\n\n"
            "00:00:02.500 --> 00:00:02.501\nSame start, stored later\n\n");
}

TEST(CaptionFile, TimesAndTexts) {
  struct Row {
    Caption caption;
    std::string srt, vtt;  // the one cue, without its number
  };
  constexpr std::int64_t top = std::numeric_limits<std::int64_t>::max();
  const Row rows[] = {
      // Hours go on past a day; every field keeps its width.
      {{(25LL * 3600 + 61) * 1'000'000 + 7'000, 3'600'000'000, "Late"},
       "25:01:01,007 --> 26:01:01,007\nLate\n",
       "25:01:01.007 --> 26:01:01.007\nLate\n"},
      {{-2'000'000, 3'000'000, "Before zero"},
       "00:00:00,000 --> 00:00:01,000\nBefore zero\n",
       "00:00:00.000 --> 00:00:01.000\nBefore zero\n"},
      // A length past the end of time stops there instead of wrapping to a negative end.
      {{1'000'000, top, "Long"},
       "00:00:01,000 --> 2562047788:00:54,775\nLong\n",
       "00:00:01.000 --> 2562047788:00:54.775\nLong\n"},
      // A blank line would end the cue early: inner blank lines go, line breaks stay.
      {{0, 1'000'000, "one\r\n\n  \ntwo\n"},
       "00:00:00,000 --> 00:00:01,000\none\ntwo\n",
       "00:00:00.000 --> 00:00:01.000\none\ntwo\n"},
      {{0, 1'000'000, "a <b> & c"},
       "00:00:00,000 --> 00:00:01,000\na <b> & c\n",
       "00:00:00.000 --> 00:00:01.000\na &lt;b&gt; &amp; c\n"},
  };
  for (const Row& r : rows) {
    const auto p = with({r.caption});
    EXPECT_EQ(caption_file_text(p, CaptionFileFormat::srt), "1\n" + r.srt + "\n") << r.caption.text;
    EXPECT_EQ(caption_file_text(p, CaptionFileFormat::vtt), "WEBVTT\n\n" + r.vtt + "\n")
        << r.caption.text;
  }
}

TEST(CaptionFile, NothingToShowGivesNoCues) {
  const auto p = with({{0, 1'000'000, " \n\t"}, {0, 1'000'000, ""}});
  EXPECT_EQ(caption_file_text(p, CaptionFileFormat::srt), "");
  EXPECT_EQ(caption_file_text(p, CaptionFileFormat::vtt), "WEBVTT\n\n");
  auto no_content = with({{0, 1'000'000, "x"}});
  no_content.timeline.clips[0].content.reset();
  EXPECT_EQ(caption_file_text(no_content, CaptionFileFormat::srt), "");
}

}  // namespace model_caption_file_test
