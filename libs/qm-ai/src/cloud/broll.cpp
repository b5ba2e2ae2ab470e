/*
 * Makes a picture or a short clip from a text prompt with one of four services and saves it in a
 * folder. generate_broll checks the key, creates the folder, picks the file name and hands over to
 * the function for the chosen service. OpenAI and Gemini return the picture as base64 inside JSON,
 * Stability's reply is written straight to a file, and Higgsfield takes a job that is polled until
 * it ends. The calls block, and the caller's cancel flag goes along with the requests through
 * run_options.
 */
#include "qm/ai/broll.hpp"

#include <thread>

#include "qm/ai/keys.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/languages/models.hpp"

namespace qm_ai::broll {

using cloud::CloudError;
using nlohmann::json;
namespace utf8 = qm_core::text::utf8;

namespace {

CloudError failed(std::string text) { return {CloudError::Kind::Failed, std::move(text)}; }

// Ties a service to the name shown when its key is missing, the id its key is stored under, and
// the setting and default host that service_url takes as a pair.
struct ProviderRow {
  const char* display;
  keys::ProviderId key;
  const char* env;
  const char* host;
};

// The enum value is used as the index, so the rows must stay in the order of BrollProvider. The
// table is static, which keeps the returned reference valid.
const ProviderRow& row(BrollProvider p) {
  static const ProviderRow rows[] = {
      {"OpenAI", keys::ProviderId::OpenAi, "QM_OPENAI_API_URL", "https://api.openai.com"},
      {"Gemini", keys::ProviderId::Gemini, "QM_GEMINI_API_URL",
       "https://generativelanguage.googleapis.com"},
      {"Stability AI", keys::ProviderId::Stability, "QM_STABILITY_API_URL",
       "https://api.stability.ai"},
      {"Higgsfield", keys::ProviderId::Higgsfield, "QM_HIGGSFIELD_API_URL",
       "https://platform.higgsfield.ai"},
  };
  return rows[static_cast<std::size_t>(p)];
}

// Carries the cancel flag into the HTTP layer. It is passed on as a pointer, so the flag must
// outlive the call.
cloud::RunOptions run_options(const BrollOptions& o) {
  cloud::RunOptions r;
  r.cancel = o.cancel;
  return r;
}

std::expected<std::filesystem::path, CloudError> openai(const BrollRequest& req,
                                                        const std::string& key,
                                                        const std::filesystem::path& out,
                                                        const BrollOptions& o) {
  // The aspect is mapped to one of three sizes: "4:5" shares the tall one with "9:16", and an
  // unlisted aspect gets the square.
  const std::string size = req.aspect == "16:9"                            ? "1536x1024"
                           : (req.aspect == "9:16" || req.aspect == "4:5") ? "1024x1536"
                                                                           : "1024x1024";
  const json body = {{"model", "gpt-image-1"},
                     {"prompt", std::string(utf8::trim_white_space(req.prompt))},
                     {"size", size},
                     {"n", 1}};
  // An error here means that no usable reply came back; a reply with an error status is handled
  // below, where its text can be reported.
  auto reply = cloud::post_json(
      cloud::service_url(row(req.provider).env, row(req.provider).host) + "/v1/images/generations",
      {"Authorization: Bearer " + key}, body, run_options(o));
  if (!reply) return std::unexpected(reply.error());
  const json parsed = cloud::parse_reply(reply->text);
  if (reply->status != 200)
    return std::unexpected(failed(cloud::reply_error_text(parsed, reply->status)));
  // The path is tested before it is read, so a reply without a picture gives an error instead of
  // an exception.
  const json::json_pointer p("/data/0/b64_json");
  if (!parsed.is_object() || !parsed.contains(p) || !parsed.at(p).is_string())
    return std::unexpected(failed("OpenAI sent no picture"));
  return cloud::save_base64_picture(parsed.at(p).get<std::string>(), out);
}

// Tries the interactions endpoint first and then generateContent, so one call may send two
// requests. A transport error on the first ends the call; an error status, or a reply without a
// picture, moves on to the second.
std::expected<std::filesystem::path, CloudError> gemini(const BrollRequest& req,
                                                        const std::string& key,
                                                        const std::filesystem::path& out,
                                                        const BrollOptions& o) {
  const std::string base = cloud::gemini_api();
  const std::string prompt(utf8::trim_white_space(req.prompt));
  const std::vector<std::string> headers = {"x-goog-api-key: " + key};
  const json first_body = {
      {"model", "gemini-nano-banana-2.1"},
      {"input", json::array({{{"type", "text"}, {"text", prompt}}})},
      {"response_format",
       {{"type", "image"}, {"mime_type", "image/png"}, {"aspect_ratio", req.aspect}}}};
  auto first = cloud::post_json(base + "/v1beta/interactions", headers, first_body, run_options(o));
  if (!first) return std::unexpected(first.error());
  const json first_reply = cloud::parse_reply(first->text);
  // A 200 without image data isn't an error yet: it falls through to the second request.
  if (first->status == 200)
    if (auto data = cloud::find_inline_image(first_reply))
      return cloud::save_base64_picture(*data, out);
  // The same prompt and aspect in the shape the other endpoint expects, where the model is part of
  // the URL instead of the body.
  const json second_body = {
      {"contents", json::array({{{"parts", json::array({{{"text", prompt}}})}}})},
      {"generationConfig",
       {{"responseModalities", json::array({"IMAGE"})},
        {"imageConfig", {{"aspectRatio", req.aspect}}}}}};
  auto second =
      cloud::post_json(base + "/v1beta/models/" +
                           qm_languages::models::default_gemini_image_model() + ":generateContent",
                       headers, second_body, run_options(o));
  if (!second) return std::unexpected(second.error());
  const json second_reply = cloud::parse_reply(second->text);
  if (second->status == 200) {
    auto data = cloud::find_inline_image(second_reply);
    // Both endpoints have now been tried, so a missing picture is final and the message suggests
    // another wording.
    if (!data)
      return std::unexpected(
          failed("Gemini sent no picture (try describing a scene to photograph)"));
    return cloud::save_base64_picture(*data, out);
  }
  const json::json_pointer msg("/error/message");
  auto has_msg = [&](const json& j) { return j.is_object() && j.contains(msg); };
  // The second reply is reported by default. The first one steps in just when it holds an error
  // message and the second doesn't, so the person sees the more telling of the two.
  if (!has_msg(second_reply) && has_msg(first_reply))
    return std::unexpected(failed(cloud::reply_error_text(first_reply, first->status)));
  return std::unexpected(failed(cloud::reply_error_text(second_reply, second->status)));
}

// Sends form fields instead of JSON and asks for an image in return, so there is nothing to parse:
// post_to_file writes the reply to the path.
std::expected<std::filesystem::path, CloudError> stability(const BrollRequest& req,
                                                           const std::string& key,
                                                           const std::filesystem::path& out,
                                                           const BrollOptions& o) {
  http::Request r;
  r.url = cloud::stability_api() + "/v2beta/stable-image/generate/core";
  r.headers = {"authorization: Bearer " + key, "accept: image/*", "stability-client-id: Quillmont"};
  r.form = {{.name = "prompt", .value = std::string(utf8::trim_white_space(req.prompt))},
            {.name = "aspect_ratio", .value = req.aspect},
            {.name = "output_format", .value = "png"}};
  return cloud::post_to_file(std::move(r), cloud::unique_path(out), run_options(o));
}

// Sleeps for the span in short steps and returns false once the cancel flag is set. A null flag
// means the wait can't be cancelled.
bool wait(std::chrono::milliseconds span, const std::atomic<bool>* cancel) {
  const auto until = std::chrono::steady_clock::now() + span;
  while (std::chrono::steady_clock::now() < until) {
    if (cancel && cancel->load()) return false;
    // Steps of at most 50 ms keep cancelling quick even with a long poll interval. The last step
    // isn't shortened, so a span of 120 ms takes about 150.
    std::this_thread::sleep_for(std::min(span, std::chrono::milliseconds(50)));
  }
  // Catches a cancel that came during the last sleep.
  return !(cancel && cancel->load());
}

// Submits a job, polls it by its id and downloads the video at the end. Cancelling stops the
// waiting here; no cancel request is sent to the service.
std::expected<std::filesystem::path, CloudError> higgsfield(const BrollRequest& req,
                                                            const std::string& key,
                                                            const std::filesystem::path& out,
                                                            const BrollOptions& o) {
  const std::string base = cloud::service_url(row(req.provider).env, row(req.provider).host);
  const std::vector<std::string> headers = {"Authorization: Key " + key};
  // Three shapes are sent: "4:5" becomes the tall "9:16", and anything not listed becomes "16:9".
  const std::string aspect = (req.aspect == "9:16" || req.aspect == "4:5") ? "9:16"
                             : req.aspect == "1:1"                         ? "1:1"
                                                                           : "16:9";
  // Two lengths are used: 7 seconds or less become 5, and 8 or more become 10.
  const json body = {{"prompt", std::string(utf8::trim_white_space(req.prompt))},
                     {"aspect_ratio", aspect},
                     {"duration", req.seconds >= 8 ? 10 : 5},
                     {"sound", "off"}};
  auto submit =
      cloud::post_json(base + "/kling-video/v2.6/pro/text-to-video", headers, body, run_options(o));
  if (!submit) return std::unexpected(submit.error());
  const json submitted = cloud::parse_reply(submit->text);
  if (submit->status < 200 || submit->status > 299)
    return std::unexpected(failed(cloud::reply_error_text(submitted, submit->status)));
  // The id is needed for the status address, so an accepted job without one can't be followed and
  // ends in an error.
  if (!submitted.is_object() || !submitted.contains("request_id") ||
      !submitted["request_id"].is_string())
    return std::unexpected(failed("Higgsfield sent no request id"));
  const std::string id = submitted["request_id"].get<std::string>();
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    // Waiting comes before the first poll too, and a cancel is noticed here before another request
    // goes out.
    if (!wait(o.poll_every, o.cancel)) return std::unexpected(failed("the clip was cancelled"));
    auto poll = cloud::get(base + "/requests/" + id + "/status", headers, run_options(o));
    if (!poll) return std::unexpected(poll.error());
    const json status = cloud::parse_reply(poll->text);
    if (poll->status != 200)
      return std::unexpected(failed(cloud::reply_error_text(status, poll->status)));
    // A missing status becomes JSON null, which equals none of the words below, so the loop keeps
    // polling until the time limit.
    const json word = status.is_object() && status.contains("status") ? status["status"] : json();
    if (word == "completed") {
      // status is known to be an object at this point, because the word was read from it.
      const json::json_pointer p("/video/url");
      if (!status.contains(p) || !status.at(p).is_string())
        return std::unexpected(failed("Higgsfield sent no video"));
      return cloud::download_file(status.at(p).get<std::string>(), cloud::unique_path(out),
                                  run_options(o));
    }
    if (word == "failed")
      return std::unexpected(failed("Higgsfield couldn't make that clip (not charged)"));
    if (word == "nsfw")
      return std::unexpected(failed("Higgsfield's moderation refused that prompt (not charged)"));
    if (word == "canceled") return std::unexpected(failed("the clip was cancelled"));
    // Reached for states that aren't final; a status that isn't text is reported as an empty
    // string.
    if (o.on_status) o.on_status(word.is_string() ? word.get<std::string>() : std::string());
    // Tested after the final states, so a clip that finishes on the last poll is still fetched.
    if (std::chrono::steady_clock::now() - start > o.give_up_after)
      return std::unexpected(failed("timed out waiting for the clip"));
  }
}

}  // namespace

// The table is static, so the span stays valid after the return.
std::span<const NamedBrollProvider> broll_providers() {
  static constexpr NamedBrollProvider table[] = {
      {"openai", BrollProvider::OpenAi, keys::ProviderId::OpenAi},
      {"gemini", BrollProvider::Gemini, keys::ProviderId::Gemini},
      {"stability", BrollProvider::Stability, keys::ProviderId::Stability},
      {"higgsfield", BrollProvider::Higgsfield, keys::ProviderId::Higgsfield},
  };
  return table;
}

// Checks run from cheap to costly: the key first, then the folder, and the paid request last. The
// result is the path of the saved file, which can differ from the name chosen here where
// unique_path is applied.
std::expected<std::filesystem::path, CloudError> generate_broll(const BrollRequest& request,
                                                                const std::filesystem::path& folder,
                                                                const BrollOptions& options) {
  const auto& r = row(request.provider);
  const auto key = keys::provider_key(r.key);
  if (!key) return std::unexpected(CloudError{CloudError::Kind::NoKey, r.display});
  // The key becomes part of a request header, so one that the header check refuses stops here,
  // before a folder is made or a request sent.
  if (!http::header_value_is_safe(*key)) return std::unexpected(failed("invalid API key"));
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  // An existing folder is not an error for create_directories, so this fails just when the folder
  // can't be made.
  if (ec) return std::unexpected(CloudError{CloudError::Kind::Save, ec.message()});
  auto out = folder / ("broll-" + cloud::timestamped_file_name(request.prompt));
  // Higgsfield is the one service here that returns video. replace_extension puts in the dot
  // itself.
  out.replace_extension(request.provider == BrollProvider::Higgsfield ? "mp4" : "png");
  switch (request.provider) {
    case BrollProvider::OpenAi:
      return openai(request, *key, out, options);
    case BrollProvider::Gemini:
      return gemini(request, *key, out, options);
    case BrollProvider::Stability:
      return stability(request, *key, out, options);
    case BrollProvider::Higgsfield:
      return higgsfield(request, *key, out, options);
  }
  return std::unexpected(failed("unknown provider"));
}

}  // namespace qm_ai::broll
