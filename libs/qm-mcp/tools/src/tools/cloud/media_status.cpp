/*
 * Builds the JSON that tells which AI media features have a provider key and what each animation
 * model can do and costs. The overload without arguments passes in the stored-key lookup; the
 * other takes the lookup as a function, so the status can be built from any source of keys. The
 * keys' presence is reported, not their values.
 */
#include "qm/mcp/tools/cloud/media_status.hpp"

#include "qm/ai/animate.hpp"
#include "qm/ai/keys.hpp"

namespace qm_mcp::generate {

using nlohmann::json;
using qm_ai::animate::AnimateModel;

namespace {

struct Lengths {
  std::uint32_t shortest;
  std::uint32_t longest;
};

// The tool descriptions in runway_tools.cpp repeat these numbers, so change both together. For
// Gen4Turbo they describe the pair as 5 or 10 s, not as a range.
Lengths lengths(AnimateModel model) {
  switch (model) {
    case AnimateModel::Gen4Turbo:
      return {5, 10};
    case AnimateModel::Kling3Pro:
      return {3, 15};
    case AnimateModel::Wan3:
      return {2, 30};
    case AnimateModel::Hailuo3:
      return {5, 15};
  }
  return {5, 10};
}

}  // namespace

json ai_media_status() {
  return ai_media_status(
      [](qm_ai::keys::ProviderId id) { return qm_ai::keys::has_provider_key(id); });
}

json ai_media_status(const std::function<bool(qm_ai::keys::ProviderId)>& has_key) {
  using qm_ai::keys::ProviderId;
  json extend = json::array();
  if (has_key(ProviderId::Stability)) extend.push_back("stability");
  if (has_key(ProviderId::Gemini)) extend.push_back("gemini");
  json models = json::array();
  for (const auto m : {AnimateModel::Gen4Turbo, AnimateModel::Hailuo3, AnimateModel::Kling3Pro,
                       AnimateModel::Wan3}) {
    const Lengths l = lengths(m);
    json entry = json::object();
    entry["id"] = std::string(qm_ai::animate::model_name(m));
    entry["seconds"] = json::array({l.shortest, l.longest});
    entry["credits_5s"] = qm_ai::animate::clip_credits(m, 5);
    // Has to agree with clip_animate_between, which refuses Gen4Turbo, as `needs_prompt` has to
    // agree with read_prompt.
    entry["last_frame"] = m != AnimateModel::Gen4Turbo;
    entry["needs_prompt"] = m == AnimateModel::Wan3 || m == AnimateModel::Hailuo3;
    models.push_back(std::move(entry));
  }
  json status = json::object();
  status["stock"] = has_key(ProviderId::Pexels);
  status["extend"] = std::move(extend);
  status["animate"] = has_key(ProviderId::Runway);
  status["models"] = std::move(models);
  return status;
}

}  // namespace qm_mcp::generate
