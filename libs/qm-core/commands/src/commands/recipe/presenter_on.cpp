// Things played on the person and the framing: marker doodles round the head, a magazine
// cover, a soft push through a blurred room, camera punches and pushes, a held frame with a
// hand-drawn pointer.
#include <algorithm>
#include <string>

#include "commands/recipe/options.hpp"
#include "commands/recipe/presenter_scenes.hpp"

namespace qm_core::commands::recipe::presenter {

namespace {

using build::AnimProp;
using model::clip::ShapeKind;
using namespace model::animation::easing;
using R = Recipe;

// Draws a stroke from nothing to its full length in the first `over` seconds of the layer's own
// time. After the last key it stays complete.
void draw_on(RecipeBuilder& b, std::size_t layer, float over) {
  build::keys(b, layer, AnimProp::Progress, {{0, 0, EaseInOut{}}, {over, 1, Linear{}}});
}

// Doodles are added before the person, so the head covers whatever part of them runs behind it.
// Parenting to the face anchor keeps them round the head as it moves.
void marker_doodles(RecipeBuilder& b, const Scene& s) {
  // dx and dy lead from the face point to the doodle's centre, as canvas fractions. size is the
  // height, and the width is worked out from it.
  struct Doodle {
    const char* path;
    float dx, dy, size;
  };
  // Path coordinates stay within 0 to 100 and are placed by the box given to stroke_path. The
  // circle ends at 49, not 50, because an SVG arc whose two ends are the same point draws nothing.
  static constexpr Doodle doodles[] = {
      {"M10 50 C 25 10, 45 90, 60 50 S 90 20, 95 55", -0.24f, -0.04f, 0.28f},
      {"M50 8 L 60 38 L 92 40 L 66 60 L 76 92 L 50 72 L 24 92 L 34 60 L 8 40 L 40 38 Z", 0.24f,
       -0.1f, 0.19f},
      {"M12 80 C 40 70, 70 50, 85 20 M 85 20 L 62 26 M 85 20 L 82 44", 0.2f, 0.14f, 0.22f},
      {"M50 10 A 40 40 0 1 1 49 10", -0.2f, 0.15f, 0.18f},
  };
  const float L = s.length;
  const std::size_t anchor = face_anchor(b, s.subject, L);
  const std::string ink = s.colour_or(b, "#FFE14A");
  // Dividing by the aspect keeps a doodle's box square in pixels. The floor of 0.5 limits the
  // width on very narrow canvases. At aspect 0.5625 a size of 0.28 becomes about 0.498 wide.
  const float wide = std::max(s.aspect, 0.5f);
  build::open_group(b, "Doodles");
  for (std::size_t k = 0; k < std::size(doodles); ++k) {
    const Doodle& d = doodles[k];
    const float w = d.size / wide;
    const float start = 0.25f * static_cast<float>(k);
    const std::size_t i =
        stroke_path(b, {s.face0.x + d.dx - w / 2, s.face0.y + d.dy - d.size / 2, w, d.size}, d.path,
                    ink, 13, start, L - start);
    draw_on(b, i, 0.6f);
    set_parent(b, i, anchor);
  }
  build::close_group(b);
  person_layer(b, s.subject, L);
}

// The masthead goes in before the person, so the head overlaps it as on a printed cover. The
// second scrim comes after the person and darkens the lower part behind the lines of text.
void cover_star(RecipeBuilder& b, const Scene& s) {
  const float L = s.length;
  scrim(b, L, 0, 0.3f, 270);
  // Face y 0.3 and size 0.2 give a masthead box 0.26 high. The limits keep it usable when the head
  // is near the top or far down.
  const float h = std::clamp(s.face0.y - 0.2f * s.face0.size, 0.14f, 0.3f);
  const std::string masthead = s.text_or("QUILLMONT");
  const std::size_t head = build::title(b, masthead, {0.03f, 0.02f, 0.94f, h}, 900, "#FFFFFF", 0, L,
                                        fit_size(b, masthead, 0.94f, h, 0.5f));
  set_font(b, head, s.font_or("Anton"));
  build::rise_in(b, head, 0, -0.03f);
  person_layer(b, s.subject, L);
  scrim(b, L, 0.62f, 0.38f, 90);
  const auto lines = words_or(s.args, {"The launch issue", "How teams ship calm"});
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const float y = 0.76f + 0.075f * static_cast<float>(i);
    const float start = 0.3f + 0.12f * static_cast<float>(i);
    const std::size_t line = title_left(b, lines[i], {0.06f, y, 0.88f, 0.07f}, 600, "#FFFFFF",
                                        start, L - start, 0.62f * s.base);
    set_font(b, line, "Instrument Serif", true);
    set_text_shadow(b, line, "#000000", 0.8f, 14, 0, 2);
    // The line comes in as it starts.
    build::keys(b, line, AnimProp::Y, {{0, y + 0.02f, ExpoOut{}}, {0.6f, y, Linear{}}});
    build::keys(b, line, AnimProp::Opacity, {{0, 0, EaseOut{}}, {0.3f, 1, Linear{}}});
  }
  // With no fill, only the outline is drawn over the finished cover. The inset of 0.015 and the
  // size of 0.97 leave equal margins in canvas fractions.
  const std::size_t border =
      build::stroked_shape(b, ShapeKind::rectangle, {0.015f, 0.015f, 0.97f, 0.97f}, std::nullopt,
                           std::string("#FFFFFF"), 0, L, 2, 0);
  draw_on(b, border, 0.8f);
}

void melt_push(RecipeBuilder& b, const Scene& s) {
  const float L = s.length;
  const float zoom = option_number(s.args, "zoom", 1.14f);
  // A blur can't be less than none.
  const float softness = std::max(option_number(s.args, "softness", 30), 0.0f);
  // The veil has no fill of its own; it blurs what lies beneath it. It must come before the person
  // layer, or the person would blur too.
  const std::size_t veil =
      build::shape(b, ShapeKind::rectangle, {0, 0, 1, 1}, std::nullopt, 0, L, 0);
  // Content is optional and may hold another kind, so both are checked before the blur is set.
  if (auto* c = b.clips[veil].content
                    ? std::get_if<model::clip::ShapeContent>(&*b.clips[veil].content)
                    : nullptr)
    c->privacy = model::clip::Privacy{softness, false};
  build::keys(b, veil, AnimProp::Opacity, {{0, 0, EaseInOut{}}, {0.6f * L, 1, Linear{}}});
  const std::size_t person = person_layer(b, s.subject, L);
  // Only the person's layer is scaled, evenly over the whole shot, so the person grows against a
  // room that stays the same size.
  build::keys(b, person, AnimProp::Scale, {{0, 1, Linear{}}, {L, zoom, Linear{}}});
}

// Works through the camera alone and adds no picture layers. Unlike in melt_push, the zoom option
// is clamped, so a request of 3 becomes 2 and a request of 1 becomes 1.05.
void punch_in(RecipeBuilder& b, const Scene& s) {
  const float L = s.length;
  const float z = std::clamp(option_number(s.args, "zoom", 1.45f), 1.05f, 2.0f);
  const std::size_t cam = build::camera(b, 0, L);
  // Goes from rest to v in 0.14 s, holds, and is back at rest at L. Scale, X and Y share these
  // times so that zoom and shift stay in step.
  const auto punch = [&](AnimProp prop, float rest, float v) {
    build::keys(b, cam, prop,
                {{0, rest, ExpoOut{}},
                 {0.14f, v, Linear{}},
                 {L - 0.14f, v, ExpoOut{}},
                 {L, rest, Linear{}}});
  };
  punch(AnimProp::Scale, 1, z);
  // The shift grows with the face's distance from the centre and with the zoom, and is zero for a
  // centred face. Face x 0.6 at zoom 1.45 gives 0.1 * 0.45 = 0.045.
  punch(AnimProp::X, 0, (s.faceM.x - 0.5f) * (z - 1));
  punch(AnimProp::Y, 0, (s.faceM.y - 0.5f) * (z - 1));
}

void corner_push(RecipeBuilder& b, const Scene& s) {
  const float L = s.length;
  const std::size_t cam = build::camera(b, 0, L);
  build::keys(b, cam, AnimProp::Scale,
              {{0, 1, ExpoOut{}}, {0.6f, 1.28f, Linear{}}, {L, 1.28f, Linear{}}});
  // The third key repeats 0.1 to hold the view until half time, when it swings to the other side.
  // That moment must match the second graph's start of L / 2 below.
  build::keys(b, cam, AnimProp::X,
              {{0, 0, ExpoOut{}},
               {0.6f, 0.1f, Linear{}},
               {L / 2, 0.1f, ExpoInOut{}},
               {L / 2 + 0.6f, -0.1f, Linear{}}});
  build::keys(b, cam, AnimProp::Y, {{0, 0, ExpoOut{}}, {0.6f, 0.06f, Linear{}}});
  struct Graph {
    float card_x, chart_x, start;
  };
  // The first graph stands on the right and the second on the left. Its panel enters 0.45 s after
  // the swing begins, shortly before the camera settles at 0.6 s.
  const Graph graphs[] = {{0.70f, 0.715f, 0}, {0.06f, 0.075f, L / 2}};
  for (std::size_t g = 0; g < 2; ++g) {
    const Graph& at = graphs[g];
    // Each graph stays to the end of the shot.
    const float card_start = at.start + 0.45f, chart_start = at.start + 0.55f;
    build::open_group(b, numbered("Graph ", g));
    // The floor keeps the length positive in a short shot: with L at 0.8 the second panel would
    // start at 0.85 and get -0.05.
    build::glass_panel(b, {at.card_x, 0.20f, 0.24f, 0.24f}, card_start,
                       std::max(L - card_start, 0.2f), 16, 0.03f);
    // The chart sits inside the panel with margins of 0.015 at the sides and 0.03 above and below.
    // Its data points are fixed here, not taken from the arguments.
    const std::size_t chart = build::tinted_generator(
        b, model::clip::GeneratorKind::line_chart, {at.chart_x, 0.23f, 0.21f, 0.18f}, b.accent,
        {0.2f, 0.35f, 0.3f, 0.6f, 0.85f}, chart_start, std::max(L - chart_start, 0.2f));
    build::keys(b, chart, AnimProp::Progress, {{0, 0, EaseOut{}}, {0.8f, 1, Linear{}}});
    build::close_group(b);
  }
}

void pause_point(RecipeBuilder& b, const Scene& s) {
  const float L = s.length;
  const std::string ink = s.colour_or(b, "#FFE14A");
  const std::size_t held = video_layer(b, s.subject, L);
  // Turning the clip into a freeze frame is what holds the picture still. Arrow and label then
  // only need fixed positions, with no face anchor.
  b.clips[held].kind = model::clip::ClipKind::FreezeFrame;
  const FacePoint& m = s.faceM;
  // The path starts at the lower right, by the label, and ends in the arrowhead at the upper left,
  // so the stroke is drawn towards the face. It finishes at 0.65 s, after the label has begun at
  // 0.45 s.
  const std::size_t arrow = stroke_path(
      b, {m.x + 0.1f, m.y - 0.2f * m.size - 0.02f, 0.2f, 0.2f},
      "M95 90 C 70 90, 25 70, 10 15 M 10 15 L 4 42 M 10 15 L 34 26", ink, 8, 0.15f, L - 0.15f);
  draw_on(b, arrow, 0.5f);
  const std::size_t label =
      title_left(b, s.text_or("this part"), {m.x + 0.16f, m.y - 0.2f * m.size + 0.17f, 0.34f, 0.1f},
                 700, ink, 0.45f, L - 0.45f, 0.7f * s.base);
  set_font(b, label, "Caveat");
  build::fade(b, label, 0.15f, 0.2f);
}

}  // namespace

// Gives out the builders above by recipe. A function left out of this table cannot be reached from
// other files.
std::span<const SceneBuilder> on_scenes() {
  static constexpr SceneBuilder rows[] = {
      {R::marker_doodles, marker_doodles}, {R::cover_star, cover_star},
      {R::melt_push, melt_push},           {R::punch_in, punch_in},
      {R::corner_push, corner_push},       {R::pause_point, pause_point},
  };
  return rows;
}

}  // namespace qm_core::commands::recipe::presenter
