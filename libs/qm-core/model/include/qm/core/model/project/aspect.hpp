// The canvas shape of a project or a short: four named shapes and any custom W:H, held and
// written in its text form.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>

#include "qm/core/rec/forms.hpp"

namespace qm_core::model::project {

struct Aspect {
  enum class Shape : std::uint8_t { wide, tall, square, portrait, custom };

  Shape shape = Shape::wide;
  // Only a custom shape has sides of its own.
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  static constexpr Aspect wide() { return Aspect{}; }
  static constexpr Aspect tall() { return Aspect{Shape::tall}; }
  static constexpr Aspect square() { return Aspect{Shape::square}; }
  static constexpr Aspect portrait() { return Aspect{Shape::portrait}; }
  // No checks: `parse` is the way in from text.
  static constexpr Aspect custom(std::uint32_t w, std::uint32_t h) {
    return Aspect{Shape::custom, w, h};
  }

  // The width and height of the shape.
  std::pair<std::uint32_t, std::uint32_t> sides() const;

  // "16:9", "9:16", "1:1", "4:5" name their shapes; any other "W:H" is custom (no reduction:
  // 32:18 stays 32 by 18). The error is the text that reaches people.
  static std::expected<Aspect, std::string> parse(std::string_view text);
  std::string fmt() const;

  // A custom shape is never equal to a named one, even with the same sides.
  friend bool operator==(const Aspect& a, const Aspect& b) {
    return a.shape == b.shape &&
           (a.shape != Shape::custom || (a.width == b.width && a.height == b.height));
  }
};

bool aspect_parse(std::string_view text, void* out, std::string* err);
void aspect_format(const void* value, std::string* out);
const char* aspect_schema();

}  // namespace qm_core::model::project

namespace qm_core::rec {
template <>
struct Form<qm_core::model::project::Aspect> {
  static constexpr TypeOps make() {
    TypeOps o = detail::scalar<qm_core::model::project::Aspect>(Kind::Text);
    o.name = "Aspect";
    o.identity = "qm_core::model::project::Aspect";
    o.description =
        "The canvas shape. Model coordinates are fractions of the canvas, so changing it\n"
        "reflows every layer; pixel sizes in the model are at 1080 on the short side.";
    o.parse = &qm_core::model::project::aspect_parse;
    o.format = &qm_core::model::project::aspect_format;
    o.schema_json = &qm_core::model::project::aspect_schema;
    return o;
  }
};
}  // namespace qm_core::rec
