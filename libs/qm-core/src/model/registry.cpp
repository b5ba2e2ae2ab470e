#include "qm/core/model/registry.hpp"

#include <vector>

#include "qm/core/model/animation/types.hpp"
#include "qm/core/model/clip/placement.hpp"

namespace qm_core::model {

namespace {

using List = std::span<const rec::TypeOps* const> (*)();

constexpr List lists[] = {
    &animation::animation_types,
    &clip::placement_types,
};

}  // namespace

std::span<const rec::TypeOps* const> model_types() {
  // Joined once on first use; the lists themselves are constant tables.
  static const std::vector<const rec::TypeOps*> all = [] {
    std::vector<const rec::TypeOps*> v;
    for (List l : lists) {
      auto s = l();
      v.insert(v.end(), s.begin(), s.end());
    }
    return v;
  }();
  return all;
}

}  // namespace qm_core::model
