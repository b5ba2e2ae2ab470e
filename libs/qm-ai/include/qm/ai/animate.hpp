// Short video clips from a still picture with Runway's image-to-video service, paid with the
// person's own Runway key: one submit, then a poll every few seconds until the clip is ready,
// has failed or the job's time is up; the clip is downloaded to the destination.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "qm/ai/cloud.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_ai::animate {

enum class AnimateModel : std::uint8_t { Gen4Turbo = 0, Kling3Pro = 1, Wan3 = 2, Hailuo3 = 3 };

// "gen4_turbo", "kling3.0_pro", "wan3", "hailuo3": the tools' names and Runway's model ids.
std::string_view model_name(AnimateModel model);
std::optional<AnimateModel> model_from_name(std::string_view name);
// A model named by a JSON value: one of the four names exactly, or an object whose one member is
// a name holding null; anything else fails with the reader's own message ("unknown variant ...",
// "invalid type: ...").
std::expected<AnimateModel, std::string> model_from_value(const nlohmann::json& value);
const qm_core::rec::EnumDesc& describe(const AnimateModel*);
// "Gen-4 Turbo", ...: the name in messages.
std::string_view model_title(AnimateModel model);

struct AnimateRequest {
  std::string picture{};       // an encoded picture file
  std::string picture_type{};  // its MIME type, as it goes into the data URI
  std::string prompt{};
  std::string aspect{};        // "9:16" and so on; read for Gen-4 Turbo only
  std::optional<std::pair<std::string, std::string>> end_picture{};  // bytes and MIME type
  std::uint32_t seconds = 5;
  AnimateModel model = AnimateModel::Gen4Turbo;
};

struct AnimateOptions {
  std::chrono::milliseconds poll_every{5000};
  std::chrono::seconds give_up_after{900};
};

// Five seconds between polls unless a test asked for less, fifteen minutes in all.
AnimateOptions default_options();
namespace testing {
void set_poll_every(std::chrono::milliseconds pause);
}  // namespace testing

// The Runway API host: QM_RUNWAY_API_URL when set, else Runway's own.
std::string runway_api();

bool has_runway_key();
std::uint32_t clip_seconds(AnimateModel model, std::uint32_t seconds);
std::uint32_t clip_credits(AnimateModel model, std::uint32_t seconds);
std::uint32_t clip_credits_between(AnimateModel model, std::uint32_t seconds);

// "data:{type};base64,{bytes}", at most 5,000,000 bytes long.
std::expected<std::string, std::string> picture_data_uri(std::string_view bytes,
                                                         std::string_view type);
std::expected<nlohmann::json, std::string> clip_request_body(const AnimateRequest& request,
                                                             bool with_audio);

// Blocks for the whole job; `on_status` hears each status of a task still running.
std::expected<std::filesystem::path, cloud::CloudError> animate_picture(
    const AnimateRequest& request, const std::filesystem::path& destination,
    const std::function<void(const std::string&)>& on_status,
    const AnimateOptions& options = default_options());

}  // namespace qm_ai::animate
