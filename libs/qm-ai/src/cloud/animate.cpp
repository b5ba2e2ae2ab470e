/*
 * Turns a still picture into a short video clip through Runway. clip_request_body checks the
 * request and builds the JSON for the chosen model; animate_picture submits it, polls the task
 * until it ends and downloads the result. The clip_seconds and clip_credits functions give the
 * length sent and its price, and have to follow the same bounds. The model list in describe links
 * enum values to the names used in requests and stored values. animate_picture blocks its thread
 * throughout.
 */
#include "qm/ai/animate.hpp"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>

#include "qm/ai/keys.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/core/text/utf8.hpp"

namespace qm_ai::animate {

namespace fs = std::filesystem;
namespace utf8 = qm_core::text::utf8;
using cloud::CloudError;
using nlohmann::json;

namespace {

// The limit is on the finished URI, prefix included. Base64 turns 3 bytes into 4 characters, so
// the picture itself can have just under 3.75 million bytes.
constexpr std::size_t k_largest_uri = 5'000'000;

std::uint32_t held(std::uint32_t s, std::uint32_t lo, std::uint32_t hi) {
  return std::clamp(s, lo, hi);
}

CloudError failed(std::string text) { return {CloudError::Kind::Failed, std::move(text)}; }

std::string gen4_ratio(std::string_view aspect) {
  if (aspect == "1:1") return "960:960";
  if (aspect == "4:5") return "832:1104";
  if (aspect == "9:16") return "720:1280";
  // Any other aspect, "16:9" included, gets the wide frame.
  return "1280:720";
}

}  // namespace

// The pointer only selects the overload and is never read, so callers pass null. The names must
// stand in the order of the enum, from 0, because model_name and model_from_name convert between
// index and enum value by a cast.
const qm_core::rec::EnumDesc& describe(const AnimateModel*) {
  static constexpr qm_core::rec::EnumValue values[] = {
      {"gen4_turbo"},
      {"kling3.0_pro"},
      {"wan3"},
      {"hailuo3"},
  };
  static constexpr auto desc = qm_core::rec::enum_desc<AnimateModel>("AnimateModel", values);
  return desc;
}

std::string_view model_name(AnimateModel model) {
  const auto values = describe(static_cast<const AnimateModel*>(nullptr)).values;
  const auto i = static_cast<std::size_t>(model);
  // A value outside the list gets the first name instead of reading past the end.
  return i < values.size() ? values[i].name : values[0].name;
}

// The match is exact, upper and lower case included; an unknown name gives nullopt, not a default
// model.
std::optional<AnimateModel> model_from_name(std::string_view name) {
  const auto values = describe(static_cast<const AnimateModel*>(nullptr)).values;
  for (std::size_t i = 0; i < values.size(); ++i)
    if (values[i].name == name) return static_cast<AnimateModel>(i);
  return std::nullopt;
}

std::expected<AnimateModel, std::string> model_from_value(const nlohmann::json& value) {
  auto m = qm_core::rec::from_tree<AnimateModel>(value);
  if (!m) return std::unexpected(std::move(m.error().message));
  return *m;
}

std::string_view model_title(AnimateModel model) {
  switch (model) {
    case AnimateModel::Gen4Turbo:
      return "Gen-4 Turbo";
    case AnimateModel::Kling3Pro:
      return "Kling 3.0 Pro";
    case AnimateModel::Wan3:
      return "Wan 3.0";
    case AnimateModel::Hailuo3:
      return "Hailuo 3";
  }
  return "Gen-4 Turbo";
}

namespace {
// Atomic, so that a test can set the pause while another thread reads it.
std::atomic<std::int64_t> poll_pause_ms{5000};
}  // namespace

// The pause is read at the time of the call, so a later set_poll_every doesn't change options
// already handed out.
AnimateOptions default_options() {
  return AnimateOptions{.poll_every = std::chrono::milliseconds(poll_pause_ms.load()),
                        .give_up_after = std::chrono::seconds(900)};
}

void testing::set_poll_every(std::chrono::milliseconds pause) { poll_pause_ms = pause.count(); }

std::string runway_api() {
  return cloud::service_url("QM_RUNWAY_API_URL", "https://api.dev.runwayml.com");
}

bool has_runway_key() { return keys::has_provider_key(keys::ProviderId::Runway); }

// Fits the wanted length to what is sent for the model: 7 seconds become 5 and 8 become 10 on
// Gen-4 Turbo, while 20 seconds become 15 on Kling.
std::uint32_t clip_seconds(AnimateModel model, std::uint32_t s) {
  switch (model) {
    case AnimateModel::Gen4Turbo:
      return s < 8 ? 5 : 10;
    case AnimateModel::Kling3Pro:
      return held(s, 3, 15);
    case AnimateModel::Wan3:
      return held(s, 2, 30);
    case AnimateModel::Hailuo3:
      return held(s, 5, 15);
  }
  return 5;
}

// Prices the fitted length, not the one asked for, so the bounds here must change together with
// those in clip_seconds. For example, 20 seconds of Kling cost 12 times 15, or 180 credits.
std::uint32_t clip_credits(AnimateModel model, std::uint32_t s) {
  switch (model) {
    case AnimateModel::Gen4Turbo:
      return s < 8 ? 25 : 50;
    case AnimateModel::Kling3Pro:
      return 12 * held(s, 3, 15);
    case AnimateModel::Wan3:
      return 20 * held(s, 2, 30);
    case AnimateModel::Hailuo3:
      // The 2 is added once per clip: 8 seconds cost 82 credits.
      return 10 * held(s, 5, 15) + 2;
  }
  return 0;
}

// Hailuo costs 2 credits more here, 84 for 8 seconds; the other models cost the same as in
// clip_credits.
std::uint32_t clip_credits_between(AnimateModel model, std::uint32_t s) {
  return clip_credits(model, s) + (model == AnimateModel::Hailuo3 ? 2 : 0);
}

// The size is checked after encoding, since the encoded form is what gets sent.
std::expected<std::string, std::string> picture_data_uri(std::string_view bytes,
                                                         std::string_view type) {
  std::string uri = "data:" + std::string(type) + ";base64," + cloud::encode_base64(bytes);
  if (uri.size() > k_largest_uri)
    return std::unexpected(std::string("the picture is too big to send (over 5 MB)"));
  return uri;
}

// Builds the body without sending anything, so a refused request costs no network call. with_audio
// matters to Kling alone.
std::expected<json, std::string> clip_request_body(const AnimateRequest& request, bool with_audio) {
  const std::string_view prompt = utf8::trim_white_space(request.prompt);
  const AnimateModel m = request.model;
  // The prompt is already trimmed, so one made of white space counts as empty. The other two
  // models may go without.
  if (prompt.empty() && (m == AnimateModel::Wan3 || m == AnimateModel::Hailuo3))
    return std::unexpected(std::string("this model needs a prompt: say what happens in the clip"));
  auto first = picture_data_uri(request.picture, request.picture_type);
  if (!first) return std::unexpected(first.error());
  json body = json::object();
  if (request.end_picture) {
    if (m == AnimateModel::Gen4Turbo)
      return std::unexpected(std::string(
          "Gen-4 Turbo can't end on a chosen frame: pick Kling 3.0 Pro, Wan 3.0 or Hailuo 3"));
    auto last = picture_data_uri(request.end_picture->first, request.end_picture->second);
    if (!last) return std::unexpected(last.error());
    // With an end frame, promptImage is a list with positions; with a single picture it is the
    // bare URI.
    body["promptImage"] = json::array(
        {json{{"position", "first"}, {"uri", *first}}, json{{"position", "last"}, {"uri", *last}}});
  } else {
    body["promptImage"] = *first;
  }
  body["model"] = std::string(model_name(m));
  body["duration"] = clip_seconds(m, request.seconds);
  // The cut is made by characters, not bytes, so it can't split a UTF-8 sequence. An empty prompt
  // leaves the field out.
  if (!prompt.empty()) body["promptText"] = std::string(utf8::first_chars(prompt, 1000));
  // From here on the fields differ by model, and the chosen aspect is used for Gen-4 Turbo alone.
  switch (m) {
    case AnimateModel::Gen4Turbo:
      body["ratio"] = gen4_ratio(request.aspect);
      break;
    case AnimateModel::Kling3Pro:
      if (with_audio) body["audio"] = true;
      break;
    case AnimateModel::Wan3:
      if (request.end_picture) body["ratio"] = "auto_1080p";
      break;
    case AnimateModel::Hailuo3:
      body["ratio"] = "adaptive";
      body["resolution"] = "768p";
      break;
  }
  return body;
}

// Returns the path of the downloaded clip or the first error met. The status callback runs on the
// calling thread, between polls.
std::expected<fs::path, CloudError> animate_picture(
    const AnimateRequest& request, const fs::path& destination,
    const std::function<void(const std::string&)>& on_status, const AnimateOptions& options) {
  const auto key = keys::provider_key(keys::ProviderId::Runway);
  if (!key) return std::unexpected(CloudError{CloudError::Kind::NoKey, "Runway"});
  // White space around the stored key, such as a trailing line break, would otherwise end up
  // inside the header.
  const std::vector<std::string> headers = {
      "Authorization: Bearer " + std::string(utf8::trim_white_space(*key)),
      "X-Runway-Version: 2024-11-06"};
  auto body = clip_request_body(request, true);
  if (!body) return std::unexpected(failed(body.error()));
  const std::string host = runway_api();
  auto submitted = cloud::post_json(host + "/v1/image_to_video", headers, *body);
  if (!submitted) return std::unexpected(submitted.error());
  // Kling may refuse sound for a picture: asked once more without it.
  if (submitted->status == 400 && request.model == AnimateModel::Kling3Pro &&
      submitted->text.find("audio") != std::string::npos) {
    // The body is built anew without the audio field, and the second reply replaces the first, so
    // the checks below judge whichever came last.
    auto quiet = clip_request_body(request, false);
    if (!quiet) return std::unexpected(failed(quiet.error()));
    submitted = cloud::post_json(host + "/v1/image_to_video", headers, *quiet);
    if (!submitted) return std::unexpected(submitted.error());
  }
  const json reply = cloud::parse_reply(submitted->text);
  // Any 2xx status counts as accepted here, while the polls below must answer exactly 200.
  if (submitted->status < 200 || submitted->status > 299)
    return std::unexpected(failed(cloud::reply_error_text(reply, submitted->status)));
  if (!reply.is_object() || !reply.contains("id") || !reply["id"].is_string())
    return std::unexpected(failed("Runway sent no task id"));
  const std::string id = reply["id"].get<std::string>();
  // The folder is made before the wait, so a path that can't be created ends the call without
  // polling. A bare file name has no parent and skips this.
  if (destination.has_parent_path()) {
    std::error_code ec;
    fs::create_directories(destination.parent_path(), ec);
    if (ec) return std::unexpected(CloudError{CloudError::Kind::Save, ec.message()});
  }
  // A steady clock keeps the time limit unaffected by changes to the system time.
  const auto started = std::chrono::steady_clock::now();
  for (;;) {
    // The pause comes first, so the task gets one interval before it is asked about.
    std::this_thread::sleep_for(options.poll_every);
    auto polled = cloud::get(host + "/v1/tasks/" + id, headers);
    if (!polled) return std::unexpected(polled.error());
    const json task = cloud::parse_reply(polled->text);
    if (polled->status != 200)
      return std::unexpected(failed(cloud::reply_error_text(task, polled->status)));
    // A reply without a status text leaves this empty; that matches no final state, and polling
    // goes on.
    std::string status;
    if (task.is_object() && task.contains("status") && task["status"].is_string())
      status = task["status"];
    if (status == "SUCCEEDED") {
      const json::json_pointer first("/output/0");
      if (!task.contains(first) || !task[first].is_string())
        return std::unexpected(failed("Runway sent no video"));
      // The free name is chosen now, after the wait, so files that appeared in the meantime are
      // taken into account.
      return cloud::download_file(task[first].get<std::string>(), cloud::unique_path(destination));
    }
    if (status == "FAILED" || status == "CANCELLED") {
      // The service's own reason is preferred; the general message stands in when there is none.
      if (task.is_object() && task.contains("failure") && task["failure"].is_string())
        return std::unexpected(failed(task["failure"].get<std::string>()));
      return std::unexpected(failed("Runway couldn't make that clip"));
    }
    if (on_status) on_status(status);
    // The limit is tested after the reply is handled, so a clip found finished late is still
    // downloaded. With the default options, the call gives up at the first unfinished poll after
    // 900 seconds.
    if (std::chrono::steady_clock::now() - started > options.give_up_after)
      return std::unexpected(failed("timed out waiting for the clip"));
  }
}

}  // namespace qm_ai::animate
