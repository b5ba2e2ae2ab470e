// The benchmarks' shared project: one-second titles laid end to end, added through tool calls.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace qm_bench {

inline bool failed(const nlohmann::json& result) { return result.value("isError", false); }

inline nlohmann::json answer_of(const nlohmann::json& result) {
  return nlohmann::json::parse(result.at("content").at(0).at("text").get<std::string>());
}

// Adds `clips` titles in batches of 100 through `batch` (the arguments of one "batch" call in,
// its tool result out) and appends their ids to `ids`; stops at the first batch that fails.
template <class Batch>
void add_titles(std::size_t clips, Batch batch, std::vector<std::string>& ids) {
  using nlohmann::json;
  constexpr std::size_t per_batch = 100;
  for (std::size_t done = 0; done < clips; done += per_batch) {
    json calls = json::array();
    for (std::size_t i = done; i < std::min(clips, done + per_batch); ++i)
      calls.push_back({{"command", "clip_add_text"},
                       {"args",
                        {{"text", "Title number " + std::to_string(i)},
                         {"start", static_cast<std::int64_t>(i) * 1'000'000},
                         {"duration", 1'000'000}}}});
    const json r = batch(json{{"label", "Titles"}, {"calls", calls}});
    if (failed(r)) {
      std::fprintf(stderr, "[bench] the batch failed: %s\n", r.dump().c_str());
      return;
    }
    const json answer = answer_of(r);
    if (!answer.contains("added_clip_ids")) {
      std::fprintf(stderr, "[bench] the batch answered: %s\n", answer.dump().c_str());
      return;
    }
    for (const json& id : answer.at("added_clip_ids")) ids.push_back(id);
  }
}

}  // namespace qm_bench
