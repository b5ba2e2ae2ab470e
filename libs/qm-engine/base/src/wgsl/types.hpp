#pragma once

// The types of the WGSL subset and how GLSL spells them.

#include <memory>
#include <cstdint>
#include <string>
#include <vector>

namespace qm_engine::wgsl {

struct Ty {
  enum Kind : std::uint8_t {
    Void,
    Bool,
    I32,
    U32,
    F32,
    AbstractInt,
    AbstractFloat,
    Vec,
    Mat,
    Array,
    Struct,
    Texture,
    Sampler,
  };
  Kind kind = Void;
  int n = 0;     // vector size, matrix columns, array length
  int rows = 0;  // matrix rows
  std::shared_ptr<const Ty> elem;  // vector or matrix scalar, array element
  int struct_index = -1;

  Ty() = default;
  Ty(Kind k, int size = 0, int r = 0, std::shared_ptr<const Ty> e = nullptr)
      : kind(k), n(size), rows(r), elem(std::move(e)) {}

  static Ty scalar(Kind k) { return Ty{k}; }
  static Ty vec(int n, Kind scalar) { return Ty{Vec, n, 0, std::make_shared<Ty>(Ty{scalar})}; }
  static Ty mat(int cols, int rows) { return Ty{Mat, cols, rows, std::make_shared<Ty>(Ty{F32})}; }
  static Ty array(Ty element, int length) {
    return Ty{Array, length, 0, std::make_shared<Ty>(std::move(element))};
  }

  bool operator==(const Ty& o) const;
  bool is_scalar() const { return kind >= Bool && kind <= AbstractFloat; }
  bool is_abstract() const { return kind == AbstractInt || kind == AbstractFloat; }
  // The scalar kind of a scalar, vector or matrix (Void for anything else).
  Kind scalar_kind() const {
    if (is_scalar()) return kind;
    if ((kind == Vec || kind == Mat) && elem) return elem->kind;
    return Void;
  }
  bool is_numeric_scalar() const { return is_scalar() && kind != Bool; }
  bool is_float_like() const {
    const Kind s = scalar_kind();
    return (s == F32 || s == AbstractFloat) && kind != Mat;
  }
  bool is_int_like() const {
    const Kind s = scalar_kind();
    return (s == I32 || s == U32 || s == AbstractInt) && kind != Mat;
  }
  // Plain data a variable can hold (no textures, samplers or void).
  bool is_storable() const;
};

// "vec3<f32>", "array<f32, 4>", a struct's WGSL name from the table given.
std::string wgsl_name(const Ty& t, const std::vector<std::string>& struct_names);
// "vec3", "ivec2", "mat3x3", "float[4]" with struct names from the table given.
std::string glsl_name(const Ty& t, const std::vector<std::string>& struct_glsl_names);

}  // namespace qm_engine::wgsl
