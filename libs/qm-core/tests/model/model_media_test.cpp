/*
 * Checks how media entries and their nested transcript, beat, matte and face records are read,
 * written and described by schemas. Good input goes through `read_same`, and bad input through
 * `expect_error`, which compares the message from three sources: a parsed tree, buffered content
 * and raw text. The tests separate three things that are easily confused: a missing field, a null,
 * and a real zero. Values that look odd but fit their type are kept as they are.
 */
#include <expected>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/core/model/media/media.hpp"
#include "qm/core/rec/api.hpp"
#include "support/rec_test_support.hpp"

namespace model_media_test {

using namespace qm_test;

namespace rec = qm_core::rec;
namespace media = qm_core::model::media;
using json = nlohmann::json;
using media::MediaRef;
using qm_core::Time;

// The same message from every source (buffered content calls a null "unit value"); the text
// source adds where it stopped.
template <class T>
void expect_error(std::string_view text, const std::string& message) {
  Reads<T> r = read_all<T>(text);
  std::string content = message;
  // "invalid type: " is 14 characters long, so this swaps just the word `null` for `unit value`.
  if (content.starts_with("invalid type: null,")) content.replace(14, 4, "unit value");
  // `error()` may be called only when there is no value, so each assertion has to come before the
  // line that reads the error. A failed one leaves this helper only; the calling test goes on.
  ASSERT_FALSE(r.tree.has_value()) << text;
  EXPECT_EQ(r.tree.error().message, message) << text;
  ASSERT_FALSE(r.content.has_value()) << text;
  EXPECT_EQ(r.content.error().message, content) << text;
  ASSERT_FALSE(r.text.has_value()) << text;
  // Only the start is compared, so the line and column are not fixed by these tests.
  EXPECT_TRUE(r.text.error().message.starts_with(message + " at line "))
      << text << ": " << r.text.error().message;
}

std::string test_file(const std::string& name) {
  // Opened as binary so that line endings reach the comparison unchanged.
  const auto path = std::filesystem::path(QM_TEST_SOURCE_DIR) / "fixtures" / name;
  std::ifstream in(path, std::ios::binary);
  // A fatal assertion cannot be used in a function that returns a value, so a missing file is
  // recorded as a failure and the text comes back empty.
  EXPECT_TRUE(in.good()) << path;
  std::ostringstream s;
  s << in.rdbuf();
  std::string text = s.str();
  // The file may end in a newline that the writer does not produce; one is dropped so the two
  // texts can match.
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// A bare key and value without braces, so it fits both into input objects and into the expected
// output.
constexpr std::string_view kId = R"("id":"b1000000-0000-4000-8000-000000000001")";

// The smallest object that reads: the four required fields. `more` has to bring its own leading
// comma.
std::string entry(std::string_view more = {}) {
  return "{" + std::string(kId) + R"(,"path":"a.mp4","kind":"video","has_audio":true)" +
         std::string(more) + "}";
}

TEST(MediaFixture, ReadsFromEverySourceAndWritesBackByteForByte) {
  const std::string pretty = test_file("project_media.json");
  const auto list = read_same<std::vector<MediaRef>>(pretty);
  ASSERT_EQ(list.size(), 3u);
  const MediaRef& screen = list[0];
  EXPECT_EQ(screen.rotation, 270);
  EXPECT_EQ(screen.footage, qm_core::model::clip::FootageKind::apple_log);
  // The largest unsigned 64-bit value; a detour through a signed integer or a double would change
  // it.
  EXPECT_EQ(screen.bytes, 18446744073709551615u);
  // The reader checks only that the number fits its type and does not adjust it.
  EXPECT_EQ(screen.beats->bar_offset, 9) << "stored unchanged";
  ASSERT_EQ(screen.transcript->words.size(), 2u);
  EXPECT_LT(screen.transcript->words[1].end, screen.transcript->words[1].start)
      << "stored unchanged";
  EXPECT_EQ(list[1].window_corner, 0.0f);
  // A missing duration and a duration of zero are different states, and the third entry holds the
  // zero.
  EXPECT_FALSE(list[1].duration.has_value());
  EXPECT_EQ(list[2].duration, Time{0});
  // The fixture has to be laid out exactly as the pretty writer does it, down to field order and
  // spacing.
  EXPECT_EQ(rec::to_text(list, rec::Style::pretty), pretty);
  EXPECT_EQ(rec::from_tree<std::vector<MediaRef>>(rec::to_tree(list)).value(), list);
}

TEST(MediaRefRecord, MinimalEntry) {
  const MediaRef m = read_same<MediaRef>(entry());
  // The three empty braces are duration, width and height, all unknown; the fields after
  // `has_audio` take their defaults.
  EXPECT_EQ(m, (MediaRef{*qm_core::MediaId::parse("b1000000-0000-4000-8000-000000000001"),
                         "a.mp4",
                         media::MediaKind::video,
                         {},
                         {},
                         {},
                         true}));
  EXPECT_EQ(m.rotation, 0);
  EXPECT_TRUE(m.mattes.empty() && m.faces.empty() && m.stills.empty());
  // Apart from `transparent`, these test whether a value is present, not what it is, so a stored 0
  // would count as set.
  EXPECT_FALSE(m.transparent || m.window_corner || m.footage || m.bytes || m.transcript ||
               m.beats || m.folder || m.input || m.matte);
  // Unknown sizes are written as null; everything at its default is left out.
  EXPECT_EQ(rec::to_text(m), "{" + std::string(kId) +
                                 R"(,"path":"a.mp4","kind":"video","duration":null,"width":null,)"
                                 R"("height":null,"has_audio":true})");
  // Nulls read as none where the field is optional; a looked-at corner of 0 is kept and written.
  EXPECT_EQ(
      read_same<MediaRef>(entry(R"(,"beats":null,"transcript":null,"folder":null,"bytes":null)")),
      m);
  // Unlike `rotation`, which is left out at 0, a corner of 0 is written because it differs from
  // having no value.
  MediaRef corner = read_same<MediaRef>(entry(R"(,"window_corner":0)"));
  EXPECT_EQ(corner.window_corner, 0.0f);
  EXPECT_NE(rec::to_text(corner).find(R"("window_corner":0.0)"), std::string::npos);
}

TEST(MediaRefRecord, ReaderMessages) {
  struct Case {
    std::string text;
    std::string message;
  };
  // With several required fields absent, the first in field order is named. The `Video` case first
  // cuts out the 15 characters of `"kind":"video",` so that the key appears once. 70000 is over
  // the u16 limit of 65535, and 1920.0 is refused for an integer field although it is whole. Null
  // is refused where a field has a plain default, such as `rotation` or `mattes`.
  const Case cases[] = {
      {"{}", "missing field `id`"},
      {R"({"id":"b1000000-0000-4000-8000-000000000001","path":"a","kind":"video"})",
       "missing field `has_audio`"},
      {R"({"has_audio":true})", "missing field `id`"},
      {entry(R"(,"kind":"Video")").replace(entry().find(R"("kind":"video",)"), 15, ""),
       "unknown variant `Video`, expected one of `video`, `audio`, `image`"},
      {entry(R"(,"rotation":70000)"), "invalid value: integer `70000`, expected u16"},
      {entry(R"(,"rotation":null)"), "invalid type: null, expected u16"},
      {entry(R"(,"transparent":null)"), "invalid type: null, expected a boolean"},
      {entry(R"(,"mattes":null)"), "invalid type: null, expected a sequence"},
      {entry(R"(,"beats":120)"), "invalid type: integer `120`, expected struct BeatGrid"},
      {entry(R"(,"width":1920.0)"), "invalid type: floating point `1920.0`, expected u32"},
      {entry(R"(,"width":-1)"), "invalid value: integer `-1`, expected u32"},
      {entry(R"(,"stills":["b2000000-0000-4000-8000-000000000002","x"])"),
       "UUID parsing failed: invalid character: found `x` at 0"},
      {entry(R"(,"footage":"log")"),
       "unknown variant `log`, expected one of `apple_log`, `slog3`, `vlog`, `hlg`, `pq`"},
      {entry(R"(,"transcript":{"language":"en"})"), "missing field `words`"},
      {entry(R"(,"transcript":{"words":[{"text":"a","start":1.5,"end":2}]})"),
       "invalid type: floating point `1.5`, expected i64"},
      {entry(R"(,"mattes":[{"id":7,"label":"a","file":"f"}])"),
       "invalid type: integer `7`, expected a string"},
  };
  for (const Case& c : cases) {
    // Adds the input to failures reported inside the helper, which would otherwise look alike for
    // each case.
    SCOPED_TRACE(c.text);
    expect_error<MediaRef>(c.text, c.message);
  }
}

TEST(MediaRefRecord, ArrayForm) {
  // Left without its closing bracket so that the cases below can add more elements.
  const std::string seven =
      R"(["b1000000-0000-4000-8000-000000000001","a.mp4","video",5000000,1920,1080,true)";
  const MediaRef m = read_same<MediaRef>(seven + "]");
  EXPECT_EQ(m.duration, Time{5'000'000});
  EXPECT_EQ(m.width, 1920u);
  EXPECT_EQ(m.rotation, 0);
  EXPECT_FALSE(m.transparent || m.transcript || m.input || m.bytes);

  // `has_audio` at index 6 is the last required element, so an array may stop after it but not
  // before.
  expect_error<MediaRef>(
      R"(["b1000000-0000-4000-8000-000000000001","a.mp4","video",null,null,null])",
      "invalid length 6, expected struct MediaRef with 20 elements");
  const MediaRef unknown = read_same<MediaRef>(
      R"(["b1000000-0000-4000-8000-000000000001","a.mp4","video",null,null,null,false])");
  EXPECT_FALSE(unknown.duration || unknown.width || unknown.height);
  // Elements eight and nine accept null; the tenth is `rotation`, which does not.
  expect_error<MediaRef>(seven + ",null,null,null]", "invalid type: null, expected u16");
  EXPECT_FALSE(read_same<MediaRef>(seven + ",null,null]").input.has_value());
  // The fourteenth element is a list of ids, checked as strictly as in the object form.
  expect_error<MediaRef>(seven + R"(,null,null,0,null,[],[],["nope"]])",
                         "UUID parsing failed: invalid character: found `n` at 0");

  // Twenty-one elements: too many, in each source's words.
  const std::string long_array =
      seven + R"(,null,null,0,null,[],[],[],null,null,false,null,null,null,0])";
  // A tree knows its full length and can report 21. The text reader notices only that something
  // follows the twentieth element where the array should close.
  EXPECT_EQ(rec::from_tree<MediaRef>(rec::parse_json(long_array).value()).error().message,
            "invalid length 21, expected fewer elements in array");
  EXPECT_TRUE(
      rec::from_text<MediaRef>(long_array).error().message.starts_with("trailing characters"));
}

TEST(MediaRecords, TranscriptsWordsBeatsMattesFaces) {
  EXPECT_TRUE(read_same<media::Transcript>(R"({"words":[]})").words.empty());
  // The number is the index of the missing required element, not the count given: the first two
  // may be absent, so both one-element arrays fail at index 2, `words`.
  expect_error<media::Transcript>(R"(["en"])",
                                  "invalid length 2, expected struct Transcript with 3 elements");
  expect_error<media::Transcript>("[null]",
                                  "invalid length 2, expected struct Transcript with 3 elements");
  expect_error<media::Transcript>(R"([[]])", "invalid type: sequence, expected a string");
  // The array form works at both levels, and a word may leave out its fourth element, `filler`.
  const auto t = read_same<media::Transcript>(R"([null,null,[["hi",0,10]]])");
  EXPECT_FALSE(t.language || t.engine);
  ASSERT_EQ(t.words.size(), 1u);
  EXPECT_FALSE(t.words[0].filler);
  // Nulls are not written back here, unlike an unknown duration or size in a media entry.
  EXPECT_EQ(rec::to_text(t), R"({"words":[{"text":"hi","start":0,"end":10}]})");
  EXPECT_EQ(rec::to_text(media::Word{"um", Time{1}, Time{2}, true}),
            R"({"text":"um","start":1,"end":2,"filler":true})");
  expect_error<media::Word>(R"(["a",1.5,2])", "invalid type: floating point `1.5`, expected i64");

  const auto beat = read_same<media::BeatGrid>(R"({"bpm":120,"first":0})");
  EXPECT_EQ(beat, (media::BeatGrid{120, Time{0}, 0}));
  // `bar_offset` may be missing on reading but is written even at 0, and `bpm` is written as a
  // float.
  EXPECT_EQ(rec::to_text(beat), R"({"bpm":120.0,"first":0,"bar_offset":0})");
  EXPECT_EQ(read_same<media::BeatGrid>("[120,0]"), beat);
  expect_error<media::BeatGrid>(R"({"bpm":120,"first":0,"bar_offset":256})",
                                "invalid value: integer `256`, expected u8");

  expect_error<media::NamedMatte>(R"([1,"a","f"])", "invalid type: integer `1`, expected a string");
  expect_error<media::NamedMatte>(R"({"id":"a","label":"b"})", "missing field `file`");
  expect_error<media::FaceSample>("[0,0.5,0.5,0.1]",
                                  "invalid length 4, expected struct FaceSample with 5 elements");
  // `t` takes a fraction, where a word's `start` and `end` must be integers.
  EXPECT_EQ(read_same<media::FaceSample>("[1.25,0.5,0.5,0.1,0.2]").t, 1.25f);
}

TEST(MediaRecords, Schemas) {
  const json reading = rec::root_schema<MediaRef>();
  EXPECT_EQ(reading.at("description"), "A media file used by the project.");
  EXPECT_EQ(reading.at("required"), json::parse(R"(["id","path","kind","has_audio"])"));
  // The writing schema also requires duration, width and height, because they are written even
  // when unknown, as null. A reader may leave them out.
  const json writing = rec::root_schema<MediaRef>(rec::SchemaOptions{true});
  EXPECT_EQ(writing.at("required"),
            json::parse(R"(["id","path","kind","duration","width","height","has_audio"])"));
  EXPECT_EQ(reading.at("properties").at("rotation").at("description"),
            "Clockwise turn to show a video upright (phone videos): 0, 90, 180 or 270.\n"
            "`width` and `height` are as shown.");
  EXPECT_FALSE(reading.at("properties").at("rotation").contains("default"))
      << "a skipped default carries no default";

  // `at` throws on a missing key, so a nested type absent from `$defs` fails the test at that
  // lookup.
  const json defs = reading.at("$defs");
  // This default is shown because the field is written even at its default, unlike `rotation`
  // above.
  EXPECT_EQ(defs.at("BeatGrid").at("properties").at("bar_offset").at("default"), 0);
  EXPECT_EQ(defs.at("BeatGrid").at("required"), json::parse(R"(["bpm","first"])"));
  const json& kind = defs.at("MediaKind");
  EXPECT_EQ(kind.at("description"), "The kind of a media file.");
  ASSERT_EQ(kind.at("oneOf").size(), 3u);
  EXPECT_EQ(kind.at("oneOf")[2].at("description"), "Still image.");
  EXPECT_EQ(defs.at("Word").at("required"), json::parse(R"(["text","start","end"])"));
  EXPECT_EQ(defs.at("NamedMatte").at("required"), json::parse(R"(["id","label","file"])"));
}

}  // namespace model_media_test
