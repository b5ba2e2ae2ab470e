/*
 * Tells from a path's extension whether an image may move, and gives a caption look without a font
 * the project's brand body font.
 */
#include "qm/core/logic/canvas.hpp"

#include <string>

namespace qm_core::logic {

bool may_be_animated_image(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  // A dot in a folder name does no harm: `a.gif/b` gives the extension `gif/b`, which matches
  // nothing.
  if (dot == std::string_view::npos || dot + 1 == path.size()) return false;
  std::string ext(path.substr(dot + 1));
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext == "gif" || ext == "png" || ext == "apng" || ext == "webp";
}

commands::captions::captions_generate::CaptionLook caption_settings_with_brand_font(
    const commands::captions::captions_generate::CaptionLook& settings,
    const model::project::Project& project) {
  auto copy = settings;
  if (copy.font) return copy;
  const auto& brand = project.presentation.brand;
  if (!brand || !brand->body_font) return copy;
  const std::string& font = *brand->body_font;
  // A brand font of nothing but white space counts as unset.
  const bool blank = font.find_first_not_of(" \t\n\r\f\v") == std::string::npos;
  if (!blank) copy.font = font;
  return copy;
}

}  // namespace qm_core::logic
