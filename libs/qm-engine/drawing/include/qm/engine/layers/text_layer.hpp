// One sprite layer of a frame: laid-out text, a vector path drawing or a picture, with its
// placement and looks. The scene carries it (Sprite::layer); the sprite pass draws it.
// All lengths in output pixels, angles in radians.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "qm/engine/sprite/path_sprite.hpp"
#include "qm/engine/layers/word_animation.hpp"
#include "qm/engine/text/text_path.hpp"
#include "qm/engine/text/text_spec.hpp"

namespace qm_engine::layers {

struct TextSource {
  text::TextSpec spec;
  bool operator==(const TextSource&) const = default;
};
struct PathSource {
  sprite::PathSprite path;
  bool operator==(const PathSource&) const = default;
};
struct ImageSource {
  std::string path;
  std::uint32_t size = 0;   // the largest side wanted, px
  std::uint32_t frame = 0;  // of an animated picture, the frame shown
  std::int64_t time = 0;    // of a video, µs from its first frame
  bool operator==(const ImageSource&) const = default;
};
using SpriteSource = std::variant<std::monostate, TextSource, PathSource, ImageSource>;

// Nothing to draw: no source, an empty text, an empty path or picture path.
bool source_empty(const SpriteSource&);

struct DropShadow {
  std::array<float, 4> color{};  // rgb, opacity
  std::array<float, 2> offset{};
  float blur = 0;
  bool operator==(const DropShadow&) const = default;
};

struct LightPass {
  float distance = 0, span = 0, material = 0;
  bool operator==(const LightPass&) const = default;
};

struct Highlight {
  float position = 0, width = 0;
  std::array<float, 3> color{1, 1, 1};
  bool keep = false;
  bool operator==(const Highlight&) const = default;
};

// A picture's colour grade as the sprite shader reads it: grade sliders, looks (vignette, blur,
// fisheye, faded blacks), tone (split, LUT strength, LUT points), grain and Enhance.
struct PictureGrade {
  std::array<float, 4> grade{}, fx{}, tone{}, grain{}, enhance{};
  bool operator==(const PictureGrade&) const = default;
};

// A picture bent by a bone rig: a triangle mesh over the sprite's texture (0–1 across and
// down) whose vertices follow this frame's bone maps; the texture stays at rest on it.
struct SpriteMesh {
  struct Vertex {
    std::array<float, 2> uv{};
    std::array<std::uint16_t, 4> bones{};
    std::array<float, 4> weights{};  // not normalised: a short sum pulls towards the origin
    bool operator==(const Vertex&) const = default;
  };
  std::vector<Vertex> vertices;
  std::vector<std::uint32_t> triangles;  // three vertex indices each
  std::array<std::uint64_t, 2> key{};    // names the mesh from frame to frame
  // This frame's map of each bone, (a, b, c, d, e, f): x' = a·x + c·y + e, y' = b·x + d·y + f.
  std::vector<std::array<float, 6>> bones;
  bool operator==(const SpriteMesh&) const = default;
};

struct TextLayer {
  SpriteSource source;
  std::array<float, 2> position{};  // top-left of the (unscaled) box
  std::array<float, 2> size{};
  float rotation = 0;
  float scale = 1;
  float opacity = 1;
  float reveal = 1;
  float corner_radius = 0;
  std::array<float, 4> corners{};
  std::array<float, 2> motion{};
  float smear = 0;
  std::array<float, 2> focus_point{0.5f, 0.5f};
  float lens_focus = 0;
  std::optional<std::array<float, 2>> pivot;
  std::array<float, 2> tilt{};
  std::optional<std::array<float, 4>> tint;
  std::optional<std::array<float, 4>> warp;
  std::array<float, 4> mask_box{};
  std::array<float, 4> mask{};
  std::uint8_t fit = 0;  // pictures: 0 cover, 1 contain, 2 stretch
  std::array<float, 2> crop_origin{0, 0};
  std::array<float, 2> crop_size{1, 1};
  bool align_in_box = false;
  std::uint8_t h_align = 1;  // 0 left, 1 centre, 2 right
  float v_align = 0.5f;
  std::optional<DropShadow> drop_shadow;
  std::optional<LightPass> light;
  std::optional<Highlight> highlight;
  std::optional<PictureGrade> grade;
  // The colour table a picture's grade is drawn through: a .cube path or a baked grade's name.
  std::optional<std::string> lut;
  // A text whose units come in, pop and leave one by one: drawn piece by piece.
  std::optional<WordAnimation> words;
  // A text laid along a path: each letter is drawn at its distance along it (unscaled px
  // about the box centre).
  std::optional<text::TextPathGeometry> text_path;
  // Text colours a tint leaves alone, R x 65536 + G x 256 + B + 1 (bytes); 0: none.
  std::array<std::uint32_t, 4> keep_colors{};
  // Drawn mirrored in the layer's own axes: left for right, top for bottom.
  bool mirror_h = false, mirror_v = false;
  std::optional<SpriteMesh> mesh;
  bool operator==(const TextLayer&) const = default;
};

}  // namespace qm_engine::layers
