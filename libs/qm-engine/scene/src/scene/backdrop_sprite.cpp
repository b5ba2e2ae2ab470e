#include "scene/backdrop_sprite.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "qm/engine/layers/colors.hpp"
#include "qm/engine/layers/gradient_stops.hpp"
#include "scene/backdrop_paint.hpp"
#include "qm/engine/layers/text_layer.hpp"

namespace qm_engine::scene {

namespace project = qm_core::model::project;

namespace {

constexpr float kRad = 0.017453292f;

std::array<std::uint8_t, 4> bytes(float r, float g, float b, float a) {
  const std::uint32_t p = layers::pack_rgba({r, g, b, a});
  return {std::uint8_t(p), std::uint8_t(p >> 8), std::uint8_t(p >> 16), std::uint8_t(p >> 24)};
}

// A rectangle the size of the output filled with the colour, or with the gradient's stops.
sprite::PathSprite plane(std::uint32_t w, std::uint32_t h, std::array<std::uint8_t, 4> colour) {
  sprite::PathSprite s;
  s.width = std::max(w, 1u);
  s.height = std::max(h, 1u);
  s.path_data = "M0 0 H" + std::to_string(s.width) + " V" + std::to_string(s.height) + " H0 Z";
  s.box_size = {float(s.width), float(s.height)};
  s.fill_color = colour;
  return s;
}

// The plane filled with the stops at `degrees`; a single stop fills it plain.
sprite::PathSprite stops_plane(std::uint32_t w, std::uint32_t h, std::array<std::uint8_t, 4> colour,
                               const std::vector<StopRGBA8>& stops, float degrees) {
  auto s = plane(w, h, colour);
  for (const auto& st : stops) s.stops.push_back({st.position, stop_bytes(st)});
  if (s.stops.size() == 1) {
    s.fill_color = s.stops[0].color;
    s.stops.clear();
  }
  s.gradient_angle = (std::isfinite(degrees) ? degrees : 0.0f) * kRad;
  return s;
}

}  // namespace

std::optional<draw_list::Sprite> backdrop_sprite(const project::Project& p, const FrameConstants& k,
                                                 std::array<float, 3> background) {
  Pose canvas;
  canvas.x = canvas.y = 0;
  const auto seen = camera_project(k.camera, canvas, k.aspect);
  if (!seen) return std::nullopt;
  const float W = float(k.width), H = float(k.height), sc = seen->scale;
  layers::TextLayer l;
  l.size = {W, H};
  l.position = {(seen->x + seen->width / 2) * W - W / 2, (seen->y + seen->height / 2) * H - H / 2};
  l.scale = sc;
  l.rotation = seen->rotation * kRad;
  l.tilt = {seen->rotate_x * kRad, seen->rotate_y * kRad};
  const auto colour = bytes(background[0], background[1], background[2], 1);
  l.source = layers::PathSource{plane(k.width, k.height, colour)};
  if (p.backdrop) {
    if (const auto* image = std::get_if<project::Backdrop::Image>(&*p.backdrop);
        image && !image->path.empty()) {
      l.source = layers::ImageSource{image->path, 2048};
    } else if (const auto* g = std::get_if<project::Backdrop::Gradient>(&*p.backdrop)) {
      auto s =
          stops_plane(k.width, k.height, colour, fill_stops(backdrop_text_stops(*g)), g->angle);
      if (g->kind == project::BackdropGradient::mesh) {
        // The mesh's blobs need the backdrop pass; its base colour stands in for them.
        s.stops.clear();
        s.fill_color = colour;
        if (g->base)
          if (const auto c = layers::parse_hex_rgba(*g->base))
            s.fill_color = bytes((*c)[0], (*c)[1], (*c)[2], (*c)[3]);
      }
      s.radial = g->kind == project::BackdropGradient::radial;
      s.radial_radius = {0.71f, 0.71f};
      l.source = layers::PathSource{std::move(s)};
    } else if (const auto* a = std::get_if<project::Backdrop::Animated>(&*p.backdrop)) {
      // A pattern needs the backdrop pass; its colours, spread evenly across the plane along the
      // pattern's direction, stand in for it. Colours that don't read are left out.
      std::vector<std::string> readable;
      for (const auto& text : a->colors)
        if (layers::parse_hex_rgba(text)) readable.push_back(text);
      const auto n = std::uint32_t(readable.size());
      l.source = layers::PathSource{stops_plane(
          k.width, k.height, colour, even_stops(readable, n >= 3 ? n - 1 : 1), a->angle)};
    }
  }
  draw_list::Sprite sprite;
  for (std::size_t i = 0; i < 3; ++i) sprite.rest[i] = colour[i];
  sprite.layer = std::make_shared<const layers::TextLayer>(std::move(l));
  return sprite;
}

}  // namespace qm_engine::scene
