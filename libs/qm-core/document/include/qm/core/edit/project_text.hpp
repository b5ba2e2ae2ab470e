// The project's texts kept per part: its compact JSON text with the 64-bit FNV-1a of it (the
// revision), and the two-space indented text a package holds.
//
// The compact text is kept as pieces: the text around the clip and media lists (written with
// both lists empty), and one piece per clip and per media entry. A piece is written once and
// kept until an applied change list names its record; the text around the lists only when a
// list names something else. The bytes are exactly those of rec::to_text. FNV-1a reads bytes
// one after another, so the hash of the pieces in order is the hash of the joined text; the
// state after each piece is kept, and a hash resumes after the last piece that is unchanged.
// A call that edits one clip writes that clip and hashes from it on, and doesn't look at the
// other clips. The indented text is kept the same way, a piece beside each compact one, and
// written when a package text is next asked for.
//
// The cache trusts its owner to report every change list written into the project (`forget`);
// a project changed any other way must be reported with `forget_all`. Reports may come before
// or after the write: the pieces are brought up to date when a text or hash is next asked for.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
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

struct UuidHash {
  std::size_t operator()(const rec::Uuid& u) const;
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
// clip's and media entry's own indented text, shared with the cache. Taking one writes only the
// parts that changed; later edits don't change it.
class PackageSnapshot {
 public:
  PackageSnapshot() = default;
  explicit PackageSnapshot(std::string whole);

  std::string text() const;
  std::size_t size() const { return size_; }
  // Whether `bytes` are exactly this text, read part by part without joining it.
  bool same_as(std::string_view bytes) const;

 private:
  friend class ProjectTextCache;
  // The text around the lists, and where the clips and the media go in it.
  std::shared_ptr<const std::string> shell_;
  std::size_t clips_at_ = 0;
  std::size_t media_at_ = 0;
  bool whole_ = true;  // only the shell, which is the whole text
  std::vector<project_text::Piece> clips_;
  std::vector<project_text::Piece> media_;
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
  std::expected<PackageSnapshot, UnreadableText> package_snapshot(
      model::project::Project& project);

 private:
  using Piece = project_text::Piece;
  using Uuid = rec::Uuid;
  using UuidSet = std::unordered_set<Uuid, project_text::UuidHash>;

  // One list's compact pieces in the list's order, with the hash state after each, and each
  // record's indented text once a package text asked for it (none until then, or once the
  // record's compact text changes).
  struct PieceList {
    std::vector<Uuid> ids;
    std::vector<std::shared_ptr<project_text::Run>> runs;
    std::vector<Piece> pretty;
    std::unordered_map<Uuid, std::size_t, project_text::UuidHash> index;
    std::vector<std::uint64_t> states;
    std::size_t bytes = 0;   // of the pieces
    UuidSet dirty;           // changed in place since the pieces were last brought up to date
    bool reshaped = true;    // records added or taken out (or nothing known yet)
    bool was_sorted = false;  // clips only: in the writer's order when last walked
    std::size_t size() const { return ids.size(); }
    const Piece& at(std::size_t i) const;
    void set(std::size_t i, Piece p);
    void clear();
  };

  // The compact text around the lists: before the clips, between the lists, after the media.
  struct CompactShell {
    std::string head, middle, tail;
  };

  // The pieces brought up to date with the project; false when they can't be kept apart (the
  // shell doesn't split where the lists go, or two records carry one id): the whole text is
  // then written instead.
  bool sync(model::project::Project& project);
  template <class Record>
  bool sync_list(PieceList& list, const std::vector<Record>& records,
                 std::size_t& first_changed);
  // The one changed record, at `from` when last walked, now elsewhere; false when the list
  // doesn't read as that one record moved.
  template <class Record>
  bool move_one(PieceList& list, const std::vector<Record>& records, std::size_t from,
                std::size_t& first_changed);
  template <class Record>
  bool realign(PieceList& list, const std::vector<Record>& records,
               std::size_t& first_changed);
  std::optional<CompactShell> compact_shell(model::project::Project& project) const;
  // The hash states from unit `resume_` on (head, each clip, middle, each media entry, tail).
  std::uint64_t hash_on();

  // ---- the indented text ----
  struct Shell {
    std::string text;
    std::size_t clips_at = 0;
    std::size_t media_at = 0;
    bool spliceable = false;
  };
  Shell shell(model::project::Project& project, bool pretty) const;
  // The list's indented texts in order, each new one written and read back; false when one
  // doesn't read back.
  template <class Record, std::size_t depth>
  bool pretty_pieces(PieceList& list, const std::vector<Record>& records, std::size_t spaces,
                     std::vector<Piece>& out);

  // Compact.
  bool shell_dirty_ = true;
  bool whole_only_ = false;  // the last sync fell back to the whole text
  Piece head_, middle_, tail_;
  PieceList clips_;
  PieceList media_;
  std::uint64_t head_state_ = 0;
  std::uint64_t middle_state_ = 0;
  std::uint64_t end_state_ = 0;
  std::size_t resume_ = 0;  // the first unit whose state is not known

};

}  // namespace qm_core::edit
