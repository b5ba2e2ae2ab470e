/*
 * Reads arguments out of an export request's JSON and words the refusals that hold an export back.
 * The readers answer "nothing" or false for an argument of the wrong kind instead of failing, and
 * a refusal is empty when there is nothing to object to.
 */
#include "qm/engine/export/preflight.hpp"

#include <nlohmann/json.hpp>

namespace qm_engine::export_ {

std::optional<std::uint64_t> optional_uint_arg(const nlohmann::json& args, std::string_view name) {
  if (!args.is_object()) return std::nullopt;
  const auto it = args.find(name);
  if (it == args.end()) return std::nullopt;
  // Our JSON reader keeps 1920.0 a float and 1920 an integer, so the kind says how it was written.
  if (it->is_number_unsigned()) return it->get<std::uint64_t>();
  // A value built in code from a signed integer is stored as signed even when it is positive, so 5
  // made that way still counts, while -1 gives nothing.
  if (it->is_number_integer() && it->get<std::int64_t>() >= 0)
    return static_cast<std::uint64_t>(it->get<std::int64_t>());
  return std::nullopt;
}

bool check_waived(const nlohmann::json& args, std::string_view name) {
  if (!args.is_object()) return false;
  const auto it = args.find(name);
  return it != args.end() && it->is_boolean() && it->get<bool>();
}

std::optional<std::string> review_refusal(const nlohmann::json& findings) {
  if (!findings.is_array() || findings.empty()) return std::nullopt;
  // With the replace handler, text that isn't valid UTF-8 gets a substitute character; the default
  // handler would throw.
  return "Not exported: fix these first, they're what makes a video look amateur: " +
         findings.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
         ". Only if the person asked for it this way, pass accept_review: true and tell them why.";
}

std::optional<std::string> sample_words_refusal(const std::vector<std::string>& entries) {
  if (entries.empty()) return std::nullopt;
  std::string joined;
  for (const std::string& e : entries) {
    if (!joined.empty()) joined += "; ";
    joined += e;
  }
  return "This still shows sample words: " + joined +
         ". Replace them with preset_variables_set, or pass allow_samples: true if the person "
         "wants them.";
}

}  // namespace qm_engine::export_
