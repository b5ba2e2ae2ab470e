// Small edits of a JSON value at JSON pointers (RFC 6901): the four operations an effect edit
// sends (set, insert, remove, move). They work on any JSON value and know nothing of effects.
#pragma once

#include <cstddef>
#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>

#include "qm/core/commands/transition/transition_effect_edit.hpp"
#include "qm/core/edit/core_error.hpp"

namespace qm_core::logic {

// The value at `path` by the standard lookup (list positions without sign or leading zero),
// or null when the path finds nothing.
nlohmann::json* locate_pointer(nlohmann::json& document, std::string_view path);

// The parent path (empty: the whole document) and the unescaped last token of `path`.
std::expected<std::pair<std::string, std::string>, edit::CoreError> split_pointer(
    std::string_view path);

// The list position a token names in a list of `length` items; with `end_allowed` "-" names
// the end and the end itself is a position.
std::expected<std::size_t, edit::CoreError> list_index(std::string_view token, std::size_t length,
                                                       bool end_allowed);

// Makes the container at `path` exist: missing containers are created as objects (the last one
// as a list when `last_as_list`), only ever inside objects.
std::expected<void, edit::CoreError> make_parents(nlohmann::json& document, std::string_view path,
                                                  bool last_as_list);

// Stores `value` at `path`: `insert` puts it before a list position (or at the end), else it
// replaces the item; on an object both set the key.
std::expected<void, edit::CoreError> put_value(nlohmann::json& document, std::string_view path,
                                               nlohmann::json value, bool insert);

// Takes the value at `path` out of the document and answers it.
std::expected<nlohmann::json, edit::CoreError> take_value(nlohmann::json& document,
                                                          std::string_view path);

// One edit operation on the document; on failure the document may be partly changed, so
// callers work on a copy they can drop.
std::expected<void, edit::CoreError> apply_effect_op(
    nlohmann::json& document, const commands::transition::transition_effect_edit::EffectEditOp& op);

}  // namespace qm_core::logic
