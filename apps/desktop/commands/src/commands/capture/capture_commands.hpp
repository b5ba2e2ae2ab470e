// The recording commands: start, pause or resume, stop, discard, the status and the recovered
// recording; the sources, microphones and devices that can be recorded; the capture logins,
// the scripted capture's status and requests, the voice-over and the camera bubble's reports.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "commands/bodies.hpp"
#include "services/forward.hpp"

namespace qm_capture {
// These are declared by name only, which is enough for the references, parameters and return types
// in the declarations below. Code that calls or implements those methods must include the full
// definitions, because passing or returning such a type by value needs its size.
struct RecordOptions;
struct RecordingDefaults;
}  // namespace qm_capture
namespace qm_desktop::capture {
// RecordingResult and LoginRow appear only inside return types and SecondSource only behind a
// reference, so this header compiles without their definitions and its includers don't depend on
// them until they use a value.
struct RecordingResult;
struct SecondSource;
struct LoginRow;
}  // namespace qm_desktop::capture

namespace qm_desktop::commands {

// What recording reaches of the whole program: the recorder with its windows and the project a
// recording lands in, and the logins kept for captured sites. Only the program itself can do
// these; the floor that holds it supplies them.
class Recorder {
 public:
  // CaptureContext deletes its recorder through a pointer to this base, so the destructor has to
  // be virtual for the derived part to be destroyed as well.
  virtual ~Recorder() = default;
  // The options come by value, so an implementation owns its copy and may move from it. The other
  // three are borrowed for the call and each may be empty; an implementation that needs them after
  // start has returned has to copy them. Success carries no value, only the absence of an error.
  virtual std::expected<void, base::AppError> start(
      qm_capture::RecordOptions options,
      const std::optional<qm_capture::RecordingDefaults>& defaults,
      const std::optional<std::string>& camera,
      const std::optional<capture::SecondSource>& broll) = 0;
  // The argument names the wanted state and doesn't flip the present one: true asks for a pause,
  // false for a resume. A caller therefore has to decide which it wants before the call.
  virtual std::expected<void, base::AppError> set_paused(bool paused) = 0;
  // This either yields a RecordingResult or an AppError, while discard has no error to report and
  // answers an empty optional instead. The two results have to be tested differently: an empty
  // optional from discard is not a failure.
  virtual std::expected<capture::RecordingResult, base::AppError> stop() = 0;
  // The package a stopped recording leaves; none without a recording.
  virtual std::optional<std::string> discard() = 0;
  // A failure here is an AppError, but add_media reports its failure as plain text, so a body that
  // uses both can't pass the two errors on in the same way.
  virtual std::expected<void, base::AppError> voiceover_start(std::int64_t at_us) = 0;
  // The "media_add" tool run on the window's project (a voice-over's file put on its track).
  virtual std::expected<void, std::string> add_media(const nlohmann::json& args) = 0;
  // There is no error path here, unlike in the two calls that change the logins: an empty vector
  // is all a caller sees when there are no rows to give.
  virtual std::vector<capture::LoginRow> logins() = 0;
  // The four texts are views that belong to the caller, so an implementation must copy what it
  // keeps. On success the answer is a list of rows, as from logins, which spares the caller a
  // second call.
  virtual std::expected<std::vector<capture::LoginRow>, base::AppError> save_login(
      std::string_view name, std::string_view site, std::string_view username,
      std::string_view password) = 0;
  // The login is picked by its name alone; site and username play no part in the call, so a name
  // has to be enough to tell one login from another.
  virtual std::expected<std::vector<capture::LoginRow>, base::AppError> remove_login(
      std::string_view name) = 0;
};

// What the recording commands' bodies reach: the settings (whether the program's own windows may
// be recorded), the recorder, and the call.
struct CaptureContext : CallArgs {
  // Being a reference, this ties the context to the settings it was built from: the context must
  // not outlive them, and one context can't be assigned over another.
  settings::Settings& settings;
  // This context is the sole owner, so the recorder object is destroyed with it, and the context
  // can be moved but not copied. Anything a recorder must remember for longer than that has to
  // live outside the object.
  std::unique_ptr<Recorder> recorder;
  // Builds the struct from the call's Context. The bodies below see only the finished struct, so
  // they work with whatever Recorder implementation was put into it.
  static CaptureContext from(Context& c);
};

// A finished recording gets its automatic zooms (on), or none (off, as the program ends).
void zoom_after_recordings(bool on);

// The bodies share one signature because the table below passes each of them as a template
// argument to in_context. A body with other parameters or another result type would not fit beside
// them.
Result capture_start(CaptureContext& c);
Result capture_pause(CaptureContext& c);
Result capture_stop(CaptureContext& c);
Result capture_discard(CaptureContext& c);
Result capture_status(CaptureContext& c);
Result capture_recovered(CaptureContext& c);
Result capture_sources(CaptureContext& c);
Result capture_microphones(CaptureContext& c);
Result capture_devices(CaptureContext& c);
Result capture_thumbnails(CaptureContext& c);
Result capture_device_preview(CaptureContext& c);
Result capture_set_mic_level(CaptureContext& c);
Result capture_mic_level(CaptureContext& c);
Result capture_logins_list(CaptureContext& c);
Result capture_login_save(CaptureContext& c);
Result capture_login_remove(CaptureContext& c);
Result capture_script_state(CaptureContext& c);
Result capture_script_next(CaptureContext& c);
Result capture_script_stop(CaptureContext& c);
Result voiceover_start(CaptureContext& c);
Result camera_list(CaptureContext& c);
Result camera_bubble_started(CaptureContext& c);
Result camera_bubble_chunk(CaptureContext& c);
Result camera_bubble_done(CaptureContext& c);
Result camera_bubble_failed(CaptureContext& c);
Result voiceover_stop(CaptureContext& c);

}  // namespace qm_desktop::commands

// Pairs each command's name with its body wrapped by in_context; a new body needs its declaration
// above and an entry here. The names are qualified from the global namespace so that the macro can
// be expanded in any namespace, and the last entry keeps its comma so that another list can follow
// in the same initializer. Don't put a line comment inside: lines are joined at the backslash
// first, so it would swallow the rest of the macro.
#define QM_DESKTOP_CAPTURE_BODIES                                                                 \
  {"camera_bubble_chunk",                                                                         \
   &::qm_desktop::commands::in_context<&::qm_desktop::commands::camera_bubble_chunk>},            \
      {"camera_bubble_done",                                                                      \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::camera_bubble_done>},         \
      {"camera_bubble_failed",                                                                    \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::camera_bubble_failed>},       \
      {"camera_bubble_started",                                                                   \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::camera_bubble_started>},      \
      {"camera_list", &::qm_desktop::commands::in_context<&::qm_desktop::commands::camera_list>}, \
      {"capture_device_preview",                                                                  \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::capture_device_preview>},     \
      {"capture_devices",                                                                         \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::capture_devices>},            \
      {"capture_discard",                                                                         \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::capture_discard>},            \
      {"capture_login_remove",                                                                    \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::capture_login_remove>},       \
      {"capture_login_save",                                                                      \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::capture_login_save>},         \
      {"capture_logins_list",                                                                     \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::capture_logins_list>},        \
      {"capture_mic_level",                                                                       \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::capture_mic_level>},          \
      {"capture_microphones",                                                                     \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::capture_microphones>},        \
      {"capture_pause",                                                                           \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::capture_pause>},              \
      {"capture_recovered",                                                                       \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::capture_recovered>},          \
      {"capture_set_mic_level",                                                                   \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::capture_set_mic_level>},      \
      {"capture_script_next",                                                                     \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::capture_script_next>},        \
      {"capture_script_state",                                                                    \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::capture_script_state>},       \
      {"capture_script_stop",                                                                     \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::capture_script_stop>},        \
      {"capture_sources",                                                                         \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::capture_sources>},            \
      {"capture_start",                                                                           \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::capture_start>},              \
      {"capture_status",                                                                          \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::capture_status>},             \
      {"capture_stop",                                                                            \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::capture_stop>},               \
      {"capture_thumbnails",                                                                      \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::capture_thumbnails>},         \
      {"voiceover_start",                                                                         \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::voiceover_start>},            \
      {"voiceover_stop",                                                                          \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::voiceover_stop>},
