// The project's default font while an edit is applied, for code that measures or lays out text
// during the apply. One slot per thread, so documents applied on two threads never mix.
#pragma once

#include <optional>
#include <string>

namespace qm_core::edit {

const std::optional<std::string>& current_default_font();

// Installs a font for its lifetime and puts the previous one back, on every path.
class DefaultFontScope {
 public:
  explicit DefaultFontScope(std::optional<std::string> font);
  ~DefaultFontScope();
  DefaultFontScope(const DefaultFontScope&) = delete;
  DefaultFontScope& operator=(const DefaultFontScope&) = delete;

 private:
  std::optional<std::string> font_;
  const std::optional<std::string>* previous_;
};

}  // namespace qm_core::edit
