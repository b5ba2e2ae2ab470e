/*
 * Serves the code-layer presets and their HTML pages out of a bundle embedded in the program. The
 * bundle is unpacked once into a map from file name to text, and every lookup goes through that
 * map. The preset list is itself one of those files, catalog.json, parsed once on first use. Both
 * live in function statics, so the views and pointers handed out stay valid until the program
 * ends.
 */
#include "qm/core/catalog/code_catalog.hpp"

#include "catalog/whole_text.hpp"
#include "qm/embed/code_pages.hpp"

namespace qm_core::catalog {

const rec::RecordDesc& describe(const CodePreset*) {
  using T = CodePreset;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::id>("id", rec::required, "The preset's id; its page is \"<id>.html\"."),
      rec::field<&T::name>("name", rec::required, "Display name."),
      rec::field<&T::category>("category", rec::required, "The group it is listed under."),
      rec::field<&T::note>("note", rec::required, "What it shows."),
      rec::field<&T::duration_ms>("duration_ms", rec::required, "Its length in milliseconds."),
      rec::field<&T::rect>("rect", rec::optional_defaulted, "Where it sits on a 16:9 canvas."),
      rec::field<&T::vars>("vars", rec::required, "Its fields with their defaults."),
  };
  static constexpr rec::RecordDesc desc{"CodePreset", fields, "A preset of the code-layer library.",
                                        "qm_core::catalog::CodePreset"};
  return desc;
}

std::vector<CodePreset> read_code_presets(std::string_view text) {
  // A text that doesn't parse gives an empty list with no word to the caller, so an unreadable
  // list and an empty one look the same here.
  auto read = rec::from_text<std::vector<CodePreset>>(text);
  return read ? std::move(*read) : std::vector<CodePreset>{};
}

const PackedFiles& code_catalogue() {
  static const PackedFiles files = code_catalog_read(qm_embed::code_pages::bundle());
  return files;
}

// Unpacks the bundle ahead of need, so that the first lookup doesn't pay for it. The preset list
// is still parsed on its first use.
void code_catalog_warm() { (void)code_catalogue(); }

std::string_view code_catalog_text(std::string_view name) {
  const PackedFiles& files = code_catalogue();
  const auto found = files.find(std::string(name));
  // An absent file and an empty one both come back as an empty view. code_page_template returns an
  // optional, which keeps the two apart.
  return found == files.end() ? std::string_view{} : std::string_view(found->second);
}

const std::vector<CodePreset>& code_presets() {
  // A catalogue without its preset list has no presets; one whose list doesn't read says so.
  static const std::vector<CodePreset> presets = [] {
    const std::string_view text = code_catalog_text("catalog.json");
    if (text.empty()) return std::vector<CodePreset>{};
    return read_carried<std::vector<CodePreset>>("code preset", text);
  }();
  return presets;
}

const CodePreset* code_preset_by_id(std::string_view id) {
  // A scan in list order: if two presets share an id, the earlier one is found.
  for (const CodePreset& p : code_presets())
    if (p.id == id) return &p;
  return nullptr;
}

std::optional<std::string_view> code_page_template(std::string_view id) {
  const PackedFiles& files = code_catalogue();
  // The id "clock" looks up "clock.html", the page name the preset's id field promises.
  const auto found = files.find(std::string(id) + ".html");
  if (found == files.end()) return std::nullopt;
  return std::string_view(found->second);
}

}  // namespace qm_core::catalog
