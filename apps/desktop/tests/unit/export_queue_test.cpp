// Exports from the window through the bridge: queued exports run one at a time with progress,
// their files checked with ffprobe; two exports never share a file; a cancelled export leaves
// no partial file and an earlier file at its path byte for byte; bad requests are refused
// before anything is queued.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "exports/export_queue.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "state/app_state.hpp"
#include "support/child.hpp"
#include "support/test_app.hpp"
#include "support/wait.hpp"

namespace qm_desktop {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using testing::TestApp;

// Runs ffprobe on the file and returns its JSON report. "-count_frames" makes ffprobe decode the
// streams, which is what fills "nb_read_frames"; without it the frame counts checked below would
// be missing. A failed run is recorded but doesn't stop the caller, since ASSERT can't be used in
// a function that returns a value, and empty output is read as "{}" so that parsing it doesn't
// throw.
json probe(const fs::path& file) {
  const auto r = testing::run_child({"ffprobe", "-v", "error", "-count_frames", "-show_streams",
                                     "-show_format", "-of", "json", file.string()});
  EXPECT_EQ(r.status, 0) << file;
  return json::parse(r.out.empty() ? "{}" : r.out);
}

// Finds the first stream of a type, "video" or "audio", in a report from probe(). The pointer
// leads into the caller's json, so that json has to be a named variable that outlives it; passing
// a temporary would leave it dangling. Null means the report has no such stream, or no "streams"
// at all, and callers check for it where a missing stream is a possible outcome.
const json* stream(const json& info, std::string_view type) {
  if (!info.contains("streams")) return nullptr;
  for (const auto& s : info.at("streams"))
    if (s.value("codec_type", "") == type) return &s;
  return nullptr;
}

// Reads the whole file unconverted, so comparisons are byte for byte. A file that can't be opened
// reads as an empty string rather than an error, so a comparison with expected text fails by
// itself.
std::string bytes_of(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The full request body the tests start from: 320 x 180 at 30 frames a second. Tests change or add
// keys on the result ("path", "bitrate", "web_copy", "aspect") instead of building their own, so a
// change of size or rate here changes the expected frame counts and dimensions throughout.
// "play_area_only" has to be present even when false: a request without it is refused.
json request(std::string name, std::string format, std::string codec = "vp9") {
  return json{{"name", std::move(name)}, {"width", 320},
              {"height", 180},           {"fps", 30},
              {"quality", "web"},        {"codec", std::move(codec)},
              {"play_area_only", false}, {"format", std::move(format)}};
}

// Fixture for tests that drive exports through bridge calls and then look at two things: the
// events the shell recorded and the files on disk. The usual order is to add content, call
// "export_start", wait for the queue to go idle, and only then read events or probe files, because
// the export runs after the call has answered with its path.
class WindowExport : public ::testing::Test {
 protected:
  void SetUp() override {
    // The export folder lies inside the test's own base directory, so names start out free and the
    // "Same 2.mp4" style of numbering is predictable. The project's title matters too: the caption
    // files are named after it, as in "Queue.srt".
    out = t.base / "Exports";
    t.ok("settings_set", {{"key", "export.folder"}, {"value", out.string()}});
    t.ok("project_new", {{"title", "Queue"}});
  }
  // Adds a text clip from time 0. The duration is in microseconds and sets the length of the
  // export: 2'000'000 is 2 s, which at the request's 30 frames a second makes 60 frames.
  void add_title(std::int64_t duration_us) {
    t.ok("command_execute",
         {{"call",
           {{"command", "clip_add_text"},
            {"args", {{"text", "Hello"}, {"start", 0}, {"duration", duration_us}}}}}});
  }
  // "export:job" payloads, in the order they were sent.
  std::vector<json> job_events() const {
    // This local list hides the fixture's folder of the same name inside the function. The list is
    // rebuilt from the recorded events on each call, so a caller that polls gets fresh events,
    // while one that keeps the result has a snapshot that doesn't grow.
    std::vector<json> out;
    for (const auto& e : t.shell.events())
      if (e.name == "export:job") out.push_back(e.payload);
    return out;
  }
  std::vector<std::string> event_names() const {
    std::vector<std::string> out;
    for (const auto& e : t.shell.events()) out.push_back(e.name);
    return out;
  }
  bool wait_for(const std::function<bool()>& ready) { return testing::wait_until(ready, 120s); }
  // Looks up a job's id by its output path, since "export_start" answers with the path alone. The
  // first event with that path wins, and 0 means none was sent. It tells jobs apart only while
  // their paths differ, which holds for the tests that use it.
  std::uint64_t id_of(const std::string& path) {
    for (const auto& e : job_events())
      if (e["path"] == path) return e["id"];
    return 0;
  }

  TestApp t;
  // Where exports land when the request gives a name and no "path". A request with its own "path"
  // goes outside it, to folders such as "Chosen".
  fs::path out;
};

// Queues two exports back to back and reconstructs from the event order that they didn't overlap,
// then lets ffprobe confirm both files. The names are equal but the extensions differ, so neither
// path needs a number.
TEST_F(WindowExport, TwoQueuedExportsRunOneAtATimeWithProgressAndProbeRight) {
  add_title(2'000'000);
  const std::string webm = t.ok("export_start", {{"request", request("Clip", "webm")}});
  const std::string mp4 = t.ok("export_start", {{"request", request("Clip", "mp4")}});
  EXPECT_EQ(webm, (out / "Clip.webm").string());
  EXPECT_EQ(mp4, (out / "Clip.mp4").string());
  t.app->exports().wait_idle();

  // Per export: queued, running with frames that only grow, done last; the second starts
  // only after the first is done.
  const auto events = job_events();
  const std::uint64_t first = id_of(webm);
  const std::uint64_t second = id_of(mp4);
  // These start values are placeholders for positions in the event list. The second one starts
  // past the end because it is lowered with std::min to the earliest running report. The checks in
  // the loop require a final "done" and at least two running reports for each export, so both
  // values have been replaced by real positions when they are compared.
  std::size_t first_done_at = 0;
  std::size_t second_running_at = events.size();
  for (const std::uint64_t id : {first, second}) {
    std::vector<std::string> states;
    std::uint64_t last_done = 0;
    int running = 0;
    for (std::size_t i = 0; i < events.size(); ++i) {
      const json& e = events[i];
      if (e["id"] != id) continue;
      states.push_back(e["state"]);
      if (e["state"] == "running") {
        // Equal counts are allowed, since two reports may fall on the same frame; what may not
        // happen is a count that goes back.
        EXPECT_GE(e["done"].get<std::uint64_t>(), last_done);
        last_done = e["done"];
        ++running;
        if (id == second) second_running_at = std::min(second_running_at, i);
      }
      if (e["state"] == "done" && id == first) first_done_at = i;
    }
    // An assertion that stops the test, because front() and back() on an empty list would be
    // undefined. Three is the least possible run: queued, running, done.
    ASSERT_GE(states.size(), 3u);
    EXPECT_EQ(states.front(), "queued");
    EXPECT_EQ(states.back(), "done");
    EXPECT_GE(running, 2) << "progress of export " << id;
    // The last running report has to reach the full length, 2 s x 30 frames a second = 60, so a
    // display driven by these events arrives at its end before "done" is sent.
    EXPECT_EQ(last_done, 60u);
  }
  EXPECT_LT(first_done_at, second_running_at);
  const auto names = event_names();
  EXPECT_EQ(std::ranges::count(names, "export:done"), 2);
  // Two exports with at least two running reports each give four. The exact number depends on how
  // fast the frames are drawn, so only a lower bound is checked.
  EXPECT_GE(std::ranges::count(names, "export:progress"), 4);

  const json a = probe(webm);
  ASSERT_NE(stream(a, "video"), nullptr);
  EXPECT_EQ((*stream(a, "video"))["codec_name"], "vp9");
  EXPECT_EQ((*stream(a, "video"))["width"], 320);
  EXPECT_EQ((*stream(a, "video"))["height"], 180);
  // ffprobe prints this count as a JSON string, hence "60" in quotes, while width and height are
  // numbers.
  EXPECT_EQ((*stream(a, "video"))["nb_read_frames"], "60");
  EXPECT_NEAR(std::stod(a["format"]["duration"].get<std::string>()), 2.0, 0.05);

  const json b = probe(mp4);
  ASSERT_NE(stream(b, "video"), nullptr);
  EXPECT_EQ((*stream(b, "video"))["codec_name"], "vp9");
  EXPECT_EQ((*stream(b, "video"))["width"], 320);
  EXPECT_EQ((*stream(b, "video"))["nb_read_frames"], "60");
  EXPECT_NEAR(std::stod(b["format"]["duration"].get<std::string>()), 2.0, 0.1);
}

// Paths are claimed when a request is accepted, not when its file appears. The second and fourth
// requests come while earlier ones may not have written anything yet, so looking at the disk alone
// wouldn't keep them apart.
TEST_F(WindowExport, TwoExportsToOnePathNeverShareTheFile) {
  add_title(500'000);
  const fs::path chosen = t.base / "Chosen" / "mine.mp4";
  // The order of the calls decides who gets the plain name. A braced list is evaluated from left
  // to right, so the first "Same" is certain to be asked for before the second, and mine.mp4
  // before mine.mov.
  const std::vector<std::string> answers = {
      t.ok("export_start", {{"request", request("Same", "mp4")}}),
      t.ok("export_start", {{"request", request("Same", "mp4")}}),
      t.ok("export_start", {{"request",
                             [&] {
                               json r = request("x", "mp4");
                               r["path"] = chosen.string();
                               return r;
                             }()}}),
      t.ok("export_start", {{"request",
                             [&] {
                               json r = request("x", "mp4");
                               // The path ends in .mov but the format asked for is mp4. The
                               // extension is put right first, which makes it mine.mp4, and that
                               // name is taken by the request before it, so the answer is "mine
                               // 2.mp4".
                               r["path"] = (t.base / "Chosen" / "mine.mov").string();
                               return r;
                             }()}}),
  };
  const std::vector<std::string> expected = {(out / "Same.mp4").string(),
                                             (out / "Same 2.mp4").string(), chosen.string(),
                                             (t.base / "Chosen" / "mine 2.mp4").string()};
  EXPECT_EQ(answers, expected);
  t.app->exports().wait_idle();
  // One stream per file: the project is a title without sound, so there is a picture and no audio
  // track. Probing each path also shows that each export wrote a complete file of its own.
  for (const auto& path : expected) EXPECT_EQ(probe(path)["format"]["nb_streams"], 1) << path;
  // Once they're written, the next export to the name is numbered past them.
  EXPECT_EQ(t.ok("export_start", {{"request", request("Same", "mp4")}}),
            (out / "Same 3.mp4").string());
  t.app->exports().wait_idle();
}

// Cancels one export in the middle of its frames and another still in the queue. The running one
// writes to a path that already holds a file, so the test can tell whether that file stays
// untouched until an export has finished.
TEST_F(WindowExport, CancellingLeavesNoPartialFileAndTheEarlierFileByteForByte) {
  // 20 s is 600 frames, long enough for the export to be still running when the cancel arrives
  // shortly after frame 5. A short title could finish first and replace the file.
  add_title(20'000'000);
  const fs::path keep = t.base / "Chosen" / "keep.webm";
  fs::create_directories(keep.parent_path());
  // The unnamed stream is closed at the end of this statement, so the text is on disk before the
  // export starts.
  std::ofstream(keep, std::ios::binary) << "an earlier export";
  json r = request("x", "webm");
  r["path"] = keep.string();
  const std::string running = t.ok("export_start", {{"request", r}});
  const std::string waiting = t.ok("export_start", {{"request", request("Later", "webm")}});
  // A file on disk doesn't cause numbering when the request names its own path: the answer is that
  // path itself. Numbering for a chosen path comes from another queued export holding it, as the
  // test of two exports to one path shows.
  ASSERT_EQ(running, keep.string());
  const std::uint64_t id = id_of(running);
  // Waits for a report past frame 5, so the cancel hits an export that is really producing frames
  // and not one about to start. The events are fetched again on each poll.
  ASSERT_TRUE(wait_for([&] {
    for (const auto& e : job_events())
      if (e["id"] == id && e["state"] == "running" && e["done"].get<std::uint64_t>() > 5)
        return true;
    return false;
  }));
  // The queued export is cancelled first, while the other still occupies the queue. That fixes the
  // order of the two end events compared below: the waiting job's end, then the running job's.
  t.ok("export_cancel", {{"id", id_of(waiting)}});
  t.ok("export_cancel", {{"id", id}});
  t.app->exports().wait_idle();

  EXPECT_EQ(bytes_of(keep), "an earlier export");
  // Lists the whole folder instead of looking for one temporary name, so a leftover of any name
  // makes the comparison fail.
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(keep.parent_path()))
    left.push_back(e.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"keep.webm"});
  EXPECT_FALSE(fs::exists(out / "Later.webm"));
  const auto events = job_events();
  EXPECT_EQ(events.back()["state"], "cancelled");
  // Keeps only the events that end a job, as "id state" strings. One comparison then covers three
  // things: both jobs ended, each ended once, and they ended in the order in which they were
  // cancelled.
  std::vector<std::string> ends;
  for (const auto& e : events)
    if (e["state"] != "queued" && e["state"] != "running")
      ends.push_back(std::to_string(e["id"].get<std::uint64_t>()) + " " +
                     e["state"].get<std::string>());
  EXPECT_EQ(ends, (std::vector<std::string>{std::to_string(id_of(waiting)) + " cancelled",
                                            std::to_string(id) + " cancelled"}));
  // Two jobs ended as cancelled in their "export:job" events, yet "export:cancelled" is expected
  // once: a job cancelled while it waits and one cancelled while it runs don't both send it.
  EXPECT_EQ(std::ranges::count(event_names(), "export:cancelled"), 1);
}

// The animated pictures and the vector files, each read back by an outside reader: 1 s of title
// at 30 frames a second, 320 x 180. Nothing but the files is left in the folder.
TEST_F(WindowExport, AnimatedPicturesAndVectorFilesAreWrittenAndReadBack) {
  add_title(1'000'000);
  // Runs an outside tool and hands back its output. A failing status is recorded with the tool's
  // name, and the test goes on.
  const auto run = [](std::vector<std::string> argv) {
    const auto r = testing::run_child(argv);
    EXPECT_EQ(r.status, 0) << argv.front() << ": " << r.out;
    return r.out;
  };
  // One row per format: the format sent, the file name expected for it, and a check by a reader
  // suited to it. An ASSERT inside a check leaves only that lambda, so the loop still goes on to
  // the next format.
  const struct {
    const char* format;
    const char* file;
    std::function<void(const fs::path&)> check;
  } cases[] = {
      {"gif", "Moving.gif",
       [&](const fs::path& f) {
         const json info = probe(f);
         ASSERT_NE(stream(info, "video"), nullptr);
         EXPECT_EQ((*stream(info, "video"))["codec_name"], "gif");
         EXPECT_EQ((*stream(info, "video"))["width"], 320);
         EXPECT_EQ((*stream(info, "video"))["height"], 180);
         EXPECT_EQ((*stream(info, "video"))["nb_read_frames"], "30");
         EXPECT_EQ(stream(info, "audio"), nullptr);
       }},
      {"webp", "Moving.webp",
       [&](const fs::path& f) {
         const std::string info = run({"webpmux", "-info", f.string()});
         EXPECT_NE(info.find("Canvas size: 320 x 180"), std::string::npos) << info;
         EXPECT_NE(info.find("Number of frames: 30"), std::string::npos) << info;
       }},
      {"svg", "Moving.svg",
       [&](const fs::path& f) {
         // rsvg-convert draws the SVG as a PNG, so that ffprobe can report its size. The PNG sits
         // in the export folder itself and must be removed again, or the listing of that folder at
         // the end would find a fifth file.
         const fs::path png = f.string() + ".png";
         run({"rsvg-convert", "-o", png.string(), f.string()});
         const json info = probe(png);
         EXPECT_EQ((*stream(info, "video"))["width"], 320);
         EXPECT_EQ((*stream(info, "video"))["height"], 180);
         fs::remove(png);
       }},
      {"lottie", "Moving.json",
       [&](const fs::path& f) {
         const json lottie = json::parse(bytes_of(f));
         EXPECT_EQ(lottie.value("w", 0), 320);
         EXPECT_EQ(lottie.value("h", 0), 180);
         EXPECT_EQ(lottie.value("fr", 0.0), 30.0);
         // "op" is the animation's last frame position, counted in frames and not seconds: 1 s at
         // "fr" 30 gives 30.
         EXPECT_EQ(lottie.value("op", 0.0), 30.0);
         EXPECT_FALSE(lottie.value("layers", json::array()).empty());
       }},
  };
  for (const auto& c : cases) {
    const std::string path = t.ok("export_start", {{"request", request("Moving", c.format)}});
    EXPECT_EQ(path, (out / c.file).string());
    t.app->exports().wait_idle();
    const auto events = job_events();
    ASSERT_FALSE(events.empty());
    // The queue has gone idle after this one export, so the last job event is its end. Starting
    // all the formats first and waiting once would break this reading of back().
    EXPECT_EQ(events.back()["state"], "done") << c.format << " " << events.back().dump();
    EXPECT_EQ(events.back()["frames"], 30) << c.format;
    EXPECT_GT(events.back()["bytes"].get<std::uint64_t>(), 0u);
    // The size reported to the window has to be that of the finished file, so it must be taken
    // after the last byte is written.
    EXPECT_EQ(events.back()["bytes"].get<std::uint64_t>(), fs::file_size(path)) << c.format;
    c.check(path);
  }
  std::vector<std::string> files;
  // A directory is listed in no particular order, so the names are sorted before the comparison.
  for (const auto& e : fs::directory_iterator(out)) files.push_back(e.path().filename());
  std::ranges::sort(files);
  EXPECT_EQ(files,
            (std::vector<std::string>{"Moving.gif", "Moving.json", "Moving.svg", "Moving.webp"}));

  // Vector files carry graphics only: with a video clip the request is refused, its count named.
  const fs::path footage = t.base / "one.mp4";
  run({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
       "color=c=red:s=64x64:r=30:d=1", "-pix_fmt", "yuv420p", footage.string()});
  {
    // Copies the project while holding the document's lock and lets go of the lock when the lambda
    // returns. The changes below are made to the copy, and the lock isn't held while open_document
    // puts the new document in place.
    auto p = [&] {
      auto doc = t.app->state().lock_document();
      return doc->project();
    }();
    qm_core::model::media::MediaRef m;
    m.id = qm_core::MediaId::random();
    m.path = footage.string();
    m.width = m.height = 64;
    m.duration = qm_core::Time::from_secs(1);
    p.media.push_back(m);
    auto c = qm_core::model::clip::Clip::make(qm_core::model::clip::ClipKind::Broll,
                                              qm_core::model::clip::TrackKind::Broll,
                                              qm_core::Time{}, qm_core::Time::from_secs(1));
    // The clip refers to its footage by id only, so the MediaRef has to be in the project's media
    // list under the same id.
    c.media_id = m.id;
    p.timeline.clips.push_back(c);
    ASSERT_TRUE(t.app->state().open_document(qm_core::edit::Document(std::move(p)), std::nullopt));
  }
  // Remembers how many job events the earlier exports sent. An unchanged count after the loop
  // shows that the refused requests were turned down before reaching the queue, without even a
  // "queued" event.
  const std::size_t sent = job_events().size();
  for (const char* format : {"svg", "lottie"}) {
    const auto refused = t.call("export_start", {{"request", request("Video", format)}});
    ASSERT_FALSE(refused.ok) << format;
    EXPECT_EQ(refused.value.value("code", ""), "export.vectorGraphicsOnly");
    EXPECT_NE(refused.value.dump().find("This project has 1 video clip (recordings"),
              std::string::npos)
        << refused.value.dump();
  }
  EXPECT_EQ(job_events().size(), sent);
}

// The sound alone as WAV, read back by ffprobe and measured by ffmpeg's astats: 1 s of a 440 Hz
// sine as music comes out a clean sine; the play area's half second; a project without sound
// refused.
TEST_F(WindowExport, TheSoundAloneIsWrittenAsWav) {
  const fs::path tone = t.base / "tone.wav";
  ASSERT_EQ(testing::run_child({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi",
                                "-i", "sine=frequency=440:sample_rate=48000:duration=1", "-af",
                                "volume=0.5", "-ac", "2", tone.string()})
                .status,
            0);
  // Levels over the whole file: the last report of astats, which never resets.
  const auto astats_level = [](const std::string& file, const std::string& key) {
    // The levels go into a file beside the measured one, which is removed once read. For an export
    // that means the export folder, so no ".levels" file stays behind there.
    const fs::path levels = file + ".levels";
    EXPECT_EQ(testing::run_child(
                  {"ffmpeg", "-nostdin", "-v", "error", "-i", file, "-af",
                   "astats=metadata=1:reset=0,ametadata=mode=print:file=" + levels.string(), "-f",
                   "null", "-"})
                  .status,
              0);
    const std::string printed = bytes_of(levels);
    fs::remove(levels);
    // astats prints running totals for each frame, so the last match covers the whole file. The
    // number starts after "lavfi.astats.Overall." (21 characters), the key and "=": for
    // "Peak_level" that is 10 + 22 = 32 characters on. A key that isn't found gives -1000, far
    // from any level expected here, so the comparison fails.
    const auto at = printed.rfind("lavfi.astats.Overall." + key + "=");
    return at == std::string::npos ? -1000.0 : std::stod(printed.substr(at + key.size() + 22));
  };
  const double tone_peak = astats_level(tone.string(), "Peak_level");
  const double tone_rms = astats_level(tone.string(), "RMS_level");
  // Checks the source before it is used as the measure. An amplitude of 1/8 halved is 1/16, which
  // is -24.08 dB, and 3.01 dB less in each of the two channels makes -27.09 dB. If this fails, the
  // tone is wrong and not the export.
  ASSERT_NEAR(tone_peak, -27.1, 0.1);
  {
    namespace clip = qm_core::model::clip;
    auto p = qm_core::model::project::new_project("Tone");
    qm_core::model::media::MediaRef m;
    m.id = qm_core::MediaId::random();
    m.path = tone.string();
    m.kind = qm_core::model::media::MediaKind::audio;
    m.has_audio = true;
    m.duration = qm_core::Time::from_secs(1);
    p.media.push_back(m);
    auto c = clip::Clip::make(clip::ClipKind::Music, clip::TrackKind::Music, qm_core::Time{},
                              qm_core::Time::from_secs(1));
    c.media_id = m.id;
    p.timeline.clips.push_back(c);
    // The play area runs from 0.25 s to 0.75 s and is set for both cases. "Whole" therefore also
    // shows that a play area in the project doesn't shorten an export that didn't ask for it.
    p.timeline.play_area =
        qm_core::Range{qm_core::Time::from_us(250'000), qm_core::Time::from_us(750'000)};
    ASSERT_TRUE(t.app->state().open_document(qm_core::edit::Document(std::move(p)), std::nullopt));
  }
  const struct {
    const char* name;
    bool play_area;
    double seconds;
  } cases[] = {{"Whole", false, 1.0}, {"Part", true, 0.5}};
  for (const auto& c : cases) {
    json r = request(c.name, "wav");
    r["play_area_only"] = c.play_area;
    const std::string path = t.ok("export_start", {{"request", r}});
    EXPECT_EQ(path, (out / (std::string(c.name) + ".wav")).string());
    t.app->exports().wait_idle();
    EXPECT_EQ(job_events().back()["state"], "done") << job_events().back().dump();
    const json info = probe(path);
    const json* audio = stream(info, "audio");
    ASSERT_NE(audio, nullptr) << c.name;
    EXPECT_EQ((*audio)["codec_name"], "pcm_s16le");
    EXPECT_EQ((*audio)["sample_rate"], "48000");
    EXPECT_EQ((*audio)["channels"], 2);
    // 2 ms is 96 samples at 48 kHz, much closer than the video tests allow, since sound isn't
    // rounded to whole frames.
    EXPECT_NEAR(std::stod(info["format"]["duration"].get<std::string>()), c.seconds, 0.002)
        << c.name;
    // A music clip at its default volume, alone, is heard as its file is: the export's peak and
    // RMS level are the tone's own by astats (ffmpeg's sine is 1/8 of full scale, halved here,
    // and spread to two channels 3 dB down: -27.1 dB).
    const double peak = astats_level(path, "Peak_level"), rms = astats_level(path, "RMS_level");
    EXPECT_NEAR(peak, tone_peak, 0.1) << c.name;
    EXPECT_NEAR(rms, tone_rms, 0.1) << c.name;
    // The peak of a pure sine lies 20 x log10(√2) = 3.01 dB above its RMS level. Clipping, gaps or
    // added noise would change that distance even if one of the two levels still matched. Half a
    // second holds 220 whole periods of 440 Hz, so the cut itself doesn't disturb the RMS.
    EXPECT_NEAR(peak - rms, 3.01, 0.2) << c.name;
  }
  // Without sound there is nothing to write.
  t.ok("project_new", {{"title", "Silent"}});
  add_title(500'000);
  // The request itself is accepted and answered with a path. That there is no sound shows only
  // when the job runs, so the failure comes as a job event and not as a refused call.
  const std::string silent = t.ok("export_start", {{"request", request("Silent", "wav")}});
  t.app->exports().wait_idle();
  EXPECT_EQ(job_events().back()["state"], "failed");
  EXPECT_EQ(job_events().back()["error"], "There's no sound in this project to export.");
  // Neither the final name nor the ".part" name may exist after the failure.
  EXPECT_FALSE(fs::exists(silent));
  EXPECT_FALSE(fs::exists(silent + ".part"));
}

// A vector file that can't be written fails with the system's words and leaves nothing behind.
TEST_F(WindowExport, AVectorFileThatCantBeWrittenFailsAndLeavesNothing) {
  add_title(500'000);
  // A regular file stands where the folder should be, so nothing can be created below it, whatever
  // the permissions of the user running the test. That makes the failure dependable.
  const fs::path blocker = t.base / "blocker";
  std::ofstream(blocker) << "a file where the folder would be";
  json r = request("x", "svg");
  r["path"] = (blocker / "x.svg").string();
  // Expected to be accepted: the path is tried when the job runs, so the error arrives in the
  // job's last event.
  t.ok("export_start", {{"request", r}});
  t.app->exports().wait_idle();
  const auto events = job_events();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back()["state"], "failed");
  EXPECT_NE(events.back().value("error", "").find("couldn't write"), std::string::npos)
      << events.back().dump();
  EXPECT_EQ(bytes_of(blocker), "a file where the folder would be");
}

// Covers the size rules and naming of single pictures. The three stills share one name and are
// taken one after another, so each finds the earlier files on disk and gets the next number.
TEST_F(WindowExport, StillsAndTheCoverAreWrittenAtTheirSizesAndNumberedOnCollision) {
  add_title(1'000'000);
  // Asked sizes and what they become: odd sides go down to the even number below (1921 to 1920, 33
  // to 32) and sides of 0 are raised to 16. Each side is treated separately, so 17 x 33 becomes 16
  // x 32 without keeping its proportions.
  const struct {
    std::uint32_t width, height, want_width, want_height;
    const char* file;
  } stills[] = {{1921, 1081, 1920, 1080, "Still.png"},
                {0, 0, 16, 16, "Still 2.png"},
                {17, 33, 16, 32, "Still 3.png"}};
  for (const auto& c : stills) {
    const std::string path =
        t.ok("export_still",
             {{"name", "Still"}, {"timeUs", -5}, {"width", c.width}, {"height", c.height}});
    EXPECT_EQ(path, (out / c.file).string());
    const json info = probe(path);
    ASSERT_NE(stream(info, "video"), nullptr) << path;
    EXPECT_EQ((*stream(info, "video"))["codec_name"], "png");
    EXPECT_EQ((*stream(info, "video"))["width"], c.want_width);
    EXPECT_EQ((*stream(info, "video"))["height"], c.want_height);
  }
  t.ok("project_save");
  const std::string cover = t.ok("cover_capture", {{"timeUs", -1}});
  // The cover's path is package, "covers", file name, so two steps up lead to the package. Finding
  // project.json there shows that the cover was stored with the saved project and not in the
  // export folder.
  const fs::path package = fs::path(cover).parent_path().parent_path();
  EXPECT_EQ(fs::path(cover).parent_path().filename(), "covers");
  // The number in the name is the time after it has been held to the start of the project: -1 was
  // asked for and 0 is used.
  EXPECT_TRUE(fs::path(cover).filename().string().starts_with("cover-0-")) << cover;
  EXPECT_TRUE(fs::exists(package / "project.json"));
  const json info = probe(cover);
  EXPECT_EQ((*stream(info, "video"))["codec_name"], "mjpeg");
  EXPECT_EQ((*stream(info, "video"))["width"], 1920);
  EXPECT_EQ((*stream(info, "video"))["height"], 1080);
  // No hidden file may remain beside the stills, such as a temporary one that was never renamed.
  for (const auto& e : fs::directory_iterator(out))
    EXPECT_FALSE(e.path().filename().string().starts_with(".")) << e.path();
}

// An MP4 asked for with a web copy gets one beside it when it comes out clearly smaller (noisy
// footage written at 8 Mbit/s), and a note saying why not when it doesn't (a plain title, already
// small); other formats get neither.
TEST_F(WindowExport, AnMp4WithAWebCopyGetsTheCopyOrSaysWhyNot) {
  add_title(1'000'000);
  // Gives the last "done" event for a path, or a null json if that export didn't finish. The notes
  // on a web copy are read from this event, so it is sent only once the copy has been dealt with.
  const auto done_of = [&](const std::string& path) {
    json found;
    for (const auto& e : job_events())
      if (e["path"] == path && e["state"] == "done") found = e;
    return found;
  };
  json small = request("Title", "mp4");
  small["web_copy"] = true;
  json webm = request("Title", "webm");
  webm["web_copy"] = true;
  const std::string title = t.ok("export_start", {{"request", small}});
  const std::string see_through = t.ok("export_start", {{"request", webm}});
  t.app->exports().wait_idle();
  EXPECT_EQ(done_of(title)["notes"],
            json({"No web copy: at 1 MB the export is already about as small"}));
  EXPECT_FALSE(fs::exists(out / "Title-web.mp4"));
  EXPECT_TRUE(done_of(see_through)["notes"].empty()) << done_of(see_through).dump();

  // Noise differs in each frame and compresses badly, so this footage really uses up the bitrate
  // asked for. A smooth test picture would come out small and get the note that no copy was made.
  const fs::path noisy = t.base / "noisy.mp4";
  ASSERT_EQ(
      testing::run_child({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                          "testsrc2=size=320x180:rate=30:duration=1,noise=alls=80:allf=t",
                          "-pix_fmt", "yuv420p", "-b:v", "8M", noisy.string()})
          .status,
      0);
  t.ok("project_new", {{"title", "Noisy"}});
  t.ok("media_import_files", {{"paths", {noisy.string()}}});
  const json media = t.ok("project_get")["media"][0];
  t.ok("command_execute",
       {{"call",
         {{"command", "clip_add_from_media"},
          {"args", {{"media_id", media["id"]}, {"track", "screen"}, {"start", 0}}}}}});
  json big = request("Noisy", "mp4");
  big["web_copy"] = true;
  // 8 Mbit/s for one second is about 1 MB. The high rate leaves room for a smaller copy; at a low
  // one the export would already be about as small.
  big["bitrate"] = 8'000'000;
  const std::string video = t.ok("export_start", {{"request", big}});
  t.app->exports().wait_idle();
  const json notes = done_of(video)["notes"];
  ASSERT_EQ(notes.size(), 1u) << notes.dump();
  EXPECT_EQ(notes[0], "Web copy saved as Noisy-web.mp4 (1 MB, for uploading)") << notes.dump();
  const fs::path copy = out / "Noisy-web.mp4";
  const json info = probe(copy);
  const json* v = stream(info, "video");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ((*v)["width"], 320);
  EXPECT_EQ((*v)["height"], 180);
  EXPECT_EQ(std::stoi((*v)["nb_read_frames"].get<std::string>()), 30);
  // The copy has to be at least a tenth smaller than the export. The picture size and frame count
  // checked above show that the saving doesn't come from dropping pixels or frames.
  EXPECT_LT(static_cast<double>(fs::file_size(copy)),
            0.9 * static_cast<double>(fs::file_size(video)));
}

// A batch: a short (two pieces, tall) and the project in another shape, each into its own MP4
// in a new folder named for the batch, at the short side asked for (held to 144 at least);
// a short named with a shape beside it is still the short. Each output reports its progress
// and its end ("export:queue") and the batch its end ("export:queue-end").
TEST_F(WindowExport, ABatchWritesEachShortAndShapeToItsOwnFileInANewFolder) {
  add_title(2'000'000);
  t.ok("command_execute",
       {{"call",
         {{"command", "short_add"},
          {"args",
           {{"pieces",
             {{{"start", 0}, {"end", 500'000}}, {{"start", 1'000'000}, {"end", 1'500'000}}}},
            {"title", "Teaser"},
            {"aspect", "9:16"}}}}}});
  // The short's id is made when the command runs, so it is read back from the project. The batch
  // items refer to the short by this id; their "name" only decides the file name.
  const std::string short_id = t.ok("project_get")["timeline"]["shorts"][0]["id"];
  const json batch = {{"items",
                       {{{"short_id", short_id}, {"name", "Teaser"}},
                        {{"aspect", "1:1"}, {"name", "Square"}},
                        {{"short_id", short_id}, {"aspect", "16:9"}, {"name", "Teaser"}}}},
                      {"short_side", 100},
                      {"fps", 10},
                      {"quality", "web"},
                      {"codec", "vp9"},
                      {"folder_name", "Launch"}};
  const std::string folder = t.ok("export_batch", {{"request", batch}});
  EXPECT_EQ(folder, (out / "Launch").string());
  t.app->exports().wait_idle();

  // The pieces 0-0.5 s and 1.0-1.5 s make 1 s, which at 10 frames a second is 10 frames; the
  // square holds the whole 2 s, so 20. The short side of 100 is raised to 144, and 9:16 makes the
  // other side 144 x 16 / 9 = 256. The third item also names 16:9 but keeps the short's 9:16, and
  // its repeated name gets a number. The rows are in the order of the items, which the "index"
  // check below relies on.
  const struct {
    const char* file;
    int width, height, frames;
    double seconds;
  } outputs[] = {{"Teaser.mp4", 144, 256, 10, 1.0},
                 {"Square.mp4", 144, 144, 20, 2.0},
                 {"Teaser 2.mp4", 144, 256, 10, 1.0}};
  for (const auto& o : outputs) {
    const json info = probe(fs::path(folder) / o.file);
    const json* video = stream(info, "video");
    ASSERT_NE(video, nullptr) << o.file;
    EXPECT_EQ((*video)["width"], o.width) << o.file;
    EXPECT_EQ((*video)["height"], o.height) << o.file;
    EXPECT_EQ(std::stoi((*video)["nb_read_frames"].get<std::string>()), o.frames) << o.file;
    // One frame at 10 frames a second lasts 0.1 s, so the tolerance lets a container's duration be
    // off by one frame and hardly more.
    EXPECT_NEAR(std::stod(info["format"]["duration"].get<std::string>()), o.seconds, 0.11)
        << o.file;
  }
  // Counting the regular files catches leftovers as well as missing outputs, and their sizes are
  // added up for the comparison with the batch's own job event.
  std::size_t files = 0;
  std::uint64_t bytes = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    files += entry.is_regular_file() ? 1 : 0;
    bytes += entry.is_regular_file() ? entry.file_size() : 0;
  }
  EXPECT_EQ(files, 3u);
  // The batch's own row ends done with the files' bytes together.
  EXPECT_EQ(job_events().back()["state"], "done");
  EXPECT_EQ(job_events().back()["path"], folder);
  EXPECT_EQ(job_events().back()["bytes"], bytes);

  // Per output: running reports with frames that only grow, then done with its file; the batch's
  // end comes last.
  std::vector<json> queue;
  // Stays empty if no end event was sent, so the assertion below stops the test before the value
  // is used as an index.
  std::optional<std::size_t> end_at;
  const auto& events = t.shell.events();
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (events[i].name == "export:queue") queue.push_back(events[i].payload);
    if (events[i].name == "export:queue-end") end_at = i;
  }
  ASSERT_TRUE(end_at);
  EXPECT_TRUE(events[*end_at].payload.is_null());
  for (std::size_t index = 0; index < 3; ++index) {
    std::uint64_t last_done = 0;
    std::vector<std::string> states;
    for (const json& e : queue) {
      if (e["index"] != index) continue;
      // Repeated reports of one state are folded into one, so any number of running reports
      // compares equal to a single "running". A return to running after "done" would still show as
      // a third entry.
      if (states.empty() || states.back() != e["state"]) states.push_back(e["state"]);
      EXPECT_GE(e["done"].get<std::uint64_t>(), last_done) << e.dump();
      last_done = e["done"];
      // The length of the output in seconds comes with each report, the running ones included, and
      // is that of the item: 1 s for the joined pieces of the short, not the 2 s of the project.
      EXPECT_NEAR(e["video_s"].get<double>(), outputs[index].seconds, 1e-9) << e.dump();
      if (e["state"] == "done") {
        EXPECT_EQ(e["path"], (fs::path(folder) / outputs[index].file).string());
        EXPECT_EQ(e["total"], outputs[index].frames);
      }
    }
    EXPECT_EQ(states, (std::vector<std::string>{"running", "done"})) << index;
  }
  // Another batch of that name goes into a new folder beside it.
  const std::string again = t.ok("export_batch", {{"request", batch}});
  EXPECT_EQ(again, (out / "Launch 2").string());
  t.app->exports().wait_idle();
  EXPECT_TRUE(fs::exists(fs::path(again) / "Square.mp4"));
}

// What a batch can't be is refused before anything is queued: no outputs, an output with
// neither a short nor a shape (even beside good ones), a shape that doesn't read, a short that
// isn't in the project.
TEST_F(WindowExport, ABatchThatCantBeMadeIsRefusedWhole) {
  add_title(500'000);
  // Everything but the items is the same in each case, and only the items are at fault, so a
  // refusal can't come from the size, the rate or the codec.
  const auto with_items = [](json items) {
    return json{{"items", std::move(items)}, {"short_side", 144}, {"fps", 10},
                {"quality", "web"},          {"codec", "vp9"},    {"folder_name", "Refused"}};
  };
  // A null code or text isn't compared. An empty code is: it stands for a reply that carries no
  // code of its own. The second case puts a good item first, to show that one bad item refuses the
  // whole batch.
  const struct {
    json items;
    const char* code;
    const char* text;
  } cases[] = {
      {json::array(), "shorts.pickOne", "Pick at least one short to export."},
      {{{{"aspect", "1:1"}, {"name", "Fine"}}, {{"name", "Neither"}}},
       "",
       "a queue item needs a short or a shape"},
      {{{{"aspect", "wide"}, {"name", "Bad shape"}}}, "", nullptr},
      {{{{"short_id", "6f0e2c3a-1b2d-4e5f-8a9b-0c1d2e3f4a5b"}, {"name", "Gone"}}},
       nullptr,
       nullptr},
  };
  for (const auto& c : cases) {
    const auto reply = t.call("export_batch", {{"request", with_items(c.items)}});
    ASSERT_FALSE(reply.ok) << c.items.dump();
    if (c.code) {
      EXPECT_EQ(reply.value.value("code", ""), c.code) << reply.value.dump();
    }
    if (c.text) {
      EXPECT_EQ(reply.value.value("message", ""), c.text) << reply.value.dump();
    }
    // Whatever the case, the reply must carry a message to show, including the cases whose exact
    // words aren't compared.
    EXPECT_FALSE(reply.value.value("message", "").empty()) << reply.value.dump();
  }
  EXPECT_TRUE(job_events().empty());
  // The batch folder isn't created for a refused batch either, so a later batch of that name isn't
  // numbered because of it.
  EXPECT_FALSE(fs::exists(out / "Refused"));
}

// Each case changes one field of an otherwise good request, so the code in the reply must come
// from that field. Codes are compared rather than messages.
TEST_F(WindowExport, BadRequestsAreRefusedBeforeAnythingIsQueued) {
  add_title(500'000);
  const struct {
    const char* key;
    json value;
    const char* code;
  } cases[] = {
      {"bitrate", 0, "export.bitrateRange"},     {"bitrate", 1'000'000'001, "export.bitrateRange"},
      {"width", 1, "export.dimensionsRange"},    {"height", 16385, "export.dimensionsRange"},
      {"format", "mov", "export.proresMacOnly"}, {"format", "mov_alpha", "export.proresMacOnly"},
  };
  for (const auto& c : cases) {
    json r = request("Bad", "mp4");
    r[c.key] = c.value;
    const auto reply = t.call("export_start", {{"request", r}});
    EXPECT_FALSE(reply.ok) << c.key;
    EXPECT_EQ(reply.value.value("code", ""), c.code) << c.key << " " << c.value;
  }
  json missing = request("Bad", "mp4");
  // A field left out is an error, not a default: the reply has to name the missing field.
  missing.erase("play_area_only");
  const auto unread = t.call("export_start", {{"request", missing}});
  EXPECT_FALSE(unread.ok);
  EXPECT_NE(unread.value.dump().find("play_area_only"), std::string::npos) << unread.value.dump();
  EXPECT_TRUE(job_events().empty());
  // With no job event sent and the queue not busy, the refused requests have left no trace in it.
  EXPECT_FALSE(t.app->exports().busy());
}

// A 4:3 recording in the 16:9 project, 2 s, with a play area of 0.5-1.5 s: an export of the play
// area has its length, one in another shape is laid out for it, and one matching the source
// takes the footage's own shape (not the canvas's) for the short side asked.
TEST_F(WindowExport, ThePlayAreaAnotherShapeAndTheFootagesOwnShapeAreExportedAsAsked) {
  const fs::path footage = t.base / "four-three.mp4";
  ASSERT_EQ(testing::run_child({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi",
                                "-i", "testsrc2=size=320x240:rate=30:duration=2", "-pix_fmt",
                                "yuv420p", footage.string()})
                .status,
            0);
  {
    namespace clip = qm_core::model::clip;
    auto p = qm_core::model::project::new_project("Shapes");
    qm_core::model::media::MediaRef m;
    m.id = qm_core::MediaId::random();
    m.path = footage.string();
    m.duration = qm_core::Time::from_secs(2);
    m.width = 320;
    m.height = 240;
    p.media.push_back(m);
    auto c = clip::Clip::make(clip::ClipKind::ScreenVideo, clip::TrackKind::Screen, qm_core::Time{},
                              qm_core::Time::from_secs(2));
    c.media_id = m.id;
    p.timeline.clips.push_back(c);
    p.timeline.play_area =
        qm_core::Range{qm_core::Time::from_us(500'000), qm_core::Time::from_us(1'500'000)};
    // The third case depends on this: the canvas has to differ in shape from the 4:3 footage, or
    // matching the source would give the same size as not matching it.
    ASSERT_EQ(p.aspect, qm_core::model::project::Aspect::wide());
    ASSERT_TRUE(t.app->state().open_document(qm_core::edit::Document(std::move(p)), std::nullopt));
  }
  // The keys in "change" replace or join those of the plain request. "Source" asks for 240 x 240,
  // of which only the short side counts: at 4:3 that gives 320 x 240, where the canvas's 16:9
  // would give a width of about 427. "PlayArea" keeps 320 x 180 and the 1 s between 0.5 and 1.5 s.
  const struct {
    const char* name;
    json change;
    int width, height;
    double seconds;
  } cases[] = {
      {"PlayArea", {{"play_area_only", true}}, 320, 180, 1.0},
      {"Tall",
       {{"aspect", "9:16"}, {"reframe", "fill"}, {"width", 180}, {"height", 320}},
       180,
       320,
       2.0},
      {"Source", {{"match_source_aspect", true}, {"width", 240}, {"height", 240}}, 320, 240, 2.0},
  };
  std::vector<std::string> paths;
  for (const auto& c : cases) {
    json r = request(c.name, "webm");
    r.update(c.change);
    // All three are queued before the wait, so each job has to keep its own shape and range while
    // the others stand in the queue.
    paths.push_back(t.ok("export_start", {{"request", r}}));
  }
  t.app->exports().wait_idle();
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const auto& c = cases[i];
    const json info = probe(paths[i]);
    const json* video = stream(info, "video");
    ASSERT_NE(video, nullptr) << c.name;
    EXPECT_EQ((*video)["width"], c.width) << c.name;
    EXPECT_EQ((*video)["height"], c.height) << c.name;
    EXPECT_NEAR(std::stod(info["format"]["duration"].get<std::string>()), c.seconds, 0.05)
        << c.name;
    // The count is exact while the duration has a tolerance: 1 s gives 30 frames and 2 s gives 60.
    EXPECT_EQ((*video)["nb_read_frames"], std::to_string(int(c.seconds * 30))) << c.name;
  }
}

// The frame's pixels as an outside decoder reads them: RGBA rows.
std::string decoded_rgba(const fs::path& png) {
  // Raw video has no header: the output is width x height x 4 bytes, row after row from the top.
  // Pixel (x, y) starts at (y x width + x) x 4, with its alpha in the fourth byte.
  const auto r = testing::run_child(
      {"ffmpeg", "-v", "error", "-i", png.string(), "-f", "rawvideo", "-pix_fmt", "rgba", "-"});
  EXPECT_EQ(r.status, 0) << png;
  return r.out;
}

// The frames come back as bytes in the reply and not as files, so each is written out first and
// then read by ffprobe and ffmpeg. Both the sizes and the transparency of the canvas are checked.
TEST_F(WindowExport, FramesForThePageArePngsHeldToTheirWidthsAndShapes) {
  add_title(1'000'000);
  const struct {
    std::int64_t time_us;
    std::uint32_t width;
    const char* aspect;
    bool checker;
    std::uint32_t want_width, want_height;
  } frames[] = {
      // A run of frames at one width shares one renderer; the sides are held to 160 and 1920.
      {-5, 50, nullptr, false, 160, 90},       {250'000, 321, nullptr, false, 320, 180},
      {500'000, 320, nullptr, true, 320, 180}, {750'000, 320, nullptr, false, 320, 180},
      {900'000, 320, "9:16", false, 320, 568}, {0, 4000, nullptr, false, 1920, 1080},
  };
  // Numbers the files, so that each frame is kept under its own name.
  int n = 0;
  for (const auto& f : frames) {
    json args = {{"timeUs", f.time_us}, {"width", f.width}, {"checker", f.checker}};
    // The key is left out altogether when no shape is asked for, and the frame then has the
    // project's 16:9. With "9:16" at width 320 the height works out as 568.9 and is brought down
    // to the even 568.
    if (f.aspect) args["aspect"] = f.aspect;
    const auto reply = t.call("export_frame", args);
    ASSERT_TRUE(reply.ok) << reply.value.dump();
    ASSERT_TRUE(reply.bytes) << args.dump();
    const fs::path file = t.base / ("frame-" + std::to_string(n++) + ".png");
    std::ofstream(file, std::ios::binary) << reply.bytes->bytes;
    const json info = probe(file);
    ASSERT_NE(stream(info, "video"), nullptr) << args.dump();
    EXPECT_EQ((*stream(info, "video"))["codec_name"], "png");
    EXPECT_EQ((*stream(info, "video"))["width"], f.want_width) << args.dump();
    EXPECT_EQ((*stream(info, "video"))["height"], f.want_height) << args.dump();
    EXPECT_EQ(reply.bytes->headers.at("x-width"), std::to_string(f.want_width));
    // The top left corner is canvas: opaque, unless the checker leaves the canvas out.
    const std::string rgba = decoded_rgba(file);
    // Must hold before the corner is read, since indexing an empty string at 3 would be out of
    // bounds. It also confirms the size by the number of decoded bytes, for instance 160 x 90 x 4
    // = 57600.
    ASSERT_EQ(rgba.size(), std::size_t{f.want_width} * f.want_height * 4);
    // The fourth byte is the corner pixel's alpha. The cast is needed because char may be signed,
    // in which case 255 would read as -1.
    EXPECT_EQ(static_cast<unsigned char>(rgba[3]), f.checker ? 0 : 255) << args.dump();
  }
  const struct {
    json args;
    const char* error;
  } refused[] = {
      {{{"timeUs", 0}, {"width", 320}, {"aspect", "0:9"}}, "aspect dimensions must be"},
      {{{"timeUs", 0}, {"width", 320}, {"onlyClip", "7c0a2b9e-53f1-4b7e-9a34-2b0e6f1d8c55"}},
       "No clip"},
  };
  for (const auto& r : refused) {
    const auto reply = t.call("export_frame", r.args);
    EXPECT_FALSE(reply.ok) << r.args.dump();
    // These errors are plain strings, unlike the replies with "code" and "message" elsewhere in
    // this file. The type is checked first because get<std::string>() throws on any other.
    ASSERT_TRUE(reply.value.is_string()) << reply.value.dump();
    EXPECT_NE(reply.value.get<std::string>().find(r.error), std::string::npos)
        << reply.value.dump();
  }
}

// Writes the captions in both formats and has ffprobe and ffmpeg read them back, so the timing and
// the escaping are judged by a parser that knows nothing of the exporter. The refusal is tried
// first, while the project still has no captions.
TEST_F(WindowExport, CaptionFilesReadBackByAnOutsideParser) {
  const auto none = t.call("captions_export", {{"format", "srt"}});
  EXPECT_FALSE(none.ok);
  EXPECT_EQ(none.value.value("code", ""), "captions.noneToExport");
  t.ok("command_execute",
       {{"call", {{"command", "caption_add"}, {"args", {{"text", "Hello there"}, {"start", 0}}}}}});
  t.ok("command_execute", {{"call",
                            {{"command", "caption_add"},
                             {"args", {{"text", "Fish & chips <now>"}, {"start", 3'000'000}}}}}});
  for (const char* format : {"srt", "vtt"}) {
    const std::string path = t.ok("captions_export", {{"format", format}});
    EXPECT_EQ(fs::path(path), out / (std::string("Queue.") + format));
    const auto packets = testing::run_child(
        {"ffprobe", "-v", "error", "-show_packets", "-show_streams", "-of", "json", path});
    ASSERT_EQ(packets.status, 0) << path;
    const json info = json::parse(packets.out);
    EXPECT_EQ(info["streams"][0]["codec_name"], std::string(format) == "srt" ? "subrip" : "webvtt");
    ASSERT_EQ(info["packets"].size(), 2u) << packets.out;
    // Cue times in seconds as ffprobe prints them: the second caption starts at 3'000'000
    // microseconds, which is 3.000000.
    EXPECT_EQ(info["packets"][0]["pts_time"], "0.000000");
    EXPECT_EQ(info["packets"][1]["pts_time"], "3.000000");
    // The cue texts as the parser reads them, entities undone.
    const auto text = testing::run_child({"ffmpeg", "-v", "error", "-i", path, "-f", "srt", "-"});
    EXPECT_NE(text.out.find("Hello there"), std::string::npos) << text.out;
    // The ampersand has to come back as a plain "&" and not as an entity. Only the words before
    // "<now>" are looked for, as the angle brackets could be taken for a tag by a reader.
    EXPECT_NE(text.out.find("Fish & chips"), std::string::npos) << text.out;
  }
  // By now there are captions, so this refusal can only be about the format.
  const auto unknown = t.call("captions_export", {{"format", "ass"}});
  EXPECT_FALSE(unknown.ok);
  EXPECT_EQ(unknown.value.value("code", ""), "captions.formatUnknown");
}

// Runs the check twice on one project, first with nothing in it and then with a title that can
// hardly be read, so the finding is tied to that title.
TEST_F(WindowExport, TheExportCheckDrawsTheProjectAndFindsAFaintTitle) {
  // Runs a new check on each call and returns the kinds of issue found. It also confirms each time
  // that the report's "count" agrees with the length of its list.
  const auto kinds = [&] {
    const json report = t.ok("export_check");
    std::vector<std::string> found;
    EXPECT_EQ(report.at("count"), report.at("issues").size()) << report.dump();
    for (const json& i : report.at("issues")) found.push_back(i.at("kind"));
    return found;
  };
  EXPECT_EQ(kinds(), std::vector<std::string>{});
  // Near-black text on a black box: by the usual contrast ratio #101010 against #000000 is about
  // 1.1 to 1, barely above the 1 to 1 of equal colours.
  t.ok("command_execute", {{"call",
                            {{"command", "clip_add_text"},
                             {"args",
                              {{"text", "Faint"},
                               {"start", 0},
                               {"duration", 1'000'000},
                               {"color", "#101010"},
                               {"box_color", "#000000"}}}}}});
  const auto found = kinds();
  // Only the contrast issue is required. The check may report other kinds for the same title
  // without failing the test.
  EXPECT_NE(std::ranges::find(found, "contrast"), found.end()) << ::testing::PrintToString(found);
}

}  // namespace
}  // namespace qm_desktop
