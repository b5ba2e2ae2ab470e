// The looks of pill-shaped chips: height, padding, colours and text of each fill and size.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "qm/core/rec/desc.hpp"

namespace qm_core::catalog {

// Lengths are look units, which the recipe scales to the canvas. A pill is fully rounded, so a
// look carries no corner radius.
struct Look {
  float h = 0;
  float px = 0;
  float gap = 0;
  std::optional<std::string> f;  // fill
  std::optional<std::string> o;  // outline colour
  float ow = 0;
  std::optional<std::string> c;  // text colour
  float sz = 0;
  std::uint16_t wt = 0;
  bool glass = false;  // frosted glass in place of fill and outline
  bool operator==(const Look&) const = default;
};

using LookMap = std::map<std::string, Look>;

// The catalogue document: {"styles": {"solid/small": {...}, ...}}.
struct PillStyles {
  LookMap styles;
  bool operator==(const PillStyles&) const = default;
};

const rec::RecordDesc& describe(const Look*);
const rec::RecordDesc& describe(const PillStyles*);

// Looks by "<fill>/<size>" ("glass/medium"), read on first use; null when the carried text
// doesn't read, which callers tell from an empty table: they then build no pill.
const LookMap* pill_styles();

// The look under exactly `key`; null when there is none (or no table).
const Look* find_pill_look(std::string_view key);

std::string_view pills_text();

}  // namespace qm_core::catalog
