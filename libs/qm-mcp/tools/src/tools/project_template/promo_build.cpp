// The promo's build: the timeline cleared, the app footage cut into shots on the template's
// pace and dressed shot by shot (the opening title through the letters, callouts over a turning
// card, camera moves, stacked cards, device frames, a gallery of stills, a floating card), then
// transitions, sound hits, the closing title and logo end card, captions, music, the template's
// record, the brand kit's extras and a polish. Every edit goes through the host; the caller
// folds them into one undo step or takes them all back.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>

#include <fmt/format.h>

#include "qm/core/commands/captions/captions_generate.hpp"
#include "qm/core/commands/clip/clip_add_content.hpp"
#include "qm/core/commands/clip/clip_add_from_media.hpp"
#include "qm/core/commands/clip/clip_arrange.hpp"
#include "qm/core/commands/clip/clip_delete.hpp"
#include "qm/core/commands/clip/clip_modify.hpp"
#include "qm/core/commands/clip/clip_move.hpp"
#include "qm/core/commands/clip/clip_set_device.hpp"
#include "qm/core/commands/clip/clip_set_mask.hpp"
#include "qm/core/commands/clip/keyframes.hpp"
#include "qm/core/commands/media/media_import.hpp"
#include "qm/core/commands/preset/apply.hpp"
#include "qm/core/commands/project/project_set_aspect.hpp"
#include "qm/core/commands/project/project_set_background.hpp"
#include "qm/core/commands/project/project_set_template_use.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/rec/json_value.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/engine/export/thumbnail.hpp"
#include "tools/project_template/template_steps.hpp"
#include "tools/brand/kit_apply.hpp"
#include "tools/design_review/design_fix.hpp"
#include "tools/music_catalogue/catalogue.hpp"
#include "tools/music/music.hpp"
#include "tools/project_template/project_template.hpp"
#include "tools/project_template/promo_plan.hpp"
#include "tools/text/utf8.hpp"
#include "qm/mcp/tools/tool_names.hpp"

namespace qm_mcp::template_promo {

using nlohmann::json;
using qm_core::ClipId;
using qm_core::Time;
using qm_core::commands::CommandCall;
using qm_core::commands::clip::clip_add_content::CanvasRect;
using qm_core::commands::clip::clip_add_content::ClipAddShape;
using qm_core::commands::clip::clip_add_content::ClipAddText;
using qm_core::commands::preset::apply::PresetApply;
using qm_core::model::media::MediaRef;
namespace cmd = qm_core::commands;
namespace pt = project_template;
namespace fs = std::filesystem;

namespace {

// A 32-bit value written as the 64-bit number it widens to.
json number(float v) { return json(static_cast<double>(v)); }

// Runs one command and drops the clip ids it returns, for steps that only need to know whether it
// worked. The host's error text is passed up unchanged.
std::expected<void, std::string> apply_alone(ToolHost& host, const CommandCall& call) {
  auto done = pt::apply_call(host, call);
  if (!done) return std::unexpected(std::move(done.error()));
  return {};
}

// Sends several commands to the host in a single call, in the order listed. The span only views
// the braced list, whose storage lasts until the caller's whole statement ends, so it stays valid
// during the call.
std::expected<void, std::string> apply_together(ToolHost& host,
                                                std::initializer_list<CommandCall> calls) {
  auto done =
      pt::apply_command_via_host(host, std::span<const CommandCall>(calls.begin(), calls.size()));
  if (!done) return std::unexpected(std::move(done.error()));
  return {};
}

// Turns ids held as text into typed ids, which the clip commands take. Text that doesn't parse
// comes back as an error before any command is built.
std::expected<std::vector<ClipId>, std::string> clip_ids(const std::vector<std::string>& texts) {
  return pt::clip_ids_of(texts);
}
// The same for one id, seen as a span of length one so that no vector is needed.
std::expected<std::vector<ClipId>, std::string> clip_ids(const std::string& text) {
  return pt::clip_ids_of(std::span<const std::string>(&text, 1));
}

// The preset on the clip, from its start.
std::expected<void, std::string> preset_on(ToolHost& host, std::string preset,
                                           const std::string& clip) {
  // The id is parsed before the preset is filled in, so malformed text fails here and nothing
  // reaches the host.
  auto target = ClipId::parse(clip);
  if (!target) return std::unexpected(std::move(target.error()));
  PresetApply apply;
  apply.preset_id = std::move(preset);
  apply.target = *target;
  return apply_alone(host, apply);
}

// The preset at a time, with its values.
std::expected<void, std::string> preset_at(ToolHost& host, std::string preset, std::int64_t start,
                                           const json& values) {
  // No target is set here: this form is for presets that bring their own graphic to a moment on
  // the timeline, where preset_on dresses a clip already there.
  PresetApply apply;
  apply.preset_id = std::move(preset);
  apply.start = Time{start};
  apply.values = pt::preset_values(values);
  return apply_alone(host, apply);
}

// Only fills in the command and touches no timeline; the caller applies it. Callouts and title
// cards both go through here, so the heavy weight and centring stay the same for both.
ClipAddText big_text(std::string text, std::int64_t start, std::int64_t duration, std::string font,
                     float size, std::string color, CanvasRect rect) {
  ClipAddText add;
  add.text = std::move(text);
  add.start = Time{start};
  add.duration = Time{duration};
  add.font = std::move(font);
  add.weight = 900;
  add.size = size;
  add.color = std::move(color);
  add.align = qm_core::model::clip::TextAlign::center;
  add.rect = rect;
  return add;
}

// Holds the state one build passes from step to step. The host, inputs and template are
// references, so a Promo must not outlive the build call that made it. The steps rely on fields
// filled by earlier ones: the track before the beat, the shots before the callouts, the stills and
// ink before the shots are placed, and the accents before the sound hits.
struct Promo {
  ToolHost& host;
  const BuildInputs& in;
  const qm_core::catalog::project_template::ProjectTemplate& t;
  // Drives the music pick, the shot cutting and the style wheel, and is saved with the template's
  // record.
  std::uint64_t seed = 0;
  std::string background{};
  std::string accent{};
  std::string font{};
  // Colour of the callout words, worked out from the background, so it has to be set after the
  // background and before any shot is placed.
  std::string ink{};
  // Stays at 1920 unless the first recording gives both its sizes and is taller than it is wide,
  // which makes it 1080. Text sizes are worked out from it.
  float frame_width = 1920;
  // In microseconds, like the other integer times here. The closing title starts at exactly this
  // time.
  std::int64_t length = 0;  // the app section
  // Empty when no music fits. Shots are then cut without a beat and add_music leaves a note
  // instead of failing.
  std::optional<std::string> track{};
  std::vector<Shot> shots{};
  std::vector<Callout> callouts{};
  // Media ids of the stills, as text, in the form the gallery preset is given them.
  std::vector<std::string> pictures{};
  // Moments that may get a sound hit. They are pushed as the shots are placed in order, so they
  // rise in time, and the first belongs to the opening title.
  std::vector<std::int64_t> accents{};
  // Remarks for the report about things that were left out without stopping the build.
  std::vector<std::string> notes{};

  bool voiced() const { return in.voiced != nullptr; }

  // With a voice, each shot uses that one recording. Otherwise the recordings take turns: with
  // three of them, shot 4 takes index 1. The silent case needs at least one recording, as the
  // remainder by zero is undefined.
  const MediaRef& shot_recording(std::size_t i) const {
    return voiced() ? *in.voiced : *in.recordings[i % in.recordings.size()];
  }
  // A voiced shot reads its source at its own timeline time, so speech runs on unbroken across
  // cuts. Silent footage has no such tie, and its start is wrapped to suit the recording and the
  // shot's length.
  std::int64_t source_in(const MediaRef& recording, const Shot& s) const {
    return voiced() ? s.start : wrapped_source_in(recording, s.start, s.length);
  }

  // Clears the timeline and sets the aspect and background in one host call. The old clips' ids
  // come from the project as handed in, so this has to run before any new clip is added.
  std::expected<void, std::string> opening() {
    std::vector<CommandCall> calls;
    // An empty timeline gets no delete command at all, rather than one with an empty list of ids.
    if (!in.project.timeline.clips.empty()) {
      cmd::clip::clip_delete::ClipDelete clear;
      for (const auto& c : in.project.timeline.clips) clear.clip_ids.push_back(c.id);
      calls.push_back(std::move(clear));
    }
    // Parsed before anything is sent, so a bad aspect returns an error with the old clips still in
    // place.
    auto aspect = qm_core::model::project::Aspect::parse(pt::aspect_for_take(t.aspect, in.first));
    if (!aspect) return std::unexpected(std::move(aspect.error()));
    calls.push_back(cmd::project::project_set_aspect::ProjectSetAspect{*aspect});
    calls.push_back(cmd::project::project_set_background::ProjectSetBackground{background});
    auto done = pt::apply_command_via_host(host, calls);
    if (!done) return std::unexpected(std::move(done.error()));
    return {};
  }

  // Has to run before beat(), which reads the chosen track's tempo.
  void pick_music() { track = music::pick_track(t.music.moods, t.music.kind, seed); }

  // Seconds per beat, so 120 beats a minute gives 0.5. There is no value when no track was picked,
  // when the name isn't a built-in sound, or when its tempo is zero or less, which also keeps the
  // division valid.
  std::optional<double> beat() const {
    if (!track) return std::nullopt;
    const music::MusicItem* row = music::builtin_sound_by_name(*track);
    if (!row || !(row->bpm > 0)) return std::nullopt;
    return 60.0 / static_cast<double>(row->bpm);
  }

  // A pitch line from the inputs wins over speech, even in a voiced promo. With neither, callouts
  // stays empty and the style wheel dresses each shot after the first. It needs the shots already
  // cut, since callouts refer to them by index.
  void words_on_screen() {
    if (in.line) {
      const auto lines = pitch_lines(*in.line);
      callouts = place_lines(lines, shots.size());
    } else if (voiced() && !shots.empty()) {
      // Relies on a voiced recording having its transcript; build makes the same assumption when
      // it works out the length.
      const auto lines =
          qm_core::catalog::project_template::phrase_lines(in.voiced->transcript->words);
      callouts = speech_callouts(lines, shots);
    }
  }

  // Relative media paths are joined to the project folder. Absolute paths, and relative ones when
  // the host has no folder, come back as they are.
  fs::path recording_path(const MediaRef& m) const {
    fs::path p(m.path);
    if (p.is_relative())
      if (auto folder = host.project_path()) p = *folder / p;
    return p;
  }

  // Takes up to six stills from the first recording, saves them in the project's mattes folder and
  // imports them as images for the gallery. A frame that can't be read or written is skipped, so
  // pictures may end up with fewer than six.
  std::expected<void, std::string> app_stills() {
    const auto folder = host.project_path();
    // Without a project folder there is nowhere to keep the files. That counts as success with no
    // stills, and place_shots then tells the wheel it has too few for a gallery.
    if (!folder) return {};
    const fs::path mattes = *folder / "mattes";
    std::error_code ec;
    // The error code keeps a failure from throwing. If the folder can't be made, the files below
    // fail to open and the stills are skipped one by one.
    fs::create_directories(mattes, ec);
    const MediaRef& first = *in.first;
    const std::int64_t duration = first.duration ? first.duration->us : 0;
    for (int n = 0; n < 6; ++n) {
      // The name depends only on the recording's id and the frame number, so a later build arrives
      // at the same path and can find the still again.
      const fs::path path = mattes / fmt::format("{} frame {}.jpg", first.id.to_string(), n);
      const std::string path_text = path.string();
      // A still already among the project's media is used again by its id, which saves reading the
      // frame and avoids a second media entry for one file.
      const auto known = std::ranges::find_if(
          in.project.media, [&](const MediaRef& m) { return m.path == path_text; });
      if (known != in.project.media.end()) {
        pictures.push_back(known->id.to_string());
        continue;
      }
      // Takes the middle of each sixth of the recording, which avoids the very first and last
      // frames. For 12 seconds the times are 1, 3, 5, 7, 9 and 11 seconds. An unknown duration
      // counts as zero, so all six then ask for time zero.
      auto jpeg = qm_engine::thumbnail::media_jpeg_at(recording_path(first).string(),
                                                      (2 * n + 1) * duration / 12, 1280);
      if (!jpeg) continue;
      {
        // The inner block ends the stream's life, so the file is closed before the import below
        // names it.
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        if (!file) continue;
        file.write(reinterpret_cast<const char*>(jpeg->data()),
                   static_cast<std::streamsize>(jpeg->size()));
        if (!file) continue;
      }
      // Missing sizes fall back to 1920 by 1080, the shape of a usual landscape screen.
      const std::int64_t width = first.width ? static_cast<std::int64_t>(*first.width) : 1920;
      const std::int64_t height = first.height ? static_cast<std::int64_t>(*first.height) : 1080;
      // Scales the height to the still's width of 1280: 1920 by 1080 gives 1080 * 1280 / 1920 =
      // 720. The multiplication comes first so that whole-number division loses little, and a
      // width of zero is taken as one to avoid dividing by zero.
      const std::int64_t h = height * 1280 / (width == 0 ? 1 : width);
      MediaRef still;
      still.id = qm_core::MediaId::random();
      still.path = path_text;
      still.kind = qm_core::model::media::MediaKind::image;
      still.width = 1280;
      still.height = static_cast<std::uint32_t>(h);
      still.has_audio = false;
      // Unlike a frame that couldn't be read, a refused import stops the build.
      if (auto done = apply_alone(host, cmd::media::media_import::MediaImport{still}); !done)
        return done;
      pictures.push_back(still.id.to_string());
    }
    return {};
  }

  // Puts the shot's footage on full frame and gives it one of three moves by shot index, not by
  // how often this style has come up: shot 4 gets the crash zoom, as 4 % 3 is 1.
  std::expected<void, std::string> camera_move(std::size_t i, const Shot& s) {
    const MediaRef& r = shot_recording(i);
    auto id = add_app_clip(host, r, s.start, s.length, source_in(r, s), voiced());
    if (!id) return std::unexpected(std::move(id.error()));
    static constexpr const char* moves[] = {"camera.graze_tour", "camera.crash_zoom",
                                            "camera.dolly_push"};
    return preset_on(host, moves[i % 3], *id);
  }

  // Shared by the laptop and desktop styles. The tilt follows the shot index, so shot 5 leans back
  // whichever device it has.
  std::expected<void, std::string> device_frame(std::size_t i, const Shot& s,
                                                qm_core::model::clip::DeviceKind device) {
    const MediaRef& r = shot_recording(i);
    auto id = add_app_clip(host, r, s.start, s.length, source_in(r, s), voiced());
    if (!id) return std::unexpected(std::move(id.error()));
    using cmd::clip::clip_set_device::DeviceTilt;
    static constexpr DeviceTilt tilts[] = {DeviceTilt::left, DeviceTilt::right, DeviceTilt::back};
    auto ids = clip_ids(*id);
    if (!ids) return std::unexpected(std::move(ids.error()));
    // The device goes on as a second command because it needs the id of the clip just added.
    cmd::clip::clip_set_device::ClipSetDevice frame;
    frame.clip_ids = std::move(*ids);
    frame.device = device;
    frame.fit = qm_core::model::clip::DeviceFit::fill;
    frame.finish = qm_core::model::clip::DeviceFinish::dark;
    frame.tilt = tilts[i % 3];
    frame.entrance = cmd::clip::clip_set_device::DeviceEntrance::swing;
    return apply_alone(host, frame);
  }

  // Same steps as camera_move but with one fixed preset, so the shot index only chooses the
  // recording.
  std::expected<void, std::string> floating_card(std::size_t i, const Shot& s) {
    const MediaRef& r = shot_recording(i);
    auto id = add_app_clip(host, r, s.start, s.length, source_in(r, s), voiced());
    if (!id) return std::unexpected(std::move(id.error()));
    return preset_on(host, "camera.float_card", *id);
  }

  // Shows the stills as a layered graphic. A voiced promo still gets its footage clip for this
  // stretch, since that clip carries the speech and leaving it out would make a gap in the voice.
  // Silent promos get no footage clip from here.
  std::expected<void, std::string> gallery(std::size_t i, const Shot& s) {
    if (voiced()) {
      const MediaRef& r = shot_recording(i);
      auto id = add_app_clip(host, r, s.start, s.length, source_in(r, s), true);
      if (!id) return std::unexpected(std::move(id.error()));
    }
    // The preset is given its length in seconds, so a shot of 4,500,000 microseconds becomes 4.5.
    if (auto done = preset_at(host, "graphic.gallery.layered_screens", s.start,
                              json{{"pictures", pictures},
                                   {"heading", ""},
                                   {"subheading", ""},
                                   {"background", background},
                                   {"length", static_cast<double>(s.length) / 1e6}});
        !done)
      return done;
    accents.push_back(s.start);
    return {};
  }

  // Four framed clips share the shot's time, one near each corner, and fly in one after another.
  // Only the front clip can carry sound; the other three are always muted, or the voice would be
  // heard several times over.
  std::expected<void, std::string> stacked_cards(std::size_t i, const Shot& s) {
    const MediaRef& r = shot_recording(i);
    const std::int64_t in_at = source_in(r, s);
    // The front card keeps the voice in step; silent footage runs one shot length ahead.
    const std::int64_t front_in =
        voiced() ? in_at : wrapped_source_in(r, in_at + s.length, s.length);
    auto front = add_app_clip(host, r, s.start, s.length, front_in, voiced());
    if (!front) return std::unexpected(std::move(front.error()));
    if (auto done = frame_footage(host, *front, 0.46f, 0.02f, 0.08f); !done) return done;
    const std::int64_t L = s.length;
    // Key times count from the clip's own start, not the timeline's. The card swings from 61.6 to
    // 28 degrees over the first third; 61.6 is 28 times 2.2, the same factor the other cards use.
    if (auto done = set_keyframes(host, *front, "rotate_y",
                                  {{0, 61.6f, "ease_out"}, {L / 3, 28.0f, "linear"}});
        !done)
      return done;
    // Comes in quickly from far back, then keeps drifting forward so the shot never stands still.
    // In a 3 second shot it reaches 250 at 1.2 seconds and 700 at the end.
    if (auto done = set_keyframes(
            host, *front, "z",
            {{0, -900.0f, "ease_out"}, {2 * L / 5, 250.0f, "linear"}, {L, 700.0f, "linear"}});
        !done)
      return done;
    if (auto done = set_keyframes(host, *front, "opacity",
                                  {{0, 0.0f, "linear"}, {240'000, 1.0f, "linear"}});
        !done)
      return done;
    struct Card {
      // Position as a share of the frame, the resting angle in degrees, and the depth added to the
      // front card's path to set each card further back.
      float x, y, turn, depth;
    };
    static constexpr Card cards[] = {{0.5f, 0.05f, -24.0f, -300.0f},
                                     {0.08f, 0.52f, 22.0f, -600.0f},
                                     {0.52f, 0.5f, -26.0f, -900.0f}};
    // Each card runs 0.12 seconds behind the one before, so the last lags by 0.36. Its depth key
    // at two fifths plus 0.36 seconds comes before the key at the shot's end only if the shot is
    // longer than 0.6 seconds; keep that in mind when changing the offset or the pace.
    for (std::size_t k = 1; k <= 3; ++k) {
      const Card& c = cards[k - 1];
      const std::int64_t offset = static_cast<std::int64_t>(k) * 120'000;
      // Silent cards take the recordings after the shot's own in turn, wrapping round, so with
      // several recordings the stack shows different ones.
      const MediaRef& card = voiced() ? *in.voiced : *in.recordings[(i + k) % in.recordings.size()];
      // Each card starts one shot length further into the footage, so they don't all show the same
      // passage. For a silent shot of 3 seconds whose source starts at 10, the front card reads
      // from 13 and the others from 16, 19 and 22, before wrapping.
      std::int64_t card_in = in_at + static_cast<std::int64_t>(k + 1) * L;
      if (!voiced()) card_in = wrapped_source_in(card, card_in, L);
      auto id = add_app_clip(host, card, s.start, L, card_in, false);
      if (!id) return std::unexpected(std::move(id.error()));
      if (auto done = frame_footage(host, *id, 0.46f, c.x, c.y); !done) return done;
      // Starts at 2.2 times the resting angle, so the first card turns from -52.8 to -24 degrees.
      if (auto done =
              set_keyframes(host, *id, "rotate_y",
                            {{0, c.turn * 2.2f, "ease_out"}, {L / 3 + offset, c.turn, "linear"}});
          !done)
        return done;
      // The front card's path moved back by the card's depth: the first card goes from -1200
      // through -50 to 400. Adding the same depth to each key keeps the gaps between cards once
      // they have settled.
      if (auto done = set_keyframes(host, *id, "z",
                                    {{0, c.depth - 900.0f, "ease_out"},
                                     {2 * L / 5 + offset, c.depth + 250.0f, "linear"},
                                     {L, c.depth + 700.0f, "linear"}});
          !done)
        return done;
      // The fade begins at the card's offset, so the cards show up in turn; the last is fully
      // visible at 0.6 seconds.
      if (auto done = set_keyframes(host, *id, "opacity",
                                    {{offset, 0.0f, "linear"}, {offset + 240'000, 1.0f, "linear"}});
          !done)
        return done;
    }
    accents.push_back(s.start);
    return {};
  }

  // The app footage with the opening title over it. The footage goes on first because title_card
  // brings its own clips to the front.
  std::expected<void, std::string> opening_shot(const Shot& s) {
    const MediaRef& r = shot_recording(0);
    auto id = add_app_clip(host, r, s.start, s.length, source_in(r, s), voiced());
    if (!id) return std::unexpected(std::move(id.error()));
    if (auto done = title_card(host, in.name, font, frame_width, s.start, s.length, true); !done)
      return done;
    // The same 45 percent mark at which title_card starts to enlarge the letters and clear the
    // shade, so the sound meets the movement. In a 4 second shot that is 1.8 seconds in. Change
    // both together.
    accents.push_back(s.start + s.length * 45 / 100);
    return {};
  }

  // Words above and below a half-size card of footage that turns in front of them. Text, lanes and
  // stacking are settled first, then the movement is put on the clips.
  std::expected<void, std::string> callout_shot(std::size_t i, const Shot& s,
                                                const std::string& words) {
    const MediaRef& r = shot_recording(i);
    auto card = add_app_clip(host, r, s.start, s.length, source_in(r, s), voiced());
    if (!card) return std::unexpected(std::move(card.error()));
    // Half the frame with a quarter left on each side, so the card sits in the centre.
    if (auto done = frame_footage(host, *card, 0.5f, 0.25f, 0.25f); !done) return done;
    const auto [top, bottom] = callout_halves(words);
    std::vector<std::string> texts;
    // The upper words span 0.03 to 0.33 of the height and the lower ones 0.67 to 0.97, while the
    // card spans 0.25 to 0.75. The 0.08 overlap on each side lets the card cut slightly into the
    // letters and gives depth.
    for (const auto& [half, y] : {std::pair{top, 0.03}, std::pair{bottom, 0.67}}) {
      // Words that don't split leave one half empty, and no empty text clip is made for it.
      if (half.empty()) continue;
      auto ids =
          pt::apply_call(host, big_text(text::upper(half), s.start, s.length, font,
                                        callout_size(half, frame_width), ink,
                                        CanvasRect{0.03f, static_cast<float>(y), 0.94f, 0.3f}));
      if (!ids) return std::unexpected(std::move(ids.error()));
      texts.insert(texts.end(), ids->begin(), ids->end());
    }
    // Gives each text clip its own lane, from 5 up, and sends it to the back so that the card
    // passes in front of the words. The move and the restacking go to the host in one call.
    for (std::size_t k = 0; k < texts.size(); ++k) {
      auto ids = clip_ids(texts[k]);
      if (!ids) return std::unexpected(std::move(ids.error()));
      cmd::clip::clip_move::ClipMove lane;
      lane.clip_ids = *ids;
      lane.lane_index = static_cast<std::uint16_t>(5 + k);
      if (auto done = apply_together(host, {std::move(lane),
                                            cmd::clip::clip_arrange::ClipArrange{
                                                *ids, cmd::clip::clip_arrange::ArrangeTo::back}});
          !done)
        return done;
    }
    // The words settle from 1.3 times their size to normal within 0.45 seconds.
    for (const auto& id : texts)
      if (auto done =
              set_keyframes(host, id, "scale", {{0, 1.3f, "ease_out"}, {450'000, 1.0f, "linear"}});
          !done)
        return done;
    // The card's three movements share this mark: a quick arrival in the first third, then a slow
    // drift to the end. The turn goes from -18 to 18 degrees at a steady rate, so the card faces
    // the viewer squarely two thirds of the way through.
    const std::int64_t third = s.length / 3;
    if (auto done = set_keyframes(
            host, *card, "rotate_y",
            {{0, -55.0f, "ease_out"}, {third, -18.0f, "linear"}, {s.length, 18.0f, "linear"}});
        !done)
      return done;
    if (auto done = set_keyframes(
            host, *card, "rotate_x",
            {{0, 18.0f, "ease_out"}, {third, 8.0f, "linear"}, {s.length, -6.0f, "linear"}});
        !done)
      return done;
    if (auto done = set_keyframes(
            host, *card, "z",
            {{0, -700.0f, "ease_out"}, {third, 0.0f, "linear"}, {s.length, 160.0f, "linear"}});
        !done)
      return done;
    accents.push_back(s.start);
    return {};
  }

  // Dresses the shots in time order and stops at the first failure. Shot 0 always gets the title,
  // even if a callout names it; a shot with a callout shows its words; the rest ask the wheel. The
  // wheel turns only for those, so callouts don't use up styles.
  std::expected<void, std::string> place_shots() {
    // The second argument says whether at least three stills are there for a gallery.
    StyleWheel wheel(seed, pictures.size() >= 3);
    for (std::size_t i = 0; i < shots.size(); ++i) {
      const Shot& s = shots[i];
      std::expected<void, std::string> done;
      // If several callouts name the same shot, the first one wins.
      const auto callout =
          std::ranges::find_if(callouts, [&](const Callout& c) { return c.shot == i; });
      if (i == 0) {
        done = opening_shot(s);
      } else if (callout != callouts.end()) {
        done = callout_shot(i, s, callout->text);
      } else {
        switch (wheel.next()) {
          case Style::camera_move:
            done = camera_move(i, s);
            break;
          case Style::stacked_cards:
            done = stacked_cards(i, s);
            break;
          case Style::laptop:
            done = device_frame(i, s, qm_core::model::clip::DeviceKind::laptop);
            break;
          case Style::gallery:
            done = gallery(i, s);
            break;
          case Style::floating_card:
            done = floating_card(i, s);
            break;
          case Style::desktop:
            done = device_frame(i, s, qm_core::model::clip::DeviceKind::desktop);
            break;
        }
      }
      if (!done) return done;
    }
    return {};
  }

  // Puts a transition on each fourth cut, in turns: a flash at cut 4, a zoom at cut 8, a flash at
  // cut 12. It looks clips up by start time, so the shots have to be in place already.
  std::expected<void, std::string> transitions() {
    for (std::size_t cut = 1; cut < shots.size(); ++cut) {
      if (cut % 4 != 0) continue;
      const char* name = (cut / 4) % 2 == 1 ? "transition.overlay_flash_cut" : "transition.zoom_in";
      const std::int64_t at = shots[cut].start;
      // Read afresh for each cut, so that clips added by this build and by earlier transitions are
      // seen.
      auto now = pt::project_snapshot(host);
      if (!now) return std::unexpected(std::move(now.error()));
      // The start must match the cut exactly, and the media check passes over text and shapes that
      // begin at the same time. With no match the cut stays plain, without a note.
      const auto clip = std::ranges::find_if(now->timeline.clips, [&](const auto& c) {
        return c.start.us == at && c.media_id.has_value();
      });
      if (clip == now->timeline.clips.end()) continue;
      PresetApply look;
      look.preset_id = name;
      look.start = Time{at};
      look.target = clip->id;
      // A transition is only decoration, so a refusal becomes a note and the build goes on.
      if (auto done = pt::apply_call(host, look); !done)
        notes.push_back("Left one cut plain: " + done.error() + ".");
    }
    return {};
  }

  // The first accent is always tried, unless the template allows no hits. Later ones need room
  // under the limit and more than 5 seconds since the last hit. With accents at 1.8, 5, 8 and 12
  // seconds, only 1.8 and 8 sound: 5 is 3.2 seconds after the first hit and 12 is 4 seconds after
  // the second.
  void sound_hits() {
    if (t.max_sound_hits == 0 || accents.empty()) return;
    std::uint64_t hits = 0;
    std::optional<std::int64_t> last;
    for (std::size_t k = 0; k < accents.size(); ++k) {
      const std::int64_t at = accents[k];
      if (k > 0) {
        if (hits >= t.max_sound_hits) continue;
        if (last && at - *last <= 5'000'000) continue;
      }
      const char* preset = k == 0 ? "cinematic_whoosh" : "sub_drop";
      // Count and last time change only on success, so a failed sound uses up no allowance and
      // holds back no later one. The failure itself is left unreported.
      if (pt::run_other_tool(host, tool_names::sfx_generate,
                             json{{"preset", preset}, {"start", at}})) {
        ++hits;
        last = at;
      }
    }
  }

  // Two seconds of muted footage with the closing title, then a 4 second end card, so the ending
  // runs from length to length plus 6 seconds. The app section has to be placed before it.
  std::expected<void, std::string> ending() {
    const MediaRef& first = *in.first;
    std::int64_t in_at = length;
    if (!voiced()) {
      // Picks a start that leaves 2 seconds of footage to play. A 10 second recording gives a
      // slack of 8 seconds, so a length of 30 seconds starts at 30 % 8 = 6. With an unknown or too
      // short duration the slack stays 1, and the remainder is zero.
      std::int64_t slack = 1;
      if (first.duration && first.duration->us - 2'000'000 >= 2)
        slack = first.duration->us - 2'000'000;
      in_at = length % slack;
    }
    auto id = add_app_clip(host, first, length, 2'000'000, in_at, false);
    if (!id) return std::unexpected(std::move(id.error()));
    if (auto done = title_card(host, in.name, font, frame_width, length, 2'000'000, false); !done)
      return done;
    // Fields the inputs don't give are passed as empty text, so the preset still gets each key.
    return preset_at(host, "graphic.cta.logo_end_card", length + 2'000'000,
                     json{{"brand", in.name},
                          {"subheading", in.line.value_or("")},
                          {"button", end_slot(in.fill, "button").value_or("")},
                          {"url", end_slot(in.fill, "url").value_or("")},
                          {"accent", accent},
                          {"length", 4.0}});
  }

  // Does nothing for silent footage, as there is no speech to caption. The command is read from a
  // JSON tree, so a template value that doesn't fit its field comes back as an error instead of
  // being applied.
  std::expected<void, std::string> captions() {
    if (!voiced()) return {};
    const auto& c = t.captions;
    // The template's look is written as the look's own keys.
    auto captions = qm_core::rec::from_tree<cmd::captions::captions_generate::CaptionsGenerate>(
        json{{"media_id", in.voiced->id.to_string()},
             {"style", c.style},
             {"position", c.position},
             {"max_words", c.max_words},
             {"font", c.font},
             {"scale", number(c.scale)},
             {"accent", c.accent ? json(*c.accent) : json(nullptr)},
             {"overrides", pt::fill_json(c.overrides)}});
    if (!captions) return std::unexpected(std::move(captions.error().message));
    return apply_alone(host, *captions);
  }

  // Missing music is only a note, but a failed music tool stops the build. The track covers the
  // app section and the tail. Under a voice the template's volume applies; silent footage gets
  // 0.8, as there is no speech to drown.
  std::expected<void, std::string> add_music() {
    if (!track) {
      notes.push_back("No fitting music was found.");
      return {};
    }
    const double volume = voiced() ? static_cast<double>(t.music.volume) : 0.8;
    auto done = pt::run_other_tool(
        host, tool_names::music_add,
        json{{"id", *track}, {"duration", length + promo_tail_us}, {"volume", volume}});
    if (!done) return std::unexpected(std::move(done.error()));
    return {};
  }

  // Stores the template's id and version with the seed, brief and fill, so the project keeps what
  // this promo was built from.
  std::expected<void, std::string> template_use() {
    qm_core::model::presentation::TemplateUse use;
    use.id = t.id;
    use.version = t.version;
    use.seed = seed;
    use.brief = in.brief;
    use.fill = qm_core::rec::to_tree(in.fill);
    return apply_alone(host, cmd::project::project_set_template_use::ProjectSetTemplateUse{use});
  }
};

}  // namespace

// Reads one text slot of the fill's "end" scene. A missing scene or slot, a value that isn't text,
// and text of only spaces all give no value, so callers have one case to handle.
std::optional<std::string> end_slot(const qm_core::catalog::project_template::TemplateFill& fill,
                                    std::string_view slot) {
  const auto scene = fill.scenes.find("end");
  if (scene == fill.scenes.end()) return std::nullopt;
  const auto value = scene->second.find(std::string(slot));
  // The type check has to come before get_ref below, which throws when the value isn't a string.
  if (value == scene->second.end() || !value->second.get().is_string()) return std::nullopt;
  std::string trimmed = text::trim(value->second.get().get_ref<const std::string&>());
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

// Puts a stretch of a recording on the screen track and returns the new clip's id for later
// dressing. Times are in microseconds: start is on the timeline, source_in is within the
// recording. Without keep_sound the clip is muted by volume.
std::expected<std::string, std::string> add_app_clip(ToolHost& host, const MediaRef& recording,
                                                     std::int64_t start, std::int64_t duration,
                                                     std::int64_t source_in, bool keep_sound) {
  cmd::clip::clip_add_from_media::ClipAddFromMedia place;
  place.media_id = recording.id;
  place.track = qm_core::model::clip::TrackKind::Screen;
  place.start = Time{start};
  place.duration = Time{duration};
  place.source_in = Time{source_in};
  place.volume = keep_sound ? 1.0f : 0.0f;
  place.label = "app";
  auto ids = pt::apply_call(host, place);
  if (!ids) return std::unexpected(std::move(ids.error()));
  // Success with no clip counts as a failure too, since callers need an id and front() on an empty
  // list is undefined.
  if (ids->empty()) return std::unexpected(std::string("A recording wouldn't go on the timeline."));
  return ids->front();
}

// Takes the property by name and the keys as plain specs, and reads both through the record layer,
// so an unknown name or a bad key is returned as an error. Key times are measured from the clip's
// start.
std::expected<void, std::string> set_keyframes(ToolHost& host, const std::string& clip_id,
                                               std::string_view property,
                                               std::span<const KeySpec> keys) {
  auto ids = clip_ids(clip_id);
  if (!ids) return std::unexpected(std::move(ids.error()));
  namespace kf = cmd::clip::keyframes;
  auto prop = qm_core::rec::from_tree<qm_core::model::animation::AnimProp>(json(property));
  if (!prop) return std::unexpected(std::move(prop.error().message));
  auto list = qm_core::rec::from_tree<std::vector<kf::Key>>(keyframe_keys_json(keys));
  if (!list) return std::unexpected(std::move(list.error().message));
  return apply_alone(host, kf::KeyframeSet{std::move(*ids), *prop, std::move(*list)});
}

// Lets callers write the keys in braces. It passes an explicit span, which selects the overload
// above rather than calling itself.
std::expected<void, std::string> set_keyframes(ToolHost& host, const std::string& clip_id,
                                               std::string_view property,
                                               std::initializer_list<KeySpec> keys) {
  return set_keyframes(host, clip_id, property,
                       std::span<const KeySpec>(keys.begin(), keys.size()));
}

// Lays a dark full-frame shade over the footage and the title over the shade, then animates both.
// Each is brought to the front right after it is added, so the shade must come first or it would
// cover the title. The opening flag chooses between growing out of the title and shrinking into
// it.
std::expected<void, std::string> title_card(ToolHost& host, const std::string& title,
                                            const std::string& font, float frame_width,
                                            std::int64_t start, std::int64_t d, bool opening) {
  ClipAddShape shade;
  shade.shape = qm_core::model::clip::ShapeKind::rectangle;
  shade.start = Time{start};
  shade.duration = Time{d};
  shade.fill = "#14141B";
  shade.rect = CanvasRect{0, 0, 1, 1};
  auto rects = pt::apply_call(host, shade);
  if (!rects) return std::unexpected(std::move(rects.error()));
  auto rect_ids = clip_ids(*rects);
  if (!rect_ids) return std::unexpected(std::move(rect_ids.error()));
  if (auto done = apply_alone(
          host, cmd::clip::clip_arrange::ClipArrange{*rect_ids,
                                                     cmd::clip::clip_arrange::ArrangeTo::front});
      !done)
    return done;
  for (const auto& id : *rects) {
    // The opening shade holds until 45 percent and is gone by 70 percent: 1.8 and 2.8 seconds of a
    // 4 second shot. The closing one does the reverse, clear until an eighth and at 0.55 by the
    // half: 0.25 and 1 second of a 2 second ending.
    auto done =
        opening ? set_keyframes(host, id, "opacity",
                                {{d * 45 / 100, 0.55f, "ease_in"}, {d * 7 / 10, 0.0f, "linear"}})
                : set_keyframes(host, id, "opacity",
                                {{d / 8, 0.0f, "ease_out"}, {d / 2, 0.55f, "linear"}});
    if (!done) return done;
  }
  auto titles = pt::apply_call(host, big_text(title, start, d, font, title_size(title, frame_width),
                                              "#FFFFFF", CanvasRect{0, 0.2f, 1, 0.6f}));
  if (!titles) return std::unexpected(std::move(titles.error()));
  auto title_ids = clip_ids(*titles);
  if (!title_ids) return std::unexpected(std::move(title_ids.error()));
  if (auto done =
          apply_together(host, {cmd::clip::clip_set_mask::ClipSetMask{*title_ids, true},
                                cmd::clip::clip_arrange::ClipArrange{
                                    *title_ids, cmd::clip::clip_arrange::ArrangeTo::front}});
      !done)
    return done;
  for (const auto& id : *titles) {
    // In a 4 second opening the letters grow to full size by 1 second, hold until 1.8, then swell
    // to 30 times by 3.6, so the view seems to pass through them. A 2 second closing shrinks from
    // 30 to full size by 1 second, holds until 1.8 and ends on a slight push to 1.04.
    auto done = opening ? set_keyframes(host, id, "scale",
                                        {{0, 0.72f, "ease_out"},
                                         {d / 4, 1.0f, "linear"},
                                         {d * 45 / 100, 1.0f, "ease_in"},
                                         {d * 9 / 10, 30.0f, "linear"}})
                        : set_keyframes(host, id, "scale",
                                        {{0, 30.0f, "ease_out"},
                                         {d / 2, 1.0f, "linear"},
                                         {d * 9 / 10, 1.0f, "linear"},
                                         {d, 1.04f, "linear"}});
    if (!done) return done;
  }
  return {};
}

// Makes footage a rounded, shadowed card. Size is the share of the frame for both width and
// height, so the card keeps the frame's proportions; x and y place its top left corner.
std::expected<void, std::string> frame_footage(ToolHost& host, const std::string& clip_id,
                                               float size, float x, float y) {
  auto ids = clip_ids(clip_id);
  if (!ids) return std::unexpected(std::move(ids.error()));
  cmd::clip::clip_modify::ClipModify card;
  card.clip_ids = std::move(*ids);
  card.width = size;
  card.height = size;
  card.x = x;
  card.y = y;
  qm_core::model::clip::FrameStyle frame;
  frame.corner_radius = 24;
  frame.shadow = qm_core::model::clip::Shadow{"#000000", 0.28f, 70, 0, 24};
  card.frame = frame;
  return apply_alone(host, card);
}

// Runs the steps in the order their data needs and returns the report. The first error ends it,
// and nothing is undone here: edits already sent stay for the caller to deal with.
std::expected<json, std::string> build(ToolHost& host, const BuildInputs& in) {
  const auto& t = *in.templ;
  // These two checks come before any edit, so a template that can't be used leaves the timeline
  // untouched. Three colours are needed because the accent below reads index 2.
  if (!t.pace) return std::unexpected(std::string("This template has no pace."));
  const auto& colours = t.pace->insert_fills;
  if (colours.size() < 3)
    return std::unexpected(std::string("This template has fewer than three colours."));
  Promo p{host, in, t};
  p.seed = pt::template_seed(in.project.id.to_string());
  // A brand in the project replaces both of the template's colours. The font falls back in steps:
  // the brand's heading font, the template's hook font if it isn't empty, then its caption font.
  const auto& brand = in.project.presentation.brand;
  p.background = brand ? brand->background : colours[0];
  p.accent = brand ? brand->accent : colours[2];
  p.font = brand && brand->heading_font
               ? *brand->heading_font
               : (t.pace->hook_font.empty() ? t.captions.font : t.pace->hook_font);
  if (auto done = p.opening(); !done) return std::unexpected(std::move(done.error()));

  // Stays empty for silent footage, where the length rests on the recordings and the template's
  // limits.
  std::vector<qm_core::catalog::project_template::PhraseLine> voiced_lines;
  if (in.voiced)
    voiced_lines = qm_core::catalog::project_template::phrase_lines(in.voiced->transcript->words);
  p.length = app_length_us(voiced_lines, in.voiced != nullptr, in.recordings, t.length_s[0],
                           t.length_s[1]);
  p.pick_music();
  // Cuts with the beat of the track picked just above; without a usable tempo it gets no beat.
  p.shots = cut_shots(p.length, t.pace->beat_seconds[0], t.pace->beat_seconds[1], p.beat(), p.seed);
  p.words_on_screen();
  if (auto done = p.app_stills(); !done) return std::unexpected(std::move(done.error()));
  p.ink = ink_for(p.background);
  if (in.first->width && in.first->height)
    p.frame_width = *in.first->height > *in.first->width ? 1080.0f : 1920.0f;

  if (auto done = p.place_shots(); !done) return std::unexpected(std::move(done.error()));
  if (auto done = p.transitions(); !done) return std::unexpected(std::move(done.error()));
  p.sound_hits();
  if (auto done = p.ending(); !done) return std::unexpected(std::move(done.error()));
  if (auto done = p.captions(); !done) return std::unexpected(std::move(done.error()));
  if (auto done = p.add_music(); !done) return std::unexpected(std::move(done.error()));
  if (auto done = p.template_use(); !done) return std::unexpected(std::move(done.error()));
  // Comes after the end card because it works on the ending, with the same 4 seconds the card
  // lasts. What it can't do comes back as notes, not as a failure.
  for (auto& note : kit_apply::apply_kit_assets(host, kit_apply::ending_range(host, 4'000'000)))
    p.notes.push_back(std::move(note));
  // Runs last so that it judges the finished timeline, with captions, music and brand extras in
  // place.
  auto polish = design_fix::auto_fix(host);
  if (!polish) return std::unexpected(std::move(polish.error()));

  // Several issues can break the same rule. The set lists each rule once, in alphabetical order.
  std::set<std::string> open_rules;
  for (const auto& issue : polish->remaining) open_rules.emplace(issue.rule);
  json report = json::object();
  report["ok"] = true;
  // Dividing by 100,000 gives tenths of a second, which are rounded and then turned back into
  // seconds: 36,240,000 becomes 362.4, then 362, then 36.2.
  report["seconds"] = std::round(static_cast<double>(p.length + promo_tail_us) / 100'000.0) / 10.0;
  report["shots"] = p.shots.size();
  report["cards"] = p.callouts.size();
  report["score_before_polish"] = polish->score_before;
  report["score"] = polish->score_after;
  report["auto_fixed"] = polish->fixes_applied;
  report["need_you"] = json(std::vector<std::string>(open_rules.begin(), open_rules.end()));
  report["notes"] = p.notes;
  return report;
}

}  // namespace qm_mcp::template_promo
