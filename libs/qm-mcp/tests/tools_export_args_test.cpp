// The frame and export tools' argument rules over a host that records what it is asked for:
// widths, times and the past-the-end text of render_frame; the checks and the request of
// export_video and export_variants. Nothing is rendered here.
#include <limits>
#include <optional>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/mcp/tools/dispatch.hpp"
#include "qm/mcp/tools/memory_host.hpp"
#include "tools_support.hpp"

namespace tools_export_args_test {

using nlohmann::json;
using qm_mcp::MemoryHost;
using qm_mcp::ToolExportRequest;
using tools_support::first_text;
using tools_support::is_error;

// A host with one 10-second clip that answers frames and exports without drawing.
struct Recorder {
  // The time limits in these tests come from this clip: it starts at 0 and lasts 10,000,000
  // microseconds, so 10 s is the last time that can be asked for.
  MemoryHost host{tools_support::project_with({tools_support::clip_at(0, 10'000'000)})};
  // Holds the time in microseconds and the width of a frame request, in call order. A refused call
  // must leave it empty, which is how the tests tell a refusal from a frame drawn at some other
  // time.
  std::vector<std::pair<std::int64_t, std::uint32_t>> frames;
  std::vector<ToolExportRequest> exports;

  // Both callbacks capture this, so a Recorder has to stay where it was built: a copied or moved
  // one would still write into the vectors of the first. The tests declare it as a local and call
  // through it in place.
  Recorder() {
    host.options().render_frame = [this](qm_core::Time at, std::uint32_t width) {
      frames.emplace_back(at.us, width);
      // Three bytes encode to exactly four base64 characters with no padding: ff d8 ff becomes
      // "/9j/", the data the picture test compares with.
      return std::expected<qm_mcp::Picture, std::string>(qm_mcp::Picture{0xff, 0xd8, 0xff});
    };
    host.options().export_video = [this](const ToolExportRequest& r) -> qm_mcp::Answer {
      exports.push_back(r);
      // The path is the same whatever the request says, so finding it in an answer shows that the
      // host's reply was passed on, not that a format was honoured.
      return json{{"path", "/x/out.webm"}};
    };
  }
  // Goes through the dispatcher by tool name, so argument parsing, checks and answer wrapping all
  // run before and after the callbacks above.
  json call(std::string_view name, json args) {
    return qm_mcp::dispatch::call_tool(host, name, std::move(args));
  }
};

// A width that isn't drawn as given is said in the answer, with the width used.
TEST(RenderFrameTool, WidthIsHeldTo160Through3840AndOddFormsGetTheDefault) {
  // Whole numbers outside the range move to the nearest bound, 100 to 160 and 5000 to 3840, while
  // a negative or fractional width falls back to 960 instead. The bounds 160 and 3840 themselves
  // pass without a remark.
  const struct {
    // Null stands for a call without the width key, see the loop below; a null width is never
    // sent.
    json width;
    std::uint32_t expected;
    // True when the caption must explain that another width was used. A missing width gets the
    // default silently, since nothing the caller asked for was changed.
    bool said;
  } cases[] = {{100, 160, true},      {5000, 3840, true}, {-5, 960, true},   {800.5, 960, true},
               {nullptr, 960, false}, {800, 800, false},  {160, 160, false}, {3840, 3840, false}};
  for (const auto& c : cases) {
    Recorder r;
    json args = {{"time", 1}};
    if (!c.width.is_null()) args["width"] = c.width;
    const json result = r.call("render_frame", args);
    ASSERT_FALSE(is_error(result)) << result.dump();
    // An ASSERT and not an EXPECT, because the next check reads frames[0] and would run off an
    // empty vector.
    ASSERT_EQ(r.frames.size(), 1u);
    EXPECT_EQ(r.frames[0].second, c.expected) << c.width.dump();
    const std::string drawn = std::to_string(c.expected);
    // The remark quotes the width as the caller wrote it. For 100 the whole text is "Frame at 1.00
    // s, 160 px wide. (width 100 isn't a whole number of pixels from 160 to 3840, so 160 px was
    // used)".
    EXPECT_EQ(result["content"][1]["text"],
              "Frame at 1.00 s, " + drawn + " px wide." +
                  (c.said ? " (width " + c.width.dump() +
                                " isn't a whole number of pixels from 160 to 3840, so " + drawn +
                                " px was used)"
                          : std::string()));
  }
}

TEST(RenderFrameTool, AnswersThePictureAsBase64JpegThenItsCaption) {
  Recorder r;
  // The same moment can be given as time in seconds or time_us in microseconds; 2,000,000 here
  // must reach the host unscaled and read as 2.00 s in the caption.
  const json result = r.call("render_frame", {{"time_us", 2'000'000}});
  ASSERT_FALSE(is_error(result)) << result.dump();
  EXPECT_EQ(result["content"][0],
            (json{{"type", "image"}, {"mimeType", "image/jpeg"}, {"data", "/9j/"}}));
  EXPECT_EQ(result["content"][1]["text"], "Frame at 2.00 s, 960 px wide.");
  EXPECT_EQ(r.frames[0].first, 2'000'000);
}

TEST(RenderFrameTool, TimesPastTheEndAreRefusedInSeconds) {
  Recorder r;
  const json late = r.call("render_frame", {{"time", 12.5}});
  EXPECT_TRUE(is_error(late));
  EXPECT_EQ(first_text(late),
            "12.5 s is past the end: the video is 10.0 s long. `time` here is in seconds.");
  // One microsecond too late is already refused, and the message keeps all six decimals, since a
  // rounded "10.0 s is past the end" would contradict itself. It speaks of seconds even though
  // time_us was sent.
  const json in_us = r.call("render_frame", {{"time_us", 10'000'001}});
  EXPECT_EQ(first_text(in_us),
            "10.000001 s is past the end: the video is 10.0 s long. `time` here is in seconds.");
  // Nor is a time before the start drawn as some other time.
  EXPECT_EQ(
      first_text(r.call("render_frame", {{"time", -1}})),
      "-1 s is before the start: the video runs from 0 to 10.0 s. `time` here is in seconds.");
  // Covers the three refused calls above, so it has to come before the accepted call below, which
  // does record a frame.
  EXPECT_TRUE(r.frames.empty());
  // The last moment itself is still a frame.
  EXPECT_FALSE(is_error(r.call("render_frame", {{"time", 10}})));

  // An empty timeline refuses no time: the host is asked.
  MemoryHost empty(tools_support::project_with());
  bool asked = false;
  empty.options().render_frame = [&](qm_core::Time, std::uint32_t) {
    asked = true;
    // The callback fails on purpose: its error text coming back as the answer shows both that the
    // host was reached and that its message is handed on unchanged.
    return std::expected<qm_mcp::Picture, std::string>(std::unexpected(std::string("drawn")));
  };
  const json result = qm_mcp::dispatch::call_tool(empty, "render_frame", {{"time", 99}});
  EXPECT_TRUE(asked);
  EXPECT_EQ(first_text(result), "drawn");
  // The lower bound holds without clips too. With no length to name, the message gives just the
  // start, and -5 microseconds is printed in seconds as -5e-06.
  EXPECT_EQ(first_text(qm_mcp::dispatch::call_tool(empty, "render_frame", {{"time_us", -5}})),
            "-5e-06 s is before the start: `time` here is in seconds, from 0.");
}

// A time that isn't a number is refused by name, never drawn as 0 s.
TEST(RenderFrameTool, TimesThatAreNoNumbersAreRefused) {
  // A time in seconds may be fractional, so its message expects a number; time_us must be a whole
  // number, so 1.5 is refused there. Digits inside a string are not converted in either.
  const struct {
    json args;
    const char* message;
  } cases[] = {
      {{{"time", "abc"}}, "render_frame: time: invalid type: string \"abc\", expected a number"},
      {{{"time", json::array({1})}},
       "render_frame: time: invalid type: sequence, expected a number"},
      {{{"time_us", "2000000"}},
       "render_frame: time_us: invalid type: string \"2000000\", expected a whole number"},
      {{{"time_us", 1.5}},
       "render_frame: time_us: invalid type: floating point `1.5`, expected a whole number"},
  };
  for (const auto& c : cases) {
    Recorder r;
    const json result = r.call("render_frame", c.args);
    EXPECT_TRUE(is_error(result)) << c.args.dump();
    EXPECT_EQ(first_text(result), c.message);
    EXPECT_TRUE(r.frames.empty()) << c.args.dump();
    // playhead_set must refuse the same arguments. Its text isn't compared, as the expected
    // messages begin with the other tool's name.
    EXPECT_TRUE(is_error(r.call("playhead_set", c.args))) << c.args.dump();
  }
}

TEST(RenderFrameTool, WithoutAProjectTheHostSaysSo) {
  MemoryHost none;
  // An explicit empty object, because an empty pair of braces would make a JSON null.
  const json result = qm_mcp::dispatch::call_tool(none, "render_frame", json::object());
  EXPECT_TRUE(is_error(result));
  EXPECT_FALSE(first_text(result).empty());
}

TEST(ExportVideoTool, RefusesBadArgumentsBeforeTheHostIsAsked) {
  // Two kinds of refusal show in the messages: a value of the wrong JSON type is reported with the
  // tool and argument name in front, a value of the right type but out of range with the plain
  // rule. An end of 0 fails without a start because the range then begins at 0.
  const struct {
    json args;
    const char* message;
  } cases[] = {
      {{{"quality", "High"}}, "quality must be web, standard, high or max"},
      {{{"format", "mov"}},
       "ProRes export is only on macOS. Export MP4, or WebM for a see-through video."},
      {{{"format", "mov_alpha"}},
       "ProRes export is only on macOS. Export MP4, or WebM for a see-through video."},
      {{{"end", 0}}, "end must be after start (both in microseconds)"},
      {{{"start", 5}, {"end", 5}}, "end must be after start (both in microseconds)"},
      {{{"bitrate", 0}}, "bitrate must be a positive integer in bits/second"},
      {{{"bitrate", -5}}, "bitrate must be a positive integer in bits/second"},
      {{{"bitrate", 2.5}},
       "export_video: bitrate: invalid type: floating point `2.5`, expected a whole number"},
      {{{"bitrate", "8000000"}},
       "export_video: bitrate: invalid type: string \"8000000\", expected a whole number"},
      {{{"bitrate", 1'000'000'001}}, "bitrate must be a positive integer in bits/second"},
      {{{"reframe", "zoom"}}, "reframe must be fit, fill or follow_cursor"},
      {{{"short_id", "not-a-uuid"}}, "short_id is not a short's id"},
      // Sizes, rates and formats out of range are refused with their range or list, never
      // replaced by a default or the nearest bound.
      {{{"width", -5}}, "width must be a whole number from 2 to 8192 (got -5)"},
      {{{"width", 9000}}, "width must be a whole number from 2 to 8192 (got 9000)"},
      {{{"width", "1920"}},
       "export_video: width: invalid type: string \"1920\", expected a whole number"},
      {{{"height", 0}}, "height must be a whole number from 2 to 8192 (got 0)"},
      {{{"fps", 0}}, "fps must be a whole number from 1 to 120 (got 0)"},
      {{{"fps", 1000}}, "fps must be a whole number from 1 to 120 (got 1000)"},
      {{{"fps", 29.97}},
       "export_video: fps: invalid type: floating point `29.97`, expected a whole number"},
      {{{"format", "avi"}},
       "format must be one of mp4, webm, gif, webp, mov, mov_alpha, svg, lottie, wav (got "
       "\"avi\")"},
      {{{"format", 5}}, "export_video: format: invalid type: integer `5`, expected a string"},
      {{{"quality", 7}}, "export_video: quality: invalid type: integer `7`, expected a string"},
      {{{"match_source_aspect", "yes"}},
       "export_video: match_source_aspect: invalid type: string \"yes\", expected a boolean"},
  };
  for (const auto& c : cases) {
    // A fresh recorder for each case, so an export that slipped through is blamed on the arguments
    // that caused it.
    Recorder r;
    const json result = r.call("export_video", c.args);
    EXPECT_TRUE(is_error(result)) << c.args.dump();
    EXPECT_EQ(first_text(result), c.message) << c.args.dump();
    EXPECT_TRUE(r.exports.empty()) << c.args.dump();
  }
  Recorder r;
  EXPECT_TRUE(is_error(r.call("export_video", {{"aspect", "wide"}})));
  EXPECT_TRUE(r.exports.empty());
}

TEST(ExportVideoTool, HandsTheHostTheRequestItReads) {
  // The end a range gets when the caller gives just a start: the request stays open-ended instead
  // of carrying the length of the video.
  constexpr std::int64_t max_time = std::numeric_limits<std::int64_t>::max();
  using Aspect = qm_core::model::project::Aspect;
  // Starts from a default request and lets the case set the fields it expects to change, so
  // everything not mentioned is required to keep its default.
  const auto request = [](auto&& fill) {
    ToolExportRequest r;
    fill(r);
    return r;
  };
  // A start before 0 is moved to 0, so -3 to 4 becomes 0 to 4. A null quality or
  // match_source_aspect counts as not given. The sizes, rates and bitrate at their limits are here
  // to show that the bounds are inclusive.
  const struct {
    json args;
    ToolExportRequest expected;
  } cases[] = {
      {json::object(), ToolExportRequest{}},
      {{{"start", 5'000'000}},
       request([&](auto& r) { r.range = qm_mcp::TimeSpan{5'000'000, max_time}; })},
      {{{"start", -3}, {"end", 4}}, request([](auto& r) { r.range = qm_mcp::TimeSpan{0, 4}; })},
      {{{"bitrate", 1'000'000'000}}, request([](auto& r) { r.bitrate = 1'000'000'000; })},
      {{{"width", 1920}, {"height", 1080}, {"fps", 24}}, request([](auto& r) {
         r.width = 1920;
         r.height = 1080;
         r.fps = 24;
       })},
      {{{"width", 2}, {"height", 8192}, {"fps", 1}}, request([](auto& r) {
         r.width = 2;
         r.height = 8192;
         r.fps = 1;
       })},
      {{{"width", 1280}, {"format", "gif"}, {"quality", nullptr}, {"fps", 120}},
       request([](auto& r) {
         r.width = 1280;
         r.format = "gif";
         r.fps = 120;
       })},
      {{{"aspect", "21:9"}, {"reframe", "fill"}}, request([](auto& r) {
         r.aspect = Aspect::custom(21, 9);
         r.reframe = qm_mcp::ReframeMode::fill;
       })},
      {{{"loop", false},
        {"cover_at_start", true},
        {"match_source_aspect", nullptr},
        {"quality", "max"}},
       request([](auto& r) {
         r.loop = false;
         r.cover_at_start = true;
         r.quality = "max";
       })},
      {{{"path", "/v/a.webm"}, {"format", "webm"}}, request([](auto& r) {
         r.path = "/v/a.webm";
         r.format = "webm";
       })},
  };
  for (const auto& c : cases) {
    Recorder r;
    const json result = r.call("export_video", c.args);
    ASSERT_FALSE(is_error(result)) << c.args.dump() << " " << result.dump();
    ASSERT_EQ(r.exports.size(), 1u);
    // Compares the whole request, so a field filled in without being asked for fails the case as
    // surely as a wrong one.
    EXPECT_EQ(r.exports[0], c.expected) << c.args.dump();
    EXPECT_EQ(tools_support::first_json(result), (json{{"path", "/x/out.webm"}}));
  }
}

TEST(ExportVideoTool, AWebCopyOfASeeThroughVideoIsSkippedWithTheReason) {
  Recorder r;
  // The export itself still succeeds; the copy that can't be made is reported next to the path
  // rather than failing the call.
  const json result = r.call("export_video", {{"format", "webm"}, {"web_copy", true}});
  ASSERT_FALSE(is_error(result)) << result.dump();
  EXPECT_EQ(tools_support::first_json(result)["web_copy"],
            (json{{"skipped", "web copies are for MP4 and MOV exports"}}));
  // Without a wish for a copy the key is left out altogether, so its presence means one was asked
  // for.
  const json plain = r.call("export_video", {{"format", "webm"}, {"web_copy", false}});
  EXPECT_FALSE(tools_support::first_json(plain).contains("web_copy"));
  EXPECT_EQ(first_text(r.call("export_video", {{"format", "webm"}, {"web_copy", "true"}})),
            "export_video: web_copy: invalid type: string \"true\", expected a boolean");
}

TEST(ExportVariantsTool, ExportsOncePerShapeInOrder) {
  Recorder r;
  EXPECT_EQ(first_text(r.call("export_variants", json::object())), "aspects is required");
  EXPECT_EQ(first_text(r.call("export_variants", {{"aspects", json::array()}})),
            "give at least one shape in aspects");
  // The first shape is valid, yet nothing may be exported: the list is checked as a whole before
  // the first export starts.
  EXPECT_TRUE(first_text(r.call("export_variants", {{"aspects", {"16:9", "wide"}}}))
                  .starts_with("aspects: "));
  EXPECT_EQ(first_text(r.call("export_variants", {{"aspects", {"1:1"}}, {"reframe", "zoom"}})),
            "reframe must be fit, fill or follow_cursor");
  EXPECT_EQ(first_text(r.call("export_variants", {{"aspects", {"1:1"}}, {"fps", 0}})),
            "fps must be a whole number from 1 to 120 (got 0)");
  // Sums up all the refused calls above, and must stay ahead of the accepted one because they
  // share this recorder.
  EXPECT_TRUE(r.exports.empty());

  // A repeated shape is not merged: 16:9 twice and 7:3 once give three exports and three entries,
  // in the order given.
  const json result =
      r.call("export_variants", {{"aspects", {"16:9", "16:9", "7:3"}}, {"fps", 25}});
  ASSERT_FALSE(is_error(result)) << result.dump();
  EXPECT_EQ(tools_support::first_json(result),
            (json{{"files",
                   {{{"aspect", "16:9"}, {"path", "/x/out.webm"}},
                    {{"aspect", "16:9"}, {"path", "/x/out.webm"}},
                    {{"aspect", "7:3"}, {"path", "/x/out.webm"}}}}}));
  ASSERT_EQ(r.exports.size(), 3u);
  for (const auto& e : r.exports) {
    EXPECT_EQ(e.fps, 25u);
    // The shared options go to every export, and those the caller left out stay unset instead of
    // being filled with defaults.
    EXPECT_FALSE(e.path || e.format || e.range || e.bitrate);
  }
  // A ratio outside the common ones is carried as its two numbers, and its place at index 2
  // confirms the order on the host's side as well.
  EXPECT_EQ(r.exports[2].aspect, qm_core::model::project::Aspect::custom(7, 3));
}

}  // namespace tools_export_args_test
