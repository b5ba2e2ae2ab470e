// Shape layers drawn on lavapipe against the same geometry drawn by cairo.

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "gpu/lavapipe.hpp"
#include "qm/engine/compositor/compositor.hpp"

namespace qm_engine::compositor {
namespace {

// Draws each shape through the compositor and again with cairo at the same coordinates, then
// compares the red channel of the two pictures pixel by pixel. cases() pairs a draw_list::Shape
// with a cairo function, and the test renders both on a black N by N canvas, using one compositor
// for the whole list. Small differences pass, larger ones only where the cairo picture itself
// changes within a pixel, and the mean difference of each picture is bounded as well.
constexpr int N = 256;
constexpr double kPi = 3.14159265358979;

// The two descriptions are written by hand and nothing ties them together: a number changed in
// `shape` has to be changed in `draw` too.
struct ShapeCase {
  const char* name;
  draw_list::Shape shape;
  std::function<void(cairo_t*)> draw;  // draws in white (and grey for strokes) on black
};

// Gives a whole, opaque white shape, so that a case sets only what it is about. rect is x, y,
// width, height; the kinds used below are 0 rectangle, 1 ellipse, 2 polygon, 3 star, 4 line and 5
// arrow.
draw_list::Shape base(float kind, draw_list::Vec4 rect) {
  draw_list::Shape s;
  s.rect = rect;
  s.shape.x = kind;
  s.fill = {1, 1, 1, 1};
  s.extra = {0, 0, 1, 1};  // sides, inner ratio, progress, opacity
  return s;
}

void rounded_rect(cairo_t* cr, double x, double y, double w, double h, double tl, double tr,
                  double br, double bl) {
  // Drops the current point; otherwise cairo would join it to the first arc with a line. The
  // straight sides come from that same joining, between one arc and the next.
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - tr, y + tr, tr, -kPi / 2, 0);
  cairo_arc(cr, x + w - br, y + h - br, br, 0, kPi / 2);
  cairo_arc(cr, x + bl, y + h - bl, bl, kPi / 2, kPi);
  cairo_arc(cr, x + tl, y + tl, tl, kPi, 3 * kPi / 2);
  cairo_close_path(cr);
}

// Walks 2n points clockwise, outer and inner radius in turn. The angle counts from straight up, so
// k = 0 lies at (cx, cy - r); with n = 5 each step is 36 degrees.
void star_path(cairo_t* cr, double cx, double cy, double r, double inner, int n) {
  for (int k = 0; k < 2 * n; ++k) {
    const double a = kPi * k / n;
    const double rad = k % 2 ? inner : r;
    const double x = cx + rad * std::sin(a), y = cy - rad * std::cos(a);
    k ? cairo_line_to(cr, x, y) : cairo_move_to(cr, x, y);
  }
  cairo_close_path(cr);
}

std::vector<ShapeCase> cases() {
  std::vector<ShapeCase> out;
  {
    draw_list::Shape s = base(0, {40, 50, 170, 140});
    // Clockwise from the top left, the same order as the last four arguments of rounded_rect.
    s.corners = {10, 30, 0, 50};
    out.push_back({"rounded rectangle, per-corner radii", s, [](cairo_t* cr) {
                     rounded_rect(cr, 40, 50, 170, 140, 10, 30, 0, 50);
                     cairo_fill(cr);
                   }});
  }
  {
    draw_list::Shape s = base(0, {30, 30, 190, 120});
    s.shape.y = 24;  // all corners from shape.y
    out.push_back({"rounded rectangle, one radius", s, [](cairo_t* cr) {
                     rounded_rect(cr, 30, 30, 190, 120, 24, 24, 24, 24);
                     cairo_fill(cr);
                   }});
  }
  {
    draw_list::Shape s = base(1, {28, 60, 200, 140});
    out.push_back({"ellipse", s, [](cairo_t* cr) {
                     cairo_save(cr);
                     cairo_translate(cr, 128, 130);
                     cairo_scale(cr, 100, 70);
                     cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
                     // Cairo transforms points as they are added, so the path stays an ellipse
                     // with radii 100 and 70 after the unit circle's scaling is undone.
                     cairo_restore(cr);
                     cairo_fill(cr);
                   }});
  }
  {
    draw_list::Shape s = base(1, {38, 38, 180, 180});
    s.extra.z = 0.3f;
    out.push_back({"arc at 30 percent", s, [](cairo_t* cr) {
                     cairo_move_to(cr, 128, 128);
                     // 0.3 of a turn is 108 degrees, clockwise from the top. Starting and closing
                     // at the centre makes it a pie slice, not a circle segment.
                     cairo_arc(cr, 128, 128, 90, -kPi / 2, -kPi / 2 + 2 * kPi * 0.3);
                     cairo_close_path(cr);
                     cairo_fill(cr);
                   }});
  }
  {
    draw_list::Shape s = base(2, {28, 28, 200, 200});
    s.extra.x = 6;
    out.push_back({"hexagon", s, [](cairo_t* cr) {
                     // The inner radius, 100 x cos 30 = 86.6, puts the odd points on the middles
                     // of the straight sides, so the 12-point star is a plain hexagon.
                     star_path(cr, 128, 128, 100, 100 * std::cos(kPi / 6), 6);
                     cairo_fill(cr);
                   }});
  }
  {
    draw_list::Shape s = base(3, {28, 28, 200, 200});
    s.extra.x = 5;
    s.extra.y = 0.5f;  // spikiness m = 2 + 0.5 x 3
    const double an = kPi / 5, en = kPi / 3.5;
    // Sine rule in the triangle of centre, tip and inner point: 36 degrees at the centre and en -
    // an = 15.4 at the tip give an inner radius of about 34.
    const double inner = 100 * std::sin(en - an) / std::sin(en);
    out.push_back({"star", s, [inner](cairo_t* cr) {
                     star_path(cr, 128, 128, 100, inner, 5);
                     cairo_fill(cr);
                   }});
  }
  {
    // The line runs along the middle of its rect, at y = 100 + 40 / 2 = 120. The round caps add
    // half the width, 4.5 px, at both ends.
    draw_list::Shape s = base(4, {40, 100, 180, 40});
    s.stroke = {1, 1, 1, 1};
    s.shape.z = 9;
    out.push_back({"line", s, [](cairo_t* cr) {
                     cairo_set_line_width(cr, 9);
                     cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
                     cairo_move_to(cr, 40, 120);
                     cairo_line_to(cr, 220, 120);
                     cairo_stroke(cr);
                   }});
  }
  {
    draw_list::Shape s = base(5, {40, 80, 180, 80});
    s.stroke = {1, 1, 1, 1};
    s.shape.z = 6;
    s.extra.z = 0.75f;
    out.push_back({"arrow at 75 percent", s, [](cairo_t* cr) {
                     const double tipx = 40 + 180 * 0.75, y = 120;
                     // 0.4 x 90 = 36 is below the limit of 40, so head is 42. With the tip at x =
                     // 175 the barbs start at x = 133, 29.4 px above and below the shaft.
                     const double head = std::min(40.0, 0.4 * 90) + 6;
                     cairo_set_line_width(cr, 6);
                     cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
                     cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
                     cairo_move_to(cr, 40, y);
                     cairo_line_to(cr, tipx, y);
                     cairo_move_to(cr, tipx - head, y - 0.7 * head);
                     cairo_line_to(cr, tipx, y);
                     cairo_line_to(cr, tipx - head, y + 0.7 * head);
                     cairo_stroke(cr);
                   }});
  }
  {
    draw_list::Shape s = base(0, {50, 60, 150, 120});
    s.shape.y = 20;
    s.fill = {1, 1, 1, 1};
    s.stroke = {0.5f, 0.5f, 0.5f, 1};
    s.shape.z = 8;
    out.push_back({"filled and stroked rectangle", s, [](cairo_t* cr) {
                     rounded_rect(cr, 50, 60, 150, 120, 20, 20, 20, 20);
                     // Keeps the path for the stroke, which lies over the fill and reaches 4 px to
                     // either side of the outline.
                     cairo_fill_preserve(cr);
                     cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
                     cairo_set_line_width(cr, 8);
                     cairo_stroke(cr);
                   }});
  }
  {
    draw_list::Shape s = base(1, {48, 48, 160, 160});
    s.fill = {0, 0, 0, 0};
    s.stroke = {1, 1, 1, 1};
    s.shape.z = 5;
    out.push_back({"stroked circle", s, [](cairo_t* cr) {
                     cairo_arc(cr, 128, 128, 80, 0, 2 * kPi);
                     cairo_set_line_width(cr, 5);
                     cairo_stroke(cr);
                   }});
  }
  return out;
}

class Shapes : public gpu::testing::LavapipeTest {};

TEST_F(Shapes, MatchCairoAtTheSameGeometry) {
  auto comp = Compositor::open(N, N);
  ASSERT_TRUE(comp.has_value()) << comp.error().text;
  for (const auto& c : cases()) {
    draw_list::Scene scene;
    scene.background_set = 1;
    scene.background = {0, 0, 0};
    draw_list::scene_push_quad(scene, c.shape, 0);
    (*comp)->render(scene);
    std::vector<std::uint8_t> got;
    ASSERT_TRUE((*comp)->read_rgba(got).has_value());

    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, N, N);
    cairo_t* cr = cairo_create(surface);
    // A new ARGB32 surface is transparent; black matches the scene's background.
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    c.draw(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    const unsigned char* ref = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // Clamped, because the search around a border pixel asks for positions outside the picture.
    auto ref_at = [&](int x, int y) {
      x = std::clamp(x, 0, N - 1);
      y = std::clamp(y, 0, N - 1);
      // ARGB32 is a native-endian word, so on a little-endian machine byte 2 is red.
      return int(ref[y * stride + x * 4 + 2]);  // red of a grey picture
    };

    double sum = 0;
    int far_off = 0;
    for (int y = 0; y < N; ++y) {
      for (int x = 0; x < N; ++x) {
        const int ours = got[(y * N + x) * 4];
        const int diff = std::abs(ours - ref_at(x, y));
        sum += diff;
        if (diff <= 4) continue;
        // Larger differences belong to antialiased edges: somewhere within a pixel the
        // reference changes.
        int lo = 255, hi = 0;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            lo = std::min(lo, ref_at(x + dx, y + dy));
            hi = std::max(hi, ref_at(x + dx, y + dy));
          }
        // A flat neighbourhood gives 0, so even a difference of 5 counts there. An edge between
        // white and black gives about 255 and one beside the grey stroke about 127, and both are
        // let through.
        if (hi - lo < 64) ++far_off;
      }
    }
    cairo_surface_destroy(surface);
    // Limits what the edge rule lets through: the sum must stay under 65536, about 257 pixels
    // wrong by the full 255.
    EXPECT_LT(sum / (N * N), 1.0) << c.name;
    EXPECT_EQ(far_off, 0) << c.name;
  }
}

}  // namespace
}  // namespace qm_engine::compositor
