// Reading JSON text with its string values rewritten as they are met: what reading a tree whose
// strings were rewritten first gives, in one pass and without the tree.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <utility>

#include "qm/core/rec/api.hpp"

namespace qm_core::rec {

// Offered every string value of the text, decoded (member names never): true with `out` set
// to read `out` in its place, false to keep the text.
struct TextRewrite {
  bool (*fn)(void* ctx, std::string_view text, std::string& out) = nullptr;
  void* ctx = nullptr;
};

bool read_text(const TypeOps& ops, std::string_view text, void* out, ReadError& err,
               TextRewrite rewrite);

// `from_text` with `rewrite(text, out) -> bool` applied to every string value first.
template <class T, class F>
std::expected<T, ReadError> from_text_rewritten(std::string_view text, F& rewrite) {
  const TextRewrite r{[](void* ctx, std::string_view s, std::string& out) {
                        return (*static_cast<F*>(ctx))(s, out);
                      },
                      &rewrite};
  T v{};
  ReadError e;
  if (!read_text(*ops<T>(), text, &v, e, r)) return std::unexpected(std::move(e));
  return v;
}

}  // namespace qm_core::rec
