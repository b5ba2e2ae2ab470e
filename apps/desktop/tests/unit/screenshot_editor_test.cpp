// The screenshot editor's commands (open, read, edit, undo and redo through the registry the
// agents share), its export beside the source in PNG, JPEG and WebP (read back by ffmpeg), the
// hand-over by which an agent asks the open editor to export, the screenshots folder's
// commands, and a screenshot taken through the stand-in portal.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <thread>

#include "base/folders.hpp"
#include "commands/screenshots/screenshot_editor.hpp"
#include "commands/screenshots/screenshot_files.hpp"
#include "commands/tools/app_host.hpp"
#include "qm/engine/picture/png_write.hpp"
#include "qm/mcp/tools/dispatch.hpp"
#include "rig/private_session.hpp"
#include "support/files.hpp"
#include "support/test_app.hpp"
#include "support/wait.hpp"

namespace qm_desktop {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using qm_capture::testing::PictureSource;
using qm_capture::testing::PrivateSession;
using testing::read_file;
using testing::TestApp;
using testing::write_file;

// A picture of one colour (straight RGBA) as PNG bytes.
std::string png_of(std::uint32_t w, std::uint32_t h, std::array<std::uint8_t, 4> rgba) {
  std::vector<std::uint8_t> pixels;
  for (std::uint32_t i = 0; i < w * h; ++i) pixels.insert(pixels.end(), rgba.begin(), rgba.end());
  auto png = qm_engine::sprite::encode_png({pixels, w, h, qm_engine::sprite::PngChannels::rgba});
  return std::string(png->begin(), png->end());
}

// The picture's pixels as ffmpeg decodes them (rgba, rows top to bottom).
std::string ffmpeg_rgba(const fs::path& picture) {
  const fs::path raw = fs::path(picture).concat(".rgba");
  EXPECT_TRUE(PrivateSession::run({"ffmpeg", "-v", "error", "-y", "-i", picture.string(), "-f",
                                   "rawvideo", "-pix_fmt", "rgba", raw.string()}));
  std::string out = read_file(raw);
  fs::remove(raw);
  return out;
}

std::string code_or_message(const base::IpcReply& r) {
  if (r.value.is_object())
    return r.value.value("code", std::string()) + "|" + r.value.value("message", std::string());
  return r.value.is_string() ? r.value.get<std::string>() : r.value.dump();
}

base::IpcReply raw_call(TestApp& t, const std::string& name, std::string bytes,
                        std::map<std::string, std::string> headers) {
  base::IpcCall call{name, base::RawBody{std::move(bytes), std::move(headers)}, "main"};
  auto reply = front::call_command(*t.app, std::move(call));
  if (reply->text) reply->value = reply->json();
  return *reply;
}

json rect_mark(double x) {
  return {{"command", "screenshot_mark_add"},
          {"args", {{"kind", "rect"}, {"x1", x}, {"y1", 2}, {"x2", x + 10}, {"y2", 12}}}};
}

struct ScreenshotEditor : ::testing::Test {
  void SetUp() override {
    picture = (t.dir.path() / "Shot.png").string();
    write_file(picture, png_of(40, 30, {10, 20, 30, 255}));
  }
  TestApp t;
  std::string picture;
};

TEST_F(ScreenshotEditor, OpenEditMergeUndoRedoAndEditsMadeOnDisk) {
  // A picture that isn't there, in the registry's words.
  const auto missing = t.call("screenshot_open", {{"path", picture + ".gone"}});
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(code_or_message(missing),
            "|no picture at " + picture + ".gone: pass a screenshot's full path");

  // The view: the size from the header, the export size at the top, nothing to undo.
  auto view = t.ok("screenshot_open", {{"path", picture}});
  EXPECT_EQ(view["picture"], (json{{"height", 30}, {"width", 40}}));
  EXPECT_TRUE(view["width"].is_number() && view["height"].is_number()) << view.dump();
  EXPECT_FALSE(view["can_undo"].get<bool>());
  EXPECT_FALSE(fs::exists(picture + ".marks.json")) << "opening writes nothing";

  // Two edits with one merge key are one step; the mark lands in the marks file.
  auto first =
      t.ok("screenshot_command",
           {{"path", picture}, {"label", "Add box"}, {"calls", {rect_mark(1)}}, {"merge", "drag"}});
  EXPECT_EQ(first["change"]["added"].size(), 1u);
  t.ok("screenshot_command",
       {{"path", picture}, {"label", "Add box"}, {"calls", {rect_mark(5)}}, {"merge", "drag"}});
  EXPECT_EQ(json::parse(read_file(picture + ".marks.json"))["marks"].size(), 2u);
  // Opening again keeps the history.
  EXPECT_TRUE(t.ok("screenshot_open", {{"path", picture}})["can_undo"].get<bool>());
  auto undone = t.ok("screenshot_history", {{"path", picture}, {"redo", false}});
  EXPECT_EQ(undone["label"], "Add box");
  EXPECT_EQ(undone["state"]["doc"]["marks"].size(), 0u) << "both merged edits go with one undo";
  EXPECT_TRUE(undone["state"]["can_redo"].get<bool>());
  EXPECT_EQ(t.ok("screenshot_history", {{"path", picture}, {"redo", false}})["label"], nullptr);
  auto redone = t.ok("screenshot_history", {{"path", picture}, {"redo", true}});
  EXPECT_EQ(redone["state"]["doc"]["marks"].size(), 2u);

  // A failing call fails the whole step and changes nothing.
  const auto bad = t.call(
      "screenshot_command",
      {{"path", picture},
       {"label", "x"},
       {"calls",
        {rect_mark(1), {{"command", "screenshot_mark_remove"}, {"args", {{"ids", {"nope"}}}}}}}});
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(json::parse(read_file(picture + ".marks.json"))["marks"].size(), 2u);

  // Marks written by another program: the next edit starts from them with a fresh history.
  json doc = json::parse(read_file(picture + ".marks.json"));
  doc["marks"] = json::array();
  write_file(picture + ".marks.json", doc.dump());
  const auto later = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()) + 5;
  struct utimbuf times{later, later};
  ASSERT_EQ(::utime((picture + ".marks.json").c_str(), &times), 0);
  auto fresh = t.ok("screenshot_command",
                    {{"path", picture}, {"label", "Add box"}, {"calls", {rect_mark(3)}}});
  EXPECT_EQ(fresh["state"]["doc"]["marks"].size(), 1u);
  t.ok("screenshot_history", {{"path", picture}, {"redo", false}});
  EXPECT_FALSE(t.ok("screenshot_open", {{"path", picture}})["can_undo"].get<bool>());

  // The picture's bytes exactly, whatever they are.
  auto read = front::call_command(
      *t.app, base::IpcCall{"screenshot_read", json{{"path", picture}}, "main"});
  ASSERT_TRUE(read->ok && read->bytes);
  EXPECT_EQ(read->bytes->bytes, read_file(picture));
}

TEST_F(ScreenshotEditor, TheViewSaysWhereThePictureLandsOnAPlate) {
  const auto plain = t.ok("screenshot_open", {{"path", picture}});
  EXPECT_EQ(plain["output"]["picture"], (json{{"h", 30.0}, {"w", 40.0}, {"x", 0.0}, {"y", 0.0}}));
  auto plated =
      t.ok("screenshot_command", {{"path", picture},
                                  {"label", "Backdrop"},
                                  {"calls",
                                   {{{"command", "screenshot_set_backdrop"},
                                     {"args", {{"preset", "graphite"}, {"padding", 10}}}}}}});
  const json& out = plated["state"]["output"];
  // 10% of the short side (30 px) each way: the picture 3 px in, on a canvas 6 px larger.
  EXPECT_EQ(out["picture"], (json{{"h", 30.0}, {"w", 40.0}, {"x", 3.0}, {"y", 3.0}})) << out.dump();
  EXPECT_EQ(out["canvas"], (json{{"h", 36.0}, {"w", 46.0}}));
  EXPECT_EQ(plated["state"]["width"], 46.0);
}

TEST_F(ScreenshotEditor, APictureNeverOpenedOrWithABadMarksFileStartsFromTheDefaults) {
  const std::string other = (t.dir.path() / "Other.png").string();
  write_file(other, png_of(8, 8, {0, 0, 0, 255}));
  write_file(other + ".marks.json", "{not json");
  const auto opened = t.ok("screenshot_open", {{"path", other}, {"width", 80}, {"height", 60}});
  EXPECT_EQ(opened["doc"]["marks"].size(), 0u);
  EXPECT_EQ(opened["picture"], (json{{"height", 60}, {"width", 80}})) << "the editor's size wins";
  EXPECT_EQ(read_file(other + ".marks.json"), "{not json") << "left until the first edit";
  // Edited without an open first: loaded on the spot.
  auto edited = t.ok("screenshot_command",
                     {{"path", picture}, {"label", "Add box"}, {"calls", {rect_mark(1)}}});
  EXPECT_EQ(edited["state"]["doc"]["marks"].size(), 1u);
  EXPECT_TRUE(edited["state"]["can_undo"].get<bool>());
}

TEST_F(ScreenshotEditor, ExportsNameTheFileBesideTheSourceInEachFormat) {
  const fs::path dir = t.dir.path();
  // Half-transparent black and see-through pixels, as JPEG over white.
  const std::string black_half = png_of(16, 16, {0, 0, 0, 128});
  const std::string clear = png_of(16, 16, {200, 10, 10, 0});
  const auto source = [&](const std::string& name) {
    return qm_desktop::commands::screenshot::edited_target(dir / name, "png");
  };
  EXPECT_EQ(source("Shot edited.png")->filename(), "Shot edited.png");
  EXPECT_EQ(source("Shot edited edited.png")->filename(), "Shot edited.png");
  EXPECT_EQ(
      qm_desktop::commands::screenshot::edited_target(dir / "Shot edited.png", "jpeg")->filename(),
      "Shot edited.jpg");
  EXPECT_EQ(qm_desktop::commands::screenshot::edited_target(dir.string() + "/", "png")->filename(),
            "Screenshot edited.png");
  EXPECT_FALSE(qm_desktop::commands::screenshot::edited_target("Shot.png", "png").has_value())
      << "no folder";

  // PNG without optimising: exactly the bytes sent; the entry describes the written file.
  const std::string sent = read_file(picture);
  auto png = raw_call(t, "screenshot_export", sent,
                      {{"x-source", (dir / "Shot%20one.png").string()},
                       {"x-format", "png"},
                       {"x-optimize", "true"}});
  ASSERT_TRUE(png.ok) << png.value.dump();
  EXPECT_EQ(png.value["path"], (dir / "Shot one edited.png").string());
  EXPECT_EQ(png.value["name"], "Shot one edited.png");
  EXPECT_EQ(png.value["size_bytes"], sent.size());
  EXPECT_EQ(png.value["annotated"], true);
  EXPECT_GT(png.value["modified_ms"].get<std::uint64_t>(), 0u);
  EXPECT_EQ(read_file(dir / "Shot one edited.png"), sent);
  // Optimised: never bigger, same pixels.
  auto packed =
      raw_call(t, "screenshot_export", sent, {{"x-source", picture}, {"x-optimize", "1"}});
  ASSERT_TRUE(packed.ok) << packed.value.dump();
  EXPECT_LE(packed.value["size_bytes"].get<std::size_t>(), sent.size());
  EXPECT_EQ(ffmpeg_rgba(dir / "Shot edited.png"), ffmpeg_rgba(picture));

  // JPEG over white: a = 128 black gives 127, a see-through pixel white (give or take the codec).
  for (const auto& [bytes, want] : {std::pair{black_half, 127}, std::pair{clear, 255}}) {
    auto jpg = raw_call(
        t, "screenshot_export", bytes,
        {{"x-source", (dir / "J.png").string()}, {"x-format", "jpeg"}, {"x-lossless", "1"}});
    ASSERT_TRUE(jpg.ok) << jpg.value.dump();
    const std::string px = ffmpeg_rgba(dir / "J edited.jpg");
    ASSERT_EQ(px.size(), 16u * 16u * 4u);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(static_cast<unsigned char>(px[k]), want, 1) << k;
  }
  // WebP lossless keeps every pixel; lossy at a quality that doesn't read is quality 90.
  auto webp =
      raw_call(t, "screenshot_export", black_half,
               {{"x-source", (dir / "W.png").string()}, {"x-format", "webp"}, {"x-lossless", "1"}});
  ASSERT_TRUE(webp.ok) << webp.value.dump();
  const std::string kept = ffmpeg_rgba(dir / "W edited.webp");
  ASSERT_EQ(kept.size(), 16u * 16u * 4u);
  for (std::size_t i = 0; i < kept.size(); i += 4)
    ASSERT_EQ(kept.substr(i, 4), std::string("\0\0\0\x80", 4)) << i;
  const auto lossy = [&](const std::string& quality) {
    auto r = raw_call(
        t, "screenshot_export", sent,
        {{"x-source", (dir / "L.png").string()}, {"x-format", "webp"}, {"x-quality", quality}});
    EXPECT_TRUE(r.ok) << r.value.dump();
    return read_file(dir / "L edited.webp");
  };
  EXPECT_EQ(lossy("abc"), lossy("90"));
  EXPECT_NE(lossy("0"), lossy("90"));
  EXPECT_EQ(lossy("0"), lossy("1")) << "held between 1 and 100";

  // Refusals: formats matched in lower case only, none written; no source; not bytes.
  struct Refusal {
    std::map<std::string, std::string> headers;
    std::string expected;
  };
  const Refusal refusals[] = {
      {{{"x-source", picture}, {"x-format", "PNG"}},
       "screenshot.formatUnavailable|PNG export isn't available on this computer yet. Choose PNG, "
       "JPEG or WebP."},
      {{{"x-source", picture}, {"x-format", "avif"}},
       "screenshot.formatUnavailable|AVIF export isn't available on this computer yet. Choose PNG, "
       "JPEG or WebP."},
      {{{"x-format", "png"}}, "screenshot.noSource|no source"},
      {{{"x-source", "Shot\x01.png"}}, "screenshot.noSource|no source"},
  };
  for (const auto& r : refusals) {
    const auto reply = raw_call(t, "screenshot_export", sent, r.headers);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(code_or_message(reply), r.expected);
  }
  EXPECT_FALSE(fs::exists(dir / "Shot edited.avif"));
  const auto not_bytes = t.call("screenshot_export", {{"picture", 1}});
  EXPECT_EQ(code_or_message(not_bytes), "|expected the picture as raw bytes");
  // A JSON list of byte values is taken as the bytes (no source given here).
  EXPECT_EQ(code_or_message(t.call("screenshot_export", json::array({137, 80}))),
            "screenshot.noSource|no source");
  EXPECT_EQ(code_or_message(raw_call(t, "screenshot_copy", sent, {})),
            "screenshot.copyUnavailable|copying pictures isn't available on this platform yet");
}

TEST_F(ScreenshotEditor, AnAgentsExportIsHandedToTheEditorAndAnsweredByItsId) {
  // What the main window's page is asked, in order.
  const auto asked = [&] {
    std::vector<json> out;
    for (const auto& e : t.shell.events())
      if (e.name == "screenshot:export") {
        EXPECT_EQ(e.label, "main");
        out.push_back(e.payload);
      }
    return out;
  };
  const auto wait_asked = [&](std::size_t n) {
    EXPECT_TRUE(testing::eventually(
        std::to_string(n) + " export requests", [&] { return asked().size() >= n; },
        std::chrono::seconds(10)));
    return asked();
  };
  commands::AppHost host(app::window_tools(*t.app));
  // Two requests in flight: each answer reaches only its own caller.
  auto one = std::async(std::launch::async, [&] { return host.screenshot_export(picture); });
  auto two = std::async(std::launch::async, [&] { return host.screenshot_export(picture + "2"); });
  const auto requests = wait_asked(2);
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_NE(requests[0]["id"], requests[1]["id"]);
  const auto id_of = [&](const std::string& path) {
    for (const auto& r : requests)
      if (r["path"] == path) return r["id"].get<std::uint64_t>();
    return std::uint64_t{0};
  };
  const json file = {{"path", "/x/Shot edited.png"}, {"name", "Shot edited.png"}};
  EXPECT_TRUE(t.ok("screenshot_export_done",
                   {{"id", id_of(picture + "2")}, {"file", nullptr}, {"error", "the page broke"}})
                  .is_null());
  EXPECT_TRUE(t.ok("screenshot_export_done", {{"id", id_of(picture)}, {"file", file}}).is_null());
  EXPECT_EQ(one.get(), file);
  EXPECT_EQ(two.get(), std::unexpected(std::string("the page broke")));
  // Answered twice, or for an id nobody waits for: nothing happens.
  EXPECT_TRUE(t.ok("screenshot_export_done", {{"id", id_of(picture)}, {"file", file}}).is_null());
  EXPECT_TRUE(t.ok("screenshot_export_done", {{"id", 999999}}).is_null());

  // No file and no error text; and no answer in time (the late answer is dropped).
  auto three = std::async(std::launch::async, [&] { return host.screenshot_export(picture); });
  const auto third = wait_asked(3).back()["id"].get<std::uint64_t>();
  t.ok("screenshot_export_done", {{"id", third}});
  EXPECT_EQ(three.get(), std::unexpected(std::string("export failed")));
  const auto late =
      commands::screenshot::request_editor_export(*t.app, picture, std::chrono::milliseconds(50));
  EXPECT_EQ(late, std::unexpected(std::string("the editor didn't answer in a minute; try again")));
  EXPECT_TRUE(t.ok("screenshot_export_done", {{"id", wait_asked(4).back()["id"]}, {"file", file}})
                  .is_null());

  // The agents' tool goes the same road (its pictures are under the home folder).
  const fs::path home_picture = fs::path(std::getenv("HOME")) / "Tool shot.png";
  write_file(home_picture, png_of(4, 4, {0, 0, 0, 255}));
  auto tool = std::async(std::launch::async, [&] {
    return qm_mcp::dispatch::run_tool(host, "screenshot_export", {{"path", home_picture.string()}});
  });
  const auto fifth = wait_asked(5).back();
  EXPECT_EQ(fs::path(fifth["path"].get<std::string>()).filename(), "Tool shot.png");
  t.ok("screenshot_export_done", {{"id", fifth["id"]}, {"file", file}});
  const auto answered = tool.get();
  ASSERT_TRUE(answered.has_value()) << answered.error();
  EXPECT_NE(answered->dump().find("Shot edited.png"), std::string::npos) << answered->dump();
  fs::remove(home_picture);
}

// ---- The screenshots folder ----

struct ScreenshotFolder : ::testing::Test {
  void SetUp() override {
    folder = commands::screenshot::screenshots_folder();
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  void TearDown() override { fs::remove_all(folder); }
  fs::path folder;
  TestApp t;
};

void set_mtime(const fs::path& p, std::time_t at) {
  struct utimbuf times{at, at};
  ASSERT_EQ(::utime(p.c_str(), &times), 0);
}

TEST_F(ScreenshotFolder, NamesListTrashAndTheThumbnailsActions) {
  std::tm t1{};
  t1.tm_year = 2026 - 1900, t1.tm_mon = 11, t1.tm_mday = 17, t1.tm_hour = 3, t1.tm_min = 18,
  t1.tm_sec = 24;
  for (const auto& [mode, name] :
       {std::pair{"screen", "Screenshot 2026-12-17 at 03.18.24 (Screen).png"},
        std::pair{"window", "Screenshot 2026-12-17 at 03.18.24 (Window).png"},
        std::pair{"area", "Screenshot 2026-12-17 at 03.18.24 (Area).png"},
        std::pair{"selection", "Screenshot 2026-12-17 at 03.18.24 (Area).png"}})
    EXPECT_EQ(commands::screenshot::screenshot_file_name(t1, mode), name);

  // Pictures only, newest first; an edited copy is annotated.
  write_file(folder / "b.PNG", png_of(2, 2, {1, 2, 3, 255}));
  write_file(folder / "a.jpeg", "jpeg");
  write_file(folder / "c.gif", "gif");
  write_file(folder / "d.png.marks.json", "{}");
  write_file(folder / "Shot edited.png", png_of(2, 2, {1, 2, 3, 255}));
  set_mtime(folder / "b.PNG", 2000);
  set_mtime(folder / "a.jpeg", 3000);
  set_mtime(folder / "Shot edited.png", 1000);
  const auto list = t.ok("screenshots_list");
  ASSERT_EQ(list.size(), 3u) << list.dump();
  EXPECT_EQ(list[0]["name"], "a");
  EXPECT_EQ(list[0]["modified_ms"], 3000000u);
  EXPECT_EQ(list[1]["name"], "b");
  EXPECT_EQ(list[2]["name"], "Shot edited");
  EXPECT_EQ(list[2]["annotated"], true);
  EXPECT_EQ(list[1]["annotated"], false);

  // Save as: the same path copies nothing; a missing folder fails with the system's text.
  const fs::path b = folder / "b.PNG";
  EXPECT_TRUE(
      t.ok("shot_save_as", {{"path", b.string()}, {"dest", (folder / "." / "b.PNG").string()}})
          .is_null());
  EXPECT_TRUE(
      t.ok("shot_save_as", {{"path", b.string()}, {"dest", (t.dir.path() / "copy.png").string()}})
          .is_null());
  EXPECT_EQ(read_file(t.dir.path() / "copy.png"), read_file(b));
  const auto nowhere = t.call(
      "shot_save_as", {{"path", b.string()}, {"dest", (t.dir.path() / "no" / "x.png").string()}});
  EXPECT_FALSE(nowhere.ok);
  EXPECT_NE(code_or_message(nowhere).find("No such file"), std::string::npos)
      << code_or_message(nowhere);
  // Only pictures of the folder, a link into it included.
  fs::create_symlink(folder, t.dir.path() / "link");
  EXPECT_TRUE(t.ok("shot_save_as", {{"path", (t.dir.path() / "link" / "b.PNG").string()},
                                    {"dest", (t.dir.path() / "c2.png").string()}})
                  .is_null());
  const std::string not_found = "screenshot.notFound|That screenshot isn't there any more.";
  EXPECT_EQ(code_or_message(t.call("shot_save_as", {{"path", (t.dir.path() / "copy.png").string()},
                                                    {"dest", "/tmp/x.png"}})),
            not_found);
  EXPECT_EQ(code_or_message(t.call("shot_copy", {{"path", (folder / "gone.png").string()}})),
            not_found);
  EXPECT_EQ(code_or_message(t.call("shot_copy", {{"path", b.string()}})),
            "screenshot.copyUnavailable|copying pictures isn't available on this platform yet");

  // The trash takes only the folder's own files.
  fs::create_directories(folder / "sub");
  write_file(folder / "sub" / "e.png", "e");
  const std::string refused = "screenshot.notAScreenshot|That isn't a Quillmont screenshot.";
  EXPECT_EQ(
      code_or_message(t.call("screenshot_trash", {{"path", (folder / "sub" / "e.png").string()}})),
      refused);
  EXPECT_EQ(
      code_or_message(t.call("screenshot_trash", {{"path", (t.dir.path() / "copy.png").string()}})),
      refused);
  EXPECT_EQ(code_or_message(
                t.call("screenshot_trash", {{"path", (t.dir.path() / "link" / "b.PNG").string()}})),
            refused);
  EXPECT_TRUE(t.ok("screenshot_trash", {{"path", b.string()}}).is_null());
  EXPECT_FALSE(fs::exists(b));
  EXPECT_TRUE(fs::exists(t.dir.path() / "copy.png"));
  EXPECT_EQ(t.ok("screenshots_list").size(), 2u);
}

TEST_F(ScreenshotFolder, TakenThroughThePortalIntoTheFolder) {
  // The stand-in portal answers with the picture at this path, and takes a missing one as the
  // person cancelling its dialog.
  const fs::path screen = t.dir.path() / "screen.png";
  ::setenv("QM_RIG_SCREENSHOT_PNG", screen.c_str(), 1);
  std::string why;
  auto session = PrivateSession::start(PictureSource{160, 90, 30, 30}, why);
  ::unsetenv("QM_RIG_SCREENSHOT_PNG");
  ASSERT_TRUE(session) << why;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  ASSERT_TRUE(runtime);
  const fs::path log = fs::path(runtime) / "portal-screenshots.log";

  EXPECT_TRUE(t.ok("screenshot_take", {{"mode", "window"}}).is_null());
  EXPECT_TRUE(fs::is_empty(folder));

  // The "screen": a test pattern made by ffmpeg.
  ASSERT_TRUE(PrivateSession::run({"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                                   "testsrc2=size=160x90", "-frames:v", "1", screen.string()}));
  const auto whole = t.ok("screenshot_take", {{"mode", "screen"}});
  ASSERT_TRUE(whole.is_object()) << whole.dump();
  const fs::path taken = whole["path"].get<std::string>();
  EXPECT_EQ(taken.parent_path(), folder);
  EXPECT_TRUE(taken.filename().string().starts_with("Screenshot "));
  EXPECT_TRUE(taken.filename().string().ends_with(" (Screen).png")) << taken;
  EXPECT_EQ(whole["name"], taken.stem().string());
  EXPECT_EQ(read_file(taken), read_file(screen));
  EXPECT_EQ(whole["size_bytes"], fs::file_size(screen));
  // Again (most likely in the same second): a second file beside the first.
  const auto again = t.ok("screenshot_take", {{"mode", "screen"}});
  EXPECT_NE(again["path"], whole["path"]);
  EXPECT_EQ(read_file(log), "interactive=1\ninteractive=0\ninteractive=0\n")
      << "only the whole screen is taken without asking";
  EXPECT_EQ(t.ok("screenshots_list").size(), 2u);
}

}  // namespace
}  // namespace qm_desktop
