/*
 * Changes a JSON value in place at slash-separated paths. Each operation becomes a put, a take, or
 * a take followed by a put. Both split the path into parent and last token, look the parent up,
 * and then treat the token as an object key or a list position. A put first creates missing
 * parents, so the container is looked up only after that step. Bad paths and positions come back
 * as errors.
 */
#include "logic/json_pointer_edit.hpp"

#include <cstdint>
#include <limits>
#include <variant>

namespace qm_core::logic {

namespace {

using edit::CoreError;
using nlohmann::json;
namespace op = commands::transition::transition_effect_edit::effect_edit_op;

std::string quoted(std::string_view path) { return "`" + std::string(path) + "`"; }

CoreError nothing_at(std::string_view path) {
  return CoreError::invalid("nothing at " + quoted(path));
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so "~00" becomes "~0" and is not unescaped again.
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// "~1" is undone before "~0", so "~01" stays the key "~1".
std::string unescape(std::string_view token) {
  return replace_all(replace_all(std::string(token), "~1", "/"), "~0", "~");
}

// A list position as the pointer lookup reads it: digits without sign or leading zero.
bool canonical_index(std::string_view token, std::size_t length, std::size_t& out) {
  // "0" passes here, while "01" and an empty token don't.
  if (token.empty() || (token.size() > 1 && token[0] == '0')) return false;
  std::size_t value = 0;
  for (char c : token) {
    if (c < '0' || c > '9') return false;
    const std::size_t digit = static_cast<std::size_t>(c - '0');
    // Tested before the multiplication: above this limit `value * 10 + digit` would wrap.
    if (value > (std::numeric_limits<std::size_t>::max() - digit) / 10) return false;
    value = value * 10 + digit;
  }
  // `out` is written only on success.
  if (value >= length) return false;
  out = value;
  return true;
}

}  // namespace

// Walks one token at a time and never adds anything. An empty path is the whole document, while
// "/" names the key that is an empty string.
json* locate_pointer(json& document, std::string_view path) {
  json* at = &document;
  if (path.empty()) return at;
  if (path.front() != '/') return nullptr;
  std::size_t begin = 1;
  while (true) {
    const std::size_t end = path.find('/', begin);
    // The path is cut at slashes before unescaping, so the key in "/a~1b" stays whole as "a/b".
    const std::string token =
        unescape(path.substr(begin, end == std::string_view::npos ? path.npos : end - begin));
    if (at->is_object()) {
      // `find` is used because indexing a non-const object would add the missing key.
      auto found = at->find(token);
      if (found == at->end()) return nullptr;
      at = &*found;
    } else if (at->is_array()) {
      std::size_t index = 0;
      if (!canonical_index(token, at->size(), index)) return nullptr;
      at = &(*at)[index];
    } else {
      return nullptr;
    }
    if (end == std::string_view::npos) return at;
    begin = end + 1;
  }
}

namespace {

json* locate(json& document, std::string_view path) { return locate_pointer(document, path); }

bool is_container(const json& value) { return value.is_object() || value.is_array(); }

CoreError holds_no_items(std::string_view path) {
  return CoreError::invalid(quoted(path) + " holds no items");
}

}  // namespace

std::expected<std::pair<std::string, std::string>, CoreError> split_pointer(std::string_view path) {
  if (path.empty() || path.front() != '/')
    return std::unexpected(CoreError::invalid(quoted(path) + ": a path starts with /"));
  // "/a/b~1c" gives "/a" and "b/c". The parent stays escaped because it is looked up as a path
  // again.
  const std::size_t last = path.rfind('/');
  return std::pair{std::string(path.substr(0, last)), unescape(path.substr(last + 1))};
}

// Looser than the lookup's own index rule: "+2" and "02" both name position 2 here.
std::expected<std::size_t, CoreError> list_index(std::string_view token, std::size_t length,
                                                 bool end_allowed) {
  if (end_allowed && token == "-") return length;
  std::string_view digits = token;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  std::uint64_t value = 0;
  bool ok = !digits.empty();
  for (char c : digits) {
    // A character below '0' wraps to a huge number, but the test on `c` comes first and stops the
    // loop.
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (c < '0' || c > '9' || value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
      ok = false;
      break;
    }
    value = value * 10 + digit;
  }
  if (!ok) return std::unexpected(CoreError::invalid(quoted(token) + " isn't a list index"));
  if (end_allowed) {
    // A position equal to the length is allowed here, which makes an insert append.
    if (value > length)
      return std::unexpected(
          CoreError::out_of_range("index", std::uint64_t{0}, std::uint64_t{length}, value));
  } else if (length == 0 || value > length - 1) {
    // `length - 1` would wrap for an empty list, so the reported limit is 0.
    const std::uint64_t max = length == 0 ? 0 : length - 1;
    return std::unexpected(CoreError::out_of_range("index", std::uint64_t{0}, max, value));
  }
  return static_cast<std::size_t>(value);
}

std::expected<void, CoreError> make_parents(json& document, std::string_view path,
                                            bool last_as_list) {
  // The recursion climbs until a path exists, at the latest the empty one, and creates containers
  // on the way back. In an empty object, "/a/b" as a list makes `a` an object, then `b` a list
  // inside it.
  if (path.empty() || locate(document, path)) return {};
  auto split = split_pointer(path);
  if (!split) return std::unexpected(std::move(split.error()));
  const auto& [parent, key] = *split;
  // Outer levels must be objects, since the next token is added to them as a key.
  if (auto made = make_parents(document, parent, false); !made)
    return std::unexpected(std::move(made.error()));
  json* container = locate(document, parent);
  if (!container) return std::unexpected(nothing_at(parent));
  // Lists aren't grown here: with two items in `list`, "/list/5/x" fails at "/list/5".
  if (!container->is_object()) return std::unexpected(nothing_at(path));
  (*container)[key] = last_as_list ? json::array() : json::object();
  return {};
}

std::expected<void, CoreError> put_value(json& document, std::string_view path, json value,
                                         bool insert) {
  // An empty path is refused here, so the whole document can't be replaced.
  auto split = split_pointer(path);
  if (!split) return std::unexpected(std::move(split.error()));
  const auto& [parent, token] = *split;
  // Matters only when the parent is missing: inserting at "/stops/0" or "/stops/-" makes `stops` a
  // list, while "/stops/1" makes an object with the key "1".
  const bool as_list = insert && (token == "-" || token == "0");
  if (auto made = make_parents(document, parent, as_list); !made)
    return std::unexpected(std::move(made.error()));
  json* container = locate(document, parent);
  if (!container) return std::unexpected(nothing_at(parent));
  if (container->is_object()) {
    (*container)[token] = std::move(value);
    return {};
  }
  if (!container->is_array()) return std::unexpected(holds_no_items(parent));
  // `insert` also decides whether the end counts as a position; replacing needs an existing item.
  auto index = list_index(token, container->size(), insert);
  if (!index) return std::unexpected(std::move(index.error()));
  if (insert)
    container->insert(container->begin() + static_cast<std::ptrdiff_t>(*index), std::move(value));
  else
    (*container)[*index] = std::move(value);
  return {};
}

std::expected<json, CoreError> take_value(json& document, std::string_view path) {
  auto split = split_pointer(path);
  if (!split) return std::unexpected(std::move(split.error()));
  const auto& [parent, token] = *split;
  // Unlike a put, a take creates no parents, so a missing one is an error.
  json* container = locate(document, parent);
  if (!container) return std::unexpected(nothing_at(parent));
  if (!is_container(*container)) return std::unexpected(holds_no_items(parent));
  if (container->is_array()) {
    auto index = list_index(token, container->size(), false);
    if (!index) return std::unexpected(std::move(index.error()));
    // The value is moved out before the erase, which destroys the slot and shifts later items down
    // by one.
    json taken = std::move((*container)[*index]);
    container->erase(container->begin() + static_cast<std::ptrdiff_t>(*index));
    return taken;
  }
  auto found = container->find(token);
  if (found == container->end()) return std::unexpected(nothing_at(path));
  json taken = std::move(*found);
  container->erase(found);
  return taken;
}

std::expected<void, CoreError> apply_effect_op(
    json& document, const commands::transition::transition_effect_edit::EffectEditOp& edit) {
  // An operation type added later would fall into the last branch, which compiles only if it has
  // `from` and `path`.
  return std::visit(
      [&document](const auto& o) -> std::expected<void, CoreError> {
        using T = std::decay_t<decltype(o)>;
        if constexpr (std::is_same_v<T, op::Set>) {
          return put_value(document, o.path, o.value.get(), false);
        } else if constexpr (std::is_same_v<T, op::Insert>) {
          return put_value(document, o.path, o.value.get(), true);
        } else if constexpr (std::is_same_v<T, op::Remove>) {
          auto taken = take_value(document, o.path);
          if (!taken) return std::unexpected(std::move(taken.error()));
          return {};
        } else {
          // The item is gone before the target is read, so target positions count the shortened
          // list. Moving "/0" to "/2" in [a, b, c] leaves [b, c], then gives [b, c, a].
          auto taken = take_value(document, o.from);
          if (!taken) return std::unexpected(std::move(taken.error()));
          return put_value(document, o.path, std::move(*taken), true);
        }
      },
      static_cast<const commands::transition::transition_effect_edit::EffectEditOp::variant&>(
          edit));
}

}  // namespace qm_core::logic
