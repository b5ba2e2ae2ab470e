// Two lists the page shows beside the sound and generation tools: the built-in music catalogue
// and the picture and clip services that have a key.
#include "commands/tools/tool_commands.hpp"

#include <array>
#include <string>

#include <fmt/format.h>

#include "qm/ai/broll.hpp"
#include "qm/ai/keys.hpp"
#include "qm/engine/assets/asset_store.hpp"

namespace qm_desktop::commands {

using nlohmann::json;

namespace {

// A 32-bit float as the shortest decimal that reads back as it, not its widened double.
double short_form(float v) { return std::stod(fmt::format("{}", v)); }

}  // namespace

Result music_catalog(Context&) {
  json out = json::array();
  for (const auto& m : qm_engine::assets::builtin_sounds()) {
    json row = {{"id", m.id}, {"title", m.title}, {"kind", m.kind}};
    if (m.group) row["group"] = *m.group;
    row["moods"] = m.moods;
    row["energy"] = m.energy;
    row["seconds"] = short_form(m.seconds);
    row["bpm"] = short_form(m.bpm);
    row["first_us"] = m.first_us;
    row["bar_offset"] = m.bar_offset;
    row["peaks"] = m.peaks;
    out.push_back(std::move(row));
  }
  return Answer(std::move(out));
}

Result broll_providers(Context&) {
  json out = json::array();
  for (const auto& p : qm_ai::broll::broll_providers())
    if (qm_ai::keys::has_provider_key(p.key)) out.push_back(p.name);
  return Answer(std::move(out));
}

}  // namespace qm_desktop::commands
