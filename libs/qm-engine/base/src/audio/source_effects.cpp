#include "audio/source_effects.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <thread>

namespace qm_engine::audio {

namespace {

constexpr std::size_t kMaxThreads = 8;

// Non-finite samples become silence and the rest is held to full scale; answers what it found.
struct Mended {
  bool non_finite = false, over = false;
};
Mended mend(std::span<float> samples) noexcept {
  Mended m;
  for (float& v : samples) {
    if (!std::isfinite(v)) {
      v = 0.0f;
      m.non_finite = true;
    } else if (v > 1.0f || v < -1.0f) {
      v = std::clamp(v, -1.0f, 1.0f);
      m.over = true;
    }
  }
  return m;
}

void process(SourceJob& job) {
  const MixSource& s = *job.source;
  SourceEffects& e = *job.effects;
  if (s.dereverb > 0) {
    if (!e.dereverber) e.dereverber.emplace(std::isinf(s.dereverb) ? 0.0f : s.dereverb);
    e.dereverber->process(job.samples);
  }
  if (s.enhance > 0) {
    if (!e.enhancer) {
      e.enhancer.emplace();
      e.enhancer->set_amount(s.enhance);
    }
    e.enhancer->process(job.samples);
  }
  if (s.voice_values) {
    if (!e.voice_chain) e.voice_chain.emplace(*s.voice_values);
    e.voice_chain->update(*s.voice_values);
    e.voice_chain->process(job.samples);
  }
  if (s.character) {
    if (!e.character || e.character->character() != *s.character) e.character.emplace(*s.character);
    e.character->process(job.samples, s.character_amount);
  }
  if (s.space_kind) {
    if (!e.reverb || e.reverb->kind() != *s.space_kind) e.reverb.emplace(*s.space_kind);
    e.reverb->process(job.samples, s.space_mix);
  }
  const Mended m = mend(job.samples);
  if (m.non_finite) {
    // A state that let a non-finite value through would keep feeding it back.
    std::fprintf(stderr, "[audio] clip %s: its effects gave non-finite samples; they were silenced and the effects start afresh\n",
                 s.clip_id.to_string().c_str());
    e = SourceEffects{};
    e.clamp_reported = true;
  } else if (m.over && !e.clamp_reported) {
    std::fprintf(stderr, "[audio] clip %s: its effects went over full scale; the peaks were clamped\n",
                 s.clip_id.to_string().c_str());
    e.clamp_reported = true;
  }
}

}  // namespace

bool heavy(const MixSource& s) noexcept {
  return s.dereverb > 0 || s.enhance > 0 || s.voice_values || s.character || s.space_kind;
}

void run_source_jobs(std::span<SourceJob> jobs) {
  const auto heavy_jobs = static_cast<std::size_t>(
      std::ranges::count_if(jobs, [](const SourceJob& j) { return heavy(*j.source); }));
  const std::size_t parallel = std::thread::hardware_concurrency();
  std::size_t w = std::min(parallel, heavy_jobs);
  if (heavy_jobs < 2 || parallel == 0 || w <= 1) {
    for (auto& job : jobs) process(job);
    return;
  }
  w = std::min(w, kMaxThreads);
  const std::size_t run = (jobs.size() + w - 1) / w;
  // The calling thread takes the first run itself rather than wait idle.
  std::vector<std::jthread> threads;
  for (std::size_t first = run; first < jobs.size(); first += run) {
    const auto part = jobs.subspan(first, std::min(run, jobs.size() - first));
    threads.emplace_back([part] {
      for (auto& job : part) process(job);
    });
  }
  for (auto& job : jobs.first(std::min(run, jobs.size()))) process(job);
}

}  // namespace qm_engine::audio
