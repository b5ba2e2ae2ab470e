// The project's texts kept per part: its compact JSON text with the 64-bit FNV-1a of it (the
// revision), and the two-space indented text a package holds.
//
// The compact text is kept as pieces: the text around the clip and media lists (written with
// both lists empty), and one piece per clip and per media entry. A piece is written once and
// kept until an applied change list names its record; the text around the lists only when a
// list names something else. The bytes are exactly those of rec::to_text. FNV-1a reads bytes
// one after another, so the hash of the pieces in order is the hash of the joined text. The
// pieces of each list are grouped in blocks, and the state after each block is kept: a hash
// resumes at the block of the first changed piece. A block that is unchanged since it was last
// hashed can keep a jump (see project_text::FnvJump), which gives the state after its bytes
// from any state before them in one step. So a call that edits one clip writes that clip,
// hashes its block, and steps over every later block that has a jump. Making a jump costs about
// a hundred times hashing its bytes, so an owner that can makes them apart from the calls:
// between them (`make_jumps`, once the answer is out), or beside them on a thread of its own
// (`hand_out_jumps`: the due blocks' pieces go to a desk, and the jumps made come back into the
// blocks that still hold those texts). From then on a hash only uses the jumps there are and
// hashes the other blocks byte by byte; for an owner that never does, a hash makes jumps for
// the blocks it passes, a bounded number of bytes per hash. The hash is the same with or
// without them. The indented text is kept the same way, a piece beside each compact one, and
// written when a package text is next asked for.
//
// The cache trusts its owner to report every change list written into the project (`forget`);
// a project changed any other way must be reported with `forget_all`. Reports may come before
// or after the write: the pieces are brought up to date when a text or hash is next asked for.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "qm/core/edit/change.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/rec/api.hpp"

namespace qm_core::edit {

// A package text that would not read back: the reader's error and the text its line counts in.
struct UnreadableText {
  rec::ReadError error{};
  std::string text{};
};

namespace project_text {

using Piece = std::shared_ptr<const std::string>;
// Pieces in runs of a fixed length. A run shared with a snapshot is copied before it changes,
// so a snapshot costs a pointer per run and an edit copies one run.
using Run = std::vector<Piece>;
using SharedRun = std::shared_ptr<const Run>;

using rec::UuidHash;

// The 64-bit FNV-1a, carried on from state `h`.
std::uint64_t fnv1a(std::uint64_t h, std::string_view bytes);

// FNV-1a over a fixed run of n bytes, as one step from any state h: the state after the bytes is
// h * prime^n + add[h & 0xff] (mod 2^64). A byte b < 256 turns h into (h ^ b) * prime, and
// h ^ b = h + ((l ^ b) - l) with l the low byte of h, while the next low byte depends on l
// alone; so over the whole run only the 256 paths of the low byte matter.
struct FnvJump {
  std::uint64_t power = 1;  // the prime to the n
  std::array<std::uint64_t, 256> add{};
  std::uint64_t after(std::uint64_t h) const { return h * power + add[h & 0xffu]; }
};

// The jump over the bytes of `first` followed by those of `second`: the low byte after `first`
// depends on the low byte before it alone, so the two steps fold into one of the same form.
FnvJump then(const FnvJump& first, const FnvJump& second);

// Makes a jump over bytes given in parts: FNV-1a run from all 256 low bytes side by side.
class FnvJumpMaker {
 public:
  FnvJumpMaker();
  void add(std::string_view bytes);
  FnvJump jump() const;

 private:
  std::array<std::uint64_t, 256> lanes_;
  std::uint64_t count_ = 0;
};

using Jump = std::shared_ptr<const FnvJump>;

// A number for one text of a block or piece, never given twice in a process: a jump made for
// it holds wherever a block still has it.
std::uint64_t new_text_number();

// A jump to make apart from the cache: the bytes it goes over, as the pieces held when it was
// handed out (a comma before the first where the block doesn't open its list).
struct JumpOrder {
  std::uint64_t text = 0;
  bool comma_first = false;
  std::vector<Piece> pieces;
};

struct MadeJump {
  std::uint64_t text = 0;
  Jump jump;
};

// Where a cache leaves the jumps due for a thread that makes them beside the calls, and takes
// back those made. The orders hold their own pieces, so the maker never reads the cache. Any
// thread may call any of these.
class JumpDesk {
 public:
  void hand(std::vector<JumpOrder> orders);
  // Makes the orders in the order handed until none is left or a stop is asked (between
  // pieces); those not made stay for the next run. False when stopped.
  bool work(const std::stop_token& stop);
  // The jumps made since the last take.
  std::vector<MadeJump> take();
  bool has_orders();

 private:
  std::mutex lock_;
  std::deque<JumpOrder> orders_;
  std::vector<MadeJump> made_;
};

}  // namespace project_text

// The compact text as it stood when taken, held as shared pieces: taking one copies no text,
// and later edits don't change it.
class CompactSnapshot {
 public:
  CompactSnapshot() = default;
  explicit CompactSnapshot(std::string whole);

  std::string text() const;
  std::size_t size() const;

 private:
  friend class ProjectTextCache;
  project_text::Piece head_, middle_, tail_;  // only head_ when the text is whole
  std::vector<project_text::SharedRun> clips_;
  std::vector<project_text::SharedRun> media_;
  std::size_t size_ = 0;
};

// The text a package saves, as it stood when taken: the indented text around the lists and each
// clip's and media entry's own indented text, shared with the cache in runs. Taking one writes
// only the parts that changed and shares every run of parts that didn't, so it costs a pointer
// per run; later edits don't change it.
class PackageSnapshot {
 public:
  PackageSnapshot() = default;
  explicit PackageSnapshot(std::string whole);

  std::string text() const;
  std::size_t size() const { return size_; }
  // The text as runs of bytes in order, pointing into the parts the snapshot holds, so it can be
  // written out without joining it first.
  std::vector<std::string_view> parts() const;
  // Whether `bytes` are exactly this text, read part by part without joining it.
  bool same_as(std::string_view bytes) const;
  // Whether `other` is known to hold this text: the text around the lists equal, and each
  // clip's and media entry's part the same one or equal. False says nothing when the two are
  // split differently.
  bool same_parts(const PackageSnapshot& other) const;

 private:
  friend class ProjectTextCache;
  // The text around the lists, and where the clips and the media go in it.
  std::shared_ptr<const std::string> shell_;
  std::size_t clips_at_ = 0;
  std::size_t media_at_ = 0;
  bool whole_ = true;  // only the shell, which is the whole text
  std::vector<project_text::SharedRun> clips_;
  std::vector<project_text::SharedRun> media_;
  std::size_t size_ = 0;
  // Calls `put` with each run of bytes in order.
  template <class Put>
  void each_part(Put&& put) const;
};

class ProjectTextCache {
 public:
  void forget(const ChangeList& list);
  void forget_all();

  // The project is lent: some of its lists are moved out while the rest is written, and put
  // back before returning.
  std::string compact_text(model::project::Project& project);
  CompactSnapshot compact_snapshot(model::project::Project& project);
  std::uint64_t fingerprint(model::project::Project& project);
  // The indented text without the recovery notes, as a package saves it, once it is known to
  // read back as a project: each part is read back when its text is made, the rest every time.
  std::expected<std::string, UnreadableText> package_text(model::project::Project& project);
  // The same text as shared parts, known to read back as well.
  std::expected<PackageSnapshot, UnreadableText> package_snapshot(model::project::Project& project);
  // Makes every jump missing since the last call, the clips' last blocks first (every edit
  // before them steps over them); stops between pieces when asked. Its owner makes the jumps
  // from then on: later hashes make none themselves. Reads only the kept pieces,
  // never the project: with changes reported and not yet written into the pieces (no text or
  // hash asked for since), it makes none and they stay due. Blocks are made on threads of their
  // own where there are many.
  void make_jumps(const std::stop_token& stop);
  // The same jumps left on `jump_desk()` for its own thread, which makes them beside the
  // calls; each hash first takes in those made whose blocks still hold the text they were
  // made for. A jump handed out is not handed again while its text stands. From the first
  // hand-out on, a hash only hashes, as after `make_jumps`. False, handing out nothing, when
  // the pieces aren't up to date (as `make_jumps`).
  bool hand_out_jumps();
  const std::shared_ptr<project_text::JumpDesk>& jump_desk();
  // Whether the text changed since `make_jumps` last ran to its end, so some jump may be due
  // (never while the text is written whole: it keeps no blocks).
  bool jumps_due() const { return jumps_due_ && !whole_only_; }

  // How the clips' pieces were brought in line with the list after records came, went or moved:
  // by walking the whole list, or by following the reported changes alone.
  struct Walks {
    std::uint64_t whole = 0;
    std::uint64_t followed = 0;
  };
  const Walks& walks() const { return walks_; }

 private:
  using Piece = project_text::Piece;
  using Uuid = rec::Uuid;
  using UuidSet = std::unordered_set<Uuid, project_text::UuidHash>;

  using Jump = project_text::Jump;

  // A jump for the text it was made for, and the number of the desk it was handed to (0: none).
  struct JumpSlot {
    Jump jump;
    std::uint64_t text = project_text::new_text_number();
    std::uint64_t handed_to = 0;
    // The text changed: what was made or handed for it no longer holds.
    void renew() {
      jump.reset();
      text = project_text::new_text_number();
      handed_to = 0;
    }
  };
  // The cache's own desk, with a number of its own. A copy of the cache (a trial on a copy of
  // the document) starts without one: the jumps made on the first go to the first, and what was
  // handed to it counts as not handed in the copy.
  struct OwnDesk {
    std::shared_ptr<project_text::JumpDesk> desk;
    std::uint64_t number = 0;
    OwnDesk() = default;
    OwnDesk(const OwnDesk&) {}
    OwnDesk& operator=(const OwnDesk&) {
      desk.reset();
      number = 0;
      return *this;
    }
    OwnDesk(OwnDesk&&) noexcept = default;
    OwnDesk& operator=(OwnDesk&&) noexcept = default;
  };

  // Consecutive pieces of a list, the comma before each but the list's first included. Where
  // blocks end follows from the pieces alone (their ids and sizes, from the list's start), so
  // blocks before a change and most blocks after an add or a removal stay what they were.
  //
  // Blocks go in groups: a group ends after a block whose last id hashes to a second mask (one
  // block in sixteen) and at the list's end, so groups too stay what they were around a change.
  // A group whose blocks all keep their jumps is stepped over by one jump folded from theirs,
  // so a hash after one edit passes a long list in a few hundred steps; the states inside a
  // group stepped over whole are not known.
  struct Block {
    std::size_t first = 0;
    std::size_t end = 0;
    std::size_t bytes = 0;
    std::optional<std::uint64_t> after;  // the state after the block, once a hash passed it
    JumpSlot slot;  // the jump over the block's bytes, while they are unchanged
    bool ends_group = false;
    // At a group's first block: the jump over the group and the texts of the blocks' jumps it
    // was folded from, in order.
    Jump group;
    std::vector<std::uint64_t> group_texts;
  };

  // One list's compact pieces in the list's order, in blocks, and each record's indented text
  // once a package text asked for it (none until then, or once the record's compact text
  // changes).
  // A run of indented texts as package snapshots share it, with the bytes of its texts.
  struct PrettyRun {
    project_text::SharedRun run;
    std::size_t bytes = 0;
  };

  struct PieceList {
    std::vector<Uuid> ids;
    std::vector<std::shared_ptr<project_text::Run>> runs;
    std::vector<Piece> pretty;
    // The indented texts in runs as the last package snapshot took them; a run is made again
    // only once one of its texts is another.
    std::vector<PrettyRun> pretty_runs;
    // The places whose indented text was dropped since the last package text while every record
    // kept its place; `pretty_anywhere` when records moved, came or went since (or nothing is
    // known yet), so every place is looked at.
    std::vector<std::size_t> pretty_due;
    bool pretty_anywhere = true;
    // Every place from here on is looked at (records came, went or moved from here since the
    // last package text), the places before it as `pretty_due` says; -1 for none.
    std::size_t pretty_from = static_cast<std::size_t>(-1);
    std::unordered_map<Uuid, std::size_t, project_text::UuidHash> index;
    std::vector<Block> blocks;
    std::size_t bytes = 0;  // of the pieces
    UuidSet dirty;  // changed in place since the pieces were last brought up to date
    bool reshaped = true;  // records added or taken out (or nothing known yet)
    bool was_sorted = false;  // clips only: in the writer's order when last walked
    std::size_t size() const { return ids.size(); }
    const Piece& at(std::size_t i) const;
    void set(std::size_t i, Piece p);
    void clear();
    std::size_t block_of(std::size_t i) const;
  };

  // The blocks of the list as it was, before its pieces were replaced or moved, to keep the
  // jumps and states of blocks that come back the same.
  struct OldBlocks {
    std::vector<const std::string*> pieces;
    std::vector<Block> blocks;
  };
  static OldBlocks old_blocks(PieceList& list);
  // Whether the kept pieces are the project's as last reported, so jumps over them hold.
  bool pieces_up_to_date() const;
  // Cuts the list into blocks anew, keeping what holds of the old ones; `first_changed` (the
  // first piece not as it was, `none` for none) moves back to where a kept state is missing.
  static void reblock(PieceList& list, OldBlocks old, std::size_t& first_changed);

  // The compact text around the lists: before the clips, between the lists, after the media.
  struct CompactShell {
    std::string head, middle, tail;
  };

  // The pieces brought up to date with the project; false when they can't be kept apart (the
  // shell doesn't split where the lists go, or two records carry one id): the whole text is
  // then written instead.
  bool sync(model::project::Project& project);
  template <class Record>
  bool sync_list(PieceList& list, const std::vector<Record>& records, std::size_t& first_changed);
  // The one changed record, at `from` when last walked, now elsewhere; false when the list
  // doesn't read as that one record moved.
  template <class Record>
  bool move_one(PieceList& list, const std::vector<Record>& records, std::size_t from,
                std::size_t& first_changed);
  template <class Record>
  bool realign(PieceList& list, const std::vector<Record>& records, std::size_t& first_changed);
  // The clips brought in line after records came, went or moved, by following the reported
  // changes: a list in the writer's order finds each changed clip where its reported place
  // puts it, and the records between the changes are those that stood there, shifted. Writes
  // only the changed clips' texts and re-indexes from the first change on; false, changing
  // nothing, where the changes can't be followed that way (the whole list is then walked).
  bool follow_clips(PieceList& list, const std::vector<model::clip::Clip>& records,
                    std::size_t& first_changed);
  // `realign`, or `follow_clips` first for the clips.
  template <class Record>
  bool bring_in_line(PieceList& list, const std::vector<Record>& records,
                     std::size_t& first_changed);
  // Cuts the blocks anew from the block holding place `first` (the first changed) on, until a
  // block ends at or past `same_from` where an old block started `shift` places earlier: from
  // there on the pieces, and so the blocks, are the old ones shifted.
  static void reblock_from(PieceList& list, std::vector<Block> old, std::size_t first,
                           std::size_t same_from, std::ptrdiff_t shift);
  std::optional<CompactShell> compact_shell(model::project::Project& project) const;
  // The hash states from unit `resume_` on (head, each clip, middle, each media entry, tail).
  std::uint64_t hash_on();
  // The state after the list's blocks from block `from` on, the state before it being `h`.
  // A hash may make jumps as it goes (`jump_budget_`); `changed`: the block holding the change
  // (`none` for none).
  std::uint64_t hash_blocks(PieceList& list, std::size_t from, std::uint64_t h,
                            std::size_t changed);
  // Steps over the group that starts at block `b` by its folded jump, folding it first when its
  // blocks' jumps changed; the block after the group, or `b` when a block of it has no jump (or
  // is `changed`).
  static std::size_t step_group(PieceList& list, std::size_t b, std::uint64_t& h,
                                std::size_t changed);
  std::uint64_t hash_piece(const Piece& piece, JumpSlot& slot, std::uint64_t h, bool may_make);
  // Puts in the jumps made on the desk whose texts still stand.
  void take_made_jumps();
  static void make_piece_jump(const Piece& piece, Jump& jump);
  // Leaves the block without a jump when stopped.
  static void make_jump(const PieceList& list, Block& block, const std::stop_token& stop);

  // ---- the indented text ----
  struct Shell {
    std::string text;
    std::size_t clips_at = 0;
    std::size_t media_at = 0;
    bool spliceable = false;
  };
  Shell shell(model::project::Project& project, bool pretty) const;
  // The list's indented texts in order, each new one written and read back, in runs, with the
  // bytes of all of them; false when one doesn't read back.
  template <class Record, std::size_t depth>
  bool pretty_pieces(PieceList& list, const std::vector<Record>& records, std::size_t spaces,
                     std::vector<project_text::SharedRun>& out, std::size_t& bytes);

  // Compact.
  bool shell_dirty_ = true;
  bool whole_only_ = false;  // the last sync fell back to the whole text
  Piece head_, middle_, tail_;
  PieceList clips_;
  PieceList media_;
  // Where the clips named by the change lists reported since the last sync stood or stand: the
  // writer's order of each side of each entry.
  struct ClipKey {
    decltype(model::clip::Clip::track) track{};
    std::uint16_t lane_index = 0;
    decltype(model::clip::Clip::start) start{};
    decltype(model::clip::Clip::id) id{};
  };
  std::unordered_map<Uuid, std::vector<ClipKey>, project_text::UuidHash> clip_keys_;
  Walks walks_;
  std::uint64_t head_state_ = 0;
  std::uint64_t middle_state_ = 0;
  std::uint64_t end_state_ = 0;
  std::size_t resume_ = 0;  // the first unit whose state is not known
  JumpSlot middle_jump_, tail_jump_;
  bool jumps_due_ = true;
  OwnDesk desk_;
  // Whether the owner makes the jumps (`make_jumps` has run); until then, bytes of new compact
  // text written into lists that held pieces already, since the last hash: a hash may spend that
  // much, and a fixed amount more, on making jumps.
  bool jumps_apart_ = false;
  std::size_t fresh_bytes_ = 0;
  std::size_t jump_budget_ = 0;
};

}  // namespace qm_core::edit
