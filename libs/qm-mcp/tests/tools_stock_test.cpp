// stock_search and stock_add against a local stand-in for the Pexels API replaying its
// documented answers (photos with "src" sizes, videos with "video_files"), the files served by
// the test https server: the requests asked, the page written back, a photo and a video placed
// as one undo step each with their credit kept in credits.json (read back as the credit list),
// and the refusals with their texts.
#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "encode/media_tools.hpp"
#include "qm/ai/stock.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/mcp/offline/file_host.hpp"
#include "qm/mcp/tools/dispatch.hpp"
#include "support/fake_http.hpp"
#include "support/https_media_server.hpp"
#include "support/temp_env.hpp"
#include "tools_support.hpp"

namespace {

namespace fs = std::filesystem;
namespace media_tools = qm_engine::encode::testing;
using nlohmann::json;
using qm_core::model::clip::TrackKind;
using tools_support::first_json;
using tools_support::first_text;
using tools_support::is_error;

// Runs the stock tools against two local servers: `pexels_` answers the API calls with canned
// JSON, and `files_` serves the media that the JSON links to. The constructor points the
// environment at both servers and at a scratch directory, builds the canned photo and video, and
// opens a project. Tests that download must first create the media with `make()`, then act through
// `call()` and inspect the timeline through `project()`. `dir_` is declared first because the
// media server and the host are built from paths inside it.
class Stock : public ::testing::Test {
 protected:
  // The list given to `env_` names the same eight variables that the body sets. Keep the two in
  // step when adding another.
  Stock()
      : env_({"XDG_DATA_HOME", "XDG_VIDEOS_DIR", "QM_ACTIVITY_FILE", "QM_SETTINGS_FILE",
              "QM_NO_KEYCHAIN", "PEXELS_API_KEY", "QM_PEXELS_API_URL", "QM_TLS_CA_FILE"}) {
    ::setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
    ::setenv("XDG_VIDEOS_DIR", (dir_ / "videos").c_str(), 1);
    ::setenv("QM_ACTIVITY_FILE", (dir_ / "activity.jsonl").c_str(), 1);
    ::setenv("QM_SETTINGS_FILE", (dir_ / "settings.json").c_str(), 1);
    ::setenv("QM_NO_KEYCHAIN", "1", 1);
    ::setenv("PEXELS_API_KEY", "px-STOCK-KEY-9", 1);
    ::setenv("QM_PEXELS_API_URL", pexels_.base().c_str(), 1);
    ::setenv("QM_TLS_CA_FILE", files_.certificate().c_str(), 1);
    // These links carry the media server's own address, so they can't be written as constants and
    // must exist before the JSON below is built.
    const std::string photo_link = files_.url("/files/photo.jpg", "127.0.0.1");
    const std::string video_link = files_.url("/files/clip.mp4", "127.0.0.1");
    // The large sizes link to the test server, while `medium` has a different address. That lets
    // the search test tell the preview link from the download link.
    photo_ = json{{"id", 2014422},
                  {"width", 3024},
                  {"height", 3024},
                  {"url", "https://www.pexels.com/photo/brown-rocks-during-golden-hour-2014422/"},
                  {"photographer", "Joey Farina"},
                  {"photographer_url", "https://www.pexels.com/@joey"},
                  {"avg_color", "#978E82"},
                  {"src",
                   {{"original", photo_link},
                    {"large2x", photo_link},
                    {"medium", "https://images.pexels.com/m.jpeg"}}},
                  {"alt", "Brown Rocks During Golden Hour"}};
    // Three widths of one video: 3840, 1080 and 360. Just the 1080 one links to the served file,
    // so choosing another width can't fetch `clip.mp4`. There is no title field, which is why the
    // expected title has to come from the page address.
    video_ =
        json{{"id", 2499611},
             {"width", 1080},
             {"height", 1920},
             {"url", "https://www.pexels.com/video/waves-on-the-shore-2499611/"},
             {"image", "https://images.pexels.com/v.jpeg"},
             {"duration", 22},
             {"user",
              {{"id", 680589}, {"name", "Joey Farina"}, {"url", "https://www.pexels.com/@joey"}}},
             {"video_files", json::array({{{"id", 1},
                                           {"quality", "hd"},
                                           {"file_type", "video/mp4"},
                                           {"width", 3840},
                                           {"link", "https://127.0.0.1:9/4k.mp4"}},
                                          {{"id", 2},
                                           {"quality", "hd"},
                                           {"file_type", "video/mp4"},
                                           {"width", 1080},
                                           {"link", video_link}},
                                          {{"id", 3},
                                           {"quality", "sd"},
                                           {"file_type", "video/mp4"},
                                           {"width", 360},
                                           {"link", "https://127.0.0.1:9/sd.mp4"}}})}};
    // Searches are matched by prefix because their query strings vary, and single items by their
    // exact path. Id 5 answers 200 with a body that has no photo fields, and an unknown path
    // answers 404; the refusal cases in the add test rely on both.
    pexels_.on([this](const std::string& target) {
      if (target.starts_with("/v1/search"))
        return qm_mcp_test::FakeResponse{
            200, json{{"page", 1},
                      {"per_page", 1},
                      {"total_results", 8000},
                      {"next_page", "https://api.pexels.com/v1/search/?page=2"},
                      {"photos", {photo_}}}
                     .dump()};
      // Unlike the photo answer, this one has no `next_page`, which gives the search test a last
      // page to check.
      if (target.starts_with("/videos/search"))
        return qm_mcp_test::FakeResponse{200,
                                         json{{"total_results", 1}, {"videos", {video_}}}.dump()};
      if (target == "/v1/photos/2014422") return qm_mcp_test::FakeResponse{200, photo_.dump()};
      if (target == "/videos/videos/2499611") return qm_mcp_test::FakeResponse{200, video_.dump()};
      if (target == "/v1/photos/5") return qm_mcp_test::FakeResponse{200, R"({"status":"odd"})"};
      return qm_mcp_test::FakeResponse{404, R"({"error":"Not Found"})"};
    });
    // `EXPECT` is used because GoogleTest's fatal assertions return from the function and can't be
    // used in a constructor.
    EXPECT_FALSE(is_error(call("project_new", {{"title", "Stock"}})));
  }
  json call(std::string_view name, json args = json::object()) {
    return qm_mcp::dispatch::call_tool(host_, name, std::move(args));
  }
  qm_core::model::project::Project project() {
    // The document is reachable just inside the callback, so the project is copied out. `value()`
    // throws if the callback never ran, rather than handing back an empty project.
    std::optional<qm_core::model::project::Project> copy;
    (void)host_.with_project([&](qm_core::edit::Document& d) -> qm_mcp::Answer {
      copy = d.project();
      return json(nullptr);
    });
    return copy.value();
  }
  // Writes a small media file with ffmpeg into the directory the server serves. `source` holds the
  // input and codec options, which must come before the output path; `-y` overwrites without
  // asking.
  void make(const std::string& name, std::vector<std::string> source) {
    std::vector<std::string> argv = {"ffmpeg", "-v", "error"};
    argv.insert(argv.end(), source.begin(), source.end());
    argv.insert(argv.end(), {"-y", (files_.served() / name).native()});
    const auto made = media_tools::run(argv);
    // With `-v error` ffmpeg prints errors alone, so the text shown on failure is the cause.
    EXPECT_EQ(made.exit_code, 0) << made.err;
  }

  fs::path dir_ = media_tools::scratch_dir();
  qm_mcp_test::EnvGuard env_;
  qm_mcp_test::FakeHttp pexels_;
  qm_mcp_test::HttpsMediaServer files_{dir_ / "server"};
  qm_mcp::offline::FileHost host_{dir_ / "Projects", dir_ / "Exports"};
  json photo_, video_;
};

TEST_F(Stock, SearchAsksPexelsAndAnswersThePage) {
  // Three arguments need adjusting here: the query has spaces around it, 100 is above the page
  // limit, and `wide` is no accepted orientation. The request checked below shows the query
  // trimmed, `per_page` cut to 40 and the orientation left out.
  const json found = call(
      "stock_search", {{"query", "  golden rocks "}, {"per_page", 100}, {"orientation", "wide"}});
  ASSERT_FALSE(is_error(found)) << first_text(found);
  const json page = first_json(found);
  EXPECT_EQ(page.at("total"), 8000);
  // Follows from the `next_page` link in the canned answer.
  EXPECT_EQ(page.at("more"), true);
  ASSERT_EQ(page.at("items").size(), 1u);
  // The whole item is compared, so an extra field such as the download links or the average colour
  // would fail. `title` comes from `alt`, `by` from `photographer` and `preview` from the `medium`
  // size.
  EXPECT_EQ(
      page["items"][0],
      json::parse(
          R"({"id":2014422,"kind":"photo","width":3024,"height":3024,"title":"Brown Rocks During Golden Hour",
              "by":"Joey Farina","by_url":"https://www.pexels.com/@joey",
              "url":"https://www.pexels.com/photo/brown-rocks-during-golden-hour-2014422/",
              "preview":"https://images.pexels.com/m.jpeg"})"));
  const json videos = first_json(call("stock_search", {{"query", "waves"},
                                                       {"kind", "video"},
                                                       {"per_page", -3},
                                                       {"page", 2},
                                                       {"orientation", "portrait"}}));
  EXPECT_EQ(videos.at("items").at(0).at("seconds"), 22);
  // Made from the last part of the page address: `waves-on-the-shore-2499611` loses its id, its
  // dashes become spaces and the first letter is raised.
  EXPECT_EQ(videos.at("items").at(0).at("title"), "Waves on the shore");
  EXPECT_EQ(videos.at("more"), false);
  (void)call("stock_search", {{"query", "x"}, {"per_page", 0}});

  const auto requests = pexels_.requests();
  // One request per search so far; the indexes below depend on this count.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].target, "/v1/search?query=golden%20rocks&page=1&per_page=40");
  EXPECT_EQ(requests[0].headers.at("authorization"), "px-STOCK-KEY-9");
  // A `per_page` of -3 becomes 15, while the 0 sent by the third search becomes 1, so a negative
  // number and zero are handled differently.
  EXPECT_EQ(requests[1].target,
            "/videos/search?query=waves&page=2&per_page=15&orientation=portrait");
  EXPECT_EQ(requests[2].target, "/v1/search?query=x&page=1&per_page=1");

  // A blank query is refused with a shorter text than a missing one, and `kind` is matched by
  // exact case.
  const struct {
    json args;
    std::string text;
  } refused[] = {
      {json::object(), "say what to look for in `query`"},
      {{{"query", " "}}, "say what to look for"},
      {{{"query", "x"}, {"kind", "Photo"}}, "kind is photo or video, not Photo"},
  };
  for (const auto& c : refused)
    EXPECT_EQ(first_text(call("stock_search", c.args)), c.text) << c.args;
  // Still three, so the refused searches were stopped before a request went out.
  EXPECT_EQ(pexels_.requests().size(), 3u);
}

TEST_F(Stock, AddDownloadsOncePlacesAsOneStepAndKeepsTheCredit) {
  make("photo.jpg", {"-f", "lavfi", "-i", "color=c=brown:s=96x96", "-frames:v", "1"});
  // Two seconds at 108×192, a tenth of the listed 1080×1920 in each direction. It is small to
  // encode and its real width is easy to recognise later.
  make("clip.mp4", {"-f", "lavfi", "-i", "testsrc2=s=108x192:r=24:d=2", "-c:v", "libx264",
                    "-pix_fmt", "yuv420p"});
  // The negative start is expected to land at 0, as checked on the clip below.
  const json photo = call("stock_add", {{"id", 2014422}, {"start", -5}});
  ASSERT_FALSE(is_error(photo)) << first_text(photo);
  const json answer = first_json(photo);
  const fs::path stock = dir_ / "videos" / "Quillmont" / "Stock";
  // The name is built from the source, the photographer's name in lower case with dashes, and the
  // id.
  EXPECT_EQ(fs::path(answer.at("file").get<std::string>()),
            stock / "pexels-joey-farina-2014422.jpg");
  EXPECT_EQ(answer.at("credit"),
            (json{{"by", "Joey Farina"},
                  {"by_url", "https://www.pexels.com/@joey"},
                  {"url", "https://www.pexels.com/photo/brown-rocks-during-golden-hour-2014422/"},
                  {"source", "Pexels"}}));
  EXPECT_EQ(answer.at("undo"), "Add stock");
  // Asks for 100,000 µs; the clip is expected to last 500,000, so a shorter request is raised to
  // half a second.
  const json video = call(
      "stock_add", {{"id", 2499611}, {"kind", "video"}, {"duration", 100000}, {"start", 250000}});
  ASSERT_FALSE(is_error(video)) << first_text(video);
  const auto p = project();
  ASSERT_EQ(p.timeline.clips.size(), 2u);
  // Finds a clip by its label so that the checks don't depend on the order of clips in the
  // timeline.
  const auto labelled = [&](const std::string& label) {
    return *std::find_if(p.timeline.clips.begin(), p.timeline.clips.end(),
                         [&](const auto& c) { return c.label == label; });
  };
  const auto pc = labelled("Brown Rocks During Golden Hour");
  EXPECT_EQ(pc.track, TrackKind::Images);
  EXPECT_EQ(pc.start.us, 0);
  // No duration was asked for, so a photo gets three seconds.
  EXPECT_EQ(pc.duration.us, 3'000'000);
  const auto vc = labelled("Waves on the shore");
  // Asked for on the B-roll track; the edit command puts a project's first video on the empty
  // main track instead.
  EXPECT_EQ(vc.track, TrackKind::Screen);
  EXPECT_EQ(vc.start.us, 250'000);
  EXPECT_EQ(vc.duration.us, 500'000);
  // Stock video is placed with its sound turned down to nothing.
  EXPECT_FLOAT_EQ(vc.volume, 0.0f);
  const json probed = media_tools::probe(stock / "pexels-joey-farina-2499611.mp4");
  const json* s = media_tools::stream_of(probed, "video");
  // Must be fatal, since the pointer is dereferenced on the next lines.
  ASSERT_NE(s, nullptr);
  EXPECT_EQ((*s)["width"], 108);  // the 1080-wide file, not the 4K or the small one
  EXPECT_EQ((*s)["codec_name"], "h264");

  // The credit list beside the files, read back by its own reader; the links are not kept.
  const auto credits = qm_ai::stock::read_credits(media_tools::read_bytes(stock / "credits.json"));
  ASSERT_TRUE(credits) << credits.error().message;
  ASSERT_EQ(credits->size(), 2u);
  // Entries follow the order of adding: photo first, then video.
  EXPECT_EQ((*credits)[0].first, "pexels-joey-farina-2014422.jpg");
  EXPECT_EQ((*credits)[1].second.seconds, 22u);
  EXPECT_EQ((*credits)[1].second.file, "");

  // The same photo again is the file already saved; one undo takes one placement back.
  (void)call("stock_add", {{"id", 2014422}});
  const auto fetched = files_.requests();
  // Two adds of the same photo, but one download.
  EXPECT_EQ(std::count(fetched.begin(), fetched.end(), std::string("/files/photo.jpg")), 1);
  ASSERT_FALSE(is_error(call("history_undo")));
  // The repeated photo made a third clip, and the undo brings it back to two. Had that add placed
  // nothing, the undo would have taken the video and left one.
  EXPECT_EQ(project().timeline.clips.size(), 2u);

  // Id 5 reaches the server and gets an answer without photo fields, and 77 gets the 404, whose
  // `error` text and status make up the message. A negative id is treated like a missing one,
  // while a text is a type error.
  const struct {
    json args;
    std::string text;
  } refused[] = {
      {json::object(), "give the `id` from stock_search"},
      {{{"id", "123"}}, "stock_add: id: invalid type: string \"123\", expected a whole number"},
      {{{"id", -1}}, "give the `id` from stock_search"},
      {{{"id", 1}, {"kind", "gif"}}, "kind is photo or video, not gif"},
      {{{"id", 5}}, "Pexels sent nothing usable"},
      {{{"id", 77}}, "Not Found (404)"},
  };
  for (const auto& c : refused) EXPECT_EQ(first_text(call("stock_add", c.args)), c.text) << c.args;
  ::unsetenv("PEXELS_API_KEY");
  // This photo is already saved, yet the call is refused, so the key is required even then. It
  // also shows the key is looked up during the call and not kept from earlier ones.
  EXPECT_EQ(first_text(call("stock_add", {{"id", 2014422}})),
            "add your Pexels key in Settings › AI & Transcription › Providers");
  // Covers the refusals in the table as well as the one without a key: none of them placed a clip.
  EXPECT_EQ(project().timeline.clips.size(), 2u);
}

}  // namespace
