/*
 * Exercises the whole project document: reading, writing, defaults, error messages, schemas,
 * fingerprints and copies. Most inputs are JSON text that the helpers read as text, as a tree and
 * as buffered content, and each source has its own wording for some failures. A minimal project
 * exists both as text and as a struct, and many cases add a fragment to that text. The rich
 * fixture supplies a project with its optional parts filled for the round trip, fingerprint and
 * copy tests. The last tests walk the type descriptions themselves, to check that the module's
 * list is complete, and the backdrop schema.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/core/model/project/project.hpp"
#include "qm/core/rec/api.hpp"
#include "support/rec_test_support.hpp"

namespace model_project_test {

using namespace qm_test;

namespace rec = qm_core::rec;
namespace project = qm_core::model::project;
namespace presentation = qm_core::model::presentation;
namespace timeline = qm_core::model::timeline;
namespace shorts = qm_core::model::shorts;
namespace brand = qm_core::model::brand;
namespace watermark = qm_core::model::watermark;
namespace media = qm_core::model::media;
namespace clip = qm_core::model::clip;
using json = nlohmann::json;
using project::Aspect;
using project::Backdrop;
using project::Project;
using qm_core::Time;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Buffered content calls a null "unit value".
std::string content_message(const std::string& message) {
  const std::string null_type = "invalid type: null,";
  // Only the name of the found type changes: "invalid type: null, expected a string" becomes
  // "invalid type: unit value, expected a string". Messages of other kinds pass through untouched.
  if (message.starts_with(null_type))
    return "invalid type: unit value," + message.substr(null_type.size());
  return message;
}

// The same message from every source; the text source adds where it stopped.
template <class T>
void expect_error(std::string_view text, const std::string& message) {
  // All three results must be failures before their errors are read, hence the fatal checks.
  Reads<T> r = read_all<T>(text);
  ASSERT_FALSE(r.tree.has_value()) << text;
  EXPECT_EQ(r.tree.error().message, message) << text;
  ASSERT_FALSE(r.content.has_value()) << text;
  EXPECT_EQ(r.content.error().message, content_message(message)) << text;
  ASSERT_FALSE(r.text.has_value()) << text;
  // Only the start is compared, so a case doesn't need to state the line and column. Tests that
  // care about the position use text_error instead.
  EXPECT_TRUE(r.text.error().message.starts_with(message + " at line "))
      << text << ": " << r.text.error().message;
}

// An array longer than the record: each source says so in its own words.
template <class T>
void expect_too_long(std::string_view text, std::size_t elements, std::size_t fields) {
  // The caller gives both numbers because the sources report different ones: the tree names only
  // the array's length, while buffered content also names the record's field count. The text
  // reader stops at the first surplus element and calls it trailing characters, without a count.
  Reads<T> r = read_all<T>(text);
  ASSERT_FALSE(r.tree.has_value()) << text;
  EXPECT_EQ(r.tree.error().message,
            "invalid length " + std::to_string(elements) + ", expected fewer elements in array");
  ASSERT_FALSE(r.content.has_value()) << text;
  EXPECT_EQ(r.content.error().message, "invalid length " + std::to_string(elements) +
                                           ", expected " + std::to_string(fields) +
                                           " elements in sequence");
  ASSERT_FALSE(r.text.has_value()) << text;
  EXPECT_TRUE(r.text.error().message.starts_with("trailing characters at line 1 column "))
      << r.text.error().message;
}

// The same members and values, numbers compared at the 32-bit width the records hold.
bool same_members(const json& a, const json& b) {
  // A tree holds 0.6f widened to 0.6000000238418579, while parsed text holds the double 0.6; both
  // give the same float again. This comes before the type check, so an integer 1 also matches 1.0.
  // Integers take the same path: 16777216 and 16777217 count as equal.
  if (a.is_number() && b.is_number())
    return static_cast<float>(a.get<double>()) == static_cast<float>(b.get<double>());
  if (a.type() != b.type()) return false;
  if (a.is_object()) {
    // With equal sizes, finding each key of a in b is enough; b can't hold a further key.
    if (a.size() != b.size()) return false;
    for (auto it = a.begin(); it != a.end(); ++it)
      if (!b.contains(it.key()) || !same_members(it.value(), b.at(it.key()))) return false;
    return true;
  }
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!same_members(a[i], b[i])) return false;
    return true;
  }
  return a == b;
}

template <class T>
std::string text_error(std::string_view text) {
  // A text that reads without error is recorded as a failure and gives an empty string, so the
  // caller's own comparison fails as well.
  auto r = rec::from_text<T>(text);
  EXPECT_FALSE(r.has_value()) << text;
  return r ? std::string() : r.error().message;
}

std::string test_file(const std::string& name) {
  const auto path = std::filesystem::path(QM_TEST_SOURCE_DIR) / "fixtures" / name;
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << path;
  std::ostringstream s;
  s << in.rdbuf();
  std::string text = s.str();
  // The writer ends without a newline, so the file's last one is removed before texts are compared
  // byte for byte.
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// The six required members; `extra` goes in before the closing brace.
std::string project_text(std::string_view extra = {}, std::string_view timeline_extra = {}) {
  // Both fragments must begin with a comma, because they follow a member that is already there.
  // The first goes into the project object, the second into the timeline. With neither, the text
  // describes the same project as minimal_project.
  std::string t =
      R"({"schema_version":1,"id":"6f1c2a44-0b7e-4d52-9a51-3c2d1e0f9a10",)"
      R"("metadata":{"title":"Demo"},"frame_rate":30,"timeline":{"clips":[],"lanes":[])";
  t += timeline_extra;
  t += R"(},"media":[])";
  t += extra;
  t += "}";
  return t;
}

// The struct twin of project_text() without fragments. The two must change together, since several
// tests compare one with the other.
Project minimal_project() {
  Project p;
  p.schema_version = 1;
  p.id = *rec::Uuid::parse("6f1c2a44-0b7e-4d52-9a51-3c2d1e0f9a10");
  p.metadata.title = "Demo";
  p.frame_rate = 30;
  return p;
}

std::vector<std::string> keys_in_order(const std::string& compact_object) {
  // Keys of the outermost object in written order, read from content (which keeps order).
  std::vector<std::string> keys;
  // Buffered content is used because it keeps the written order; a JSON tree would sort the keys
  // and hide a wrong order.
  auto c = rec::parse_content(compact_object);
  EXPECT_TRUE(c.has_value());
  if (!c) return keys;
  // Text that isn't an object gives an empty list.
  if (auto* map = std::get_if<rec::ContentMap>(&c->v))
    for (const auto& [k, v] : *map) keys.push_back(k);
  return keys;
}

using Keys = std::vector<std::string>;

// ---- the whole document ----

TEST(ProjectDocument, RichFixtureReadsFromEverySourceAndWritesBackByteForByte) {
  const std::string pretty = test_file("project_rich.json");
  const Project p = read_same<Project>(pretty);

  // The parts the fixture is there for.
  EXPECT_EQ(p.timeline.lanes.size(), 4u);
  EXPECT_GE(p.timeline.clips.size(), 4u);
  ASSERT_EQ(p.media.size(), 3u);
  ASSERT_TRUE(p.media[0].transcript.has_value());
  EXPECT_EQ(p.media[0].transcript->words.size(), 4u);
  EXPECT_EQ(p.timeline.markers.size(), 2u);
  EXPECT_EQ(p.timeline.zooms.size(), 2u);
  ASSERT_EQ(p.timeline.shorts.size(), 2u);
  EXPECT_TRUE(p.backdrop.has_value());
  EXPECT_NE(p.presentation, presentation::Presentation{});
  EXPECT_EQ(p.effects.size(), 1u);
  EXPECT_EQ(p.aspect, Aspect::tall());

  // The fixture must therefore be stored exactly as the writer lays it out, with the same key
  // order and indentation and with defaults left out.
  EXPECT_EQ(rec::to_text(p, rec::Style::pretty), pretty);

  // Compact text and the tree read back to the same project; the tree holds the same members.
  const std::string compact = rec::to_text(p);
  EXPECT_EQ(read_same<Project>(compact), p);
  const json tree = rec::to_tree(p);
  EXPECT_EQ(rec::from_tree<Project>(tree).value(), p);
  // The tree and the compact text come from separate writers, so this catches a member that only
  // one of them writes.
  EXPECT_TRUE(same_members(tree, rec::parse_json(compact).value()));
}

TEST(ProjectDocument, TopLevelKeysFollowDeclarationOrderAndLeaveDefaultsOut) {
  Project p = minimal_project();
  // The six required members are always written. Inside the timeline, play_area, markers and zooms
  // appear even when empty, while beat, stack and shorts do not.
  EXPECT_EQ(keys_in_order(rec::to_text(p)),
            (Keys{"schema_version", "id", "metadata", "frame_rate", "timeline", "media"}));
  EXPECT_EQ(rec::to_text(p),
            R"({"schema_version":1,"id":"6f1c2a44-0b7e-4d52-9a51-3c2d1e0f9a10",)"
            R"("metadata":{"title":"Demo"},"frame_rate":30,"timeline":{"clips":[],"lanes":[],)"
            R"("play_area":null,"markers":[],"zooms":[]},"media":[]})");

  // Sets the seven optional members in an order unlike the declared one: the font comes before the
  // aspect here, but after it in the text. The written order follows the record and not the
  // assignments.
  p.background = "#101820";
  p.default_font = "Inter";
  p.aspect = Aspect::tall();
  p.folders = {"Takes"};
  p.presentation.safe_zone = brand::SafeZone::reels;
  p.backdrop = Backdrop{Backdrop::Transparent{}};
  p.effects.emplace_back();
  const std::string text = rec::to_text(p);
  EXPECT_EQ(keys_in_order(text), (Keys{"schema_version", "id", "metadata", "frame_rate", "timeline",
                                       "media", "background", "aspect", "default_font", "backdrop",
                                       "presentation", "folders", "effects"}));
  EXPECT_NE(text.find(R"("background":"#101820","aspect":"9:16","default_font":"Inter")"),
            std::string::npos);

  // Setting a presentation field back to its default takes the key away again.
  p.presentation.safe_zone.reset();
  // Thirteen keys become twelve, because the presentation equals its default again. Changing the
  // mix peak afterwards brings the thirteenth back.
  EXPECT_EQ(keys_in_order(rec::to_text(p)).size(), 12u);
  p.presentation.mix.peak = -1.0f;
  EXPECT_EQ(keys_in_order(rec::to_text(p)).size(), 13u);

  p.aspect = Aspect::custom(21, 9);
  EXPECT_NE(rec::to_text(p).find(R"("aspect":"21:9")"), std::string::npos);
  // A custom 16 by 9 is not the named shape: it is written, and reads back as the named one.
  p.aspect = Aspect::custom(16, 9);
  const std::string custom = rec::to_text(p);
  EXPECT_NE(custom.find(R"("aspect":"16:9")"), std::string::npos);
  // Equality is therefore not kept across a save here: a custom 16 by 9 goes in and the named wide
  // shape comes out.
  EXPECT_EQ(rec::from_text<Project>(custom)->aspect, Aspect::wide());
}

TEST(ProjectDocument, NewProjectHoldsTheDocumentDefaults) {
  const Project a = project::new_project("Launch video");
  const Project b = project::new_project("Launch video");
  EXPECT_NE(a.id, b.id);
  EXPECT_FALSE(a.id.is_nil());
  EXPECT_EQ((a.id.bytes[6] >> 4), 4) << "a version-4 UUID";
  // Copying the id across removes the one expected difference, so the comparison covers the rest
  // of the fields.
  Project b_with_a_id = b;
  b_with_a_id.id = a.id;
  EXPECT_EQ(a, b_with_a_id) << "two new projects differ only in their ids";

  // The default font is written because a new project sets it to Inter, while the reader leaves an
  // absent font empty.
  EXPECT_EQ(rec::to_text(a),
            R"({"schema_version":1,"id":")" + a.id.to_string() +
                R"(","metadata":{"title":"Launch video"},"frame_rate":30,)"
                R"("timeline":{"clips":[],"lanes":[],"play_area":null,"markers":[],"zooms":[]},)"
                R"("media":[],"default_font":"Inter"})");

  // Every other field is what the reader gives an absent key.
  Project read = rec::from_text<Project>(rec::to_text(a)).value();
  EXPECT_EQ(read, a);
  // Clearing the font removes the one setting that reading a minimal document would not supply;
  // after that the two must be equal.
  read.default_font.reset();
  Project from_minimal =
      rec::from_text<Project>(R"({"schema_version":1,"id":")" + a.id.to_string() +
                              R"(","metadata":{"title":"Launch video"},"frame_rate":30,)"
                              R"("timeline":{"clips":[],"lanes":[]},"media":[]})")
          .value();
  EXPECT_EQ(read, from_minimal);

  // Titles are stored as given: empty, with spaces at the ends, or outside ASCII, with no
  // trimming.
  for (const std::string& title :
       {std::string(), std::string("  spaced  title "), std::string("Café ☕ 日本語")})
    EXPECT_EQ(project::new_project(title).metadata.title, title);
}

// ---- reading ----

TEST(ProjectReading, AbsentOptionalKeysTakeTheirDefaults) {
  // Once the text is shown to equal the minimal struct, the lines below spell out what those
  // defaults are, so a changed default fails with a clear name.
  const Project p = read_same<Project>(project_text());
  EXPECT_EQ(p, minimal_project());
  EXPECT_EQ(p.aspect, Aspect::wide());
  EXPECT_FALSE(p.background || p.default_font || p.backdrop);
  EXPECT_EQ(p.presentation, presentation::Presentation{});
  EXPECT_TRUE(p.folders.empty() && p.effects.empty());
  EXPECT_FALSE(p.timeline.play_area || p.timeline.beat);
  EXPECT_TRUE(p.timeline.markers.empty() && p.timeline.zooms.empty() && p.timeline.stack.empty() &&
              p.timeline.shorts.empty());

  // Nulls read as absent where the field is optional.
  EXPECT_EQ(
      read_same<Project>(project_text(R"(,"background":null,"default_font":null,"backdrop":null)")),
      minimal_project());
  // A key that differs only in letter case is someone else's key.
  EXPECT_EQ(read_same<Project>(project_text(R"(,"Aspect":"9:16","FOLDERS":3)")), minimal_project());
  // Any format number and frame rate read; the package checks them.
  EXPECT_EQ(
      read_same<Project>(R"({"schema_version":99,"id":"6f1c2a44-0b7e-4d52-9a51-3c2d1e0f9a10",)"
                         R"("metadata":{"title":"Demo"},"frame_rate":0,)"
                         R"("timeline":{"clips":[],"lanes":[]},"media":[]})")
          .frame_rate,
      0u);
}

TEST(ProjectReading, ReaderMessages) {
  // The id and the tail are kept apart so that a case can supply its own frame rate between them.
  const std::string id = R"("id":"6f1c2a44-0b7e-4d52-9a51-3c2d1e0f9a10")";
  const std::string base_tail =
      R"(,"metadata":{"title":"Demo"},"timeline":{"clips":[],"lanes":[]},"media":[])";
  struct Case {
    std::string text;
    std::string message;
  };
  // With several members missing, the first in declaration order is named, so an empty object
  // reports schema_version. A frame rate of 30.0 is refused although it is whole, and 4294967296
  // is 2^32, one more than 32 bits hold. Null is refused for lists, records and the aspect even
  // though these keys may be left out.
  const Case cases[] = {
      {"{}", "missing field `schema_version`"},
      {R"({"schema_version":1,"frame_rate":30})", "missing field `id`"},
      {"{" + id + R"(,"schema_version":1,"frame_rate":30.0)" + base_tail + "}",
       "invalid type: floating point `30.0`, expected u32"},
      {"{" + id + R"(,"schema_version":1,"frame_rate":-1)" + base_tail + "}",
       "invalid value: integer `-1`, expected u32"},
      {"{" + id + R"(,"schema_version":1,"frame_rate":4294967296)" + base_tail + "}",
       "invalid value: integer `4294967296`, expected u32"},
      {project_text(R"(,"aspect":null)"), "invalid type: null, expected a string"},
      {project_text(R"(,"aspect":"0:5")"),
       "aspect dimensions must be 1–65536 with ratio at most 100:1"},
      {project_text(R"(,"presentation":null)"), "invalid type: null, expected struct Presentation"},
      {project_text(R"(,"folders":null)"), "invalid type: null, expected a sequence"},
      {project_text(R"(,"effects":null)"), "invalid type: null, expected a sequence"},
      {R"({"schema_version":1,)" + id + R"(,"metadata":{"recovery_notes":[]},"frame_rate":30})",
       "missing field `title`"},
      {project_text({}, R"(,"markers":[{"id":"c0ffee00-0000-4000-8000-000000000001","time":0}])"),
       "missing field `kind`"},
      {project_text({}, R"(,"markers":[{"id":"c0ffee00-0000-4000-8000-000000000001",)"
                        R"("kind":"note","time":1.5,"title":"x"}])"),
       "invalid type: floating point `1.5`, expected i64"},
      {project_text({}, R"(,"zooms":[{"id":"c0ffee00-0000-4000-8000-000000000001",)"
                        R"("range":{"start":0,"end":1},"target_x":0.5,"target_y":0.5,)"
                        R"("strength":2,"follow_cursor":false}])"),
       "missing field `motion`"},
      {project_text({}, R"(,"shorts":[{"id":"c0ffee00-0000-4000-8000-000000000001",)"
                        R"("title":"t","pieces":[],"included":null}])"),
       "invalid type: null, expected a boolean"},
      {R"({"schema_version":1,)" + id +
           R"(,"metadata":{"title":"Demo"},"frame_rate":30,"timeline":{"lanes":[]},"media":[]})",
       "missing field `clips`"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    expect_error<Project>(c.text, c.message);
  }

  // A repeated key: text and buffered content see it; a tree holds the last one only.
  for (const auto& [text, message] :
       {std::pair{project_text(R"(,"id":"not-a-uuid")"), std::string("duplicate field `id`")},
        std::pair{project_text({}, R"(,"lanes":null)"), std::string("duplicate field `lanes`")}}) {
    // The duplicate is noticed at the key, before the value is read. That is why the message
    // concerns the repeated id and not the broken UUID after it.
    EXPECT_TRUE(text_error<Project>(text).starts_with(message + " at line 1 column ")) << text;
    EXPECT_EQ(rec::from_content<Project>(rec::parse_content(text).value()).error().message,
              message);
  }
  // The tree kept only the last id, so here the bad UUID itself is the error.
  EXPECT_EQ(rec::from_tree<Project>(rec::parse_json(project_text(R"(,"id":"not-a-uuid")")).value())
                .error()
                .message,
            "UUID parsing failed: invalid character: found `n` at 0");

  // A value error comes before a missing field of the same object, and of two wrong values
  // the tree reports the one whose key sorts first.
  auto tree = rec::from_tree<Project>(rec::parse_json(project_text(R"(,"aspect":7)")).value());
  EXPECT_EQ(tree.error().message, "invalid type: integer `7`, expected a string");
  json wrong = rec::parse_json(project_text()).value();
  // Media is null and aspect is a number. The tree visits keys in sorted order, so aspect is
  // reported first, although the record declares media before it.
  wrong["media"] = nullptr;
  wrong["aspect"] = 1.5;
  EXPECT_EQ(rec::from_tree<Project>(wrong).error().message,
            "invalid type: floating point `1.5`, expected a string");
}

TEST(ProjectReading, TextErrorsCarryLineAndColumn) {
  // Written as project.json is written: the position is where the reader stood.
  const std::string missing_title =
      "{\n"
      "  \"schema_version\": 1,\n"
      "  \"id\": \"6f1c2a44-0b7e-4d52-9a51-3c2d1e0f9a10\",\n"
      "  \"metadata\": {\n"
      "    \"recording_linked\": true\n"
      "  },\n"
      "  \"frame_rate\": 30,\n"
      "  \"timeline\": {\n"
      "    \"clips\": [],\n"
      "    \"lanes\": []\n"
      "  },\n"
      "  \"media\": []\n"
      "}";
  EXPECT_EQ(text_error<Project>(missing_title), "missing field `title` at line 6 column 3");

  std::string wrong_type = missing_title;
  wrong_type.replace(wrong_type.find("\"recording_linked\": true"), 24,
                     "\"title\": \"Demo\",\n    \"recording_linked\": 1");
  EXPECT_EQ(text_error<Project>(wrong_type),
            "invalid type: integer `1`, expected a boolean at line 6 column 25");

  std::string no_media = missing_title;
  no_media.replace(no_media.find("\"recording_linked\": true"), 24, "\"title\": \"Demo\"");
  no_media.replace(no_media.find(",\n  \"media\": []"), 15, "");
  EXPECT_EQ(text_error<Project>(no_media), "missing field `media` at line 12 column 1");
}

TEST(ProjectReading, NestingPastTheBudgetIsRefused) {
  // A template's fill is free JSON: the only place a project nests without bound.
  const auto with_fill = [](int depth) {
    // Equal runs of opening and closing brackets, so the JSON stays valid at any depth and the
    // budget is the only thing that can refuse it.
    std::string fill(depth, '[');
    fill += std::string(depth, ']');
    return project_text(R"(,"presentation":{"template":{"id":"t","version":1,"seed":2,"fill":)" +
                        fill + "}}");
  };
  // The project, its presentation and the template take three levels.
  const Project deep = rec::from_text<Project>(with_fill(124)).value();
  ASSERT_TRUE(deep.presentation.template_use.has_value());
  const std::string text = with_fill(125);
  const std::string got = text_error<Project>(text);
  // Refused at the container that would open the 128th level, before it is taken.
  const std::size_t at = text.find("\"fill\":") + 7 + 125;
  EXPECT_EQ(got, "recursion limit exceeded at line 1 column " + std::to_string(at));
  // The plain JSON parser has the same budget; only the start of its message is compared.
  EXPECT_EQ(rec::parse_json(text).error().message.substr(0, 24), "recursion limit exceeded");
}

// ---- array forms ----

TEST(ProjectArrayForms, ShortAndLongArrays) {
  const std::string id = R"("6f1c2a44-0b7e-4d52-9a51-3c2d1e0f9a10")";
  // A record may also be an array of its fields in declaration order. Metadata is then its notes
  // and title, and the timeline its clips, lanes and play area. The text is left open so that
  // cases can add further elements.
  const std::string six = "[1," + id + R"(,[[],"Demo"],30,[[],[],null],[])";
  const Project p = read_same<Project>(six + "]");
  EXPECT_EQ(p, minimal_project());

  struct Case {
    std::string text;
    std::string message;
  };
  // Trailing elements may be missing only where the reader has a default. Play area is nullable
  // but has to be present, so a timeline of two elements is refused. The reported length is the
  // position of the first missing field that has no default: an empty metadata array reports 1 and
  // not 0, because the notes could be filled in.
  const Case cases[] = {
      {"[1," + id + R"(,[[],"Demo"],30,[[],[],null]])",
       "invalid length 5, expected struct Project with 13 elements"},
      {six + ",null,null]", "invalid type: null, expected a string"},
      {"[1," + id + R"(,[[],"Demo"],30,[[],[],null],null])",
       "invalid type: null, expected a sequence"},
      {"[1," + id + R"(,[],30,[[],[],null],[]])",
       "invalid length 1, expected struct Metadata with 3 elements"},
      {"[1," + id + R"(,[null,"Demo"],30,[[],[],null],[]])",
       "invalid type: null, expected a sequence"},
      {"[1," + id + R"(,[[],"Demo"],30,[[],[]],[]])",
       "invalid length 2, expected struct Timeline with 8 elements"},
      {"[1," + id + R"(,[[],"Demo"],30,[[],[],null,null,null],[]])",
       "invalid type: null, expected a sequence"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    expect_error<Project>(c.text, c.message);
  }

  // The six required elements, seven optional ones and a surplus 0 make 14 against 13 fields.
  expect_too_long<Project>(six + R"(,null,"16:9",null,null,{},[],[],0])", 14, 13);

  // Trailing defaults: background null, a shape, a font and an empty presentation array.
  const Project q = read_same<Project>(six + R"(,null,"4:5","Inter",null,[]])");
  EXPECT_EQ(q.aspect, Aspect::portrait());
  EXPECT_EQ(q.default_font, "Inter");
  EXPECT_EQ(q.presentation, presentation::Presentation{});
}

TEST(ProjectArrayForms, LaneStatesAndMixes) {
  const std::string key = R"(["music",2])";
  // After the key come hidden, muted, solo, locked and collapsed. Two of the five are true, so a
  // shifted position would show in the checks below.
  const timeline::LaneState six =
      read_same<timeline::LaneState>("[" + key + ",true,false,false,true,false]");
  EXPECT_EQ(six.key.track, clip::TrackKind::Music);
  EXPECT_EQ(six.key.lane_index, 2);
  EXPECT_TRUE(six.hidden && six.locked);
  EXPECT_FALSE(six.name.has_value());
  EXPECT_TRUE(timeline::is_default_mix(six.mix));
  EXPECT_FALSE(six.room_tone || six.effects_off);

  // Collapsed is the last field without a default, so six elements are the shortest valid form.
  expect_error<timeline::LaneState>("[" + key + ",true,false,false,true]",
                                    "invalid length 5, expected struct LaneState with 10 elements");
  expect_too_long<timeline::LaneState>(
      "[" + key + ",true,false,false,true,false,null,{},false,false,1]", 11, 10);
  // Null is accepted for the name but not for the mix: the mix isn't optional, it only has a
  // default.
  expect_error<timeline::LaneState>("[" + key + ",true,false,false,true,false,null,null]",
                                    "invalid type: null, expected struct LaneMix");
  expect_error<timeline::LaneState>("7", "invalid type: integer `7`, expected struct LaneState");

  // An empty array is a full default mix, since none of its three fields is required.
  EXPECT_TRUE(timeline::is_default_mix(read_same<timeline::LaneMix>("[]")));
  const auto mix = read_same<timeline::LaneMix>("[0.5,-1,null]");
  EXPECT_EQ(mix.volume, 0.5f);
  EXPECT_EQ(mix.balance, -1.0f);
  EXPECT_FALSE(mix.voice);
  expect_too_long<timeline::LaneMix>("[1,0,null,1]", 4, 3);
  expect_error<timeline::LaneMix>(R"({"volume":"1"})", R"(invalid type: string "1", expected f32)");
  // An integer is accepted where a float is held, but a number in quotes is not.
  EXPECT_EQ(read_same<timeline::LaneMix>(R"({"volume":2})").volume, 2.0f);

  expect_error<timeline::LaneKey>(R"(["music"])",
                                  "invalid length 1, expected struct LaneKey with 2 elements");
  expect_error<timeline::LaneKey>(R"(["music",-1])", "invalid value: integer `-1`, expected u16");
  expect_error<timeline::TimelineBeat>(
      "[120,0,1]", "invalid length 3, expected struct TimelineBeat with 4 elements");
}

// ---- lanes ----

TEST(LaneState, ReadingObjects) {
  // Holds the members up to locked, without the outer braces and without collapsed, so each case
  // can show what that last required flag changes.
  const std::string flags =
      R"("key":{"track":"microphone","lane_index":0},"hidden":false,"muted":false,"solo":false,"locked":false)";
  const auto lane = read_same<timeline::LaneState>("{" + flags + R"(,"collapsed":false})");
  EXPECT_EQ(lane, (timeline::LaneState{{clip::TrackKind::Microphone, 0}}));
  EXPECT_EQ(rec::to_text(lane), "{" + flags + R"(,"collapsed":false})");

  expect_error<timeline::LaneState>("{" + flags + "}", "missing field `collapsed`");
  expect_error<timeline::LaneState>(
      R"({"key":{"track":"screen","lane_index":0},"muted":false,"solo":false,"locked":false})",
      "missing field `hidden`");
  expect_error<timeline::LaneState>("{" + flags + R"(,"collapsed":false,"mix":null})",
                                    "invalid type: null, expected struct LaneMix");
  expect_error<timeline::LaneState>("{" + flags + R"(,"collapsed":0})",
                                    "invalid type: integer `0`, expected a boolean");
  // Name differs from name only by its capital letter. It is ignored as an unknown key and doesn't
  // count as a repeat.
  EXPECT_FALSE(
      read_same<timeline::LaneState>("{" + flags + R"(,"collapsed":false,"name":null,"Name":"x"})")
          .name.has_value());
}

TEST(LaneState, WritingLeavesDefaultsOut) {
  timeline::LaneState lane{{clip::TrackKind::Microphone, 0}};
  const std::string head =
      R"({"key":{"track":"microphone","lane_index":0},"hidden":false,"muted":false,"solo":false,"locked":false,"collapsed":false)";
  lane.room_tone = lane.effects_off = true;
  EXPECT_EQ(rec::to_text(lane), head + R"(,"room_tone":true,"effects_off":true})");
  lane.room_tone = lane.effects_off = false;
  lane.name = "Voice";
  // A mix is left out only as a whole. With the volume changed, the untouched balance of 0.0 is
  // written beside it, while the unset voice stays out.
  lane.mix.volume = 1.5f;
  EXPECT_EQ(rec::to_text(lane), head + R"(,"name":"Voice","mix":{"volume":1.5,"balance":0.0}})");
  lane.name.reset();
  // NaN differs from the default volume, so the mix is written, with null in the volume's place.
  lane.mix.volume = kNaN;
  EXPECT_EQ(rec::to_text(lane), head + R"(,"mix":{"volume":null,"balance":0.0}})");
  lane.mix = {};
  lane.mix.balance = -0.25f;
  EXPECT_EQ(rec::to_text(lane), head + R"(,"mix":{"volume":1.0,"balance":-0.25}})");
  // A lane key in pretty text, as a saved preset's lane order holds it.
  EXPECT_EQ(rec::to_text(lane.key, rec::Style::pretty),
            "{\n  \"track\": \"microphone\",\n  \"lane_index\": 0\n}");
}

// ---- timeline, metadata, shorts ----

TEST(TimelineWriting, AlwaysAndOnlyWhenSet) {
  timeline::Timeline t;
  // Play area is written as null when unset, but beat, stack and shorts disappear completely.
  // Someone reading the file can't treat these optional parts alike.
  EXPECT_EQ(rec::to_text(t), R"({"clips":[],"lanes":[],"play_area":null,"markers":[],"zooms":[]})");
  t.play_area = qm_core::Range{Time{0}, Time{5'000'000}};
  // Beat is set last but one here and still written between play_area and markers, where the
  // record declares it. Its tempo of NaN turns into null.
  t.beat = timeline::TimelineBeat{kNaN, Time{0}, 0, {Time{0}, Time{1}}};
  t.stack = {{clip::TrackKind::Screen, 0}, {clip::TrackKind::Images, 1}};
  EXPECT_EQ(rec::to_text(t),
            R"({"clips":[],"lanes":[],"play_area":{"start":0,"end":5000000},)"
            R"("beat":{"bpm":null,"first":0,"bar_offset":0,"range":{"start":0,"end":1}},)"
            R"("markers":[],"zooms":[],"stack":[{"track":"screen","lane_index":0},)"
            R"({"track":"images","lane_index":1}]})");
}

TEST(MetadataRecord, ReadingAndWriting) {
  const auto m = read_same<project::Metadata>(R"({"title":"Demo"})");
  EXPECT_TRUE(m.recovery_notes.empty());
  EXPECT_FALSE(m.recording_linked);
  EXPECT_EQ(rec::to_text(m), R"({"title":"Demo"})");
  EXPECT_EQ(rec::to_text(project::Metadata{}), R"({"title":""})");
  // The notes come before the title in the text because they are declared first, which is also why
  // the array form starts with them.
  EXPECT_EQ(rec::to_text(project::Metadata{{"moved a clip"}, "T", true}),
            R"({"recovery_notes":["moved a clip"],"title":"T","recording_linked":true})");
  expect_error<project::Metadata>(R"({"recovery_notes":[]})", "missing field `title`");
  expect_error<project::Metadata>(R"({"title":"t","recording_linked":null})",
                                  "invalid type: null, expected a boolean");
  EXPECT_EQ(read_same<project::Metadata>(R"([[],"T"])").title, "T");
}

TEST(ShortRecords, DefaultsAndWriting) {
  // Left without its closing brace, so the same start serves for reading with defaults and for the
  // texts expected below.
  const std::string head =
      R"({"id":"5a000000-0000-4000-8000-000000000001","title":"Hook","pieces":[)"
      R"({"id":"5b000000-0000-4000-8000-000000000001","range":{"start":0,"end":2000000}}])";
  const auto s = read_same<shorts::Short>(head + "}");
  EXPECT_FALSE(s.aspect || s.headline);
  EXPECT_EQ(s.framing, shorts::ShortFraming::fill);
  EXPECT_TRUE(s.included);
  EXPECT_TRUE(s.captions.as_project());
  // Framing and included are written even at their defaults. Captions that follow the project are
  // not.
  EXPECT_EQ(rec::to_text(s), head + R"(,"framing":"fill","included":true})");

  shorts::Short t = s;
  // Changes each part that was still at its default except the framing, so the expected text shows
  // where the optional keys fall between the fixed ones.
  t.included = false;
  t.aspect = Aspect::square();
  t.captions = shorts::ShortCaptions::Style{qm_core::model::project::CaptionStyle::neon};
  t.headline =
      shorts::ShortHeadline{"Big news", shorts::HeadlinePlace::lower_third, Time{1'500'000}};
  EXPECT_EQ(rec::to_text(t),
            head + R"(,"aspect":"1:1","framing":"fill","included":false,)"
                   R"("captions":{"mode":"style","style":"neon"},)"
                   R"("headline":{"text":"Big news","place":"lower_third","hold":1500000}})");
  EXPECT_EQ(read_same<shorts::Short>(rec::to_text(t)), t);

  // Equality: the order of the pieces counts.
  shorts::Short u = s;
  u.pieces.push_back({qm_core::PieceId{}, {Time{3'000'000}, Time{4'000'000}}});
  // The swapped pieces are the same two values, so only their order can make the shorts unequal.
  shorts::Short v = u;
  std::swap(v.pieces[0], v.pieces[1]);
  EXPECT_NE(u, v);

  // Array forms.
  EXPECT_EQ(
      read_same<shorts::Short>(R"(["5a000000-0000-4000-8000-000000000001","Hook",[]])").framing,
      shorts::ShortFraming::fill);
  expect_error<shorts::Short>(R"(["5a000000-0000-4000-8000-000000000001","Hook"])",
                              "invalid length 2, expected struct Short with 8 elements");
  // A framing is not nullable (text stops at the null itself: no enumeration starts so).
  EXPECT_EQ(rec::from_tree<shorts::Short>(
                rec::parse_json(R"(["5a000000-0000-4000-8000-000000000001","Hook",[],null,null])")
                    .value())
                .error()
                .message,
            "invalid type: null, expected string or map");
  // Only the text is given; the place falls back to the top and the hold to three seconds, in
  // microseconds.
  const auto h = read_same<shorts::ShortHeadline>(R"(["Big"])");
  EXPECT_EQ(h.place, shorts::HeadlinePlace::top);
  EXPECT_EQ(h.hold, Time{3'000'000});
  expect_error<shorts::ShortHeadline>(R"(["Big","top",1.5])",
                                      "invalid type: floating point `1.5`, expected i64");
  expect_error<shorts::ShortPiece>(R"(["5b000000-0000-4000-8000-000000000001"])",
                                   "invalid length 1, expected struct ShortPiece with 2 elements");
}

// Captions are a tagged choice: the mode picks the form, and the remaining members belong to it. A
// form without data ignores further keys, so a leftover style beside off does no harm. The array
// form puts the mode first. A bare string is refused.
TEST(ShortRecords, CaptionForms) {
  using shorts::ShortCaptions;
  EXPECT_EQ(rec::to_text(ShortCaptions{ShortCaptions::Off{}}), R"({"mode":"off"})");
  EXPECT_EQ(read_same<ShortCaptions>(R"({"mode":"off","style":"neon"})"),
            ShortCaptions{ShortCaptions::Off{}});
  EXPECT_TRUE(read_same<ShortCaptions>(R"(["as_project"])").as_project());
  expect_error<ShortCaptions>(
      R"("off")", R"(invalid type: string "off", expected internally tagged enum ShortCaptions)");
  expect_error<ShortCaptions>(R"({"mode":"style"})", "missing field `style`");
  const std::string unknown = text_error<ShortCaptions>(R"({"mode":"style","style":"Neon"})");
  // The list of styles is long, so only its start and its end are compared; the middle can grow
  // without touching this test.
  EXPECT_TRUE(
      unknown.starts_with("unknown variant `Neon`, expected one of `highlight`, `karaoke`, "))
      << unknown;
  EXPECT_NE(unknown.find("`recede`, `lockup` at line"), std::string::npos) << unknown;
}

// ---- canvas ----

TEST(AspectText, ParseAndFormat) {
  struct Case {
    std::string_view text;
    std::expected<Aspect, std::string> want;
  };
  // Widths and heights that parse but fall outside the limits share this one message. Text that
  // isn't a number gets a message naming the side at fault.
  const std::string dims = "aspect dimensions must be 1–65536 with ratio at most 100:1";
  // Named shapes are recognised by value, so leading zeros and plus signs still give them, but
  // ratios aren't reduced: 32:18 stays custom. The ratio limit acts on whole-number division:
  // 201:2 counts as 100 and passes, 202:2 as 101 and fails. 65537 parses and breaks the limit,
  // while 4294967296 doesn't fit 32 bits and fails as a number. 16:9:1 splits at the first colon,
  // which leaves 9:1 as a bad height.
  const Case cases[] = {
      {"16:9", Aspect::wide()},
      {"9:16", Aspect::tall()},
      {"1:1", Aspect::square()},
      {"4:5", Aspect::portrait()},
      {"16:09", Aspect::wide()},
      {"016:9", Aspect::wide()},
      {"+1:1", Aspect::square()},
      {"04:5", Aspect::portrait()},
      {"32:18", Aspect::custom(32, 18)},
      {"+16:+9", Aspect::wide()},
      {"+9:16", Aspect::tall()},
      {"201:2", Aspect::custom(201, 2)},
      {"65536:65536", Aspect::custom(65536, 65536)},
      {"202:2", std::unexpected(dims)},
      {"65537:1", std::unexpected(dims)},
      {"0:5", std::unexpected(dims)},
      {":9", std::unexpected("invalid aspect width")},
      {"16:", std::unexpected("invalid aspect height")},
      {"16x9", std::unexpected("aspect must be width:height")},
      {"-16:9", std::unexpected("invalid aspect width")},
      {" 16:9", std::unexpected("invalid aspect width")},
      {"16:9:1", std::unexpected("invalid aspect height")},
      {"+:9", std::unexpected("invalid aspect width")},
      {"4294967296:1", std::unexpected("invalid aspect width")},
  };
  for (const Case& c : cases) EXPECT_EQ(Aspect::parse(c.text), c.want) << c.text;

  EXPECT_EQ(Aspect::custom(16, 9).fmt(), "16:9");
  // Equal text doesn't mean equal values: the custom shape and the named one are kept apart in
  // memory.
  EXPECT_NE(Aspect::custom(16, 9), Aspect::wide());
  EXPECT_EQ(Aspect::custom(21, 9).fmt(), "21:9");
  EXPECT_EQ(rec::to_text(Aspect::tall()), R"("9:16")");
  expect_error<Aspect>("1.5", "invalid type: floating point `1.5`, expected a string");
}

// Surrounding white space goes first, including the no-break space U+00A0 and the wide space
// U+3000, then the leading hash signs, however many there are. Exactly six hex digits must remain,
// and they are put in upper case. A space after the hash is not trimmed and makes the colour
// invalid.
TEST(BackdropRecords, NormalizeColour) {
  EXPECT_EQ(project::normalize_rgb_hex(" #0b0b0f ").value(), "#0B0B0F");
  EXPECT_EQ(project::normalize_rgb_hex("0b0b0f").value(), "#0B0B0F");
  EXPECT_EQ(project::normalize_rgb_hex("##0b0b0f").value(), "#0B0B0F");
  EXPECT_EQ(project::normalize_rgb_hex("\u00a0#a1B2c3\u3000").value(), "#A1B2C3");
  // The error quotes the input as it was given, before any trimming.
  for (std::string_view bad : {"#0b0b0", "0b0b0f80", "#0b0b0g", "", " # 0b0b0f"})
    EXPECT_EQ(project::normalize_rgb_hex(bad).error(),
              qm_core::edit::CoreError::invalid(std::string(bad) + " isn't a colour like #0B0B0F"))
        << bad;
}

TEST(BackdropRecords, JsonForms) {
  Backdrop g{
      Backdrop::Gradient{project::BackdropGradient::linear, {{"#000000", 0}, {"#FFFFFF", 1}}}};
  EXPECT_EQ(rec::to_text(g),
            R"({"style":"gradient","kind":"linear","stops":[{"color":"#000000","pos":0.0},)"
            R"({"color":"#FFFFFF","pos":1.0}],"angle":0.0,"grain":0.0})");
  EXPECT_EQ(rec::to_text(Backdrop{Backdrop::Image{"/p.png", 4}}),
            R"({"style":"image","path":"/p.png","blur":4.0})");
  EXPECT_EQ(rec::to_text(Backdrop{Backdrop::Transparent{}}), R"({"style":"transparent"})");
  // Only the colours are given, so the values below are the reader's defaults: a mesh pattern, an
  // intensity of 0.6 and a loop of ten seconds.
  const Backdrop animated =
      read_same<Backdrop>(R"({"style":"animated","colors":["#111111","#222222"]})");
  const auto& a = std::get<Backdrop::Animated>(animated);
  EXPECT_EQ(a.pattern, project::AnimatedPattern::mesh);
  EXPECT_EQ(a.intensity, 0.6f);
  EXPECT_EQ(a.loop_length, Time{10'000'000});
  EXPECT_EQ(
      rec::to_text(animated),
      R"({"style":"animated","pattern":"mesh","colors":["#111111","#222222"],"speed":1.0,)"
      R"("scale":1.0,"intensity":0.6,"angle":0.0,"loop_length":10000000,"seed":0,"grain":0.0})");

  expect_error<Backdrop>(R"({"style":"image"})", "missing field `path`");
  expect_error<Backdrop>(R"({"kind":"linear"})", "missing field `style`");
  expect_error<Backdrop>(
      R"("blur")", R"(invalid type: string "blur", expected internally tagged enum Backdrop)");
  // In array form the elements after the style are counted, and transparent takes none. The object
  // form further down ignores an unknown member instead.
  expect_error<Backdrop>(R"(["transparent",1])",
                         "invalid length 1, expected 0 elements in sequence");
  EXPECT_EQ(read_same<Backdrop>(R"({"style":"transparent","amount":3})"),
            Backdrop{Backdrop::Transparent{}});

  // Equality: the variant first, then every field; stop order counts; NaN never equals.
  EXPECT_NE(Backdrop{Backdrop::Transparent{}}, Backdrop{Backdrop::Blur{0}});
  Backdrop swapped = g;
  std::swap(std::get<Backdrop::Gradient>(swapped).stops[0],
            std::get<Backdrop::Gradient>(swapped).stops[1]);
  EXPECT_NE(swapped, g);
  // One NaN makes a backdrop unequal even to its copy, so comparing projects that hold one always
  // reports a change.
  Backdrop nan{Backdrop::Blur{kNaN}};
  const Backdrop copy = nan;
  EXPECT_NE(copy, nan);
}

// ---- presentation ----

TEST(PresentationRecords, DefaultsReadAndWritten) {
  const presentation::Presentation d{};
  // An empty object, an empty array and explicit nulls for the optional parts all give the same
  // default presentation.
  EXPECT_EQ(read_same<presentation::Presentation>("{}"), d);
  EXPECT_EQ(read_same<presentation::Presentation>("[]"), d);
  EXPECT_EQ(
      read_same<presentation::Presentation>(
          R"({"brand":null,"safe_zone":null,"cover":null,"watermark":null,"template":null,"motion_blur":null})"),
      d);
  // These four groups are written whenever the presentation is, even at their defaults; the other
  // members need a value.
  EXPECT_EQ(keys_in_order(rec::to_text(d)), (Keys{"cursor", "keys", "sounds", "mix"}));
  EXPECT_EQ(rec::to_text(d.cursor),
            R"({"show":true,"look":"system","size":1.5,"motion":"default","click_highlight":true,)"
            R"("click_ring":false,"highlight_color":"#E7226C","highlight_opacity":0.6,)"
            R"("auto_hide":true,"hide_after":1.5,"loop_position":false,"loop_glide":1.0})");
  EXPECT_EQ(rec::to_text(d.keys),
            R"({"show":true,"unmodified":false,"size":1.0,"hold":1.2,"max_chips":3,)"
            R"("text_color":"#FFFFFF","background":"#000000","background_opacity":0.7,)"
            R"("font_size":34.0,"radius":14.0,"x":0.5,"y":0.86})");
  EXPECT_EQ(
      rec::to_text(d.sounds),
      R"({"clicks":true,"click_sound":"mouse_click","typing":true,"typing_sound":"soft_tap","volume":0.45})");
  EXPECT_EQ(rec::to_text(d.mix), R"({"loudness":null,"peak":-1.5,"limit":true})");

  // Only the first element is given, so show changes and the rest of the style keeps its defaults,
  // such as three chips.
  const auto keys = read_same<presentation::KeysStyle>("[false]");
  EXPECT_FALSE(keys.show);
  EXPECT_EQ(keys.max_chips, 3);
  expect_error<presentation::KeysStyle>(R"({"max_chips":256})",
                                        "invalid value: integer `256`, expected u8");
  EXPECT_EQ(read_same<presentation::CursorStyle>(R"({"highlight_color":"#FFFFFF"})").size, 1.5f);
  EXPECT_EQ(read_same<presentation::MixStyle>("[null,-1]").peak, -1.0f);
  EXPECT_EQ(read_same<presentation::MixStyle>(R"({"loudness":-14})").loudness, -14.0f);
}

TEST(PresentationRecords, ReaderMessages) {
  struct Case {
    std::string text;
    std::string message;
  };
  // The template cases show how lengths are counted. With three elements the brief at position 3
  // has a default, so the error names length 4, where the required fill is missing. The fill
  // itself may be null, which is why that case complains about the seed. A shutter angle is
  // refused only for its type: 70000 doesn't fit 16 bits, and 180.0 isn't an integer.
  const Case cases[] = {
      {R"({"notes":null})", "invalid type: null, expected a sequence"},
      {R"({"protections":null})", "invalid type: null, expected a sequence"},
      {R"({"mix":null})", "invalid type: null, expected struct MixStyle"},
      {"[null]", "invalid type: null, expected struct CursorStyle"},
      {R"({"motion_blur":{}})", "missing field `on`"},
      {R"({"motion_blur":{"on":true,"shutter_deg":70000}})",
       "invalid value: integer `70000`, expected u16"},
      {R"({"motion_blur":{"on":true,"shutter_deg":180.0}})",
       "invalid type: floating point `180.0`, expected u16"},
      {R"({"motion_blur":[]})", "invalid length 0, expected struct MotionBlur with 3 elements"},
      {R"({"notes":[{}]})", "missing field `id`"},
      {R"({"notes":[{"id":"aa000000-0000-4000-8000-000000000001","text":"x","by":"robot"}]})",
       "unknown variant `robot`, expected `person` or `ai`"},
      {R"({"notes":[["aa000000-0000-4000-8000-000000000001"]]})",
       "invalid length 1, expected struct ProjectNote with 3 elements"},
      {R"({"template":{"id":"t","version":1,"fill":null}})", "missing field `seed`"},
      {R"({"template":["t",1,2]})",
       "invalid length 4, expected struct TemplateUse with 5 elements"},
      {R"({"template":["t",-1,2,"",null]})", "invalid value: integer `-1`, expected u32"},
      {R"({"protections":[{"clip_id":"cc000000-0000-4000-8000-000000000001"}]})",
       "missing field `keep`"},
      {R"({"protections":[{"clip_id":"cc000000-0000-4000-8000-000000000001","keep":["rotation"]}]})",
       "unknown variant `rotation`, expected one of `text`, `timing`, `geometry`, `style`, "
       "`brand`, "
       "`animation`, `media`, `audio`, `structure`, `project`"},
      {R"({"safe_zone":"Shorts"})",
       "unknown variant `Shorts`, expected one of `tiktok`, `reels`, `facebook`, `shorts`, `all`"},
      {R"({"cover":{"time":1.5}})", "invalid type: floating point `1.5`, expected i64"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    expect_error<presentation::Presentation>(c.text, c.message);
  }
  // Of two wrong values the tree reports the key that sorts first; text reads in document order.
  const std::string two_wrong = R"({"watermark":3,"brand":4})";
  EXPECT_EQ(rec::from_tree<presentation::Presentation>(rec::parse_json(two_wrong).value())
                .error()
                .message,
            "invalid type: integer `4`, expected struct Brand");
  EXPECT_TRUE(text_error<presentation::Presentation>(two_wrong).starts_with(
      "invalid type: integer `3`, expected struct Watermark at line 1 column 14"));

  const auto blur = read_same<presentation::MotionBlur>(R"({"on":true})");
  EXPECT_EQ(blur, (presentation::MotionBlur{true, 180, true}));
  // An angle of 400 reads without complaint: the reader checks that the number fits its type, not
  // that it is a sensible angle.
  EXPECT_EQ(read_same<presentation::MotionBlur>("[true,400]").shutter_deg, 400);
  const auto note =
      read_same<presentation::ProjectNote>(R"(["aa000000-0000-4000-8000-000000000001","x"])");
  EXPECT_EQ(note.by, presentation::NoteAuthor::person);
  EXPECT_TRUE(read_same<presentation::TemplateUse>(R"(["t",1,2,"b",null])").fill.is_null());
}

TEST(PresentationRecords, Writing) {
  presentation::Presentation p;
  // An empty note text is still written, because the text belongs to the always-written part of a
  // note. The empty list of notes, in contrast, takes its key away.
  p.notes.push_back({*qm_core::NoteId::parse("aa000000-0000-4000-8000-000000000001"), "",
                     presentation::NoteAuthor::ai});
  const std::string text = rec::to_text(p);
  EXPECT_EQ(keys_in_order(text), (Keys{"cursor", "keys", "sounds", "mix", "notes"}));
  EXPECT_NE(
      text.find(R"("notes":[{"id":"aa000000-0000-4000-8000-000000000001","text":"","by":"ai"}])"),
      std::string::npos);
  p.notes.clear();
  // A default motion blur is still a set one, so it is written although it is off. Whether the
  // optional holds a value decides, not what the value is.
  p.motion_blur = presentation::MotionBlur{};
  EXPECT_EQ(keys_in_order(rec::to_text(p)).back(), "motion_blur");
  EXPECT_NE(
      rec::to_text(p).find(R"("motion_blur":{"on":false,"shutter_deg":180,"frame_blend":true})"),
      std::string::npos);

  presentation::Protection guard{*qm_core::ClipId::parse("cc000000-0000-4000-8000-000000000001"),
                                 {}};
  // The empty keep list is written, since keep is required when reading; the missing note is not.
  EXPECT_EQ(rec::to_text(guard), R"({"clip_id":"cc000000-0000-4000-8000-000000000001","keep":[]})");
  guard.keep = {qm_core::model::project::EditAspect::timing,
                qm_core::model::project::EditAspect::style};
  guard.note = "approved";
  EXPECT_EQ(
      rec::to_text(guard),
      R"({"clip_id":"cc000000-0000-4000-8000-000000000001","keep":["timing","style"],"note":"approved"})");

  EXPECT_EQ(rec::to_text(presentation::Cover{Time{2'500'000}}), R"({"time":2500000})");
  // The tree sorts its keys, so image comes before time here, while the text follows the
  // declaration and puts time first.
  const json cover = rec::to_tree(presentation::Cover{Time{0}, "/c.png"});
  EXPECT_EQ(cover.dump(), R"({"image":"/c.png","time":0})");

  // The largest 64-bit seed must be written digit for digit; passing through a double would round
  // it. The braces around 1 build a JSON array, hence the [1] in the expected text.
  presentation::TemplateUse use{"promo", 3, std::numeric_limits<std::uint64_t>::max(), "", json{1}};
  EXPECT_EQ(rec::to_text(use),
            R"({"id":"promo","version":3,"seed":18446744073709551615,"brief":"","fill":[1]})");

  // Text and tree hold the same members.
  p.brand = brand::Brand{"Acme", "#111111", {}, "#222222", "#333333", "#444444"};
  EXPECT_TRUE(same_members(rec::to_tree(p), rec::parse_json(rec::to_text(p)).value()));
  // Comparing members shows only that both writers agree with each other; reading the tree back
  // shows that they agree with the value.
  EXPECT_EQ(rec::from_tree<presentation::Presentation>(rec::to_tree(p)).value(), p);
}

TEST(PresentationRecords, TemplateFillComparesStrictly) {
  presentation::TemplateUse a{"t", 1, 2, "", json::parse("1")};
  presentation::TemplateUse b = a;
  b.fill = json::parse("1.0");
  // The JSON library itself treats 1 and 1.0 as equal. The fill compares more strictly, because
  // the two are written differently. The order of an object's keys still makes no difference.
  EXPECT_NE(a, b);
  a.fill = json::parse(R"({"x":1,"y":[true,"s"]})");
  b.fill = json::parse(R"({"y":[true,"s"],"x":1})");
  EXPECT_EQ(a, b);
  b.fill = json::parse(R"({"y":[true,"s"],"x":-1})");
  EXPECT_NE(a, b);
  // Read from text, repeated keys keep the last.
  EXPECT_EQ(read_same<presentation::TemplateUse>(
                R"({"id":"t","version":1,"seed":2,"fill":{"x":0,"x":1}})")
                .fill.get()
                .at("x"),
            1);
}

// ---- watermark and brand ----

TEST(WatermarkRecords, Forms) {
  using watermark::Watermark;
  using watermark::WatermarkSource;
  // Only the source is required, and a logo's variant defaults to main, so this short text equals
  // a default watermark. Writing it gives all six members.
  const Watermark w = read_same<Watermark>(R"({"source":{"kind":"logo"}})");
  EXPECT_EQ(w, Watermark{});
  EXPECT_EQ(rec::to_text(w),
            R"({"source":{"kind":"logo","variant":"main"},"opacity":0.4,"size":0.18,)"
            R"("motion":"still","corner":"bottom_right","interval":4000000})");
  EXPECT_EQ(read_same<WatermarkSource>(R"(["logo","mark"])"),
            WatermarkSource{WatermarkSource::Logo{watermark::LogoVariant::mark}});
  // The text form has no size, so the surplus member is ignored.
  EXPECT_EQ(read_same<WatermarkSource>(R"({"kind":"text","text":"hi","size":3})"),
            WatermarkSource{WatermarkSource::Text{"hi"}});
  // Buffered content may name the kind by its index.
  EXPECT_EQ(
      rec::from_content<WatermarkSource>(rec::parse_content(R"({"kind":2,"text":"hi"})").value()),
      WatermarkSource{WatermarkSource::Text{"hi"}});
  EXPECT_EQ(rec::from_content<WatermarkSource>(rec::parse_content(R"({"kind":3})").value())
                .error()
                .message,
            "invalid value: integer `3`, expected variant index 0 <= i < 3");
  expect_error<WatermarkSource>(R"({"kind":"image"})", "missing field `path`");
  expect_error<WatermarkSource>(R"({"text":"hi"})", "missing field `kind`");
  expect_error<WatermarkSource>(R"({"kind":"Text","text":"hi"})",
                                "unknown variant `Text`, expected one of `logo`, `image`, `text`");
  expect_error<WatermarkSource>(
      R"("logo")",
      R"(invalid type: string "logo", expected internally tagged enum WatermarkSource)");
  expect_error<Watermark>("[]", "invalid length 0, expected struct Watermark with 6 elements");
  expect_error<Watermark>(R"({"source":{"kind":"logo"},"motion":"HOP"})",
                          "unknown variant `HOP`, expected one of `still`, `hop`, `drift`");
  // A plain enumeration value may also be written as an object with one key and null as its
  // content.
  EXPECT_EQ(read_same<Watermark>(R"({"source":{"kind":"logo"},"motion":{"hop":null}})").motion,
            watermark::WatermarkMotion::hop);
}

// The kind may be given by its number in every source, not only in buffered content.
TEST(WatermarkRecords, KindIndexFromEverySource) {
  using watermark::WatermarkSource;
  // Goes through read_same, so text and tree have to accept the number just as buffered content
  // does.
  EXPECT_EQ(read_same<WatermarkSource>(R"({"kind":2,"text":"hi"})"),
            WatermarkSource{WatermarkSource::Text{"hi"}});
  expect_error<WatermarkSource>(R"({"kind":3})",
                                "invalid value: integer `3`, expected variant index 0 <= i < 3");
  expect_error<WatermarkSource>(R"({"kind":"Text","text":"hi"})",
                                "unknown variant `Text`, expected one of `logo`, `image`, `text`");
}

TEST(BrandRecords, Forms) {
  using brand::Brand;
  // The five required members, left open. A brand with nothing else set must write exactly these
  // and a closing brace, so the constant is both input and expected output.
  const std::string five =
      R"({"name":"x","primary":"#000000","accent":"#000000","background":"#FFFFFF","text":"#000000")";
  const Brand b = read_same<Brand>(five + R"(,"extra":1})");
  // True is the default here, so the flag is written only when it is false.
  EXPECT_TRUE(b.favourite_sound);
  EXPECT_EQ(b.defaults, brand::KitDefaults{});
  EXPECT_EQ(rec::to_text(b), five + "}");

  Brand c = b;
  c.favourite_sound = false;
  c.defaults.loudness = -14.0f;
  EXPECT_EQ(rec::to_text(c), five + R"(,"favourite_sound":false,"defaults":{"loudness":-14.0}})");
  // Clearing the last kit default makes the whole group equal to its default, and the key goes
  // away again.
  c.defaults.loudness.reset();
  EXPECT_EQ(rec::to_text(c), five + R"(,"favourite_sound":false})");

  expect_error<Brand>(R"({"name":"x","accent":"a","background":"b"})", "missing field `primary`");
  expect_error<Brand>(five + R"(,"defaults":null})",
                      "invalid type: null, expected struct KitDefaults");
  // The third field may be left out, so the first one really missing is the accent, and the length
  // reported is 3 although the array holds 2.
  expect_error<Brand>(R"(["x","#000000"])",
                      "invalid length 3, expected struct Brand with 22 elements");
  EXPECT_EQ(read_same<Brand>(R"(["x","a",null,"b","c","d"])"),
            (Brand{"x", "a", {}, "b", "c", "d"}));

  EXPECT_EQ(rec::to_text(brand::KitLut{"a", "a.cube", 33}),
            R"({"name":"a","path":"a.cube","size":33,"bytes":0})");
  expect_error<brand::KitLut>(R"({"name":"a","path":"a.cube","size":70000})",
                              "invalid value: integer `70000`, expected u16");
  EXPECT_EQ(read_same<brand::KitCharacter>(R"(["c","c.riv"])"),
            (brand::KitCharacter{"c", "c.riv"}));
}

// ---- schemas ----

TEST(ProjectSchemas, DefaultsRequiredAndDescriptions) {
  const json keys = rec::root_schema<presentation::KeysStyle>();
  EXPECT_FALSE(keys.contains("required"));
  ASSERT_EQ(keys.at("properties").size(), 12u);
  // Each of the twelve fields must show its default, in keeping with the empty required list.
  for (const auto& [name, prop] : keys.at("properties").items())
    EXPECT_TRUE(prop.contains("default")) << name;
  // Compared as printed text, so the exact digits of the widened float are pinned: 1.2f becomes
  // 1.2000000476837158.
  EXPECT_EQ(keys.at("properties").at("hold").at("default").dump(), "1.2000000476837158");
  EXPECT_EQ(keys.at("properties").at("y").at("default").dump(), "0.8600000143051147");

  const json cursor = rec::root_schema<presentation::CursorStyle>();
  EXPECT_FALSE(cursor.at("properties").at("custom").contains("default"));
  EXPECT_EQ(cursor.at("properties").at("highlight_opacity").at("default").dump(),
            "0.6000000238418579");
  EXPECT_EQ(cursor.at("description"), "Project › Cursor.");

  const json use = rec::root_schema<presentation::TemplateUse>();
  // The brief is not in the list, which agrees with the reader filling it in.
  EXPECT_EQ(use.at("required"), json::parse(R"(["id","version","seed","fill"])"));
  // A fill may be any JSON, so its schema gives no type at all, only the description.
  EXPECT_EQ(use.at("properties").at("fill"),
            json::parse(R"({"description":"What filled its blanks."})"));

  EXPECT_EQ(rec::root_schema<brand::Brand>().at("required"),
            json::parse(R"(["name","primary","accent","background","text"])"));
  const json lut = rec::root_schema<brand::KitLut>();
  EXPECT_EQ(lut.at("properties").at("bytes").at("default"), 0);
  EXPECT_FALSE(lut.at("properties").at("log").contains("default"));
  EXPECT_EQ(rec::root_schema<watermark::Watermark>().at("required"), json::parse(R"(["source"])"));

  const json s = rec::root_schema<shorts::Short>();
  const json& aspect = s.at("$defs").at("Aspect");
  // In memory an aspect holds two numbers or a named shape, but its JSON form is text such as
  // 9:16, and the schema describes the JSON form.
  EXPECT_EQ(aspect.at("type"), "string");
  EXPECT_EQ(aspect.at("description"),
            "The canvas shape. Model coordinates are fractions of the canvas, so changing it\n"
            "reflows every layer; pixel sizes in the model are at 1080 on the short side.");
  EXPECT_EQ(s.at("required"), json::parse(R"(["id","title","pieces"])"));
}

// ---- fingerprint and revision ----

TEST(ProjectFingerprint, PinnedStableAndSensitiveToEveryEdit) {
  const Project base = rec::from_text<Project>(test_file("project_rich.json")).value();
  // Pinned: the hash of this fixture's compact text must not move between runs or builds.
  EXPECT_EQ(project::revision_id(base), "r489024b297530da2");
  // The letter r and 16 hex digits, enough for the 64-bit fingerprint.
  EXPECT_EQ(project::revision_id(base).size(), 17u);
  EXPECT_EQ(project::fingerprint(base), project::fingerprint(Project(base)));
  EXPECT_EQ(project::revision_id(minimal_project()), "r20795465a745d4ca");

  using Edit = std::function<void(Project&)>;
  // One edit for each area of the document, to catch a part that the fingerprint would miss. Edits
  // that reset or clear something rely on the fixture having it set, as clearing an empty list
  // would change nothing. Those that index rely on its clips, lanes and media.
  const std::pair<const char*, Edit> edits[] = {
      {"schema_version", [](Project& p) { p.schema_version = 2; }},
      {"id", [](Project& p) { p.id.bytes[15] ^= 1; }},
      {"title", [](Project& p) { p.metadata.title += "!"; }},
      {"recording_linked",
       [](Project& p) { p.metadata.recording_linked = !p.metadata.recording_linked; }},
      {"frame_rate", [](Project& p) { p.frame_rate = 60; }},
      {"clip start", [](Project& p) { p.timeline.clips[0].start.us += 1; }},
      {"lane name", [](Project& p) { p.timeline.lanes[0].name = "Renamed"; }},
      {"play area", [](Project& p) { p.timeline.play_area.reset(); }},
      {"marker title", [](Project& p) { p.timeline.markers[0].title = "Other"; }},
      {"zoom strength", [](Project& p) { p.timeline.zooms[0].strength += 0.25f; }},
      {"stack", [](Project& p) { p.timeline.stack.clear(); }},
      {"short title", [](Project& p) { p.timeline.shorts[0].title = "Other"; }},
      {"word", [](Project& p) { p.media[0].transcript->words[1].filler = true; }},
      {"media path", [](Project& p) { p.media[1].path = "media/other.png"; }},
      {"background", [](Project& p) { p.background.reset(); }},
      {"aspect", [](Project& p) { p.aspect = Aspect::square(); }},
      {"default_font", [](Project& p) { p.default_font = "Other"; }},
      {"backdrop", [](Project& p) { p.backdrop.reset(); }},
      {"cursor size", [](Project& p) { p.presentation.cursor.size = 3; }},
      {"brand", [](Project& p) { p.presentation.brand->accent = "#000001"; }},
      {"folders", [](Project& p) { p.folders.push_back("More"); }},
      {"effects", [](Project& p) { p.effects.clear(); }},
  };
  const std::uint64_t before = project::fingerprint(base);
  for (const auto& [what, edit] : edits) {
    // Each edit starts from the untouched base, so its effect is measured alone and not on top of
    // earlier edits.
    Project p = base;
    edit(p);
    EXPECT_NE(project::fingerprint(p), before) << what;
    // Confirms that the edit really changed the project; if it didn't, the fault would lie with
    // the fixture or the edit and not with the fingerprint.
    EXPECT_NE(p, base) << what;
  }

  // Back and forth leaves the text, and so the revision, as it was.
  Project p = base;
  // Toggling the flag and not setting it works whatever the fixture holds. The second toggle has
  // to restore the old revision, so no trace of the editing history may enter the hash.
  p.timeline.lanes[1].effects_off = !p.timeline.lanes[1].effects_off;
  EXPECT_NE(project::revision_id(p), project::revision_id(base));
  p.timeline.lanes[1].effects_off = !p.timeline.lanes[1].effects_off;
  EXPECT_EQ(project::revision_id(p), project::revision_id(base));
}

// ---- copies ----

TEST(ProjectCopies, DeepButEffectsShared) {
  const Project base = rec::from_text<Project>(test_file("project_rich.json")).value();
  Project copy = base;
  EXPECT_EQ(copy, base);
  ASSERT_FALSE(copy.effects.empty());
  // Compares addresses, not contents: copying a project copies the handles, and both point to the
  // same definitions. An edit through one project's handle would be seen in the other.
  EXPECT_EQ(copy.effects[0].get(), base.effects[0].get()) << "effect definitions are shared";
  // Changes three nested levels of the copy. If any of them were shared, the base would change as
  // well, and the comparison with a fresh reading of the fixture below would fail.
  copy.timeline.clips[0].keyframes.clear();
  copy.timeline.lanes[0].locked = !copy.timeline.lanes[0].locked;
  copy.timeline.shorts[0].pieces.clear();
  EXPECT_NE(copy.timeline, base.timeline);
  EXPECT_EQ(rec::to_text(base),
            rec::to_text(rec::from_text<Project>(test_file("project_rich.json")).value()));
  // A value holding a NaN is unequal to its own copy.
  Project nan = base;
  nan.timeline.zooms[0].target_x = kNaN;
  // A comparison can't be used to detect whether such a project was edited, as it reports a
  // difference even when nothing changed.
  const Project nan_copy = nan;
  EXPECT_NE(nan_copy, nan);
}

// ---- the type list ----

// The element type a field stands for, through optionals, lists, maps and boxes.
const rec::TypeOps* element_of(const rec::TypeOps* t) {
  // Follows the inner type until it is no longer a wrapper, so an optional list of clips ends at
  // the clip. For a map only the value type is followed.
  while (t->kind == rec::Kind::Optional || t->kind == rec::Kind::List ||
         t->kind == rec::Kind::Map || t->kind == rec::Kind::Box || t->kind == rec::Kind::Array)
    t = t->inner;
  return t;
}

std::string_view identity_of(const rec::TypeOps* t) {
  // Records, enumerations and variants keep their identity in their own description; the other
  // kinds keep it on the type entry itself.
  switch (t->kind) {
    case rec::Kind::Record:
      return t->record().identity;
    case rec::Kind::Enum:
      return t->enumeration().identity;
    case rec::Kind::Variant:
      return t->variant().identity;
    default:
      return t->identity;
  }
}

// Decides which types the module has to list, by the start of their identity. These strings are
// not always the C++ names: shorts appear under short, a keyword that no namespace could use. A
// new namespace needs its prefix here, or its types count as foreign.
bool ours(std::string_view identity) {
  for (std::string_view prefix :
       {"qm_core::model::project::", "qm_core::model::presentation::", "qm_core::model::timeline::",
        "qm_core::model::short::", "qm_core::model::media::", "qm_core::model::brand::",
        "qm_core::model::watermark::", "qm_core::protect::",
        "qm_core::commands::captions::style::"})
    if (identity.starts_with(prefix)) return true;
  return false;
}

TEST(ProjectTypes, ListHoldsEveryTypeOfTheModuleOnce) {
  const auto types = project::project_types();
  // Types are compared by address, which works because a type has a single description object.
  const auto listed = [&](const rec::TypeOps* t) {
    return std::find(types.begin(), types.end(), t) != types.end();
  };
  for (std::size_t i = 0; i < types.size(); ++i) {
    const rec::TypeOps* t = types[i];
    EXPECT_TRUE(ours(identity_of(t))) << identity_of(t);
    EXPECT_TRUE(t->kind == rec::Kind::Record || t->kind == rec::Kind::Enum ||
                t->kind == rec::Kind::Variant)
        << identity_of(t);
    // Searches only the entries before this one. A result equal to the end of that range means
    // that the type hasn't appeared yet.
    EXPECT_EQ(std::find(types.begin(), types.begin() + static_cast<std::ptrdiff_t>(i), t),
              types.begin() + static_cast<std::ptrdiff_t>(i))
        << "listed twice: " << identity_of(t);
    // Whatever of ours a listed type holds is listed too.
    std::vector<const rec::TypeOps*> held;
    if (t->kind == rec::Kind::Record)
      for (const auto& f : t->record().fields) held.push_back(element_of(f.ops));
    if (t->kind == rec::Kind::Variant)
      for (const auto& a : t->variant().alts)
        if (a.ops) held.push_back(element_of(a.ops));
    for (const rec::TypeOps* h : held)
      if (h->kind != rec::Kind::Text && ours(identity_of(h))) {
        EXPECT_TRUE(listed(h)) << identity_of(t) << " holds " << identity_of(h);
      }
  }
  // The root is checked by name, because no listed type needs to hold it and the loop would not
  // notice its absence.
  EXPECT_TRUE(listed(rec::ops<Project>()));
}

}  // namespace model_project_test

namespace model_project_backdrop_schema {

TEST(BackdropRecords, SchemaOffersFiveStylesAndTheAnimatedBounds) {
  namespace rec = qm_core::rec;
  using qm_core::model::project::Backdrop;
  const nlohmann::json s = rec::root_schema<Backdrop>();
  const nlohmann::json* arms = &s["oneOf"];
  // The root schema may hold the choices directly or refer to a shared definition. The pointer
  // lets both cases continue with the same code.
  if (s.contains("$ref")) {
    const std::string ref = s["$ref"].get<std::string>();
    // Takes the part after the last slash: a reference ending in $defs/Backdrop gives the key
    // Backdrop.
    arms = &s["$defs"][ref.substr(ref.rfind('/') + 1)]["oneOf"];
  }
  ASSERT_TRUE(arms->is_array());
  std::vector<std::string> styles;
  for (const auto& arm : *arms)
    styles.push_back(arm["properties"]["style"]["const"].get<std::string>());
  // Transparent can be read and written, as the tests above show, but the schema doesn't offer it.
  // The order also matters, since the lines below pick their forms by position.
  EXPECT_EQ(styles, (std::vector<std::string>{"gradient", "image", "video", "blur", "animated"}));

  const nlohmann::json& animated = (*arms)[4]["properties"];
  // The limits are kept as JSON values, which lets one table hold whole and fractional numbers;
  // the JSON library compares 0 and 0.0 as equal.
  const struct {
    const char* key;
    nlohmann::json min, max;
  } bounds[] = {
      {"speed", 0, 3}, {"scale", 0.25, 4}, {"intensity", 0, 1}, {"seed", 0, 9999}, {"grain", 0, 1}};
  for (const auto& b : bounds) {
    EXPECT_EQ(animated[b.key]["minimum"], b.min) << b.key;
    EXPECT_EQ(animated[b.key]["maximum"], b.max) << b.key;
  }
  for (const char* key : {"angle", "loop_length", "pattern"})
    EXPECT_FALSE(animated[key].contains("maximum")) << key;
  // Grain has limits in the animated style only. The same member name in the gradient has none, so
  // the bounds belong to a form's field and not to the name.
  EXPECT_FALSE((*arms)[0]["properties"]["grain"].contains("maximum"));
  EXPECT_FALSE((*arms)[3]["properties"]["amount"].contains("minimum"));
}

}  // namespace model_project_backdrop_schema
