// The one coding of what every reading source does with a record field it is not given: the
// object leaves its key out, or the array form ends before its position.
#pragma once

#include "qm/core/rec/desc.hpp"

namespace qm_core::rec::detail {

// A record that defaults as a whole lets each field default: required fields become defaulted
// and optional ones optional with a default.
inline Presence effective_presence(Presence p, bool whole_default) {
  if (!whole_default) return p;
  if (p == Presence::required) return Presence::defaulted;
  if (p == Presence::optional) return Presence::optional_defaulted;
  return p;
}

// Settles an absent field: none for an optional one (in the object form only: in the array
// form its position must be filled), the default for the others. False when the field must be
// given; the caller words the error for its form.
inline bool settle_absent(const FieldDesc& f, bool whole_default, bool positional, void* record) {
  switch (effective_presence(f.presence, whole_default)) {
    case Presence::required:
      return false;
    case Presence::optional:
      if (positional || f.ops->kind != Kind::Optional) return false;
      f.ops->reset(f.access(record));
      return true;
    default:
      if (f.set_default) f.set_default(f.access(record));
      return true;
  }
}

}  // namespace qm_core::rec::detail
