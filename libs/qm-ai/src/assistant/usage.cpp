/*
 * Adds up the tokens and cost of assistant replies. add_reply_usage reads the counts from one
 * reply, looks up prices for its model and adds to the caller's running Usage, which usage_json
 * then turns into JSON. A reply without usage changes nothing.
 */
#include <fmt/format.h>

#include "qm/ai/assistant.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/languages/models.hpp"

namespace qm_ai::assistant {

namespace {

// A path that is missing, negative or not a whole number counts as 0, so an odd reply can't throw
// or wrap round to a huge count.
std::uint64_t count_at(const nlohmann::json& usage, const char* pointer) {
  const nlohmann::json::json_pointer p(pointer);
  if (!usage.contains(p)) return 0;
  const auto& v = usage.at(p);
  if (v.is_number_unsigned()) return v.get<std::uint64_t>();
  if (v.is_number_integer() && v.get<std::int64_t>() >= 0)
    return static_cast<std::uint64_t>(v.get<std::int64_t>());
  return 0;
}

}  // namespace

void add_reply_usage(Usage& totals, const nlohmann::json& reply) {
  if (!reply.is_object()) return;
  const auto u = reply.find("usage");
  if (u == reply.end()) return;
  const nlohmann::json& usage = *u;
  const std::uint64_t inp = count_at(usage, "/input_tokens");
  const std::uint64_t cc = count_at(usage, "/cache_creation_input_tokens");
  const std::uint64_t h1 = count_at(usage, "/cache_creation/ephemeral_1h_input_tokens");
  // Without the breakdown by lifetime, the whole cache creation count is taken as five-minute
  // writes; with it, the two parts are read separately.
  const bool has_breakdown = usage.is_object() && usage.contains("cache_creation");
  const std::uint64_t m5 =
      has_breakdown ? count_at(usage, "/cache_creation/ephemeral_5m_input_tokens") : cc;
  const std::uint64_t cr = count_at(usage, "/cache_read_input_tokens");
  const std::uint64_t out = count_at(usage, "/output_tokens");
  std::string model;
  if (const auto m = reply.find("model"); m != reply.end() && m->is_string()) model = *m;
  const auto unpriced = reply.find("unpriced");
  const bool marked = unpriced != reply.end() && unpriced->is_boolean() && unpriced->get<bool>();

  std::optional<qm_languages::models::Prices> prices;
  if (!marked) {
    // The total and its parts describe the same tokens, so the larger is used, not the sum: 1000
    // in all, split 600 and 400, with 50 input and 200 read makes 1250.
    const std::uint64_t prompt = std::max(cc, h1 + m5) + inp + cr;
    prices = qm_languages::models::price_for_model(*qm_languages::models::current_catalog(), model,
                                                   prompt);
  }
  totals.input += inp;
  totals.cache_read += cr;
  totals.output += out;
  // The flag is never cleared here, so one reply without prices marks the totals from then on.
  if (!prices) {
    totals.unpriced = true;
    return;
  }
  totals.cache_write_5m += m5;
  totals.cache_write_1h += h1;
  const auto& p = *prices;
  // Prices are per million tokens, in the order input, five-minute write, one-hour write, cache
  // read, output. At a price of 3, 2000 input tokens add 0.006.
  totals.cost_usd += (static_cast<double>(inp) * p[0] + static_cast<double>(m5) * p[1] +
                      static_cast<double>(h1) * p[2] + static_cast<double>(cr) * p[3] +
                      static_cast<double>(out) * p[4]) /
                     1'000'000.0;
}

nlohmann::json usage_json(const Usage& t) {
  nlohmann::json j = nlohmann::json::object();
  j["unpriced"] = t.unpriced;
  j["input"] = t.input;
  j["cache_write_5m"] = t.cache_write_5m;
  j["cache_write_1h"] = t.cache_write_1h;
  j["cache_read"] = t.cache_read;
  j["output"] = t.output;
  j["cost_usd"] = t.cost_usd;
  return j;
}

std::string unreadable_answer(const qm_core::rec::ReadError& fault) {
  std::string text = "unreadable answer (" + fault.message;
  if (fault.line > 0) text += fmt::format(" at line {} column {}", fault.line, fault.column);
  return text + ")";
}

}  // namespace qm_ai::assistant
