/*
 * Routes a tool call by its name, with preparation before it and follow-up work after it.
 * run_dispatched takes off the re-run marker, records what the later steps need to know about the
 * state before the edit, calls dispatch_tool, and then adds notes, writes pictures or moves
 * captions, depending on the tool. dispatch_tool completes the arguments and asks the modules in
 * turn until one answers, then compares the main tools' names. A name nobody claims is run as an
 * edit command.
 */
#include "qm/mcp/tools/dispatch.hpp"

#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "qm/core/edit/document.hpp"
#include "qm/mcp/project_tools/project_tools.hpp"
#include "qm/mcp/tools/edit_step.hpp"
#include "qm/mcp/tools/results.hpp"
#include "qm/mcp/tools/review.hpp"
#include "qm/mcp/tools/revision.hpp"
#include "qm/mcp/tools/taste.hpp"
#include "tools/app_check/app_check.hpp"
#include "tools/caption_styles/caption_styles.hpp"
#include "tools/footage/footage.hpp"
#include "tools/watch/watch.hpp"
#include "tools/captions/caption_colours.hpp"
#include "tools/captions/caption_faces.hpp"
#include "tools/checks/check_tools.hpp"
#include "tools/choose/choose.hpp"
#include "tools/choose/cutout.hpp"
#include "tools/code/code_presets.hpp"
#include "tools/colour/colour.hpp"
#include "tools/shared/command_reading.hpp"
#include "tools/dispatch/door.hpp"
#include "tools/dispatch/edit_guards.hpp"
#include "tools/dispatch/edit_prepass.hpp"
#include "tools/dispatch/stagger_tool.hpp"
#include "tools/dispatch/main_tools.hpp"
#include "tools/effects/effects.hpp"
#include "tools/export/export_tools.hpp"
#include "tools/figma/design_import.hpp"
#include "tools/follow/follow.hpp"
#include "tools/fonts/emoji_pictures.hpp"
#include "tools/fonts/font_tools.hpp"
#include "tools/frames/frame_tools.hpp"
#include "tools/masks/masks.hpp"
#include "tools/screenshot/screenshot.hpp"
#include "tools/media/media_add.hpp"
#include "tools/media/sticker_pictures.hpp"
#include "tools/media/fetch_download.hpp"
#include "tools/media/folder_import.hpp"
#include "tools/media/media_fetch.hpp"
#include "tools/media/media_intake.hpp"
#include "tools/mixing/mixing.hpp"
#include "tools/music/music.hpp"
#include "tools/pass_card/pass_tools.hpp"
#include "tools/prepare/argument_preparation.hpp"
#include "tools/presets/presets.hpp"
#include "tools/project_template/project_template.hpp"
#include "tools/library/library.hpp"
#include "tools/record/capture_script.hpp"
#include "tools/record/record_tools.hpp"
#include "tools/reference/reference.hpp"
#include "tools/rive/rive_tools.hpp"
#include "tools/shorts/shorts_tools.hpp"
#include "tools/slow_motion/slow_motion_status.hpp"
#include "tools/spec/spec_tools.hpp"
#include "tools/storyboard/storyboard.hpp"
#include "tools/cloud/broll_tool.hpp"
#include "tools/cloud/generate_tools.hpp"
#include "tools/cloud/voiceover_tool.hpp"
#include "tools/sound/sfx_tools.hpp"
#include "tools/brand/brand_tools.hpp"
#include "tools/zoom/zoom_auto.hpp"
#include "tools/transcribe/transcribe_tool.hpp"
#include "tools/cutout/cutout_tools.hpp"
#include "tools/speaker/speaker_tools.hpp"
#include "tools/privacy/privacy_tools.hpp"
#include "tools/speech/speech_tools.hpp"

namespace qm_mcp::dispatch {

using nlohmann::json;

namespace {

// Any name that no module and no main tool answers is an edit command.
Answer run_as_edit_command(ToolHost& host, std::string_view name, const json& args) {
  // Read before the document is opened, so a command that can't be read never reaches the project.
  auto call = read_command(name, args);
  if (!call) return std::unexpected(edit_command_error_text(name, args, call.error()));
  auto answer = host.with_project(
      [&](qm_core::edit::Document& d) { return run_edit_command(*call, d); });
  if (!answer) return answer;
  // The host hears of the change only once the edit has succeeded and its step is over.
  // attach_revision opens a step of its own, so it comes last and names the state the edit left.
  host.project_changed();
  attach_revision(host, *answer);
  return json_text_result(*answer);
}

// Arguments completed before the tool runs: code layers' local pictures go into the cache.
void prepare_arguments(std::string_view name, json& args) {
  // Arguments of other tools pass through unchanged.
  if (name == "code_edit" || name == "clip_add_code") {
    args = resolve_code_vars(std::move(args));
  } else if (name == "project_apply") {
    args = resolve_code_layers(std::move(args));
  }
}

// The arguments come by value because they are rewritten before the modules see them. `rerun`
// matters only to the guards of preset_apply and clip_modify.
Answer dispatch_tool(ToolHost& host, std::string_view name, json args, bool rerun) {
  // The caption tools get the starred caption style, and a saved style named by "saved".
  auto prepared = caption_styles::prepare_arguments(host, name, args);
  // There are two layers here: an error refuses the call, an empty inner value keeps the arguments
  // as they came, and a filled one replaces them.
  if (!prepared) return std::unexpected(std::move(prepared.error()));
  if (*prepared) args = std::move(**prepared);
  // Has to come before the module calls, which read the arguments as this leaves them.
  prepare_arguments(name, args);
  if (name == "clip_add_code") media_tools::place_rive_player(host, args);
  // The tool modules' dispatchers, in their fixed order; each answers its own names only.
  if (auto answer = caption_styles::try_call(host, name, args)) return std::move(*answer);
  // An empty result means the name isn't the module's and the search goes on. A filled one ends it
  // even when it holds an error, so a module's failure goes to the caller and isn't tried again
  // further down.
  if (auto answer = color::call(host, name, args)) return std::move(*answer);
  if (auto answer = mixing::try_call(host, name, args)) return std::move(*answer);
  if (auto answer = music::try_call(host, name, args)) return std::move(*answer);
  if (auto answer = library::call(host, name, args)) return std::move(*answer);
  if (auto answer = taste::call_tool(host, name, args)) return std::move(*answer);
  if (auto answer = brand_kits::call(host, name, args)) return std::move(*answer);
  if (auto answer = screenshot::call(host, name, args)) return std::move(*answer);
  if (auto answer = masks::try_call(host, name, args)) return std::move(*answer);
  if (auto answer = follow::try_call(host, name, args)) return std::move(*answer);
  if (auto answer = kiv_pass::handle_tool(name, args)) return std::move(*answer);
  if (auto answer = storyboard::try_call(host, name, args)) return std::move(*answer);
  if (auto answer = review::call_review_tool(host, name, args)) return std::move(*answer);
  if (auto answer = presets::call(host, name, args)) return std::move(*answer);
  if (auto answer = effects::handle(host, name, args)) return std::move(*answer);
  if (auto answer = fonts::packs_call(host, name, args)) return std::move(*answer);
  if (auto answer = fonts::run_tool(name, args)) return std::move(*answer);
  // Gets the name alone, so the arguments can't affect its answer.
  if (auto answer = app_check::call(name)) return std::move(*answer);
  if (auto answer = project_template::call(host, name, args)) return std::move(*answer);
  if (auto answer = choose::call(host, name, args)) return std::move(*answer);
  // The guards stand ahead of the code that carries out these calls. An answer from the guard
  // replaces the normal run; none lets the call go on down the chain.
  if (name == "preset_apply")
    if (auto answer = guard_preset_apply(host, args, rerun)) return std::move(*answer);
  // Checked before batch_tool is reached further down, so a refusal leaves the whole batch
  // unapplied.
  if (name == "batch")
    if (auto refusal = batch_cutout_refusal(host, args)) return std::unexpected(std::move(*refusal));
  // There is no arm for clip_modify among the names below, so when the guard lets it go on and no
  // later module claims it, it reaches run_as_edit_command.
  if (name == "clip_modify")
    if (auto answer = guard_clip_modify(host, args, rerun)) return std::move(*answer);
  if (auto answer = spec::call(host, name, args)) return std::move(*answer);
  if (auto answer = code::call(host, name, args)) return std::move(*answer);
  if (auto answer = reference::try_tool(host, name, args)) return std::move(*answer);
  // Takes the download function as an argument in place of the host.
  if (auto answer = rive::rive_inspect(name, args, fetch::media_fetch_download)) return std::move(*answer);
  if (auto answer = watch::call(host, name, args)) return std::move(*answer);
  if (auto answer = footage::call(host, name, args)) return std::move(*answer);
  if (auto answer = revision::call_revision_tool(host, name, args)) return std::move(*answer);
  if (auto answer = project_tools::call_project_tool(host, name, args)) return std::move(*answer);
  if (auto answer = privacy::privacy_tools(host, name, args)) return std::move(*answer);
  if (auto answer = cutout::cutout_tools(host, name, args)) return std::move(*answer);
  if (auto answer = speaker::speaker_tools(host, name, args)) return std::move(*answer);
  if (auto answer = speech::speech_tools(host, name, args)) return std::move(*answer);
  // From here on most arms compare one exact name and return directly, so their order matters
  // little; what counts is that they stand before the edit-command fallback.
  if (name == "slow_motion_status") return slow_motion::slow_motion_status(host, args);
  if (name == "batch") return batch_tool(host, args);
  if (name == "render_frame") return frames::render_frame(host, args);
  // Several names share this arm, so the name is passed on for record_tool to tell them apart.
  if (record_tools::is_record_tool(name)) return record_tools::record_tool(host, name, args);
  if (name == "capture_script") return capture::capture_script(host, args);
  if (name == "media_fetch") return media_tools::media_fetch(host, args);
  if (name == "media_proxy_remake") return media_tools::media_proxy_remake(host, args);
  if (name == "media_import_folder") return media_tools::media_import_folder(host, args);
  if (name == "figma_frame_image") return figma::figma_frame_image(host, args);
  if (name == "figma_import") return figma::figma_import(host, args);
  if (name == "lut_import") return media_tools::lut_import(host, args);
  if (name == "playhead_set") return frames::playhead_set(host, args);
  if (name == "media_add") return media_tools::media_add(host, args);
  if (name == "animate_stagger") return animate_stagger(host, args);
  if (name == "zoom_auto") return zoom_auto::zoom_auto(host, args);
  if (name == "transcribe") return transcribe_tool::transcribe(host, args);
  if (name == "voiceover_generate") return voice_tools::voiceover_generate(host, args);
  if (name == "broll_generate") return broll_tools::broll_generate(host, args);
  // Answers like the modules above: empty when the name isn't one of its own.
  if (auto answer = generate::generate_tools(host, name, args)) return std::move(*answer);
  if (name == "sfx_generate") return sound_tools::sfx_generate(host, args);
  if (name == "sfx_compose") return sound_tools::sfx_compose(host, args);
  if (name == "export_video") return export_tools::export_video(host, args);
  if (name == "export_variants") return export_tools::export_variants(host, args);
  if (name == "captions_export") return export_tools::captions_export(host, args);
  if (name == "export_check") return check_tools::export_check(host, args);
  if (name == "design_review") return check_tools::design_review(host, args);
  if (name == "loop_check") return check_tools::loop_check(host, args);
  if (name == "layout_check") return check_tools::layout_check(host, args);
  if (name == "shorts_suggest") return shorts_tools::shorts_suggest(host, args);
  if (name == "short_detach") return shorts_tools::short_detach(host, args);
  if (name == "captions_clear_face") return caption_faces::captions_clear_face(host, args);
  // A misspelt name also ends here. It can't be read as a command, so "clip_mdify" comes back as
  // an error that starts with "clip_mdify: ".
  return run_as_edit_command(host, name, args);
}

}  // namespace

Answer run_dispatched(ToolHost& host, std::string_view name, json arguments) {
  // A guarded tool's own re-run carries a marker: it goes past the guard, and the edit command
  // never sees it.
  const bool rerun = take_marker(arguments, rerun_marker(name));
  // A freeze frame without a picture gets the still of its moment first.
  if (name == "clip_freeze_frame") {
    // Works on the arguments themselves, and a failure refuses the call before any edit has run.
    if (auto made = add_freeze_frame_picture(host, arguments); !made)
      return std::unexpected(std::move(made.error()));
  }
  // A restyle that may replace colours the captions had says which, and how to keep them.
  std::optional<std::vector<caption_colours::CaptionColours>> colours_before;
  // Both the decision and the snapshot belong before the dispatch: the arguments are moved away
  // there, and the old colours may be gone after it.
  if (caption_colours::notes_colours(name, arguments))
    colours_before = caption_colours::snapshot_of(host);
  const bool emoji_edit = name == "clip_add_emoji" || name == "clip_set_emoji";
  std::set<std::string> blank_emoji;
  // Taken before the edit, so that the check afterwards can tell emoji that already lacked a
  // picture from those this call brought in.
  if (emoji_edit) blank_emoji = fonts::emoji_without_pictures(host);
  std::optional<std::string> media_warning;
  // Worked out while the arguments are still here, and shown only if the tool succeeds.
  if (name == "recipe_add") media_warning = recipe_media_warning(host, arguments);
  // The arguments are gone after this line; the steps below rely on the name and on what was
  // gathered above. Each of them runs only when the tool succeeded, so a failed call returns its
  // own error.
  Answer answer = dispatch_tool(host, name, std::move(arguments), rerun);
  if (answer && media_warning) append_text_block(*answer, std::move(*media_warning));
  // Turns the answer of a tool that succeeded into an error, so success in dispatch_tool isn't
  // final for the two emoji tools.
  if (answer && emoji_edit)
    if (auto refusal = fonts::refuse_blank_emoji(host, blank_emoji)) return std::unexpected(std::move(*refusal));
  if (answer && name == "clip_add_sticker") {
    // The sticker's picture is written now, where its clip points.
    auto put = host.with_project([](qm_core::edit::Document& d) -> Answer {
      if (auto done = stickers::put_pictures(d.project()); !done) return std::unexpected(done.error());
      return json(nullptr);
    });
    // By now the clip is in the project, and the text has to say so, since an error alone would
    // read as if nothing had been added.
    if (!put) return std::unexpected("The sticker was added, but its picture couldn't be written: " + put.error());
  }
  if (answer && colours_before) {
    // Without a second snapshot there is nothing to compare, and the answer goes out without the
    // note.
    if (auto after = caption_colours::snapshot_of(host))
      caption_colours::add_colour_note(*answer, *colours_before, *after);
  }
  if (answer && caption_faces::refreshes_caption_places(name)) {
    // Captions the tool placed over a face move clear of it; the tool's edit stays either way.
    auto moved = host.with_project(caption_faces::clear_captions_from_faces);
    // An empty error text counts as nothing to report: the tool's answer stands and no further
    // change is announced. An error with words in it becomes the result of the call, although the
    // tool's own edit stays.
    if (!moved) {
      if (!moved.error().empty()) return std::unexpected(std::move(moved.error()));
    } else {
      // The captions were moved in a step after the tool's own, so the host is told again.
      host.project_changed();
    }
  }
  return answer;
}

// Adds the revision the document has at the time of the call, so it belongs after the edit and
// after the notice to the host. If the revision can't be had, the value goes out without the key
// and the edit still counts as done.
void attach_revision(ToolHost& host, json& value) {
  // Calls on a host that has a session id get no revision added here.
  if (host.session_id()) return;
  // A value that isn't an object has no place for the key and is left alone.
  if (!value.is_object()) return;
  auto id = host.with_project([](qm_core::edit::Document& d) -> Answer {
    return json(revision::remember_revision(d, std::nullopt));
  });
  if (id && id->is_string()) value["revision"] = std::move(*id);
}

}  // namespace qm_mcp::dispatch
