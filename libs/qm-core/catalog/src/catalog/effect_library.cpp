#include "qm/core/catalog/effect_library.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "qm/core/catalog/packed_files.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/embed/effect_library.hpp"

namespace qm_core::catalog {

namespace {

std::optional<std::string_view> key_of(std::string_view name) {
  for (std::string_view ending : {std::string_view(".qmtransition"), std::string_view(".qmeffect")})
    if (name.size() > ending.size() && name.ends_with(ending))
      return name.substr(0, name.size() - ending.size());
  return std::nullopt;
}

}  // namespace

EffectTable read_effect_library(std::string_view bundle) {
  const PackedFiles files = code_catalog_read(bundle);
  // The bundle's map has no order of its own: names in byte order make the winner of a shared
  // key the same on every run.
  std::vector<const PackedFiles::value_type*> named;
  for (const auto& entry : files) named.push_back(&entry);
  std::ranges::sort(named, {}, [](const auto* e) { return std::string_view(e->first); });
  EffectTable table;
  for (const auto* entry : named) {
    const auto key = key_of(entry->first);
    if (!key) continue;
    auto effect = rec::from_text<model::project::ProjectEffect>(entry->second);
    if (effect) table.insert_or_assign(std::string(*key), std::move(*effect));
  }
  return table;
}

const EffectTable& effect_library() {
  static const EffectTable table = read_effect_library(qm_embed::effect_library::bundle());
  return table;
}

}  // namespace qm_core::catalog
