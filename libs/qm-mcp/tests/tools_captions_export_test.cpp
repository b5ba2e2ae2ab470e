// The captions_export tool over an in-memory project: the refusal without captions, the default
// name and folder, given paths and their refusals, and the written files as ffprobe reads them
// (cue times and texts from its packets).
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "encode/media_tools.hpp"
#include "qm/core/model/clip/text_content.hpp"
#include "qm/mcp/tools/dispatch.hpp"
#include "qm/mcp/tools/memory_host.hpp"
#include "support/temp_env.hpp"
#include "tools_support.hpp"

namespace tools_captions_export_test {

using nlohmann::json;
namespace fs = std::filesystem;
namespace model = qm_core::model;
using tools_support::first_json;
using tools_support::first_text;
using tools_support::is_error;

// Times are in microseconds, so a start of 2'500'000 comes back from ffprobe as 2500 ms. The
// clip's kind is set apart from its track, which lets a test turn the kind to Title and leave the
// clip on the Captions track.
model::clip::Clip caption(std::int64_t start_us, std::int64_t duration_us, std::string text) {
  auto c = tools_support::clip_at(start_us, duration_us, model::clip::TrackKind::Captions);
  c.kind = model::clip::ClipKind::Caption;
  model::clip::TextContent t;
  t.text = std::move(text);
  // The content gets a default value first so that `->emplace` has something to act on; the
  // emplace then switches it to text.
  c.content = model::clip::ClipContent{};
  c.content->emplace<model::clip::TextContent>(std::move(t));
  return c;
}

// HOME and the videos folder inside a temporary folder, so default files land there.
class CaptionsExport : public ::testing::Test {
 protected:
  // Members are built before SetUp runs, so the temporary folder exists and the guard has been
  // handed both names before either variable changes.
  void SetUp() override {
    qm_mcp_test::EnvGuard::set("HOME", home().string());
    qm_mcp_test::EnvGuard::set("XDG_VIDEOS_DIR", (home() / "Videos").string());
  }
  fs::path home() const { return dir_.path(); }
  // Only works out the path and creates nothing, so a test can use it to assert that the folder is
  // absent.
  fs::path exports() const { return home() / "Videos" / "Quillmont" / "Exports"; }
  json call(qm_mcp::MemoryHost& host, json args) {
    return qm_mcp::dispatch::call_tool(host, "captions_export", std::move(args));
  }
  // Returns the raw bytes with no line-end conversion. A file that can't be opened gives an empty
  // string rather than an error, so check that it exists first.
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  qm_mcp_test::EnvGuard env_{"HOME", "XDG_VIDEOS_DIR"};
  qm_mcp_test::TempDir dir_;
};

struct Cue {
  std::int64_t start_ms, duration_ms;
  std::string text;
  // Compares start, duration and text exactly, with no tolerance on the times.
  bool operator==(const Cue&) const = default;
};
// GoogleTest finds this through the shared namespace and prints a failed cue as `2500+1250 'text'`
// instead of raw bytes.
std::ostream& operator<<(std::ostream& o, const Cue& c) {
  return o << c.start_ms << "+" << c.duration_ms << " '" << c.text << "'";
}

// The bytes of one of ffprobe's hex dumps ("00000000: 4669 7273 74   First").
std::string hex_dump_bytes(const std::string& dump) {
  std::string out;
  std::istringstream lines(dump);
  for (std::string line; std::getline(lines, line);) {
    const auto colon = line.find(": ");
    if (colon == std::string::npos) continue;
    // Sixteen bytes take 32 digits plus a space after every second byte, 40 columns in all.
    // Cutting there keeps the readable column on the right, which may hold letters such as "a" or
    // "f", from being taken as data.
    const std::string hex = line.substr(colon + 2, 40);
    std::string digits;
    for (char c : hex)
      if (std::isxdigit(static_cast<unsigned char>(c)))
        digits += c;
      else if (c != ' ')
        break;
    // Each pair of digits is one byte: 46 69 72 73 74 becomes "First". The bound `i + 1` leaves
    // out an odd last digit.
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
      out += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
  }
  return out;
}

// The subtitle packets of a file as ffprobe's own demuxer reads them (times in ms).
std::vector<Cue> probed_cues(const fs::path& file) {
  const auto r =
      qm_engine::encode::testing::run({"ffprobe", "-v", "error", "-of", "json", "-show_data",
                                       "-show_entries", "packet=pts,duration,data", file.string()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::vector<Cue> cues;
  // With exceptions off, output that isn't JSON gives a discarded value. That fails the object
  // check and returns no cues, so the caller's comparison fails instead of the parse throwing.
  const json j = json::parse(r.out, nullptr, false);
  if (!j.is_object() || !j.contains("packets")) return cues;
  // A missing time becomes -1, which can't pass for the real start time 0.
  for (const json& p : j["packets"])
    cues.push_back({p.value("pts", std::int64_t{-1}), p.value("duration", std::int64_t{-1}),
                    hex_dump_bytes(p.value("data", std::string()))});
  return cues;
}

TEST_F(CaptionsExport, NoCaptionsIsRefusedAndNothingIsWritten) {
  for (const char* format : {"srt", "vtt"}) {
    // A blank caption shows nothing; a title is not a caption.
    auto title = caption(0, 1'000'000, "A title");
    title.kind = model::clip::ClipKind::Title;
    qm_mcp::MemoryHost host(tools_support::project_with({caption(0, 1'000'000, "  "), title}));
    const json r = call(host, {{"format", format}});
    ASSERT_TRUE(is_error(r)) << format;
    EXPECT_EQ(first_text(r), "there are no captions yet (captions_generate or caption_add)");
  }
  // Checked after both formats, so a folder made before either refusal would show up here.
  EXPECT_FALSE(fs::exists(exports()));
}

TEST_F(CaptionsExport, WritesFilesThatFfprobeReadsCueForCue) {
  // The later caption comes first in the project, while the expected cues run in time order, so
  // the export has to sort by start.
  auto project = tools_support::project_with(
      {caption(2'500'000, 1'250'000, "a <b> & c\nline two"), caption(0, 999'000, "First")});
  // The colon can't stay in the file name: "Launch: day 1" is expected as "Launch- day 1".
  project.metadata.title = "Launch: day 1";
  qm_mcp::MemoryHost host(project);
  struct Case {
    json args;
    fs::path file;
    std::string second_text;
  };
  // The cases run in order on one host. The second writes to the same path as the first, so
  // exporting over an existing file must work, and "SRT" must count as "srt".
  const Case cases[] = {
      {json::object(), exports() / "Launch- day 1.srt", "a <b> & c\nline two"},
      {{{"format", "SRT"}}, exports() / "Launch- day 1.srt", "a <b> & c\nline two"},
      {{{"format", "vtt"}}, exports() / "Launch- day 1.vtt", "a &lt;b&gt; &amp; c\nline two"},
      // A relative path goes into the exports folder; new folders are made.
      {{{"path", "subs/new/out.VTT"}, {"format", "vtt"}},
       exports() / "subs" / "new" / "out.VTT",
       "a &lt;b&gt; &amp; c\nline two"},
      // The format decides the text, whatever the name ends in.
      {{{"path", "~/Documents/film.vtt"}},
       home() / "Documents" / "film.vtt",
       "a <b> & c\nline two"},
  };
  for (const Case& c : cases) {
    const json r = call(host, c.args);
    ASSERT_FALSE(is_error(r)) << c.args.dump() << ": " << first_text(r);
    EXPECT_EQ(first_json(r), (json{{"path", c.file.string()}})) << c.args.dump();
    ASSERT_TRUE(fs::exists(c.file)) << c.file;
    const bool vtt = read(c.file).starts_with("WEBVTT");
    // Cases with no format or with "SRT" expect SubRip, so film.vtt must not start with the WebVTT
    // header despite its name.
    EXPECT_EQ(vtt, c.args.value("format", "") == "vtt") << c.file;
    EXPECT_EQ(probed_cues(c.file),
              (std::vector<Cue>{{0, 999, "First"}, {2500, 1250, c.second_text}}))
        << c.file;
  }
  // ffmpeg reads the WebVTT escapes back as the caption's own characters.
  const auto srt = qm_engine::encode::testing::run({"ffmpeg", "-v", "error", "-i",
                                                    (exports() / "Launch- day 1.vtt").string(),
                                                    "-f", "srt", "-"});
  std::string text = srt.out;
  std::erase(text, '\r');  // ffmpeg's SubRip lines end in CR LF
  // The line breaks at both ends pin the text to whole lines, so anything added before or after it
  // fails.
  EXPECT_NE(text.find("\na <b> & c\nline two\n"), std::string::npos) << text;
}

TEST_F(CaptionsExport, UnusableTitlesAndPathsAreRefusedOrReplaced) {
  auto project = tools_support::project_with({caption(0, 1'000'000, "Hello")});
  // A title of dots alone leaves nothing to name a file with, so the default name falls back to
  // "Untitled".
  project.metadata.title = "...";
  qm_mcp::MemoryHost host(project);
  const json untitled = call(host, json::object());
  ASSERT_FALSE(is_error(untitled)) << first_text(untitled);
  EXPECT_EQ(first_json(untitled)["path"], (exports() / "Untitled.srt").string());

  // Each message repeats the path as it was given: `~` isn't expanded, and the blank path keeps
  // its three spaces before the colon.
  const struct {
    std::string path, message;
  } refusals[] = {
      {"/tmp/x.srt", "can't write to /tmp/x.srt: only folders in your home are allowed"},
      {"out.txt", "can't write to out.txt: the file must end in .srt or .vtt"},
      {"../out.srt", "can't write to ../out.srt: paths can't step up with .."},
      {"~/.config/x.srt",
       "can't write to ~/.config/x.srt: hidden files and folders are off limits"},
      {"   ", "can't write to    : that isn't a file path"},
  };
  for (const auto& r : refusals) {
    const json result = call(host, {{"path", r.path}});
    ASSERT_TRUE(is_error(result)) << r.path;
    EXPECT_EQ(first_text(result), r.message);
  }
  // A file that can't be made answers the system's text.
  fs::create_directories(exports());
  // `taken` is a plain file, so nothing can be made beneath it. The expected text is taken from
  // the error code because its wording belongs to the system.
  std::ofstream(exports() / "taken").put('x');
  const json blocked = call(host, {{"path", "taken/x.srt"}});
  ASSERT_TRUE(is_error(blocked));
  EXPECT_EQ(first_text(blocked), std::make_error_code(std::errc::not_a_directory).message());
}

}  // namespace tools_captions_export_test
