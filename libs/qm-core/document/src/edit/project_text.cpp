#include "qm/core/edit/project_text.hpp"
#include "qm/core/edit/pretty_from_compact.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>
#include <variant>

namespace qm_core::edit {

namespace {

constexpr std::uint64_t fnv_basis = 0xcbf29ce484222325u;

constexpr std::uint64_t fnv_prime = 0x100000001b3u;

// Byte by byte, eight bytes to a load.
std::uint64_t fnv(std::uint64_t h, std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t n = bytes.size();
  for (; n >= 8; n -= 8, p += 8) {
    unsigned char b[8];
    std::memcpy(b, p, 8);
    h = (h ^ b[0]) * fnv_prime;
    h = (h ^ b[1]) * fnv_prime;
    h = (h ^ b[2]) * fnv_prime;
    h = (h ^ b[3]) * fnv_prime;
    h = (h ^ b[4]) * fnv_prime;
    h = (h ^ b[5]) * fnv_prime;
    h = (h ^ b[6]) * fnv_prime;
    h = (h ^ b[7]) * fnv_prime;
  }
  for (; n; --n, ++p) h = (h ^ static_cast<unsigned char>(*p)) * fnv_prime;
  return h;
}

// Where the lists sit in each style: the timeline is the first object member written after a
// few plain members (whose strings escape every quote), its clips its first member, and the
// media list the member after it.
struct Marks {
  std::string_view timeline_key;
  std::string_view clips_key;
  std::string_view media_key;
};
constexpr Marks compact_marks{"\"timeline\":", "{\"clips\":[", ",\"media\":["};
constexpr Marks pretty_marks{"\"timeline\": ", "{\n    \"clips\": [", ",\n  \"media\": ["};

// Puts the lists back however the writing ends.
struct Lent {
  model::project::Project& project;
  std::vector<model::clip::Clip> clips;
  std::vector<model::media::MediaRef> media;
  std::vector<std::string> notes;
  bool take_notes;
  Lent(model::project::Project& p, bool without_notes)
      : project(p),
        clips(std::move(p.timeline.clips)),
        media(std::move(p.media)),
        take_notes(without_notes) {
    p.timeline.clips.clear();
    p.media.clear();
    if (take_notes) {
      notes = std::move(p.metadata.recovery_notes);
      p.metadata.recovery_notes.clear();
    }
  }
  ~Lent() {
    project.timeline.clips = std::move(clips);
    project.media = std::move(media);
    if (take_notes) project.metadata.recovery_notes = std::move(notes);
  }
  Lent(const Lent&) = delete;
  Lent& operator=(const Lent&) = delete;
};

// The recovery notes are said once, when the project opens; a package never keeps them.
struct NotesOut {
  model::project::Project& project;
  std::vector<std::string> notes;
  explicit NotesOut(model::project::Project& p)
      : project(p), notes(std::move(p.metadata.recovery_notes)) {
    p.metadata.recovery_notes.clear();
  }
  ~NotesOut() { project.metadata.recovery_notes = std::move(notes); }
  NotesOut(const NotesOut&) = delete;
  NotesOut& operator=(const NotesOut&) = delete;
};

// A record written alone at depth 0, as it stands at `spaces` of indentation.
std::string indented(std::string text, std::size_t spaces) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (char c : text) {
    out += c;
    if (c == '\n') out.append(spaces, ' ');
  }
  return out;
}

// A clip's and a media entry's indentation inside the project.
constexpr std::size_t clip_spaces = 6;
constexpr std::size_t media_spaces = 4;

}  // namespace

std::uint64_t project_text::fnv1a(std::uint64_t h, std::string_view bytes) { return fnv(h, bytes); }

project_text::FnvJumpMaker::FnvJumpMaker() {
  for (std::size_t j = 0; j < lanes_.size(); ++j) lanes_[j] = j;
}

namespace {

// Each byte goes to all 256 lanes at once, a loop the compiler turns into vector steps. The
// 64-bit products are one instruction a vector only where the processor has them (AVX-512), so
// the loop is made for each level and the one the processor runs is picked when the program
// loads: a tenth of the time with them.
#if defined(__x86_64__)
[[gnu::target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")]]
#endif
void fnv_lanes(std::uint64_t* lanes, std::string_view bytes) {
  std::uint64_t h[256];
  std::memcpy(h, lanes, sizeof h);
  for (const char c : bytes) {
    const std::uint64_t b = static_cast<unsigned char>(c);
    for (std::size_t j = 0; j < 256; ++j) h[j] = (h[j] ^ b) * fnv_prime;
  }
  std::memcpy(lanes, h, sizeof h);
}

}  // namespace

void project_text::FnvJumpMaker::add(std::string_view bytes) {
  fnv_lanes(lanes_.data(), bytes);
  count_ += bytes.size();
}

project_text::FnvJump project_text::then(const FnvJump& first, const FnvJump& second) {
  FnvJump out;
  out.power = first.power * second.power;
  for (std::uint64_t low = 0; low < 256; ++low) {
    const std::uint64_t mid = low * first.power + first.add[low];
    out.add[low] = first.add[low] * second.power + second.add[mid & 0xffu];
  }
  return out;
}

project_text::FnvJump project_text::FnvJumpMaker::jump() const {
  FnvJump out;
  std::uint64_t base = fnv_prime;
  for (std::uint64_t e = count_; e; e >>= 1) {
    if (e & 1) out.power *= base;
    base *= base;
  }
  // Lane j started from j: its end is j * power plus what the low byte j adds.
  for (std::size_t j = 0; j < lanes_.size(); ++j) out.add[j] = lanes_[j] - j * out.power;
  return out;
}

namespace {

// The jump over `n` pieces (`at(k)` the k-th), a comma before each but the first, and before the
// first too when `comma_first`; none when stopped, which lets go between pieces (a block takes up
// to a few milliseconds).
template <class At>
std::optional<project_text::FnvJump> jump_over(std::size_t n, bool comma_first, At&& at,
                                               const std::stop_token& stop) {
  project_text::FnvJumpMaker maker;
  for (std::size_t k = 0; k < n; ++k) {
    if (stop.stop_requested()) return std::nullopt;
    if (k || comma_first) maker.add(",");
    maker.add(at(k));
  }
  return maker.jump();
}

constexpr std::size_t run_length = 64;
constexpr std::size_t none = static_cast<std::size_t>(-1);

// Once a block holds `block_least` bytes it ends after the first piece whose id hashes to the
// mask under it (one piece in eight), and at `block_cap` bytes in any case. A jump holds 2 KB,
// so blocks of at least 4 KB keep jumps under half a byte per byte of text.
constexpr std::size_t block_least = 4 * 1024;
constexpr std::size_t block_mask = 7;
constexpr std::size_t block_cap = 32 * 1024;
// A block ends its group when the same hash, past the block mask's bits, holds this mask too.
constexpr std::size_t group_shift = 3;
constexpr std::size_t group_mask = 15;
// Whether the block holding piece `i` of `n`, `bytes` long with it, ends there, and whether that
// block then ends its group.
bool ends_block(const std::vector<rec::Uuid>& ids, std::size_t i, std::size_t n,
                std::size_t bytes) {
  return i + 1 == n || bytes >= block_cap ||
         (bytes >= block_least && (project_text::UuidHash{}(ids[i]) & block_mask) == block_mask);
}
bool ends_group(const std::vector<rec::Uuid>& ids, std::size_t i, std::size_t n) {
  return i + 1 == n ||
         ((project_text::UuidHash{}(ids[i]) >> group_shift) & group_mask) == group_mask;
}
// Text around the lists shorter than this is hashed as it is.
constexpr std::size_t jump_least = 1024;
// Where no one makes the jumps apart from the calls, a hash makes some as it goes: the bytes it
// may spend on them besides the new text it meets (the last one it makes may take it past). A
// jump costs about a hundred times the plain hash of its bytes, so this keeps such a hash within
// a couple of milliseconds more.
constexpr std::size_t jump_floor = 16 * 1024;

// Calls `make(k)` for every k below n, on up to eight threads when there are at least `least`
// calls for each; a call writes only its own results. The threads are the caller's (they share
// its priority) and end before this returns.
template <class Make>
void side_by_side(std::size_t n, std::size_t least, Make&& make) {
  // Asked once: each asking reads the processors' list from the system's files.
  static const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t threads = std::min<std::size_t>({cores, 8, n / least});
  if (threads <= 1) {
    for (std::size_t k = 0; k < n; ++k) make(k);
    return;
  }
  std::atomic<std::size_t> next{0};
  const std::size_t chunk = std::max<std::size_t>(1, least / 8);
  const auto work = [&] {
    for (std::size_t from; (from = next.fetch_add(chunk)) < n;)
      for (std::size_t k = from; k < std::min(n, from + chunk); ++k) make(k);
  };
  std::vector<std::jthread> helpers;
  helpers.reserve(threads - 1);
  for (std::size_t t = 1; t < threads; ++t) helpers.emplace_back(work);
  work();
}

// Records' texts written side by side: at least this many for each thread.
constexpr std::size_t texts_per_thread = 256;

// The order the patch writer keeps the clips in.
bool writer_less(const model::clip::Clip& a, const model::clip::Clip& b) {
  if (a.track != b.track) return a.track < b.track;
  if (a.lane_index != b.lane_index) return a.lane_index < b.lane_index;
  if (a.start != b.start) return a.start < b.start;
  return a.id < b.id;
}

template <class Runs>
void join_runs(std::string& out, const Runs& runs) {
  bool first = true;
  for (const auto& run : runs)
    for (const project_text::Piece& p : *run) {
      if (!first) out += ',';
      first = false;
      out += *p;
    }
}

}  // namespace

// ---- snapshots ----

CompactSnapshot::CompactSnapshot(std::string whole)
    : head_(std::make_shared<const std::string>(std::move(whole))), size_(head_->size()) {}

std::size_t CompactSnapshot::size() const { return size_; }

std::string CompactSnapshot::text() const {
  std::string out;
  out.reserve(size_);
  if (head_) out += *head_;
  if (!middle_) return out;
  join_runs(out, clips_);
  out += *middle_;
  join_runs(out, media_);
  out += *tail_;
  return out;
}

// ---- the compact pieces ----

const project_text::Piece& ProjectTextCache::PieceList::at(std::size_t i) const {
  return (*runs[i / run_length])[i % run_length];
}

void ProjectTextCache::PieceList::set(std::size_t i, Piece p) {
  auto& run = runs[i / run_length];
  if (run.use_count() > 1) run = std::make_shared<project_text::Run>(*run);
  Piece& slot = (*run)[i % run_length];
  bytes = bytes - slot->size() + p->size();
  if (!blocks.empty()) {
    Block& b = blocks[block_of(i)];
    b.bytes = b.bytes - slot->size() + p->size();
    b.slot.renew();
  }
  slot = std::move(p);
}

std::size_t ProjectTextCache::PieceList::block_of(std::size_t i) const {
  const auto it = std::upper_bound(blocks.begin(), blocks.end(), i,
                                   [](std::size_t k, const Block& b) { return k < b.first; });
  return static_cast<std::size_t>(it - blocks.begin()) - 1;
}

ProjectTextCache::OldBlocks ProjectTextCache::old_blocks(PieceList& list) {
  OldBlocks old;
  old.pieces.reserve(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) old.pieces.push_back(list.at(i).get());
  old.blocks = std::move(list.blocks);
  list.blocks.clear();
  return old;
}

void ProjectTextCache::reblock(PieceList& list, OldBlocks old, std::size_t& first_changed) {
  // Pieces are never shared between two places of a list, so a block is known by its first.
  // Two pointers equal only when they are one piece: every piece of the list now was made
  // while the old ones were still held.
  std::unordered_map<const std::string*, std::size_t> by_first;
  by_first.reserve(old.blocks.size());
  for (std::size_t b = 0; b < old.blocks.size(); ++b)
    by_first.emplace(old.pieces[old.blocks[b].first], b);
  const std::size_t n = list.size();
  list.blocks.clear();
  Block cur;
  std::size_t old_end = 0;  // the first old block not ending before the current block's end
  for (std::size_t i = 0; i < n; ++i) {
    cur.bytes += list.at(i)->size() + (i ? 1 : 0);
    if (!ends_block(list.ids, i, n, cur.bytes)) continue;
    cur.end = i + 1;
    cur.ends_group = ends_group(list.ids, i, n);
    if (const auto it = by_first.find(list.at(cur.first).get()); it != by_first.end()) {
      const Block& was = old.blocks[it->second];
      bool same =
          was.end - was.first == cur.end - cur.first && (was.first == 0) == (cur.first == 0);
      for (std::size_t k = 0; same && k < cur.end - cur.first; ++k)
        same = old.pieces[was.first + k] == list.at(cur.first + k).get();
      // The state after it holds while everything before it is unchanged too; a hash resumes
      // no later than the first change, and so recomputes it otherwise.
      if (same) {
        cur.after = was.after;
        cur.slot = was.slot;
        cur.group = was.group;
        cur.group_texts = was.group_texts;
      }
    }
    // Edits in place change pieces' sizes without moving where blocks end, so blocks cut anew
    // from the list's start may end elsewhere before the first change too. The state after
    // such a block is the one after the same piece before, when an old block ended there;
    // otherwise nothing holds it, and the hash goes back to the block's start.
    if (cur.end <= first_changed) {
      while (old_end < old.blocks.size() && old.blocks[old_end].end < cur.end) ++old_end;
      if (old_end < old.blocks.size() && old.blocks[old_end].end == cur.end &&
          old.blocks[old_end].after)
        cur.after = old.blocks[old_end].after;
      else
        first_changed = cur.first;
    }
    list.blocks.push_back(std::move(cur));
    cur = Block{};
    cur.first = i + 1;
  }
}

void ProjectTextCache::PieceList::clear() {
  ids.clear();
  runs.clear();
  pretty.clear();
  pretty_runs.clear();
  pretty_due.clear();
  pretty_anywhere = true;
  pretty_from = none;
  index.clear();
  blocks.clear();
  dirty.clear();
  bytes = 0;
  reshaped = true;
  was_sorted = false;
}

void ProjectTextCache::forget(const ChangeList& list) {
  if (!list.empty()) jumps_due_ = true;
  // A list may be written either way (undo writes its inverse), so a clip stands where either
  // side of an entry puts it, or nowhere.
  const auto place = [this](const model::clip::Clip& c) {
    clip_keys_[c.id.uuid].push_back({c.track, c.lane_index, c.start, c.id});
  };
  for (const Change& c : list) {
    std::visit(
        [&](const auto& e) {
          using E = std::decay_t<decltype(e)>;
          if constexpr (std::is_same_v<E, change::ClipAdded> ||
                        std::is_same_v<E, change::ClipRemoved>) {
            // A record taken out and put back under its id may come back changed.
            clips_.reshaped = true;
            clips_.dirty.insert(e.clip.id.uuid);
            place(e.clip);
          } else if constexpr (std::is_same_v<E, change::ClipChanged>) {
            clips_.dirty.insert(e.before.id.uuid);
            clips_.dirty.insert(e.after.id.uuid);
            place(e.before);
            place(e.after);
          } else if constexpr (std::is_same_v<E, change::MediaAdded> ||
                               std::is_same_v<E, change::MediaRemoved>) {
            media_.reshaped = true;
            media_.dirty.insert(e.media.id.uuid);
          } else if constexpr (std::is_same_v<E, change::MediaChanged>) {
            media_.dirty.insert(e.before.id.uuid);
            media_.dirty.insert(e.after.id.uuid);
          } else {
            shell_dirty_ = true;
          }
        },
        static_cast<const ChangeBase&>(c));
  }
}

void ProjectTextCache::forget_all() {
  shell_dirty_ = true;
  head_.reset();
  middle_.reset();
  tail_.reset();
  clips_.clear();
  media_.clear();
  clip_keys_.clear();
  resume_ = 0;
  jumps_due_ = true;
}

std::optional<ProjectTextCache::CompactShell> ProjectTextCache::compact_shell(
    model::project::Project& project) const {
  Shell s = shell(project, false);
  if (!s.spliceable) return std::nullopt;
  CompactShell out;
  const std::string_view t = s.text;
  out.head = t.substr(0, s.clips_at);
  out.middle = t.substr(s.clips_at, s.media_at - s.clips_at);
  out.tail = t.substr(s.media_at);
  return out;
}

template <class Record>
bool ProjectTextCache::sync_list(PieceList& list, const std::vector<Record>& records,
                                 std::size_t& first_changed) {
  first_changed = none;
  if (list.reshaped || records.size() != list.size())
    return bring_in_line(list, records, first_changed);
  if (list.dirty.empty()) return true;

  // Records changed in place keep their places, unless the change moved a clip in the list's
  // order. In a list kept in order the other clips keep their order, so a clip still where it
  // stood means none of them moved either.
  std::vector<std::size_t> places;
  places.reserve(list.dirty.size());
  constexpr bool clips = std::is_same_v<Record, model::clip::Clip>;
  const bool may_stay = !clips || list.was_sorted;
  for (const Uuid& id : list.dirty) {
    const auto it = list.index.find(id);
    // Without adds or removals an id that wasn't there isn't there now: its write was refused.
    if (it == list.index.end()) continue;
    if (may_stay && records[it->second].id.uuid != id && list.dirty.size() == 1) {
      // One clip moved in the order: the clips it passed shift by one place.
      if (!move_one(list, records, it->second, first_changed))
        return bring_in_line(list, records, first_changed);
      list.dirty.clear();
      return true;
    }
    if (!may_stay || records[it->second].id.uuid != id)
      return bring_in_line(list, records, first_changed);
    places.push_back(it->second);
  }
  for (std::size_t i : places) {
    auto piece = std::make_shared<const std::string>(rec::to_text(records[i], rec::Style::compact));
    if (*piece == *list.at(i)) continue;
    fresh_bytes_ += piece->size();
    list.set(i, std::move(piece));
    list.pretty[i].reset();
    // An owner that never asks for the package text keeps no longer a list than the records.
    if (list.pretty_due.size() < list.size()) {
      list.pretty_due.push_back(i);
    } else {
      list.pretty_due.clear();
      list.pretty_anywhere = true;
    }
    first_changed = std::min(first_changed, i);
  }
  list.dirty.clear();
  return true;
}

template <class Record>
bool ProjectTextCache::move_one(PieceList& list, const std::vector<Record>& records,
                                std::size_t from, std::size_t& first_changed) {
  const std::size_t n = records.size();
  const Uuid id = list.ids[from];
  // The nearest place holding it, looking both ways.
  std::size_t to = none;
  for (std::size_t d = 1; to == none; ++d) {
    const bool right = from + d < n;
    const bool left = d <= from;
    if (!right && !left) return false;
    if (right && records[from + d].id.uuid == id) to = from + d;
    if (to == none && left && records[from - d].id.uuid == id) to = from - d;
  }
  // The clips in between are those that stood one place further on, in the same order.
  const bool later = to > from;
  const std::size_t lo = later ? from : to + 1;
  const std::size_t hi = later ? to : from + 1;
  for (std::size_t k = lo; k < hi; ++k)
    if (records[k].id.uuid != list.ids[later ? k + 1 : k - 1]) return false;
  // The moved piece is held until the blocks are made again, so no new piece takes its place.
  const Piece moved = list.at(from);
  OldBlocks old = old_blocks(list);
  const auto shift = [&](std::size_t k, std::size_t source) {
    Piece p = list.at(source);
    list.set(k, std::move(p));
    list.ids[k] = list.ids[source];
    list.pretty[k] = list.pretty[source];
    list.index[list.ids[k]] = k;
  };
  if (later)
    for (std::size_t k = from; k < to; ++k) shift(k, k + 1);
  else
    for (std::size_t k = from; k > to; --k) shift(k, k - 1);
  list.ids[to] = id;
  list.index[id] = to;
  list.set(to, std::make_shared<const std::string>(rec::to_text(records[to], rec::Style::compact)));
  fresh_bytes_ += list.at(to)->size();
  list.pretty[to].reset();
  list.pretty_anywhere = true;
  first_changed = std::min(from, to);
  reblock(list, std::move(old), first_changed);
  return true;
}

template <class Record>
bool ProjectTextCache::realign(PieceList& list, const std::vector<Record>& records,
                               std::size_t& first_changed) {
  if constexpr (std::is_same_v<Record, model::clip::Clip>) ++walks_.whole;
  const std::size_t n = records.size();
  std::unordered_map<Uuid, std::size_t, project_text::UuidHash> index;
  index.reserve(n);
  for (std::size_t j = 0; j < n; ++j)
    if (!index.emplace(records[j].id.uuid, j).second) {
      list.clear();
      return false;
    }

  // The records whose text is to be written, written side by side when there are many (a
  // project just opened).
  std::vector<std::size_t> fresh;
  for (std::size_t j = 0; j < n; ++j) {
    const Uuid& id = records[j].id.uuid;
    if (!list.index.contains(id) || list.dirty.contains(id)) fresh.push_back(j);
  }
  std::vector<std::string> written(fresh.size());
  side_by_side(fresh.size(), texts_per_thread, [&](std::size_t k) {
    written[k] = rec::to_text(records[fresh[k]], rec::Style::compact);
  });

  std::vector<Piece> pieces(n);
  std::vector<Piece> pretty(n);
  std::size_t bytes = 0;
  std::size_t next_fresh = 0;
  for (std::size_t j = 0; j < n; ++j) {
    const Uuid& id = records[j].id.uuid;
    const auto old = list.index.find(id);
    const Piece* kept = old == list.index.end() ? nullptr : &list.at(old->second);
    if (kept && !list.dirty.contains(id)) {
      pieces[j] = *kept;
    } else {
      auto piece = std::make_shared<const std::string>(std::move(written[next_fresh++]));
      if (!(kept && **kept == *piece) && list.size()) fresh_bytes_ += piece->size();
      pieces[j] = kept && **kept == *piece ? *kept : std::move(piece);
    }
    // The same compact text is the same record, so its indented text holds too.
    if (kept && pieces[j] == *kept) pretty[j] = list.pretty[old->second];
    bytes += pieces[j]->size();
  }

  const std::size_t same = std::min(n, list.size());
  for (std::size_t j = 0; j < same && first_changed == none; ++j)
    if (pieces[j] != list.at(j)) first_changed = j;
  if (first_changed == none && n != list.size()) first_changed = same;

  OldBlocks old = old_blocks(list);
  list.runs.clear();
  list.runs.reserve((n + run_length - 1) / run_length);
  for (std::size_t j = 0; j < n; j += run_length) {
    const auto from = pieces.begin() + static_cast<std::ptrdiff_t>(j);
    const auto to = pieces.begin() + static_cast<std::ptrdiff_t>(std::min(n, j + run_length));
    list.runs.push_back(std::make_shared<project_text::Run>(std::make_move_iterator(from),
                                                            std::make_move_iterator(to)));
  }
  list.pretty = std::move(pretty);
  list.pretty_anywhere = true;
  list.ids.resize(n);
  for (std::size_t j = 0; j < n; ++j) list.ids[j] = records[j].id.uuid;
  list.index = std::move(index);
  list.bytes = bytes;
  list.dirty.clear();
  list.reshaped = false;
  if constexpr (std::is_same_v<Record, model::clip::Clip>)
    list.was_sorted = std::is_sorted(records.begin(), records.end(), writer_less);
  reblock(list, std::move(old), first_changed);
  return true;
}

template <class Record>
bool ProjectTextCache::bring_in_line(PieceList& list, const std::vector<Record>& records,
                                     std::size_t& first_changed) {
  if constexpr (std::is_same_v<Record, model::clip::Clip>)
    if (follow_clips(list, records, first_changed)) return true;
  return realign(list, records, first_changed);
}

namespace {

// The writer's order of a clip against a place it was reported at.
template <class Key>
bool clip_before(const model::clip::Clip& c, const Key& k) {
  if (c.track != k.track) return c.track < k.track;
  if (c.lane_index != k.lane_index) return c.lane_index < k.lane_index;
  if (c.start != k.start) return c.start < k.start;
  return c.id < k.id;
}

template <class Key>
bool clip_at_key(const model::clip::Clip& c, const Key& k) {
  return c.track == k.track && c.lane_index == k.lane_index && c.start == k.start && c.id == k.id;
}

// Follow the changes only while they are no more than the list held: past that the list is
// mostly new, and walking it costs about the same.
constexpr std::size_t follow_share = 1;

}  // namespace

bool ProjectTextCache::follow_clips(PieceList& list, const std::vector<model::clip::Clip>& records,
                                    std::size_t& first_changed) {
  const std::size_t n = records.size();
  const std::size_t m = list.size();
  if (!list.was_sorted || m == 0 || list.blocks.empty() || list.dirty.size() * follow_share > m)
    return false;

  // Each changed clip's place before (by the index) and now (where one of its reported places
  // finds it in the list, kept in the writer's order by every write).
  std::vector<std::size_t> gone;  // old places
  std::vector<std::pair<std::size_t, Uuid>> come;  // new places
  for (const Uuid& id : list.dirty) {
    if (const auto it = list.index.find(id); it != list.index.end()) gone.push_back(it->second);
    const auto keys = clip_keys_.find(id);
    if (keys == clip_keys_.end()) return false;
    std::size_t at = none;
    for (const ClipKey& k : keys->second) {
      const auto it = std::lower_bound(
          records.begin(), records.end(), k,
          [](const model::clip::Clip& c, const ClipKey& key) { return clip_before(c, key); });
      if (it == records.end() || !clip_at_key(*it, k)) continue;
      const auto j = static_cast<std::size_t>(it - records.begin());
      if (at != none && at != j) return false;
      at = j;
    }
    if (at == none) continue;
    // In order with its neighbours, which carry other ids.
    if (at > 0 && !writer_less(records[at - 1], records[at])) return false;
    if (at + 1 < n && !writer_less(records[at], records[at + 1])) return false;
    if ((at > 0 && records[at - 1].id.uuid == id) || (at + 1 < n && records[at + 1].id.uuid == id))
      return false;
    come.emplace_back(at, id);
  }
  // Every other record stands as it stood, in the same order.
  if (n + gone.size() != m + come.size()) return false;
  std::sort(gone.begin(), gone.end());
  std::sort(come.begin(), come.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  if (gone.empty() && come.empty()) {
    list.dirty.clear();
    list.reshaped = false;
    ++walks_.followed;
    return true;
  }
  const std::size_t first =
      std::min(gone.empty() ? none : gone.front(), come.empty() ? none : come.front().first);
  const auto shift = static_cast<std::ptrdiff_t>(n) - static_cast<std::ptrdiff_t>(m);
  // Past the last change the records are the old ones `shift` places on.
  std::size_t same_from = first;
  if (!gone.empty())
    same_from = std::max<std::size_t>(
        same_from, static_cast<std::size_t>(static_cast<std::ptrdiff_t>(gone.back() + 1) + shift));
  if (!come.empty()) same_from = std::max(same_from, come.back().first + 1);
  same_from = std::min(same_from, n);

  // The changed clips' texts.
  std::vector<std::string> written(come.size());
  side_by_side(come.size(), texts_per_thread, [&](std::size_t k) {
    written[k] = rec::to_text(records[come[k].first], rec::Style::compact);
  });

  // The places from the first change to the end of the list, as they are now: the changed clips
  // where they came, the others in their old order between them. Each record that meets a change
  // on either side is checked to carry the id it is taken for.
  std::vector<Uuid> ids;
  std::vector<Piece> pieces, pretty;
  ids.reserve(n - first);
  pieces.reserve(n - first);
  pretty.reserve(n - first);
  std::size_t i = first;  // the next old place
  std::size_t g = 0, c = 0;
  bool after_change = true;
  std::size_t fresh = 0;
  for (std::size_t j = first; j < n; ++j) {
    if (c < come.size() && come[c].first == j) {
      const Uuid& id = come[c].second;
      const auto old = list.index.find(id);
      const Piece* kept = old == list.index.end() ? nullptr : &list.at(old->second);
      if (kept && **kept == written[c]) {
        pieces.push_back(*kept);
        pretty.push_back(list.pretty[old->second]);
      } else {
        fresh += written[c].size();
        pieces.push_back(std::make_shared<const std::string>(std::move(written[c])));
        pretty.emplace_back();
      }
      ids.push_back(id);
      ++c;
      after_change = true;
      continue;
    }
    bool skipped = false;
    while (g < gone.size() && gone[g] == i) {
      ++g;
      ++i;
      skipped = true;
    }
    if (i >= m) return false;
    const bool before_change =
        (c < come.size() && come[c].first == j + 1) || (g < gone.size() && gone[g] == i + 1);
    if ((after_change || skipped || before_change || j + 1 == n) &&
        records[j].id.uuid != list.ids[i])
      return false;
    after_change = false;
    ids.push_back(list.ids[i]);
    pieces.push_back(list.at(i));
    pretty.push_back(list.pretty[i]);
    ++i;
  }
  // Clips taken off the end; then every old place is spent.
  while (g < gone.size() && gone[g] == i) {
    ++g;
    ++i;
  }
  if (i != m || g != gone.size()) return false;

  // Nothing is changed before here: the followed list replaces the old from `first` on.
  ++walks_.followed;
  if (list.size()) fresh_bytes_ += fresh;
  for (std::size_t k = first; k < m; ++k) list.bytes -= list.at(k)->size();
  for (const Piece& p : pieces) list.bytes += p->size();
  for (const std::size_t k : gone) list.index.erase(list.ids[k]);
  list.ids.resize(first);
  list.ids.insert(list.ids.end(), ids.begin(), ids.end());
  list.pretty.resize(first);
  list.pretty.insert(list.pretty.end(), std::make_move_iterator(pretty.begin()),
                     std::make_move_iterator(pretty.end()));
  for (std::size_t j = first; j < n; ++j) list.index[list.ids[j]] = j;
  // The runs from the one holding the first change are made anew; those before it are kept.
  const std::size_t r0 = first / run_length;
  std::vector<Piece> from_run;
  from_run.reserve(n - r0 * run_length);
  for (std::size_t k = r0 * run_length; k < first; ++k) from_run.push_back(list.at(k));
  from_run.insert(from_run.end(), std::make_move_iterator(pieces.begin()),
                  std::make_move_iterator(pieces.end()));
  list.runs.resize(r0);
  for (std::size_t k = 0; k < from_run.size(); k += run_length) {
    const auto from = from_run.begin() + static_cast<std::ptrdiff_t>(k);
    const auto to =
        from_run.begin() + static_cast<std::ptrdiff_t>(std::min(from_run.size(), k + run_length));
    list.runs.push_back(std::make_shared<project_text::Run>(std::make_move_iterator(from),
                                                            std::make_move_iterator(to)));
  }
  // The indented texts from the first change on are looked at by the next package text.
  std::erase_if(list.pretty_due, [&](std::size_t k) { return k >= first; });
  list.pretty_from = std::min(list.pretty_from, first);
  list.dirty.clear();
  list.reshaped = false;
  std::vector<Block> old = std::move(list.blocks);
  list.blocks.clear();
  reblock_from(list, std::move(old), first, same_from, shift);
  first_changed = first;
  return true;
}

void ProjectTextCache::reblock_from(PieceList& list, std::vector<Block> old, std::size_t first,
                                    std::size_t same_from, std::ptrdiff_t shift) {
  const std::size_t n = list.size();
  // The old block holding the first change, or the last one (which ended with the list).
  std::size_t b0 = 0;
  if (!old.empty()) {
    const auto it = std::upper_bound(old.begin(), old.end(), first,
                                     [](std::size_t k, const Block& b) { return k < b.first; });
    b0 = static_cast<std::size_t>(it - old.begin());
    if (b0 > 0) --b0;
  }
  // Blocks wholly before it hold the same pieces: kept as they are, states and jumps too.
  list.blocks.assign(std::make_move_iterator(old.begin()),
                     std::make_move_iterator(old.begin() + static_cast<std::ptrdiff_t>(b0)));
  const std::size_t start = b0 < old.size() ? old[b0].first : 0;
  Block cur;
  cur.first = start;
  for (std::size_t i = start; i < n; ++i) {
    cur.bytes += list.at(i)->size() + (i ? 1 : 0);
    if (!ends_block(list.ids, i, n, cur.bytes)) continue;
    cur.end = i + 1;
    cur.ends_group = ends_group(list.ids, i, n);
    list.blocks.push_back(std::move(cur));
    cur = Block{};
    cur.first = i + 1;
    if (i + 1 == n || i + 1 < same_from) continue;
    // Where an old block started at the same piece, the rest are the old blocks moved along.
    const auto was = static_cast<std::ptrdiff_t>(i + 1) - shift;
    const auto it = std::lower_bound(old.begin() + static_cast<std::ptrdiff_t>(b0), old.end(),
                                     static_cast<std::size_t>(was),
                                     [](const Block& b, std::size_t k) { return b.first < k; });
    if (it == old.end() || it->first != static_cast<std::size_t>(was)) continue;
    for (auto b = it; b != old.end(); ++b) {
      b->first = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(b->first) + shift);
      b->end = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(b->end) + shift);
      list.blocks.push_back(std::move(*b));
    }
    return;
  }
}

bool ProjectTextCache::sync(model::project::Project& project) {
  if (whole_only_) {
    forget_all();
    whole_only_ = false;
  }
  std::size_t first_clip = none;
  std::size_t first_media = none;
  const bool clips_synced = sync_list(clips_, project.timeline.clips, first_clip);
  clip_keys_.clear();
  if (!clips_synced || !sync_list(media_, project.media, first_media)) {
    whole_only_ = true;
    return false;
  }
  const std::size_t n = clips_.size();
  const std::size_t m = media_.size();
  std::size_t from = n + m + 3;
  if (shell_dirty_) {
    auto s = compact_shell(project);
    if (!s) {
      whole_only_ = true;
      return false;
    }
    const auto renew = [](Piece& kept, JumpSlot& slot, std::string& text) {
      if (kept && *kept == text) return false;
      kept = std::make_shared<const std::string>(std::move(text));
      slot.renew();
      return true;
    };
    JumpSlot no_jump;
    if (renew(tail_, tail_jump_, s->tail)) from = n + m + 2;
    if (renew(middle_, middle_jump_, s->middle)) from = n + 1;
    if (renew(head_, no_jump, s->head)) from = 0;
    shell_dirty_ = false;
  }
  // The state after a list is kept with its last block only: records taken off the end end
  // that block anew, so the hash goes back to its start.
  const auto list_from = [](const PieceList& list, std::size_t first) {
    if (first < list.size()) return first;
    return list.blocks.empty() ? list.size() : list.blocks.back().first;
  };
  if (first_media != none) from = std::min(from, n + 2 + list_from(media_, first_media));
  if (first_clip != none) from = std::min(from, 1 + list_from(clips_, first_clip));
  if (from < n + m + 3) jumps_due_ = true;
  resume_ = std::min(resume_, from);
  return true;
}

std::uint64_t ProjectTextCache::hash_on() {
  const std::size_t n = clips_.size();
  const std::size_t m = media_.size();
  const std::size_t u = resume_;
  if (u == n + m + 3) return end_state_;
  take_made_jumps();
  jump_budget_ = jumps_apart_ ? 0 : jump_floor + fresh_bytes_;

  // Where the hash resumes (0 the head, 1 the clips, 2 the middle, 3 the media, 4 the tail),
  // the block it resumes at in a list, and the state before it.
  int stage = 0;
  std::size_t from = 0;
  std::size_t changed = none;
  std::uint64_t h = fnv_basis;
  // A list resumes at the block holding the change, or further back where the state before it
  // isn't known (inside a group stepped over whole): at the latest block after a known state.
  const auto resume_in = [&](const PieceList& list, std::size_t block, std::uint64_t before) {
    from = block;
    while (from > 0 && !list.blocks[from - 1].after) --from;
    h = from ? *list.blocks[from - 1].after : before;
  };
  if (u >= 1 && u <= n) {
    stage = 1;
    changed = clips_.block_of(u - 1);
    resume_in(clips_, changed, head_state_);
  } else if (u == n + 1) {
    stage = 2;
    h = n ? clips_.blocks.back().after.value_or(0) : head_state_;
    if (n && !clips_.blocks.back().after) {
      stage = 1;
      resume_in(clips_, clips_.blocks.size() - 1, head_state_);
    }
  } else if (u >= n + 2 && u <= n + m + 1) {
    stage = 3;
    changed = media_.block_of(u - n - 2);
    resume_in(media_, changed, middle_state_);
  } else if (u == n + m + 2) {
    stage = 4;
    h = m ? media_.blocks.back().after.value_or(0) : middle_state_;
    if (m && !media_.blocks.back().after) {
      stage = 3;
      resume_in(media_, media_.blocks.size() - 1, middle_state_);
    }
  }

  if (stage == 0) h = head_state_ = fnv(fnv_basis, *head_);
  if (stage <= 1) h = hash_blocks(clips_, stage == 1 ? from : 0, h, stage == 1 ? changed : none);
  if (stage <= 2) h = middle_state_ = hash_piece(middle_, middle_jump_, h, stage < 2);
  if (stage <= 3) h = hash_blocks(media_, stage == 3 ? from : 0, h, stage == 3 ? changed : none);
  end_state_ = hash_piece(tail_, tail_jump_, h, stage < 4);
  resume_ = n + m + 3;
  fresh_bytes_ = 0;
  return end_state_;
}

std::size_t ProjectTextCache::step_group(PieceList& list, std::size_t b, std::uint64_t& h,
                                         std::size_t changed) {
  std::size_t e = b;
  for (;;) {
    const Block& k = list.blocks[e];
    if (!k.slot.jump || e == changed) return b;
    ++e;
    if (k.ends_group || e == list.blocks.size()) break;
  }
  if (e - b < 2) return b;
  Block& g = list.blocks[b];
  bool same = g.group && g.group_texts.size() == e - b;
  for (std::size_t k = b; same && k < e; ++k)
    same = g.group_texts[k - b] == list.blocks[k].slot.text;
  if (!same) {
    project_text::FnvJump folded = *list.blocks[b].slot.jump;
    g.group_texts.assign(1, list.blocks[b].slot.text);
    for (std::size_t k = b + 1; k < e; ++k) {
      folded = project_text::then(folded, *list.blocks[k].slot.jump);
      g.group_texts.push_back(list.blocks[k].slot.text);
    }
    g.group = std::make_shared<const project_text::FnvJump>(folded);
  }
  h = g.group->after(h);
  for (std::size_t k = b; k + 1 < e; ++k) list.blocks[k].after.reset();
  list.blocks[e - 1].after = h;
  return e;
}

std::uint64_t ProjectTextCache::hash_blocks(PieceList& list, std::size_t from, std::uint64_t h,
                                            std::size_t changed) {
  for (std::size_t b = from; b < list.blocks.size(); ++b) {
    if (b == 0 || list.blocks[b - 1].ends_group) {
      if (const std::size_t next = step_group(list, b, h, changed); next != b) {
        b = next - 1;
        continue;
      }
    }
    Block& block = list.blocks[b];
    // The block holding the change gets a jump only when most of it is new text: a block edited
    // again and again is hashed as it is.
    const bool is_changed = b == changed;
    if (!block.slot.jump && jump_budget_ > 0 && (!is_changed || block.bytes <= fresh_bytes_)) {
      make_jump(list, block, {});
      jump_budget_ -= std::min(jump_budget_, block.bytes);
    }
    if (block.slot.jump) {
      h = block.slot.jump->after(h);
    } else {
      for (std::size_t k = block.first; k < block.end; ++k) {
        if (k) h = fnv(h, ",");
        h = fnv(h, *list.at(k));
      }
    }
    block.after = h;
  }
  return h;
}

std::uint64_t ProjectTextCache::hash_piece(const Piece& piece, JumpSlot& slot, std::uint64_t h,
                                           bool may_make) {
  if (!slot.jump && may_make && piece->size() >= jump_least && jump_budget_ > 0) {
    make_piece_jump(piece, slot.jump);
    jump_budget_ -= std::min(jump_budget_, piece->size());
  }
  return slot.jump ? slot.jump->after(h) : fnv(h, *piece);
}

void ProjectTextCache::make_piece_jump(const Piece& piece, Jump& jump) {
  project_text::FnvJumpMaker maker;
  maker.add(*piece);
  jump = std::make_shared<const project_text::FnvJump>(maker.jump());
}

void ProjectTextCache::make_jump(const PieceList& list, Block& block, const std::stop_token& stop) {
  const auto at = [&](std::size_t k) -> const std::string& { return *list.at(block.first + k); };
  if (auto jump = jump_over(block.end - block.first, block.first != 0, at, stop))
    block.slot.jump = std::make_shared<const project_text::FnvJump>(*jump);
}

bool ProjectTextCache::pieces_up_to_date() const {
  const auto synced = [](const PieceList& list) { return !list.reshaped && list.dirty.empty(); };
  return !whole_only_ && !shell_dirty_ && head_ && synced(clips_) && synced(media_);
}

void ProjectTextCache::make_jumps(const std::stop_token& stop) {
  // From now on the owner makes them: a hash only hashes.
  jumps_apart_ = true;
  // Jumps hold only for blocks whose pieces are up to date; the project itself isn't read.
  if (!pieces_up_to_date()) return;
  for (PieceList* list : {&media_, &clips_}) {
    std::vector<Block*> due;
    for (auto b = list->blocks.rbegin(); b != list->blocks.rend(); ++b)
      if (!b->slot.jump) due.push_back(&*b);
    // Blocks are independent: several are made at once, each thread stopping when asked.
    side_by_side(due.size(), 16, [&](std::size_t k) { make_jump(*list, *due[k], stop); });
    if (stop.stop_requested()) return;
  }
  const auto piece_jump = [](const Piece& piece, JumpSlot& slot) {
    if (!slot.jump && piece->size() >= jump_least) make_piece_jump(piece, slot.jump);
  };
  piece_jump(tail_, tail_jump_);
  piece_jump(middle_, middle_jump_);
  jumps_due_ = false;
}

const std::shared_ptr<project_text::JumpDesk>& ProjectTextCache::jump_desk() {
  if (!desk_.desk) {
    desk_.desk = std::make_shared<project_text::JumpDesk>();
    desk_.number = project_text::new_text_number();
  }
  return desk_.desk;
}

bool ProjectTextCache::hand_out_jumps() {
  jumps_apart_ = true;
  if (!pieces_up_to_date()) return false;
  (void)jump_desk();
  const std::uint64_t desk = desk_.number;
  std::vector<project_text::JumpOrder> orders;
  // In the order `make_jumps` makes them: what most edits step over first.
  for (PieceList* list : {&media_, &clips_})
    for (auto b = list->blocks.rbegin(); b != list->blocks.rend(); ++b) {
      if (b->slot.jump || b->slot.handed_to == desk) continue;
      project_text::JumpOrder order{b->slot.text, b->first != 0, {}};
      order.pieces.reserve(b->end - b->first);
      for (std::size_t k = b->first; k < b->end; ++k) order.pieces.push_back(list->at(k));
      orders.push_back(std::move(order));
      b->slot.handed_to = desk;
    }
  for (auto [piece, slot] : {std::pair{&tail_, &tail_jump_}, std::pair{&middle_, &middle_jump_}}) {
    if (slot->jump || slot->handed_to == desk || (*piece)->size() < jump_least) continue;
    orders.push_back({slot->text, false, {*piece}});
    slot->handed_to = desk;
  }
  jumps_due_ = false;
  if (!orders.empty()) desk_.desk->hand(std::move(orders));
  return true;
}

void ProjectTextCache::take_made_jumps() {
  if (!desk_.desk) return;
  std::vector<project_text::MadeJump> made = desk_.desk->take();
  if (made.empty()) return;
  std::unordered_map<std::uint64_t, Jump> by_text;
  by_text.reserve(made.size());
  for (project_text::MadeJump& m : made) by_text.emplace(m.text, std::move(m.jump));
  const auto put = [&](JumpSlot& slot) {
    if (slot.jump || slot.handed_to != desk_.number) return;
    if (const auto it = by_text.find(slot.text); it != by_text.end()) slot.jump = it->second;
  };
  for (PieceList* list : {&clips_, &media_})
    for (Block& b : list->blocks) put(b.slot);
  put(middle_jump_);
  put(tail_jump_);
}

// ---- jumps made beside the calls ----

std::uint64_t project_text::new_text_number() {
  static std::atomic<std::uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

void project_text::JumpDesk::hand(std::vector<JumpOrder> orders) {
  const std::scoped_lock hold(lock_);
  for (JumpOrder& o : orders) orders_.push_back(std::move(o));
}

bool project_text::JumpDesk::has_orders() {
  const std::scoped_lock hold(lock_);
  return !orders_.empty();
}

std::vector<project_text::MadeJump> project_text::JumpDesk::take() {
  const std::scoped_lock hold(lock_);
  return std::exchange(made_, {});
}

bool project_text::JumpDesk::work(const std::stop_token& stop) {
  while (true) {
    JumpOrder order;
    {
      const std::scoped_lock hold(lock_);
      if (orders_.empty()) return true;
      order = std::move(orders_.front());
      orders_.pop_front();
    }
    const auto at = [&](std::size_t k) -> const std::string& { return *order.pieces[k]; };
    const auto jump = jump_over(order.pieces.size(), order.comma_first, at, stop);
    const std::scoped_lock hold(lock_);
    if (!jump) {
      orders_.push_front(std::move(order));
      return false;
    }
    made_.push_back({order.text, std::make_shared<const FnvJump>(*jump)});
  }
}

std::string ProjectTextCache::compact_text(model::project::Project& project) {
  if (!sync(project)) return rec::to_text(project, rec::Style::compact);
  return compact_snapshot(project).text();
}

CompactSnapshot ProjectTextCache::compact_snapshot(model::project::Project& project) {
  if (!sync(project)) return CompactSnapshot(rec::to_text(project, rec::Style::compact));
  CompactSnapshot out;
  out.head_ = head_;
  out.middle_ = middle_;
  out.tail_ = tail_;
  out.clips_.assign(clips_.runs.begin(), clips_.runs.end());
  out.media_.assign(media_.runs.begin(), media_.runs.end());
  const auto commas = [](std::size_t k) { return k ? k - 1 : 0; };
  out.size_ = head_->size() + middle_->size() + tail_->size() + clips_.bytes + media_.bytes +
              commas(clips_.size()) + commas(media_.size());
  return out;
}

std::uint64_t ProjectTextCache::fingerprint(model::project::Project& project) {
  if (!sync(project)) return fnv(fnv_basis, rec::to_text(project, rec::Style::compact));
  return hash_on();
}

ProjectTextCache::Shell ProjectTextCache::shell(model::project::Project& project,
                                                bool pretty) const {
  const Marks& m = pretty ? pretty_marks : compact_marks;
  const rec::Style style = pretty ? rec::Style::pretty : rec::Style::compact;
  Shell s;
  std::string timeline;
  {
    Lent lent(project, pretty);
    s.text = rec::to_text(project, style);
    timeline = rec::to_text(project.timeline, style);
  }
  if (pretty) timeline = indented(std::move(timeline), 2);
  std::string key(m.timeline_key);
  key += m.clips_key;
  const std::size_t at = s.text.find(key);
  if (at == std::string::npos) return s;
  const std::size_t value = at + m.timeline_key.size();
  if (s.text.compare(value, timeline.size(), timeline) != 0) return s;
  const std::size_t after = value + timeline.size();
  if (s.text.compare(after, m.media_key.size(), m.media_key) != 0) return s;
  if (after + m.media_key.size() >= s.text.size() || s.text[after + m.media_key.size()] != ']')
    return s;
  s.clips_at = at + key.size();
  s.media_at = after + m.media_key.size();
  s.spliceable = true;
  return s;
}

// ---- the package text ----

PackageSnapshot::PackageSnapshot(std::string whole)
    : shell_(std::make_shared<const std::string>(std::move(whole))), size_(shell_->size()) {}

namespace {

// What the writer puts before each item of an indented list, and after the last.
struct ListMarks {
  std::string first, next, close;
  explicit ListMarks(std::size_t spaces)
      : first("\n" + std::string(spaces, ' ')),
        next(",\n" + std::string(spaces, ' ')),
        close("\n" + std::string(spaces - 2, ' ')) {}
};
const ListMarks& clip_marks() {
  static const ListMarks m(clip_spaces);
  return m;
}
const ListMarks& media_marks() {
  static const ListMarks m(media_spaces);
  return m;
}

template <class Put>
void put_list(Put& put, const std::vector<project_text::SharedRun>& runs, const ListMarks& m) {
  bool first = true;
  for (const auto& run : runs)
    for (const auto& item : *run) {
      put(std::string_view(first ? m.first : m.next));
      put(std::string_view(*item));
      first = false;
    }
  if (!first) put(std::string_view(m.close));
}

}  // namespace

template <class Put>
void PackageSnapshot::each_part(Put&& put) const {
  if (!shell_) return;
  const std::string_view t = *shell_;
  if (whole_) {
    put(t);
    return;
  }
  put(t.substr(0, clips_at_));
  put_list(put, clips_, clip_marks());
  put(t.substr(clips_at_, media_at_ - clips_at_));
  put_list(put, media_, media_marks());
  put(t.substr(media_at_));
}

std::string PackageSnapshot::text() const {
  std::string out;
  out.reserve(size_);
  each_part([&](std::string_view part) { out += part; });
  return out;
}

std::vector<std::string_view> PackageSnapshot::parts() const {
  std::vector<std::string_view> out;
  each_part([&](std::string_view part) {
    if (!part.empty()) out.push_back(part);
  });
  return out;
}

bool PackageSnapshot::same_as(std::string_view bytes) const {
  if (bytes.size() != size_) return false;
  std::size_t at = 0;
  bool same = true;
  each_part([&](std::string_view part) {
    if (same && bytes.compare(at, part.size(), part) != 0) same = false;
    at += part.size();
  });
  return same && at == bytes.size();
}

bool PackageSnapshot::same_parts(const PackageSnapshot& other) const {
  if (!shell_ || !other.shell_ || whole_ != other.whole_ || size_ != other.size_ ||
      clips_at_ != other.clips_at_ || media_at_ != other.media_at_ ||
      clips_.size() != other.clips_.size() || media_.size() != other.media_.size())
    return false;
  if (shell_ != other.shell_ && *shell_ != *other.shell_) return false;
  // Both are split in runs of one length from the list's start.
  const auto same = [](const std::vector<project_text::SharedRun>& a,
                       const std::vector<project_text::SharedRun>& b) {
    for (std::size_t r = 0; r < a.size(); ++r) {
      if (a[r] == b[r]) continue;
      if (a[r]->size() != b[r]->size()) return false;
      for (std::size_t i = 0; i < a[r]->size(); ++i)
        if ((*a[r])[i] != (*b[r])[i] && *(*a[r])[i] != *(*b[r])[i]) return false;
    }
    return true;
  };
  return same(clips_, other.clips_) && same(media_, other.media_);
}

template <class Record, std::size_t depth>
bool ProjectTextCache::pretty_pieces(PieceList& list, const std::vector<Record>& records,
                                     std::size_t spaces, std::vector<project_text::SharedRun>& out,
                                     std::size_t& bytes) {
  const std::size_t n = records.size();
  const std::size_t run_count = (n + run_length - 1) / run_length;
  // With every record before `from` in its place only the places due can be missing there, and
  // only their runs can differ from the last package text's; from `from` on every place and run
  // is looked at.
  const bool in_place =
      !list.pretty_anywhere && list.pretty_from == none && list.pretty_runs.size() == run_count;
  std::size_t from = in_place ? n : list.pretty_anywhere ? 0 : std::min(list.pretty_from, n);
  if (list.pretty_runs.size() < from / run_length) from = 0;
  std::vector<std::size_t> missing;
  for (const std::size_t i : list.pretty_due)
    if (i < from && !list.pretty[i]) missing.push_back(i);
  std::sort(missing.begin(), missing.end());
  missing.erase(std::unique(missing.begin(), missing.end()), missing.end());
  for (std::size_t i = from; i < n; ++i)
    if (!list.pretty[i]) missing.push_back(i);
  // Each new text is read back once, nested as deep as it stands in the project, so the
  // reader's nesting budget counts the same. Many (a project just opened) are made side by side.
  std::vector<Piece> made(missing.size());
  std::atomic<bool> unreadable{false};
  // The indented text is the compact one spaced out (the pieces are up to date with the
  // records here), and reads back exactly when the compact one does: the reader passes over
  // spacing.
  side_by_side(missing.size(), texts_per_thread, [&](std::size_t k) {
    if (unreadable.load(std::memory_order_relaxed)) return;
    const std::string& compact = *list.at(missing[k]);
    std::string nested;
    nested.reserve(compact.size() + 2 * depth);
    nested.append(depth, '[');
    nested += compact;
    nested.append(depth, ']');
    bool reads;
    if constexpr (depth == 3)
      reads = rec::from_text<std::vector<std::vector<std::vector<Record>>>>(nested).has_value();
    else
      reads = rec::from_text<std::vector<std::vector<Record>>>(nested).has_value();
    if (!reads) {
      unreadable = true;
      return;
    }
    made[k] = std::make_shared<const std::string>(pretty_from_compact(compact, spaces));
  });
  if (unreadable) return false;
  for (std::size_t k = 0; k < missing.size(); ++k) list.pretty[missing[k]] = std::move(made[k]);
  list.pretty_runs.resize(run_count);
  const auto renew_run = [&](std::size_t r) {
    const auto from = list.pretty.begin() + static_cast<std::ptrdiff_t>(r * run_length);
    const auto to =
        list.pretty.begin() + static_cast<std::ptrdiff_t>(std::min(n, (r + 1) * run_length));
    PrettyRun& kept = list.pretty_runs[r];
    if (!kept.run || !std::equal(kept.run->begin(), kept.run->end(), from, to)) {
      kept.run = std::make_shared<const project_text::Run>(from, to);
      kept.bytes = 0;
      for (const Piece& p : *kept.run) kept.bytes += p->size();
    }
  };
  for (const std::size_t i : missing)
    if (i < from) renew_run(i / run_length);
  if (!in_place)
    for (std::size_t r = from / run_length; r < run_count; ++r) renew_run(r);
  list.pretty_due.clear();
  list.pretty_anywhere = false;
  list.pretty_from = none;
  out.clear();
  out.reserve(run_count);
  bytes = 0;
  for (const PrettyRun& kept : list.pretty_runs) {
    out.push_back(kept.run);
    bytes += kept.bytes;
  }
  return true;
}

std::expected<std::string, UnreadableText> ProjectTextCache::package_text(
    model::project::Project& project) {
  auto snapshot = package_snapshot(project);
  if (!snapshot) return std::unexpected(std::move(snapshot.error()));
  return snapshot->text();
}

std::expected<PackageSnapshot, UnreadableText> ProjectTextCache::package_snapshot(
    model::project::Project& project) {
  // Any part that doesn't read back sends the whole text through the reader, whose error then
  // counts lines and columns in the whole document.
  const auto whole = [&]() -> std::expected<PackageSnapshot, UnreadableText> {
    std::string text;
    {
      NotesOut out(project);
      text = rec::to_text(project, rec::Style::pretty);
    }
    if (auto back = rec::from_text<model::project::Project>(text); !back)
      return std::unexpected(UnreadableText{std::move(back.error()), std::move(text)});
    return PackageSnapshot(std::move(text));
  };
  // The pieces follow the same change lists as the compact text; two records with one id
  // keep no pieces.
  if (!sync(project)) return whole();
  // A project just opened has every indented text to make and read back, which takes a while
  // on many threads: the revision's hash, a walk over the compact pieces alone, runs beside
  // them instead of after. It reads only the pieces and writes only the hash states; the
  // indented texts are kept apart.
  std::jthread hash_beside;
  const auto missing = [](const PieceList& list) {
    if (!list.pretty_anywhere && list.pretty_from >= list.pretty.size())
      return list.pretty_due.size();
    const auto from = list.pretty.begin() +
                      static_cast<std::ptrdiff_t>(list.pretty_anywhere ? 0 : list.pretty_from);
    return list.pretty_due.size() +
           static_cast<std::size_t>(std::count(from, list.pretty.end(), nullptr));
  };
  if (resume_ != clips_.size() + media_.size() + 3 &&
      missing(clips_) + missing(media_) >= 2 * texts_per_thread)
    hash_beside = std::jthread([this] { (void)hash_on(); });
  Shell s = shell(project, true);
  if (!s.spliceable) return whole();
  // Everything but the lists, read back as the project it is.
  if (!rec::from_text<model::project::Project>(s.text)) return whole();

  PackageSnapshot out;
  std::size_t clip_bytes = 0, media_bytes = 0;
  if (!pretty_pieces<model::clip::Clip, 3>(clips_, project.timeline.clips, clip_spaces, out.clips_,
                                           clip_bytes) ||
      !pretty_pieces<model::media::MediaRef, 2>(media_, project.media, media_spaces, out.media_,
                                                media_bytes))
    return whole();
  std::size_t size = s.text.size();
  const auto list_size = [&](std::size_t count, std::size_t bytes, const ListMarks& m) {
    if (count == 0) return;
    size += bytes + m.first.size() + (count - 1) * m.next.size() + m.close.size();
  };
  list_size(project.timeline.clips.size(), clip_bytes, clip_marks());
  list_size(project.media.size(), media_bytes, media_marks());

  out.clips_at_ = s.clips_at;
  out.media_at_ = s.media_at;
  out.shell_ = std::make_shared<const std::string>(std::move(s.text));
  out.whole_ = false;
  out.size_ = size;
  return out;
}

}  // namespace qm_core::edit
