/*
 * Extends a picture past its edges through one of two services, picked by the request's provider.
 * Both paths start alike: fetch that provider's key, refuse one that can't go in a header, and
 * make the output's folder. Stability then takes a form with an amount for each side, and its
 * answer goes straight to a file. Gemini takes the picture as base64 inside JSON with a written
 * instruction and an aspect ratio, and its picture is dug out of the JSON reply.
 */
#include "qm/ai/outpaint.hpp"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "qm/ai/keys.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/languages/models.hpp"

namespace qm_ai::outpaint {

using cloud::CloudError;
using nlohmann::json;
namespace utf8 = qm_core::text::utf8;

namespace {

keys::ProviderId key_of(OutpaintProvider p) {
  return p == OutpaintProvider::Stability ? keys::ProviderId::Stability : keys::ProviderId::Gemini;
}

}  // namespace

std::vector<OutpaintProvider> outpaint_providers() {
  std::vector<OutpaintProvider> out;
  // Callers get the providers in this order, Stability first; the list is empty when neither has a
  // key.
  for (const auto p : {OutpaintProvider::Stability, OutpaintProvider::Gemini})
    if (keys::has_provider_key(key_of(p))) out.push_back(p);
  return out;
}

std::expected<std::filesystem::path, CloudError> outpaint_picture(
    const OutpaintRequest& request, const std::filesystem::path& output,
    const cloud::RunOptions& options) {
  const bool stability = request.provider == OutpaintProvider::Stability;
  const auto key = keys::provider_key(key_of(request.provider));
  if (!key)
    return std::unexpected(
        CloudError{CloudError::Kind::NoKey, stability ? "Stability AI" : "Gemini"});
  // Both branches join the key straight into a header line, so it is checked before either one
  // builds its request.
  if (!http::header_value_is_safe(*key))
    return std::unexpected(CloudError{CloudError::Kind::Failed, "invalid API key"});
  std::error_code ec;
  if (output.has_parent_path()) {
    std::filesystem::create_directories(output.parent_path(), ec);
    if (ec) return std::unexpected(CloudError{CloudError::Kind::Save, ec.message()});
  }
  const std::string prompt(utf8::trim_white_space(request.prompt));
  if (stability) {
    // Each side is capped at 2000: 2500 is sent as 2000, while 300 stays 300.
    auto side = [](std::uint32_t v) { return std::to_string(std::min<std::uint32_t>(v, 2000)); };
    http::Request r;
    r.url = cloud::stability_api() + "/v2beta/stable-image/edit/outpaint";
    r.headers = {"authorization: Bearer " + *key, "accept: image/*",
                 "stability-client-id: Quillmont"};
    r.form = {
        {.name = "image", .file = request.image, .file_name = request.image.filename().string()},
        {.name = "left", .value = side(request.left)},
        {.name = "right", .value = side(request.right)},
        {.name = "up", .value = side(request.up)},
        {.name = "down", .value = side(request.down)},
        {.name = "output_format", .value = "png"}};
    // The prompt was trimmed above, so one made of spaces alone adds no part to the form.
    if (!prompt.empty()) r.form.push_back({.name = "prompt", .value = prompt});
    // post_to_file renames over whatever stands at its final path, so a free name is picked first:
    // with cat.png taken, the result is "cat 2.png".
    return cloud::post_to_file(std::move(r), cloud::unique_path(output), options);
  }
  std::ifstream in(request.image, std::ios::binary);
  if (!in)
    return std::unexpected(
        CloudError{CloudError::Kind::Save, "can't read " + utf8::lossy(request.image.string())});
  std::stringstream bytes;
  bytes << in.rdbuf();
  std::string instruction =
      "Extend this picture outward to fill a " + request.aspect +
      " frame. Keep everything in the original exactly as it is, the same size and in the "
      "middle; continue the scene naturally past its edges with matching light, perspective "
      "and style. Add no text, logos or people.";
  if (!prompt.empty()) instruction += " Past the edges: " + prompt;
  const json body = {
      {"contents",
       json::array({{{"parts", json::array({{{"inline_data",
                                              {{"mime_type", "image/png"},
                                               {"data", cloud::encode_base64(bytes.str())}}}},
                                            {{"text", instruction}}})}}})},
      {"generationConfig",
       {{"responseModalities", json::array({"IMAGE"})},
        {"imageConfig", {{"aspectRatio", request.aspect}}}}}};
  auto reply =
      cloud::post_json(cloud::gemini_api() + "/v1beta/models/" +
                           qm_languages::models::default_gemini_image_model() + ":generateContent",
                       {"x-goog-api-key: " + *key}, body, options);
  // Only a failed send ends here. A refusal by the service still counts as a reply, so its status
  // is checked below, once the body is parsed for a message.
  if (!reply) return std::unexpected(reply.error());
  const json parsed = cloud::parse_reply(reply->text);
  if (reply->status != 200)
    return std::unexpected(
        CloudError{CloudError::Kind::Failed, cloud::reply_error_text(parsed, reply->status)});
  auto data = cloud::find_inline_image(parsed);
  if (!data) return std::unexpected(CloudError{CloudError::Kind::Failed, "Gemini sent no picture"});
  // The picture may land under another name than output when that one is taken, so callers must
  // use the returned path.
  return cloud::save_base64_picture(*data, output);
}

}  // namespace qm_ai::outpaint
