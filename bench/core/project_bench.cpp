// Reading and writing a whole project document of 10,000 clips as project.json holds it, beside
// nlohmann's own parse of the same text, with the peak heap each takes against the text's size.
// The open road (a package's project.json read, its paths placed, read as a project) is timed
// on the same text.
#include <malloc.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <stop_token>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "qm/core/edit/document.hpp"
#include "qm/core/edit/patch.hpp"
#include "qm/core/edit/project_text.hpp"
#include "qm/core/model/project/check.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/library/package/package.hpp"

// ---- heap accounting: every allocation of the program, by its usable size ----

namespace project_bench {

// Usable bytes now held through the operators below; each block is added and subtracted by the
// same malloc_usable_size, so a freed block leaves no remainder.
std::atomic<std::int64_t> g_live{0};
// The highest g_live seen since start_peak() last reset it.
std::atomic<std::int64_t> g_peak{0};

void note_alloc(void* p) {
  if (!p) return;
  const auto n = static_cast<std::int64_t>(malloc_usable_size(p));
  // fetch_add returns the value before the addition, so n is added again to get the total that
  // includes this block.
  const std::int64_t now = g_live.fetch_add(n, std::memory_order_relaxed) + n;
  std::int64_t peak = g_peak.load(std::memory_order_relaxed);
  // A failed exchange reloads peak with the value another thread stored, so the loop ends once
  // this total is stored or a higher one stands.
  while (now > peak && !g_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
  }
}

// Must run while the block is still allocated, because its size is asked of malloc.
void note_free(void* p) {
  if (p)
    g_live.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
}

void* allocate(std::size_t n) {
  // malloc(0) may return null, which the next line would take for running out of memory, so an
  // empty request asks for one byte.
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  note_alloc(p);
  return p;
}

void* allocate_aligned(std::size_t n, std::align_val_t a) {
  const auto align = static_cast<std::size_t>(a);
  // The size is rounded up to a multiple of the alignment, as aligned_alloc has long required: 100
  // bytes at alignment 64 become (100 + 63) / 64 * 64 = 128.
  void* p = std::aligned_alloc(align, ((n ? n : 1) + align - 1) / align * align);
  if (!p) throw std::bad_alloc();
  note_alloc(p);
  return p;
}

// Serves plain and aligned blocks alike, since free takes back what either malloc or aligned_alloc
// gave. The count comes first, as the size can't be read after the free.
void release(void* p) {
  note_free(p);
  std::free(p);
}

}  // namespace project_bench

// These replacements apply to the whole program, so the library's and nlohmann's use of new is
// counted too; memory taken by calling malloc directly is not.
void* operator new(std::size_t n) { return project_bench::allocate(n); }
void* operator new[](std::size_t n) { return project_bench::allocate(n); }
void* operator new(std::size_t n, std::align_val_t a) {
  return project_bench::allocate_aligned(n, a);
}
void* operator new[](std::size_t n, std::align_val_t a) {
  return project_bench::allocate_aligned(n, a);
}
// The no-throw forms too (temporary buffers of stable sorts use them): every allocation passes
// through the counts, and none is freed by an allocator other than its own.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  // allocate() reports failure by throwing, and an exception leaving a noexcept function would end
  // the program, so it is turned into the null this form promises.
  try {
    return project_bench::allocate(n);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return project_bench::allocate(n);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void operator delete(void* p, const std::nothrow_t&) noexcept { project_bench::release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { project_bench::release(p); }
void operator delete(void* p) noexcept { project_bench::release(p); }
void operator delete[](void* p) noexcept { project_bench::release(p); }
// The size passed in is ignored: release() asks malloc for the usable size, the same figure that
// was added on allocation.
void operator delete(void* p, std::size_t) noexcept { project_bench::release(p); }
void operator delete[](void* p, std::size_t) noexcept { project_bench::release(p); }
void operator delete(void* p, std::align_val_t) noexcept { project_bench::release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { project_bench::release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { project_bench::release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
  project_bench::release(p);
}

namespace project_bench {

namespace rec = qm_core::rec;
namespace project = qm_core::model::project;
namespace clip = qm_core::model::clip;
namespace media = qm_core::model::media;
namespace timeline = qm_core::model::timeline;
using project::Project;
using qm_core::Time;

constexpr std::size_t kClips = 10'000;
constexpr std::size_t kMedia = 40;
// 40 media of 250 words give 10,000 transcript words in all.
constexpr std::size_t kWordsPerMedia = 250;

// A small generator with a fixed seed, so each run builds the same project and timings can be
// compared between runs.
struct Lcg {
  std::uint64_t s = 0x2545f4914f6cdd1du;
  std::uint32_t next() {
    // The unsigned product wraps modulo 2^64, which is the generator's modulus.
    s = s * 6364136223846793005u + 1442695040888963407u;
    // Keeps the top 31 bits, as the low bits of such a generator repeat in short cycles; results
    // run from 0 to 2^31 - 1.
    return static_cast<std::uint32_t>(s >> 33);
  }
  // From 0 to 0.99999 in steps of 0.00001, never 1.
  float unit() { return static_cast<float>(next() % 100000) / 100000.0f; }
  rec::Uuid uuid() {
    rec::Uuid u;
    for (auto& b : u.bytes) b = static_cast<std::uint8_t>(next());
    // Sets the version 4 and variant bits of a random UUID: in byte 6, 0xAB becomes 0x4B; in byte
    // 8, 0xFF becomes 0xBF.
    u.bytes[6] = static_cast<std::uint8_t>((u.bytes[6] & 0x0F) | 0x40);
    u.bytes[8] = static_cast<std::uint8_t>((u.bytes[8] & 0x3F) | 0x80);
    return u;
  }
};

// Unwraps the result without handling an error, so it is meant for the fixed literals below, which
// must be valid for T.
template <class T>
T parsed(const char* text) {
  return rec::from_text<T>(text).value();
}

// Clips in the mix a long edit has: media clips with fades, titles, captions and shapes.
Project make_project() {
  // Every random value comes from this one sequence, so adding, removing or moving a draw changes
  // all the values after it and with them the text being measured.
  Lcg r;
  Project p = project::new_project("Benchmark: ten thousand clips");
  p.id = r.uuid();
  p.aspect = project::Aspect::tall();
  p.background = "#0B0B0F";

  // The contents and the fade are read once here and copied into the clips, which keeps JSON
  // parsing out of the clip loop.
  const auto title = parsed<clip::ClipContent>(
      R"({"type":"text","text":"Chapter","size":96.0,"weight":800,"color":"#FFFFFF","align":"center","font":"Inter"})");
  const auto shape = parsed<clip::ClipContent>(
      R"({"type":"shape","shape":"rectangle","fill":"#FF3366","stroke":null,"stroke_width":0.0,"corner_radius":24.0})");
  const auto fade = parsed<std::vector<qm_core::model::animation::Keyframe>>(
      R"([{"property":"opacity","time":0,"value":0.0,"easing":"ease_out"},{"property":"opacity","time":400000,"value":1.0}])");

  for (std::size_t m = 0; m < kMedia; ++m) {
    media::MediaRef ref;
    ref.id.uuid = r.uuid();
    ref.path = "media/take-" + std::to_string(m) + ".mp4";
    ref.kind = media::MediaKind::video;
    // In microseconds: from 60 s to just under 660 s.
    ref.duration = Time{static_cast<std::int64_t>(60'000'000 + r.next() % 600'000'000)};
    ref.width = 1920;
    ref.height = 1080;
    ref.has_audio = true;
    media::Transcript t;
    t.language = "en";
    t.engine = "on_device";
    std::int64_t at = 0;
    for (std::size_t w = 0; w < kWordsPerMedia; ++w) {
      const std::int64_t len = 150'000 + r.next() % 400'000;
      // Words 0, 17, 34 and so on to 238 are "um," with the last field set, 15 in each transcript.
      // They draw no number for their text, so the sequence moves on only for the others.
      t.words.push_back({w % 17 == 0 ? "um," : "word" + std::to_string(r.next() % 1000), Time{at},
                         Time{at + len}, w % 17 == 0});
      // Moves past the word and a gap of under 0.1 s, so words stay in time order and don't
      // overlap.
      at += len + r.next() % 100'000;
    }
    ref.transcript = std::move(t);
    // Twenty entries whose first field goes from 0 to 4.75 in steps of 0.25.
    for (int f = 0; f < 20; ++f) ref.faces.push_back({f * 0.25f, r.unit(), r.unit(), 0.2f, 0.3f});
    p.media.push_back(std::move(ref));
  }

  std::int64_t at = 0;
  for (std::size_t i = 0; i < kClips; ++i) {
    clip::Clip c;
    c.id.uuid = r.uuid();
    // Only the screen clips move `at` on, so the three clips after one start where it ends,
    // together with the next screen clip. If clip 0 lasts 2 s, clips 1 to 4 all start at 2 s.
    c.start = Time{at};
    // From 0.5 s to just under 4.5 s.
    c.duration = Time{static_cast<std::int64_t>(500'000 + r.next() % 4'000'000)};
    c.transform.x = r.unit();
    c.transform.y = r.unit();
    c.transform.width = 0.1f + r.unit();
    c.transform.height = 0.1f + r.unit();
    // From -15 to just under 15.
    c.transform.rotation = r.unit() * 30 - 15;
    switch (i % 4) {
      case 0:
        c.kind = clip::ClipKind::ScreenVideo;
        c.track = clip::TrackKind::Screen;
        // i is a multiple of 4 here and kMedia is 40, so these clips use media 0, 4, 8 and so on
        // to 36.
        c.media_id = p.media[i % kMedia].id;
        c.source_in = Time{static_cast<std::int64_t>(r.next() % 30'000'000)};
        c.keyframes = fade;
        at += c.duration.us;
        break;
      case 1:
        c.kind = clip::ClipKind::Title;
        c.track = clip::TrackKind::Titles;
        c.label = "Title " + std::to_string(i);
        c.content = title;
        break;
      case 2:
        c.kind = clip::ClipKind::Shape;
        c.track = clip::TrackKind::Shapes;
        // One of the three shape lanes that are added after this loop; the two ranges have to
        // agree.
        c.lane_index = static_cast<std::uint16_t>(r.next() % 3);
        c.content = shape;
        c.keyframes = fade;
        break;
      default:
        c.kind = clip::ClipKind::Music;
        c.track = clip::TrackKind::Music;
        // i is 3, 7, 11 and so on, which gives media 21, 9, 37 and so on: ten entries, none of
        // them used by the screen clips.
        c.media_id = p.media[(i * 7) % kMedia].id;
        // From 0.25 to just under 0.75.
        c.volume = 0.25f + r.unit() / 2;
        break;
    }
    p.timeline.clips.push_back(std::move(c));
  }
  for (std::uint16_t lane = 0; lane < 3; ++lane)
    p.timeline.lanes.push_back({{clip::TrackKind::Shapes, lane}, false, false, false, lane == 2});
  for (int k = 0; k < 50; ++k) {
    qm_core::model::marker::Marker m;
    m.id.uuid = r.uuid();
    m.time = Time{k * 1'000'000};
    m.title = "Marker " + std::to_string(k);
    p.timeline.markers.push_back(std::move(m));
  }
  // Blocks of 2 s begin every 3 s, which leaves 1 s between them; the last covers 597 s to 599 s.
  // The products are computed as int, so with 32 bits z can't go past 715.
  for (int z = 0; z < 200; ++z) {
    qm_core::model::zoom::ZoomBlock b;
    b.id.uuid = r.uuid();
    b.range = {Time{z * 3'000'000}, Time{z * 3'000'000 + 2'000'000}};
    b.target_x = r.unit();
    b.target_y = r.unit();
    b.strength = 1 + 2 * r.unit();
    p.timeline.zooms.push_back(b);
  }
  // `at` is now the sum of the screen clips' lengths, so the area ends with the last of them;
  // other clips may run past it.
  p.timeline.play_area = qm_core::Range{Time{0}, Time{at}};
  return p;
}

// Built on the first call and shared by the benchmarks after that. It is const, so those that edit
// work on their own copy.
const Project& doc() {
  static const Project p = make_project();
  return p;
}

// As project.json holds it.
const std::string& doc_text() {
  static const std::string t = rec::to_text(doc(), rec::Style::pretty);
  return t;
}

// Reports against the pretty text's size whatever the benchmark read or wrote, so all of them
// share one scale. `peak_from` is the value start_peak() returned.
void count(benchmark::State& state, std::int64_t peak_from) {
  const auto bytes = static_cast<double>(doc_text().size());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(doc_text().size()));
  state.counters["text_MB"] = bytes / 1e6;
  const double peak = static_cast<double>(g_peak.load() - peak_from);
  state.counters["peak_MB"] = peak / 1e6;
  // A peak of 30 MB over a 10 MB text would give 3.
  state.counters["peak_per_text_byte"] = peak / bytes;
}

// The peak above what was live when the measurement began.
std::int64_t start_peak() {
  // Call this after the inputs are built, so that they belong to the base and not to the peak.
  const std::int64_t live = g_live.load();
  g_peak.store(live);
  return live;
}

void BM_ProjectReadText(benchmark::State& state) {
  // Fetched before start_peak(), so the text and the project it was written from are already live
  // and don't count.
  const std::string& text = doc_text();
  const std::int64_t base = start_peak();
  for (auto _ : state) {
    auto p = rec::from_text<Project>(text);
    if (!p) state.SkipWithError(p.error().message.c_str());
    benchmark::DoNotOptimize(p);
  }
  count(state, base);
  // What the finished project itself holds, for scale.
  const std::int64_t before = g_live.load();
  // One more read, outside the timed loop and after count() has taken the peak. The parser's
  // temporaries are freed by the time it returns, so the growth in g_live is what p keeps.
  auto p = rec::from_text<Project>(text);
  state.counters["project_MB"] = static_cast<double>(g_live.load() - before) / 1e6;
  state.counters["sizeof_Clip"] = static_cast<double>(sizeof(clip::Clip));
}

// Takes the road in two steps, a generic JSON tree first and the project from it, to set against
// the direct read of BM_ProjectReadText.
void BM_ProjectReadTree(benchmark::State& state) {
  const std::string& text = doc_text();
  const std::int64_t base = start_peak();
  for (auto _ : state) {
    auto tree = rec::parse_json(text);
    // The tree is moved in, as it isn't needed again.
    auto p = rec::from_tree<Project>(std::move(*tree));
    if (!p) state.SkipWithError(p.error().message.c_str());
    benchmark::DoNotOptimize(p);
  }
  count(state, base);
}

void BM_ProjectNlohmannParse(benchmark::State& state) {
  const std::string& text = doc_text();
  const std::int64_t base = start_peak();
  for (auto _ : state) {
    // Stops at nlohmann's generic value; no Project is built from it.
    nlohmann::json j = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(j);
  }
  count(state, base);
}

// A package folder holding the text as its project.json, removed when the program ends.
struct Package {
  std::filesystem::path root;
  std::filesystem::path path;
  Package() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "qm-project-bench-XXXXXX").string();
    // mkdtemp writes the name it chose over the X's in place, which is why the pattern is a
    // mutable string.
    if (::mkdtemp(pattern.data()) != nullptr) root = pattern;
    path = root / "Benchmark.quillmont";
    std::filesystem::create_directories(path);
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the package is opened.
    std::ofstream(path / "project.json", std::ios::binary) << doc_text();
  }
  ~Package() {
    std::error_code ec;
    // The error_code form is used so that a failed removal doesn't throw out of a destructor.
    std::filesystem::remove_all(root, ec);
  }
};

void BM_ProjectOpenPackage(benchmark::State& state) {
  // Static because the library may call this function several times while settling the iteration
  // count; the folder is written once, ahead of start_peak().
  static const Package package;
  const std::int64_t base = start_peak();
  for (auto _ : state) {
    auto p = qm_library::package::open_project_package(package.path);
    if (!p) state.SkipWithError(p.error().message().c_str());
    benchmark::DoNotOptimize(p);
  }
  count(state, base);
}

void BM_ProjectWritePretty(benchmark::State& state) {
  const Project& p = doc();
  const std::int64_t base = start_peak();
  for (auto _ : state) {
    std::string s = rec::to_text(p, rec::Style::pretty);
    benchmark::DoNotOptimize(s);
  }
  count(state, base);
}

void BM_ProjectWriteCompact(benchmark::State& state) {
  const Project& p = doc();
  const std::int64_t base = start_peak();
  for (auto _ : state) {
    // The default style gives the compact text, yet the byte rate and the ratio are still taken
    // against the pretty text's size.
    std::string s = rec::to_text(p);
    benchmark::DoNotOptimize(s);
  }
  count(state, base);
}

void BM_ProjectRevision(benchmark::State& state) {
  const Project& p = doc();
  const std::int64_t base = start_peak();
  // No text is handed back here; the rate tells how fast the project is hashed per byte of its
  // pretty text.
  for (auto _ : state) benchmark::DoNotOptimize(project::revision_id(p));
  count(state, base);
}

// The revision after an edit of the first clip, as the kept text gives it: the first hash after
// opening, and the hash once the jumps over the blocks after the clip are made (as a worker makes
// them once a call has answered). What the jumps hold is counted against the bytes of the
// compact text.
void BM_ProjectRevisionJumps(benchmark::State& state) {
  namespace edit = qm_core::edit;
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    Project p = doc();
    // In the order a document keeps its clips.
    if (!edit::patch::apply({}, p)) state.SkipWithError("the project would not take an edit");
    edit::ProjectTextCache cache;
    const std::size_t compact = rec::to_text(p).size();
    // Fills the cache before the live bytes are read, so the count below covers what is added from
    // here on.
    std::uint64_t h = cache.fingerprint(p);
    const std::int64_t live = g_live.load();
    int k = 0;
    const auto edit_first = [&] {
      // The first clip is the hardest case: FNV-1a carries its state from byte to byte, so a
      // change at the front alters the state for all the text after it.
      clip::Clip before = p.timeline.clips.front();
      p.timeline.clips.front().label = "label " + std::to_string(++k);
      edit::ChangeList l;
      l.push_back(edit::change::ClipChanged{std::move(before), p.timeline.clips.front()});
      // The cache is told of the old and new clip before it is asked for a hash; only the hash
      // itself is timed.
      cache.forget(l);
      const auto t0 = Clock::now();
      h = cache.fingerprint(p);
      return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    };
    const double first_ms = edit_first();
    // A default stop_token can never be asked to stop, so the work isn't cut short.
    cache.make_jumps(std::stop_token{});
    double last_ms = 0;
    // Adds a twentieth of each time, which leaves the mean of 20 edits.
    for (int i = 0; i < 20; ++i) last_ms += edit_first() / 20;
    // Checks the last kept hash against one computed over the whole compact text, so a fast but
    // wrong answer fails the run.
    if (h != qm_core::edit::project_text::fnv1a(0xcbf29ce484222325u, rec::to_text(p)))
      state.SkipWithError("the kept revision is not the hash of the text");
    state.counters["compact_MB"] = static_cast<double>(compact) / 1e6;
    state.counters["jumps_per_text_byte"] =
        static_cast<double>(g_live.load() - live) / static_cast<double>(compact);
    state.counters["first_hash_ms"] = first_ms;
    state.counters["jumped_hash_ms"] = last_ms;
    // 21: one edit before the jumps and 20 after.
    state.counters["hashes"] = k;
  }
}

// What a document opened on this project prepares before its first edit, step by step: the
// package text (every clip's indented text, each read back), the revision (every compact text
// and the hash over them), the whole-project check and the jumps over the hash's blocks.
void BM_DocumentPrepareSteps(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const auto ms = [](Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  };
  double package = 0, revision = 0, check = 0, jumps = 0;
  for (auto _ : state) {
    // Copying the project, ordering its clips and building the document stay out of the time.
    state.PauseTiming();
    Project p = doc();
    if (!qm_core::edit::patch::apply({}, p))
      state.SkipWithError("the project would not take an edit");
    qm_core::edit::Document d(std::move(p));
    state.ResumeTiming();
    // The four steps run on one document in this order, and each counter holds the time of its own
    // step alone; changing the order could move work from one counter to another.
    auto t0 = Clock::now();
    if (!d.package_snapshot()) state.SkipWithError("the package text would not read back");
    package += ms(t0);
    t0 = Clock::now();
    benchmark::DoNotOptimize(d.fingerprint());
    revision += ms(t0);
    t0 = Clock::now();
    benchmark::DoNotOptimize(qm_core::model::project::check_after_edit(d.project()).has_value());
    check += ms(t0);
    t0 = Clock::now();
    // Nobody requests a stop on this source, so prepare() runs to its end.
    std::stop_source never;
    d.prepare(never.get_token());
    jumps += ms(t0);
  }
  // The sums are divided by the iterations, so the counters are means for one document.
  const auto n = static_cast<double>(state.iterations());
  state.counters["package_ms"] = package / n;
  state.counters["revision_ms"] = revision / n;
  state.counters["check_ms"] = check / n;
  state.counters["jumps_ms"] = jumps / n;
}

BENCHMARK(BM_ProjectReadText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProjectReadTree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProjectNlohmannParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProjectOpenPackage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProjectWritePretty)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProjectWriteCompact)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProjectRevision)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DocumentPrepareSteps)->Unit(benchmark::kMillisecond);
// One iteration, since the body times its own 21 edits and each pass would overwrite the counters
// of the one before.
BENCHMARK(BM_ProjectRevisionJumps)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace project_bench
