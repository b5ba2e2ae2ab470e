// Edit errors: every alternative's message and JSON, the track names they print, and the
// desktop's error record made from them.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/core/edit/app_error.hpp"
#include "qm/core/edit/core_error.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/rec/api.hpp"

namespace edit_error_test {

namespace rec = qm_core::rec;
namespace edit = qm_core::edit;
using edit::AppError;
using edit::CoreError;
using edit::ErrorParams;
using json = nlohmann::json;
using qm_core::model::clip::TrackKind;

// Errors are built through the factory functions of CoreError and AppError, and the forms they
// take are compared with literal texts: code, message, JSON and debug text. Most tests walk a
// table of cases. The AppError tests pass a CoreError through from_core, which puts "core." before
// its code and turns its scalar fields into text parameters while keeping the error itself whole.
// nested_twice() supplies a batch error inside a batch error; its indexes differ, 2 outside and 0
// inside, so mixing up the levels would show.
CoreError nested_twice() {
  return CoreError::batch_failed(2,
                                 CoreError::batch_failed(0, CoreError::not_found("clip", "abc")));
}

TEST(CoreErrors, MessagesAndJsonOfEveryAlternative) {
  struct Case {
    CoreError error;
    std::string code;
    std::string message;
    std::string json_text;  // as written: "code" first, then the fields in declared order
  };
  // Bounds and values of out_of_range are held as text, so they are quoted in the JSON, while
  // lane_index and index stay numbers. The number's type must not leak into that text:
  // std::uint8_t{6} prints as 6 and not as a character, and 1.2f prints as 1.2 and not as the
  // longer double it widens to. Lanes 0 and 65535 are the two ends of a 16-bit index. The track
  // has two spellings, SoundEffects in the message and sound_effects in the JSON.
  const Case cases[] = {
      {CoreError::not_found("clip", "abc"), "not_found", "clip abc not found",
       R"({"code":"not_found","kind":"clip","id":"abc"})"},
      {CoreError::not_found("zoom", qm_core::ZoomId{}), "not_found",
       "zoom 00000000-0000-0000-0000-000000000000 not found",
       R"({"code":"not_found","kind":"zoom","id":"00000000-0000-0000-0000-000000000000"})"},
      {CoreError::lane_locked(TrackKind::SoundEffects, 0), "lane_locked",
       "lane SoundEffects #0 is locked: unlock it with lane_set_locked",
       R"({"code":"lane_locked","track":"sound_effects","lane_index":0})"},
      {CoreError::lane_locked(TrackKind::Camera, 65535), "lane_locked",
       "lane Camera #65535 is locked: unlock it with lane_set_locked",
       R"({"code":"lane_locked","track":"camera","lane_index":65535})"},
      {CoreError::out_of_range("variants", 0, 7, 9), "out_of_range", "variants must be 0–7 (got 9)",
       R"({"code":"out_of_range","field":"variants","min":"0","max":"7","got":"9"})"},
      {CoreError::out_of_range("duration", 1, 4, 1.5), "out_of_range",
       "duration must be 1–4 (got 1.5)",
       R"({"code":"out_of_range","field":"duration","min":"1","max":"4","got":"1.5"})"},
      // Whole floating values print without a decimal point; bounds of mixed types.
      {CoreError::out_of_range("opacity", 0.0, 1.0f, 1.2f), "out_of_range",
       "opacity must be 0–1 (got 1.2)",
       R"({"code":"out_of_range","field":"opacity","min":"0","max":"1","got":"1.2"})"},
      {CoreError::out_of_range("mix.volume_db", -40, std::uint8_t{6}, -40.5), "out_of_range",
       "mix.volume_db must be -40–6 (got -40.5)",
       R"({"code":"out_of_range","field":"mix.volume_db","min":"-40","max":"6","got":"-40.5"})"},
      {CoreError::invalid("roll needs two touching clips"), "invalid",
       "roll needs two touching clips",
       R"({"code":"invalid","reason":"roll needs two touching clips"})"},
      {CoreError::invalid("say \"hi\"\n"), "invalid", "say \"hi\"\n",
       R"({"code":"invalid","reason":"say \"hi\"\n"})"},
      {CoreError::property_locked("position"), "property_locked",
       "position is locked: unlock it in the inspector or with prop_lock",
       R"({"code":"property_locked","path":"position"})"},
      {CoreError::out_of_scope("that would change the project's background, outside this edit's "
                               "scope (allowed: text). Nothing was applied."),
       "out_of_scope",
       "that would change the project's background, outside this edit's scope (allowed: text). "
       "Nothing was applied.",
       R"({"code":"out_of_scope","reason":"that would change the project's background, outside this edit's scope (allowed: text). Nothing was applied."})"},
      {CoreError::batch_failed(0, CoreError::not_found("clip", "abc")), "batch_failed",
       "command #0 in the batch failed: clip abc not found",
       R"({"code":"batch_failed","index":0,"error":{"code":"not_found","kind":"clip","id":"abc"}})"},
      {nested_twice(), "batch_failed",
       "command #2 in the batch failed: command #0 in the batch failed: clip abc not found",
       R"({"code":"batch_failed","index":2,"error":{"code":"batch_failed","index":0,"error":{"code":"not_found","kind":"clip","id":"abc"}}})"},
  };
  for (const Case& c : cases) {
    // All cases share the checks below, so the trace tells which one failed.
    SCOPED_TRACE(c.message);
    EXPECT_EQ(c.error.code(), c.code);
    EXPECT_EQ(c.error.message(), c.message);
    // The member and the generic record writer must give the same text, down to the order of the
    // fields.
    EXPECT_EQ(c.error.to_text(), c.json_text);
    EXPECT_EQ(rec::to_text(c.error), c.json_text);
    // The tree is the same object; its keys are sorted, so only the content is compared.
    EXPECT_EQ(c.error.to_json(), json::parse(c.json_text));
  }
}

TEST(CoreErrors, LockedLaneNamesEveryTrack) {
  struct Case {
    TrackKind track;
    const char* json_name;
    const char* display;
  };
  // The JSON name is in snake case and the display name is spelled like the enumerator, as in
  // system_audio and SystemAudio. Nothing ties this table to the enum: a track without a row here
  // goes untested without a failure, so a new one needs its row.
  const Case cases[] = {
      {TrackKind::Screen, "screen", "Screen"},
      {TrackKind::Camera, "camera", "Camera"},
      {TrackKind::Broll, "broll", "Broll"},
      {TrackKind::Titles, "titles", "Titles"},
      {TrackKind::Captions, "captions", "Captions"},
      {TrackKind::Images, "images", "Images"},
      {TrackKind::Shapes, "shapes", "Shapes"},
      {TrackKind::Effects, "effects", "Effects"},
      {TrackKind::Microphone, "microphone", "Microphone"},
      {TrackKind::SystemAudio, "system_audio", "SystemAudio"},
      {TrackKind::Music, "music", "Music"},
      {TrackKind::SoundEffects, "sound_effects", "SoundEffects"},
      {TrackKind::InteractionSounds, "interaction_sounds", "InteractionSounds"},
      {TrackKind::Group, "group", "Group"},
  };
  for (const Case& c : cases) {
    const CoreError e = CoreError::lane_locked(c.track, 3);
    EXPECT_EQ(e.message(),
              std::string("lane ") + c.display + " #3 is locked: unlock it with lane_set_locked");
    EXPECT_EQ(e.to_json()["track"], c.json_name);
    // The debug text prints the track as a bare name, without the quotes that strings get.
    EXPECT_EQ(e.debug_text(),
              std::string("LaneLocked { track: ") + c.display + ", lane_index: 3 }");
  }
}

TEST(CoreErrors, CopiesOwnTheirInnerError) {
  const CoreError original = nested_twice();
  CoreError copy = original;
  // Equality is established first, so the difference found later can only come from the write in
  // between.
  ASSERT_EQ(copy, original);
  // The reference reaches into copy, and the next statement overwrites the error behind its
  // pointer. If copies shared that inner error, original would change along with it and the two
  // would still be equal.
  auto& outer = std::get<edit::error::BatchFailed>(copy);
  *outer.error = CoreError::invalid("changed");
  EXPECT_NE(copy, original);
  EXPECT_EQ(original.message(),
            "command #2 in the batch failed: command #0 in the batch failed: clip abc not found");
  // Only the inner error was replaced; the outer index 2 stays.
  EXPECT_EQ(copy.message(), "command #2 in the batch failed: changed");
}

TEST(CoreErrors, DebugTextNamesTheAlternativeAndFields) {
  // The id holds a quote character, which must come out escaped so that the end of the string
  // stays clear.
  EXPECT_EQ(CoreError::not_found("clip", "a\"b").debug_text(),
            R"(NotFound { kind: "clip", id: "a\"b" })");
  // The numbers are quoted here because the error keeps them as text; the batch index below is a
  // real number and stays bare.
  EXPECT_EQ(CoreError::out_of_range("x", 0, 1, 2).debug_text(),
            R"(OutOfRange { field: "x", min: "0", max: "1", got: "2" })");
  EXPECT_EQ(
      nested_twice().debug_text(),
      R"(BatchFailed { index: 2, error: BatchFailed { index: 0, error: NotFound { kind: "clip", id: "abc" } } })");
}

// ---- the desktop's error record ----

TEST(AppErrors, FromCoreCarriesCodeAndScalarFields) {
  struct Case {
    CoreError error;
    std::string code;
    ErrorParams params;
  };
  // Every parameter is text, even where the error holds a number: lane 2 becomes "2" and batch
  // index 3 becomes "3".
  const Case cases[] = {
      {CoreError::not_found("clip", "abc"), "core.not_found", {{"kind", "clip"}, {"id", "abc"}}},
      {CoreError::lane_locked(TrackKind::Camera, 2),
       "core.lane_locked",
       {{"track", "camera"}, {"lane_index", "2"}}},
      {CoreError::out_of_range("volume", 0, 100, 1.5),
       "core.out_of_range",
       {{"field", "volume"}, {"min", "0"}, {"max", "100"}, {"got", "1.5"}}},
      {CoreError::invalid("no"), "core.invalid", {{"reason", "no"}}},
      {CoreError::property_locked("size"), "core.property_locked", {{"path", "size"}}},
      {CoreError::out_of_scope("outside"), "core.out_of_scope", {{"reason", "outside"}}},
      // The inner error is no parameter; it reaches the front end through the message.
      {CoreError::batch_failed(3, CoreError::not_found("media", "m1")),
       "core.batch_failed",
       {{"index", "3"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const AppError app = AppError::from_core(c.error);
    // std::get throws if from_core made another alternative, which fails the test at this point.
    const auto& cmd = std::get<edit::app_error::Command>(app);
    EXPECT_EQ(cmd.error, c.error);
    // The detail repeats what can be worked out from the error, so it has to agree with the
    // error's own message.
    EXPECT_EQ(cmd.detail->message, c.error.message());
    EXPECT_EQ(cmd.detail->code, c.code);
    EXPECT_EQ(cmd.detail->params, c.params);

    // The error part is taken from to_json(), whose content the CoreErrors tests pin down, so this
    // checks how the record is put together. Each case has at least one parameter, so "params" is
    // expected every time.
    json want = {{"kind", "command"},
                 {"error", c.error.to_json()},
                 {"message", c.error.message()},
                 {"code", c.code}};
    want["params"] = json(c.params);
    EXPECT_EQ(app.to_json(), want);
  }
}

TEST(AppErrors, BatchAnswerKeepsTheInnerErrorUnderError) {
  const AppError app =
      AppError::from_core(CoreError::batch_failed(3, CoreError::not_found("media", "m1")));
  const json j = app.to_json();
  EXPECT_EQ(j["message"], "command #3 in the batch failed: media m1 not found");
  // The first "error" is the batch failure and the second is the failure inside it. That is where
  // the kind and id of the missing media can be read as fields, since the parameters carry only
  // the index.
  EXPECT_EQ(j["error"]["error"], json::parse(R"({"code":"not_found","kind":"media","id":"m1"})"));
  EXPECT_EQ(j["params"], json::parse(R"({"index":"3"})"));
}

TEST(AppErrors, InternalErrorsWithAndWithoutCode) {
  // Without a code the answer has neither "code" nor "params", not even as null or empty.
  EXPECT_EQ(AppError::internal("disk full").to_json(),
            json::parse(R"({"kind":"internal","message":"disk full"})"));

  // A later pair replaces an earlier one of the same key; the keys come out sorted.
  const AppError coded =
      AppError::coded("project.saveFailed", {{"path", "/a"}, {"reason", "denied"}, {"path", "/b"}},
                      "Could not save");
  const auto& internal = std::get<edit::app_error::Internal>(coded);
  // The code is optional, so it is asserted before use. Below, the star opens the optional and the
  // arrow reaches the record it holds.
  ASSERT_TRUE(internal.code);
  // "path" was given twice, as /a and then /b, and only /b is left.
  EXPECT_EQ((*internal.code)->params, (ErrorParams{{"path", "/b"}, {"reason", "denied"}}));
  EXPECT_EQ(coded.to_json(), json::parse(R"({"kind":"internal","message":"Could not save",
      "code":"project.saveFailed","params":{"path":"/b","reason":"denied"}})"));

  // A code without parameters answers no "params".
  EXPECT_EQ(AppError::coded("capture.alreadyRecording", {}, "Already recording").to_json(),
            json::parse(R"({"kind":"internal","message":"Already recording",
                "code":"capture.alreadyRecording"})"));
}

TEST(AppErrors, DebugText) {
  // A missing code is written out as none here, whereas the JSON leaves the key out.
  EXPECT_EQ(AppError::internal("x").debug_text(), R"(Internal { message: "x", code: none })");
  EXPECT_EQ(AppError::coded("a.b", {{"k", "v"}}, "m").debug_text(),
            R"(Internal { message: "m", code: ErrorCode { code: "a.b", params: {"k": "v"} } })");
  // The reason shows up three times: in the error, as the detail's message and as a parameter. The
  // two raw strings are joined with nothing in between, so the space after the comma belongs to
  // the first.
  EXPECT_EQ(AppError::from_core(CoreError::invalid("no")).debug_text(),
            R"(Command { error: Invalid { reason: "no" }, detail: ErrorDetail { message: "no", )"
            R"(code: "core.invalid", params: {"reason": "no"} } })");
}

}  // namespace edit_error_test
