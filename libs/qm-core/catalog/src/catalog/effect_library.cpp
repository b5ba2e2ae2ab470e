#include "qm/core/catalog/effect_library.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "qm/core/catalog/packed_files.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/embed/effect_library.hpp"

namespace qm_core::catalog {

namespace {

// Each ending comes off as often as it repeats: the transition ending first, then the effect one.
std::string_view without_endings(std::string_view name) {
  for (std::string_view ending : {std::string_view(".qmtransition"), std::string_view(".qmeffect")})
    while (name.ends_with(ending)) name.remove_suffix(ending.size());
  return name;
}

}  // namespace

EffectTable effect_table_from_files(PackedFiles files) {
  // The files come without an order: names in byte order make the winner of a shared key the
  // same on every run.
  std::vector<PackedFiles::value_type*> named;
  for (auto& entry : files) named.push_back(&entry);
  std::ranges::sort(named, {}, [](const auto* e) { return std::string_view(e->first); });
  EffectTable table;
  for (auto* entry : named) {
    auto effect = rec::from_text<model::project::ProjectEffect>(entry->second);
    if (!effect) continue;
    table.insert_or_assign(std::string(without_endings(entry->first)), std::move(*effect));
    std::string().swap(entry->second);
  }
  return table;
}

EffectTable read_effect_library(std::string_view bundle) {
  return effect_table_from_files(code_catalog_read(bundle));
}

const EffectTable& effect_library() {
  static const EffectTable table = read_effect_library(qm_embed::effect_library::bundle());
  return table;
}

}  // namespace qm_core::catalog
