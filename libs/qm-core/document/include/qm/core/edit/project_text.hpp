// The project's texts kept per part: its compact JSON text with the 64-bit FNV-1a of it (the
// revision), and the two-space indented text a package holds. Each clip's and each media
// entry's texts are written once and kept until an applied change list names that record, so a
// call that edits one clip re-writes one clip. The bytes are exactly those of rec::to_text; the
// hash resumes after the clips that lie ahead of the first changed one.
//
// The cache trusts its owner to report every change list written into the project (`forget`);
// a project changed any other way must be reported with `forget_all`.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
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

class ProjectTextCache {
 public:
  void forget(const ChangeList& list);
  void forget_all();

  // The project is lent: some of its lists are moved out while the rest is written, and put
  // back before returning.
  std::string compact_text(model::project::Project& project);
  std::uint64_t fingerprint(model::project::Project& project);
  // The indented text without the recovery notes, as a package saves it, once it is known to
  // read back as a project: each part is read back when its text is made, the rest every time.
  std::expected<std::string, UnreadableText> package_text(model::project::Project& project);

 private:
  using Piece = std::shared_ptr<const std::string>;
  struct UuidHash {
    std::size_t operator()(const rec::Uuid& u) const;
  };
  // One record's texts; the indented one carries its place's indentation and is read back.
  struct Texts {
    Piece compact;
    Piece pretty;
    std::uint64_t pass = 0;  // the last walk that met the id
  };
  using TextMap = std::unordered_map<rec::Uuid, Texts, UuidHash>;
  // A whole text written with the clip and media lists empty, and where their items go.
  struct Shell {
    std::string text;
    std::size_t clips_at = 0;
    std::size_t media_at = 0;
    bool spliceable = false;
  };

  Shell shell(model::project::Project& project, bool pretty) const;
  // Each record's entry in walk order; none when two records carry one id (a damaged file),
  // whose texts then can't be kept apart: the whole text is written instead.
  template <class Record>
  std::optional<std::vector<Texts*>> entries(const std::vector<Record>& records, TextMap& map);
  std::optional<std::vector<Piece>> compact_clips(const model::project::Project& project);
  std::optional<std::vector<Piece>> compact_media(const model::project::Project& project);

  TextMap clips_;
  TextMap media_;
  std::uint64_t pass_ = 0;
  // The last hash's clip pieces and the hash state after each of them, under `hashed_head_`.
  std::string hashed_head_;
  std::vector<Piece> hashed_clips_;
  std::vector<std::uint64_t> states_;
};

}  // namespace qm_core::edit
