// New music from an outside service with the person's own key (ElevenLabs' Eleven Music or
// Stable Audio), saved in the videos folder's "Music" and placed like built-in music.

#include <algorithm>
#include <cmath>

#include "qm/core/edit/document.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/mcp/tools/app_folders.hpp"
#include "qm/mcp/tools/results.hpp"
#include "tools/cloud/sound_generation.hpp"
#include "tools/json_access.hpp"
#include "tools/music_catalogue/catalogue.hpp"
#include "tools/music/music.hpp"
#include "tools/music/music_steps.hpp"
#include "tools/text/utf8.hpp"

namespace qm_mcp::music {

namespace fs = std::filesystem;
using nlohmann::json;

// A number in `seconds` wins even when it is out of range and is then clamped: 1 gives 3, and 900
// gives 300. Without one, a project of 45,500,000 µs gives 45.5, while a project of exactly
// 3,000,000 µs still gets the default 20.
float generate_seconds(const json& args, std::int64_t project_us) {
  double seconds = 20;
  if (const json* s = tools::member(args, "seconds"); s && s->is_number())
    seconds = s->get<double>();
  else if (project_us > 3'000'000)
    seconds = static_cast<double>(project_us) / 1'000'000.0;
  // NaN has to go before the clamp: every comparison with it is false, so std::clamp would hand it
  // straight back.
  if (std::isnan(seconds)) seconds = 3;
  return static_cast<float>(std::clamp(seconds, 3.0, 300.0));
}

Answer music_generate(ToolHost& host, const json& args) {
  const std::string* prompt = tools::text_member(args, "prompt");
  if (!prompt || text::trim(*prompt).empty())
    return std::unexpected(std::string("describe the music in `prompt`"));
  // The project is held only long enough to read its length; generating and probing run after this
  // call has returned.
  auto length = host.with_project([](qm_core::edit::Document& d) -> Answer {
    return json(d.project().timeline.duration().us);
  });
  if (!length) return std::unexpected(std::move(length.error()));
  const float seconds =
      generate_seconds(args, length->is_number_integer() ? length->get<std::int64_t>() : 0);

  const bool stable =
      cloud::sound_engine(tools::text_member(args, "engine")) == cloud::SoundEngine::stable_audio;
  const fs::path folder = videos_dir() / "Music";
  auto saved = stable ? cloud::generate_stable_audio(
                            {*prompt + ", instrumental music", seconds, 0.5f}, folder)
                      : cloud::generate_music(*prompt, folder, seconds);
  if (!saved) return std::unexpected(saved.error().text());

  const std::string path = qm_core::text::utf8::lossy(saved->string());
  auto media = probe_media(path);
  if (!media) return std::unexpected(std::move(media.error()));
  // The caller's arguments are reused, so `start`, `volume`, fades and `duck` still apply, but
  // `duration` is overwritten with the probed length: the service may return a different length
  // from the one asked for.
  json placed_args = args;
  if (!placed_args.is_object()) placed_args = json::object();
  placed_args["duration"] = media->duration.value_or(qm_core::Time{}).us;
  auto answer = add_music(host, *media, placed_args, *prompt);
  if (!answer) return answer;
  // `add_music` answers with one text block, so its text is taken out and the saved path appended
  // to it.
  std::string text;
  if (const json* content = tools::member(*answer, "content");
      content && content->is_array() && !content->empty())
    text = tools::text_or_empty(content->front(), "text");
  return dispatch::text_result(text + "\n\nSaved to " + path);
}

}  // namespace qm_mcp::music
