// Draws the stand-in presenter, a person talking to the camera, as PNG frames the build then
// encodes into the two videos the program carries:
//
//   qm_stand_in_pack FRAMES_DIR
//     FRAMES_DIR/person-NN.png  the person in front of a studio wall (720 x 720, 40 frames)
//     FRAMES_DIR/matte-NN.png   the person's matte, white on black, from the same outlines
//
// The face sits in the box the media entry names at time 0 (centre 0.495, 0.4 of the frame;
// 0.25 x 0.3 of it), and stays near it: the person sways a little, blinks and talks.
// Nothing here links the engine, which carries the result.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <string>

#include <cairo.h>

namespace fs = std::filesystem;

namespace {

constexpr int kSide = 720;
constexpr int kFrames = 40;
constexpr double kRate = 2;  // frames a second
constexpr double kPi = std::numbers::pi;

struct Rgb {
  double r, g, b;
};

constexpr Rgb kSkin{0.93, 0.74, 0.60};
constexpr Rgb kSkinShade{0.82, 0.61, 0.48};
constexpr Rgb kHair{0.24, 0.15, 0.10};
constexpr Rgb kShirt{0.14, 0.44, 0.52};
constexpr Rgb kShirtShade{0.10, 0.34, 0.41};
constexpr Rgb kInk{0.16, 0.10, 0.08};

// Where the person is in one frame: a slow sway, a tilt, the mouth and the eyes.
struct Pose {
  double dx = 0;      // sideways shift of the head, px
  double tilt = 0;    // radians
  double mouth = 0;   // 0 shut to 1 wide open
  bool blink = false;
};

Pose pose_at(int frame) {
  const double t = frame / kRate;
  Pose p;
  p.dx = 7 * std::sin(2 * kPi * t / 6.5);
  p.tilt = 0.035 * std::sin(2 * kPi * t / 4.3 + 0.8);
  // Speech comes in phrases with short pauses: closed on every seventh frame.
  const double syllable = 0.5 + 0.5 * std::sin(frame * 2.3) * std::cos(frame * 0.9);
  p.mouth = frame % 7 == 6 ? 0.0 : 0.15 + 0.85 * syllable;
  p.blink = frame == 5 || frame == 17 || frame == 26 || frame == 37;
  return p;
}

void set(cairo_t* cr, Rgb c, bool matte) {
  if (matte)
    cairo_set_source_rgb(cr, 1, 1, 1);
  else
    cairo_set_source_rgb(cr, c.r, c.g, c.b);
}

void ellipse(cairo_t* cr, double x, double y, double rx, double ry) {
  cairo_save(cr);
  cairo_translate(cr, x, y);
  cairo_scale(cr, rx, ry);
  cairo_new_sub_path(cr);
  cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
  cairo_restore(cr);
}

void wall(cairo_t* cr) {
  cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, kSide);
  cairo_pattern_add_color_stop_rgb(g, 0, 0.80, 0.84, 0.88);
  cairo_pattern_add_color_stop_rgb(g, 1, 0.58, 0.63, 0.71);
  cairo_set_source(cr, g);
  cairo_paint(cr);
  cairo_pattern_destroy(g);
  // A soft light behind the person.
  cairo_pattern_t* light = cairo_pattern_create_radial(360, 300, 20, 360, 300, 330);
  cairo_pattern_add_color_stop_rgba(light, 0, 1.0, 0.95, 0.86, 0.55);
  cairo_pattern_add_color_stop_rgba(light, 1, 1.0, 0.95, 0.86, 0.0);
  cairo_set_source(cr, light);
  cairo_paint(cr);
  cairo_pattern_destroy(light);
  // A shelf line and a plant at the side, out of focus.
  cairo_set_source_rgba(cr, 0.45, 0.36, 0.30, 0.55);
  cairo_rectangle(cr, 0, 470, 150, 14);
  cairo_fill(cr);
  cairo_set_source_rgba(cr, 0.26, 0.48, 0.30, 0.6);
  for (int i = 0; i < 5; ++i) {
    ellipse(cr, 60 + 14 * i - 28, 420 - 18 * (i % 3), 16, 40);
    cairo_fill(cr);
  }
  cairo_set_source_rgba(cr, 0.70, 0.45, 0.32, 0.7);
  cairo_rectangle(cr, 36, 440, 52, 32);
  cairo_fill(cr);
}

// The body: shoulders and shirt, neck, ears, head and hair. In the matte every part is white.
void person(cairo_t* cr, const Pose& p, bool matte) {
  const double cx = 356 + p.dx;
  const double cy = 288;
  // Shoulders and shirt, from the frame's bottom edge to the collar.
  set(cr, kShirt, matte);
  cairo_move_to(cr, cx - 265 + p.dx * 0.3, kSide + 2);
  cairo_curve_to(cr, cx - 250, 530, cx - 200, 462, cx - 60, 440);
  cairo_line_to(cr, cx + 60, 440);
  cairo_curve_to(cr, cx + 200, 462, cx + 250, 530, cx + 265 + p.dx * 0.3, kSide + 2);
  cairo_close_path(cr);
  cairo_fill(cr);
  // Neck.
  set(cr, kSkinShade, matte);
  cairo_rectangle(cr, cx - 38, 370, 76, 80);
  cairo_fill(cr);
  if (!matte) {
    // Collar: a V of skin and the shirt's folds.
    set(cr, kSkinShade, false);
    cairo_move_to(cr, cx - 44, 440);
    cairo_line_to(cr, cx, 505);
    cairo_line_to(cr, cx + 44, 440);
    cairo_close_path(cr);
    cairo_fill(cr);
    set(cr, kShirtShade, false);
    cairo_set_line_width(cr, 5);
    cairo_move_to(cr, cx - 150, 720);
    cairo_curve_to(cr, cx - 140, 620, cx - 120, 560, cx - 100, 525);
    cairo_move_to(cr, cx + 150, 720);
    cairo_curve_to(cr, cx + 140, 620, cx + 120, 560, cx + 100, 525);
    cairo_stroke(cr);
  }

  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  cairo_rotate(cr, p.tilt);
  // Ears, then the face.
  set(cr, kSkinShade, matte);
  ellipse(cr, -84, 10, 15, 26);
  ellipse(cr, 84, 10, 15, 26);
  cairo_fill(cr);
  set(cr, kSkin, matte);
  ellipse(cr, 0, 0, 86, 104);
  cairo_fill(cr);
  // Hair: a cap over the top of the head with a side fringe.
  set(cr, kHair, matte);
  cairo_move_to(cr, -92, 0);
  cairo_curve_to(cr, -104, -90, -50, -128, 6, -124);
  cairo_curve_to(cr, 70, -122, 104, -80, 92, -4);
  cairo_curve_to(cr, 84, -40, 70, -62, 40, -66);
  cairo_curve_to(cr, 0, -50, -40, -70, -66, -52);
  cairo_curve_to(cr, -80, -40, -84, -20, -92, 0);
  cairo_close_path(cr);
  cairo_fill(cr);
  if (!matte) {
    // Brows, eyes, nose, mouth and a little colour in the cheeks.
    cairo_set_source_rgba(cr, 0.90, 0.50, 0.45, 0.25);
    ellipse(cr, -50, 40, 18, 11);
    ellipse(cr, 50, 40, 18, 11);
    cairo_fill(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    set(cr, kHair, false);
    cairo_set_line_width(cr, 6);
    cairo_move_to(cr, -50, -26);
    cairo_curve_to(cr, -40, -34, -24, -34, -14, -28);
    cairo_move_to(cr, 14, -28);
    cairo_curve_to(cr, 24, -34, 40, -34, 50, -26);
    cairo_stroke(cr);
    if (p.blink) {
      set(cr, kInk, false);
      cairo_set_line_width(cr, 4);
      cairo_move_to(cr, -44, -6);
      cairo_line_to(cr, -20, -6);
      cairo_move_to(cr, 20, -6);
      cairo_line_to(cr, 44, -6);
      cairo_stroke(cr);
    } else {
      cairo_set_source_rgb(cr, 0.98, 0.97, 0.95);
      ellipse(cr, -32, -8, 15, 10);
      ellipse(cr, 32, -8, 15, 10);
      cairo_fill(cr);
      cairo_set_source_rgb(cr, 0.28, 0.20, 0.14);
      ellipse(cr, -30, -8, 7, 7);
      ellipse(cr, 34, -8, 7, 7);
      cairo_fill(cr);
    }
    set(cr, kSkinShade, false);
    cairo_set_line_width(cr, 4);
    cairo_move_to(cr, -2, 4);
    cairo_curve_to(cr, -8, 22, -12, 30, 2, 32);
    cairo_stroke(cr);
    const double open = 3 + 17 * p.mouth;
    cairo_set_source_rgb(cr, 0.45, 0.12, 0.14);
    ellipse(cr, 0, 60, 24 + 4 * p.mouth, open / 2 + 2);
    cairo_fill(cr);
    if (p.mouth > 0.45) {
      cairo_set_source_rgb(cr, 0.97, 0.95, 0.92);
      cairo_rectangle(cr, -14, 60 - open / 2, 28, 4);
      cairo_fill(cr);
    }
  }
  cairo_restore(cr);
}

bool draw(const fs::path& file, const Pose& p, bool matte) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kSide, kSide);
  cairo_t* cr = cairo_create(s);
  if (matte) {
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
  } else {
    wall(cr);
  }
  person(cr, p, matte);
  cairo_destroy(cr);
  const bool ok = cairo_surface_write_to_png(s, file.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(s);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: qm_stand_in_pack FRAMES_DIR\n");
    return 2;
  }
  const fs::path dir = argv[1];
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) {
    std::fprintf(stderr, "qm_stand_in_pack: cannot make %s: %s\n", dir.c_str(),
                 ec.message().c_str());
    return 1;
  }
  for (int f = 0; f < kFrames; ++f) {
    char name[32];
    const Pose p = pose_at(f);
    for (const bool matte : {false, true}) {
      std::snprintf(name, sizeof name, "%s-%02d.png", matte ? "matte" : "person", f);
      if (!draw(dir / name, p, matte)) {
        std::fprintf(stderr, "qm_stand_in_pack: cannot write %s\n", (dir / name).c_str());
        return 1;
      }
    }
  }
  return 0;
}
