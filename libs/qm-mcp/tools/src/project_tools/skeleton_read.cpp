/*
 * Reads a clip's native skeleton at one moment. skeleton_read finds the clip, checks its rig,
 * poses it at the asked time and gives back the stored rig, the time used, each bone's ends after
 * the pose and the raw matrices. Joints and matrices come from one pose call, so they describe the
 * same moment.
 */
#include <algorithm>
#include <span>

#include "qm/core/model/skeleton.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/mcp/project_tools/project_reads.hpp"

namespace qm_mcp::project_reads {

using nlohmann::json;
namespace skeleton = qm_core::model::skeleton;

namespace {

// `time` when it is a JSON integer, held to 0 … the clip's length; anything else is 0.
std::int64_t pose_time(const json& args, std::int64_t duration) {
  if (!args.is_object()) return 0;
  auto it = args.find("time");
  if (it == args.end()) return 0;
  // A negative duration becomes 0, because std::clamp needs an upper bound no less than the lower.
  const std::int64_t limit = std::max<std::int64_t>(duration, 0);
  if (it->is_number_unsigned()) {
    // Compared while still unsigned: a value above the int64 range would turn negative if cast
    // first. With a limit of 2,000,000, a time of 5,000,000 gives 2,000,000.
    const auto t = it->get<std::uint64_t>();
    return t > static_cast<std::uint64_t>(limit) ? limit : static_cast<std::int64_t>(t);
  }
  if (it->is_number_integer()) return std::clamp<std::int64_t>(it->get<std::int64_t>(), 0, limit);
  return 0;
}

// Applies the 2D affine matrix to a point: with a = d = 1, b = c = 0, e = 0.1 and f = 0.2, (0.5,
// 0.5) goes to (0.6, 0.7).
json mapped(const skeleton::BoneMatrix& m, const std::array<float, 2>& p) {
  const float x = m.a * p[0] + m.c * p[1] + m.e;
  const float y = m.b * p[0] + m.d * p[1] + m.f;
  return json::array({static_cast<double>(x), static_cast<double>(y)});
}

}  // namespace

// Row i pairs bone i with matrix i, so both spans must be in the same order; extra entries of the
// longer one are left out.
json skeleton_join_rows(std::span<const qm_core::model::skeleton::Bone> bones,
                        std::span<const skeleton::BoneMatrix> matrices) {
  json joints = json::array();
  for (std::size_t i = 0; i < bones.size() && i < matrices.size(); ++i) {
    json joint = json::object();
    joint["name"] = bones[i].name;
    joint["from"] = mapped(matrices[i], bones[i].from);
    joint["to"] = mapped(matrices[i], bones[i].to);
    joints.push_back(std::move(joint));
  }
  return joints;
}

std::expected<json, std::string> skeleton_read(const Project& project, std::string_view clip_id,
                                               const json& args) {
  const qm_core::model::clip::Clip* clip = nullptr;
  for (const auto& c : project.timeline.clips)
    if (c.id.to_string() == clip_id) {
      clip = &c;
      break;
    }
  if (!clip) return std::unexpected(std::string("clip not found"));
  if (!clip->skeleton) return std::unexpected(std::string("clip has no native skeleton"));
  const auto& rig = *clip->skeleton;
  // Checked before posing, so a rig that fails is answered with its message and never reaches
  // pose.
  if (auto checked = skeleton::check(rig, clip->duration); !checked)
    return std::unexpected(checked.error().message());

  const std::int64_t t = pose_time(args, clip->duration.us);
  const auto matrices = skeleton::pose(rig, qm_core::Time{t});
  json joints = skeleton_join_rows(rig.bones, matrices);
  json written = json::array();
  for (const auto& m : matrices)
    written.push_back(json::array({static_cast<double>(m.a), static_cast<double>(m.b),
                                   static_cast<double>(m.c), static_cast<double>(m.d),
                                   static_cast<double>(m.e), static_cast<double>(m.f)}));
  json out = json::object();
  out["skeleton"] = qm_core::rec::to_tree(rig);
  out["time"] = t;
  out["joints"] = std::move(joints);
  out["matrices"] = std::move(written);
  return out;
}

}  // namespace qm_mcp::project_reads
