/*
 * Reports as JSON which media features have a provider key and what each animation model takes and
 * costs. Keys are looked up on each call, while the lengths come from a fixed table here that has
 * to agree with the ranges in the animate tool's description.
 */
#include "qm/mcp/tools/cloud/media_status.hpp"

#include "qm/ai/animate.hpp"
#include "qm/ai/keys.hpp"
#include "qm/ai/outpaint.hpp"

namespace qm_mcp::generate {

using nlohmann::json;
using qm_ai::animate::AnimateModel;

namespace {

struct Lengths {
  std::uint32_t shortest;
  std::uint32_t longest;
};

Lengths lengths(AnimateModel model) {
  switch (model) {
    case AnimateModel::Gen4Turbo: return {5, 10};
    case AnimateModel::Kling3Pro: return {3, 15};
    case AnimateModel::Wan3: return {2, 30};
    case AnimateModel::Hailuo3: return {5, 15};
  }
  // Reached only by a value outside the four named models. Leaving out a default case lets
  // compilers warn when a model is added without its lengths.
  return {5, 10};
}

}  // namespace

json ai_media_status() {
  json extend = json::array();
  // Anything other than Stability is listed as "gemini", so a further provider would need its own
  // name here.
  for (const auto p : qm_ai::outpaint::outpaint_providers())
    extend.push_back(p == qm_ai::outpaint::OutpaintProvider::Stability ? "stability" : "gemini");
  json models = json::array();
  for (const auto m : {AnimateModel::Gen4Turbo, AnimateModel::Hailuo3, AnimateModel::Kling3Pro, AnimateModel::Wan3}) {
    const Lengths l = lengths(m);
    json entry = json::object();
    entry["id"] = std::string(qm_ai::animate::model_name(m));
    entry["seconds"] = json::array({l.shortest, l.longest});
    // Five seconds lies within each model's range, which makes the prices comparable.
    entry["credits_5s"] = qm_ai::animate::clip_credits(m, 5);
    entry["last_frame"] = m != AnimateModel::Gen4Turbo;
    entry["needs_prompt"] = m == AnimateModel::Wan3 || m == AnimateModel::Hailuo3;
    models.push_back(std::move(entry));
  }
  json status = json::object();
  status["stock"] = qm_ai::keys::has_provider_key(qm_ai::keys::ProviderId::Pexels);
  status["extend"] = std::move(extend);
  status["animate"] = qm_ai::animate::has_runway_key();
  status["models"] = std::move(models);
  return status;
}

}  // namespace qm_mcp::generate
