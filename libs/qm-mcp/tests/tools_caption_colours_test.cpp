// A caption restyle that replaces colours the captions had says which ones, once each, and how
// to keep them; with keep_colours it says nothing.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/core/model/clip/text.hpp"
#include "qm/core/model/clip/text_content.hpp"
#include "qm/mcp/tools/dispatch.hpp"
#include "qm/mcp/tools/memory_host.hpp"
#include "tools/captions/caption_colours.hpp"
#include "tools_support.hpp"

namespace tools_caption_colours_test {

using nlohmann::json;
namespace model = qm_core::model;
using qm_mcp::caption_colours::CaptionColours;
using qm_mcp::caption_colours::replaced_colours;
using tools_support::first_text;
using tools_support::is_error;

// Builds a caption one second long. Both the track kind and the clip kind are set, since clip_at
// takes only the track.
model::clip::Clip caption(std::int64_t start_us, std::string words, std::string color,
                          std::optional<std::string> box) {
  auto c = tools_support::clip_at(start_us, 1'000'000, model::clip::TrackKind::Captions);
  c.kind = model::clip::ClipKind::Caption;
  model::clip::TextContent t;
  t.text = std::move(words);
  t.color = std::move(color);
  t.box_color = std::move(box);
  // The optional content must hold a value before emplace can be called through it, so a default
  // one is put in first and then replaced by the text.
  c.content = model::clip::ClipContent{};
  c.content->emplace<model::clip::TextContent>(std::move(t));
  return c;
}

TEST(CaptionColours, ReplacedColoursAreListedOnceInByteOrder) {
  using Snap = std::vector<CaptionColours>;
  struct Case {
    const char* name;
    Snap before;
    Snap after;
    std::vector<std::string> want;
  };
  // Each entry is a caption's id, text colour and box colour. Only colours that were set before
  // and are gone or different afterwards count: a caption that disappeared loses its colour, while
  // one that gains a colour where none was set loses nothing. Two captions losing the same white
  // give one entry, and "box" sorts before "text".
  const Case cases[] = {
      {"nothing changed", {{"a", "#FFFFFF", "#000000"}}, {{"a", "#FFFFFF", "#000000"}}, {}},
      {"two captions lose the same white",
       {{"a", "#FFFFFF", std::nullopt}, {"b", "#FFFFFF", std::nullopt}},
       {{"a", "#FFE000", std::nullopt}, {"b", "#FFE000", std::nullopt}},
       {"text #FFFFFF"}},
      {"text and box, sorted",
       {{"a", "#FFFFFF", "#222222"}},
       {{"a", "#000000", "#FF0000"}},
       {"box #222222", "text #FFFFFF"}},
      {"a box that went away",
       {{"a", std::nullopt, "#222222"}},
       {{"a", std::nullopt, std::nullopt}},
       {"box #222222"}},
      {"a caption that went away", {{"a", "#123456", std::nullopt}}, {}, {"text #123456"}},
      {"colours that were not set",
       {{"a", std::nullopt, std::nullopt}},
       {{"a", "#FFFFFF", "#000000"}},
       {}},
  };
  for (const Case& c : cases) EXPECT_EQ(replaced_colours(c.before, c.after), c.want) << c.name;
}

TEST(CaptionColours, SnapshotTakesTheBackgroundOverTheBox) {
  auto with_background = caption(0, "one", "#FFFFFF", "#111111");
  model::clip::TextBackground background;
  background.color = "#333333";
  // The caption now has a box colour, #111111, and a background, #333333. The snapshot holds one
  // box value per caption, so one of the two has to win, and it must be the background.
  std::get<model::clip::TextContent>(*with_background.content).background = background;
  // The third clip isn't a caption and must be left out. The two captions are expected in the
  // order they have here.
  const auto project =
      tools_support::project_with({with_background, caption(2'000'000, "two", "", std::nullopt),
                                   tools_support::clip_at(0, 1'000'000)});
  const auto snap = qm_mcp::caption_colours::caption_colour_snapshot(project);
  // The size has to be right before the entries are indexed below, so a failure stops the test.
  ASSERT_EQ(snap.size(), 2u) << "only captions";
  EXPECT_EQ(snap[0].text, "#FFFFFF");
  EXPECT_EQ(snap[0].box, "#333333");
  EXPECT_EQ(snap[1].text, std::nullopt);
  EXPECT_EQ(snap[1].box, std::nullopt);
}

TEST(CaptionColours, RestyleNotesTheColoursItReplacedUnlessTheyAreKept) {
  // Both captions lose the same two colours, so the note names each once, with the box before the
  // text as replaced_colours sorts them.
  const std::string note =
      "The captions now have the style's colours; the ones set before were replaced (box "
      "#654321, text #123456). To keep them, undo and call again with keep_colours: true (or "
      "pass color, or box_color / background in overrides).";
  for (const bool keep : {false, true}) {
    // A new host for each round gives the second restyle the original colours again and not those
    // the first one left.
    qm_mcp::MemoryHost host(
        tools_support::project_with({caption(0, "one two", "#123456", "#654321"),
                                     caption(2'000'000, "three four", "#123456", "#654321")}));
    json args = json{{"style", "neon"}};
    if (keep) args["keep_colours"] = true;
    const json r = qm_mcp::dispatch::call_tool(host, "captions_restyle", args);
    ASSERT_FALSE(is_error(r)) << first_text(r);
    std::vector<std::string> notes;
    // The note is one of several possible content blocks, so it is found by its opening words. The
    // default text lets blocks without a text field pass through the search.
    for (const json& block : r.at("content"))
      if (block.value("text", "").starts_with("The captions now have"))
        notes.push_back(block["text"]);
    if (keep) {
      // The streamed part is evaluated only when the check fails, so front() isn't called on an
      // empty list.
      EXPECT_TRUE(notes.empty()) << notes.front();
    } else {
      EXPECT_EQ(notes, std::vector<std::string>{note});
    }
  }
}

}  // namespace tools_caption_colours_test
