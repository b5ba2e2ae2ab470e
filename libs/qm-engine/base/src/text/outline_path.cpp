/*
 * Moves a glyph outline to its pen position by rewriting the points inside the by-value vector, so
 * a caller that moves its outline in pays for no copy.
 */
#include "text/outline_path.hpp"

#include <type_traits>
#include <variant>

namespace qm_engine::text {

std::vector<PathSegment> outline_to_path(std::vector<PathSegment> outline, float ox, float oy) {
  // With ox 10 and oy 50, the point (3, 20) becomes (13, 30).
  const auto place = [&](Point& p) { p = {ox + p.x, oy - p.y}; };
  for (PathSegment& seg : outline)
    std::visit(
        [&](auto& s) {
          using T = std::decay_t<decltype(s)>;
          if constexpr (std::is_same_v<T, MoveTo> || std::is_same_v<T, LineTo>) {
            place(s.p);
          } else if constexpr (std::is_same_v<T, QuadTo>) {
            place(s.c);
            place(s.p);
          } else if constexpr (std::is_same_v<T, CubicTo>) {
            place(s.c1);
            place(s.c2);
            place(s.p);
          }
        },
        seg);
  return outline;
}

}  // namespace qm_engine::text
