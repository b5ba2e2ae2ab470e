// The preset catalogue carried in the program (made by tools/catalogs/presets).
#include "qm/core/catalog/preset_entry.hpp"

#include "qm/core/catalog/loading.hpp"
#include "qm/embed/presets.hpp"

namespace qm_core::catalog::presets {

// Parsed once, on first use. The constructor drops unreadable entries without an error, so an
// empty list is the one sign of failure there is to report.
const Catalogue& builtin() {
  static const Catalogue catalogue = [] {
    Catalogue read(qm_embed::presets::catalogue());
    if (read.all().empty()) report_unreadable("preset", "no entry reads");
    return read;
  }();
  return catalogue;
}

// These share one static catalogue, so spans and pointers stay valid.
std::span<const PresetEntry> all() { return builtin().all(); }
const PresetEntry* find(std::string_view id) { return builtin().find(id); }
std::uint64_t catalogue_fingerprint() { return builtin().fingerprint(); }

}  // namespace qm_core::catalog::presets
