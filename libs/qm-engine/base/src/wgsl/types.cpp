/*
 * Compares types by structure and spells them as WGSL or GLSL text. Comparison, the storability
 * test and both name writers follow `elem` inward, so nested arrays work at any depth. Struct
 * names come from a table the caller passes in, which must be ordered by `struct_index`.
 */
#include "wgsl/types.hpp"

#include <vector>

#include <fmt/format.h>

namespace qm_engine::wgsl {

bool Ty::operator==(const Ty& o) const {
  if (kind != o.kind || n != o.n || rows != o.rows || struct_index != o.struct_index) return false;
  // Two `elem` pointers may differ for equal types, since `Ty::vec` allocates a new one per call,
  // so the pointees are compared. This null check must come first, as the last line dereferences
  // both.
  if (bool(elem) != bool(o.elem)) return false;
  return !elem || *elem == *o.elem;
}

bool Ty::is_storable() const {
  switch (kind) {
    case Bool:
    case I32:
    case U32:
    case F32:
    case Vec:
    case Mat:
    case Struct:
      return true;
    case Array:
      // An array is only as storable as its innermost element: an array of samplers is refused.
      return elem && elem->is_storable();
    default:
      return false;
  }
}

namespace {
std::string_view scalar_wgsl(Ty::Kind k) {
  switch (k) {
    case Ty::Bool:
      return "bool";
    case Ty::I32:
      return "i32";
    case Ty::U32:
      return "u32";
    case Ty::F32:
      return "f32";
    case Ty::AbstractInt:
      return "abstract-int";
    case Ty::AbstractFloat:
      return "abstract-float";
    default:
      return "?";
  }
}
}  // namespace

std::string wgsl_name(const Ty& t, const std::vector<std::string>& structs) {
  switch (t.kind) {
    case Ty::Void:
      return "nothing";
    case Ty::Vec:
      return fmt::format("vec{}<{}>", t.n, scalar_wgsl(t.elem->kind));
    case Ty::Mat:
      return fmt::format("mat{}x{}<f32>", t.n, t.rows);
    case Ty::Array:
      return fmt::format("array<{}, {}>", wgsl_name(*t.elem, structs), t.n);
    case Ty::Struct:
      // A bad index falls back to a generic word here, while `glsl_name` throws through `at()`.
      return t.struct_index >= 0 && std::size_t(t.struct_index) < structs.size()
                 ? structs[t.struct_index]
                 : "struct";
    case Ty::Texture:
      return "texture_2d<f32>";
    case Ty::Sampler:
      return "sampler";
    default:
      return std::string(scalar_wgsl(t.kind));
  }
}

std::string glsl_name(const Ty& t, const std::vector<std::string>& structs) {
  switch (t.kind) {
    case Ty::Void:
      return "void";
    case Ty::Bool:
      return "bool";
    case Ty::I32:
    // Abstract kinds have no GLSL spelling, so they share that of `i32` and `f32`.
    case Ty::AbstractInt:
      return "int";
    case Ty::U32:
      return "uint";
    case Ty::F32:
    case Ty::AbstractFloat:
      return "float";
    case Ty::Vec: {
      const char* prefix = t.elem->kind == Ty::I32 || t.elem->kind == Ty::AbstractInt ? "i"
                           : t.elem->kind == Ty::U32                                  ? "u"
                           : t.elem->kind == Ty::Bool                                 ? "b"
                                                                                      : "";
      return fmt::format("{}vec{}", prefix, t.n);
    }
    case Ty::Mat:
      return fmt::format("mat{}x{}", t.n, t.rows);
    case Ty::Array: {
      // array<array<f32, 3>, 5> is float[5][3]: the outer length comes first.
      std::string dims;
      const Ty* e = &t;
      // Stops at the first non-array type, so the call below names the base and the lengths follow
      // it, outermost first.
      while (e->kind == Ty::Array) {
        dims += fmt::format("[{}]", e->n);
        e = e->elem.get();
      }
      return glsl_name(*e, structs) + dims;
    }
    case Ty::Struct:
      return structs.at(t.struct_index);
    case Ty::Texture:
      return "texture2D";
    case Ty::Sampler:
      return "sampler";
    default:
      return "void";
  }
}

}  // namespace qm_engine::wgsl
