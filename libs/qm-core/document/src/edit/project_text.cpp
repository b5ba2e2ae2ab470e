#include "qm/core/edit/project_text.hpp"

#include <string_view>
#include <utility>
#include <variant>

namespace qm_core::edit {

namespace {

constexpr std::uint64_t fnv_basis = 0xcbf29ce484222325u;

std::uint64_t fnv(std::uint64_t h, std::string_view bytes) {
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 0x100000001b3u;
  }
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

// The list's items as the writer puts them between its brackets.
void put_items(std::string& out, const std::vector<const std::string*>& items, bool pretty,
               std::size_t spaces) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += ',';
    if (pretty) {
      out += '\n';
      out.append(spaces, ' ');
    }
    out += *items[i];
  }
  if (pretty && !items.empty()) {
    out += '\n';
    out.append(spaces - 2, ' ');
  }
}

template <class T>
std::size_t items_size(const std::vector<T>& items) {
  std::size_t n = 0;
  for (const auto& p : items) n += p->size() + 8;
  return n;
}

// A clip's and a media entry's indentation inside the project.
constexpr std::size_t clip_spaces = 6;
constexpr std::size_t media_spaces = 4;

}  // namespace

std::size_t ProjectTextCache::UuidHash::operator()(const rec::Uuid& u) const {
  std::uint64_t h = fnv_basis;
  for (auto b : u.bytes) h = (h ^ b) * 0x100000001b3u;
  return static_cast<std::size_t>(h);
}

void ProjectTextCache::forget(const ChangeList& list) {
  for (const Change& c : list) {
    std::visit(
        [&](const auto& e) {
          using E = std::decay_t<decltype(e)>;
          if constexpr (std::is_same_v<E, change::ClipAdded> ||
                        std::is_same_v<E, change::ClipRemoved>) {
            clips_.erase(e.clip.id.uuid);
          } else if constexpr (std::is_same_v<E, change::ClipChanged>) {
            clips_.erase(e.before.id.uuid);
            clips_.erase(e.after.id.uuid);
          } else if constexpr (std::is_same_v<E, change::MediaAdded> ||
                               std::is_same_v<E, change::MediaRemoved>) {
            media_.erase(e.media.id.uuid);
          } else if constexpr (std::is_same_v<E, change::MediaChanged>) {
            media_.erase(e.before.id.uuid);
            media_.erase(e.after.id.uuid);
          }
        },
        static_cast<const ChangeBase&>(c));
  }
}

void ProjectTextCache::forget_all() {
  clips_.clear();
  media_.clear();
  hashed_head_.clear();
  hashed_clips_.clear();
  states_.clear();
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

template <class Record>
std::optional<std::vector<ProjectTextCache::Texts*>> ProjectTextCache::entries(
    const std::vector<Record>& records, TextMap& map) {
  const std::uint64_t pass = ++pass_;
  std::vector<Texts*> out;
  out.reserve(records.size());
  for (const Record& r : records) {
    Texts& t = map[r.id.uuid];
    if (t.pass == pass) {
      for (const Record& each : records) map.erase(each.id.uuid);
      return std::nullopt;
    }
    t.pass = pass;
    out.push_back(&t);
  }
  return out;
}

std::optional<std::vector<ProjectTextCache::Piece>> ProjectTextCache::compact_clips(
    const model::project::Project& project) {
  const auto& clips = project.timeline.clips;
  auto found = entries(clips, clips_);
  if (!found) return std::nullopt;
  std::vector<Piece> out;
  out.reserve(clips.size());
  for (std::size_t i = 0; i < clips.size(); ++i) {
    Piece& p = (*found)[i]->compact;
    if (!p) p = std::make_shared<const std::string>(rec::to_text(clips[i], rec::Style::compact));
    out.push_back(p);
  }
  return out;
}

std::optional<std::vector<ProjectTextCache::Piece>> ProjectTextCache::compact_media(
    const model::project::Project& project) {
  auto found = entries(project.media, media_);
  if (!found) return std::nullopt;
  std::vector<Piece> out;
  out.reserve(project.media.size());
  for (std::size_t i = 0; i < project.media.size(); ++i) {
    Piece& p = (*found)[i]->compact;
    if (!p)
      p = std::make_shared<const std::string>(rec::to_text(project.media[i], rec::Style::compact));
    out.push_back(p);
  }
  return out;
}

std::string ProjectTextCache::compact_text(model::project::Project& project) {
  Shell s = shell(project, false);
  if (!s.spliceable) return rec::to_text(project, rec::Style::compact);
  const auto clip_pieces = compact_clips(project);
  const auto media_pieces = compact_media(project);
  if (!clip_pieces || !media_pieces) return rec::to_text(project, rec::Style::compact);
  const std::vector<Piece>& clips = *clip_pieces;
  const std::vector<Piece>& media = *media_pieces;
  std::vector<const std::string*> clip_texts;
  std::vector<const std::string*> media_texts;
  for (const Piece& p : clips) clip_texts.push_back(p.get());
  for (const Piece& p : media) media_texts.push_back(p.get());
  std::string out;
  out.reserve(s.text.size() + items_size(clips) + items_size(media));
  const std::string_view t = s.text;
  out += t.substr(0, s.clips_at);
  put_items(out, clip_texts, false, 0);
  out += t.substr(s.clips_at, s.media_at - s.clips_at);
  put_items(out, media_texts, false, 0);
  out += t.substr(s.media_at);
  return out;
}

std::uint64_t ProjectTextCache::fingerprint(model::project::Project& project) {
  Shell s = shell(project, false);
  auto clip_pieces = s.spliceable ? compact_clips(project) : std::nullopt;
  const auto media = s.spliceable ? compact_media(project) : std::nullopt;
  if (!clip_pieces || !media) return fnv(fnv_basis, rec::to_text(project, rec::Style::compact));
  std::vector<Piece> clips = std::move(*clip_pieces);
  const std::string_view t = s.text;
  const std::string_view head = t.substr(0, s.clips_at);

  // The state after the clips that are still the ones last hashed, in the same places. The
  // pieces are held, so an equal pointer is the same text.
  std::size_t same = 0;
  if (head == hashed_head_) {
    const std::size_t n = std::min(clips.size(), hashed_clips_.size());
    while (same < n && clips[same] == hashed_clips_[same]) ++same;
  } else {
    hashed_head_.assign(head);
  }
  std::uint64_t h = same ? states_[same - 1] : fnv(fnv_basis, head);
  states_.resize(clips.size());
  for (std::size_t i = same; i < clips.size(); ++i) {
    if (i) h = fnv(h, ",");
    h = fnv(h, *clips[i]);
    states_[i] = h;
  }
  hashed_clips_ = std::move(clips);

  h = fnv(h, t.substr(s.clips_at, s.media_at - s.clips_at));
  for (std::size_t i = 0; i < media->size(); ++i) {
    if (i) h = fnv(h, ",");
    h = fnv(h, *(*media)[i]);
  }
  return fnv(h, t.substr(s.media_at));
}

std::expected<std::string, UnreadableText> ProjectTextCache::package_text(
    model::project::Project& project) {
  // Any part that doesn't read back sends the whole text through the reader, whose error then
  // counts lines and columns in the whole document.
  const auto whole = [&]() -> std::expected<std::string, UnreadableText> {
    std::string text;
    {
      NotesOut out(project);
      text = rec::to_text(project, rec::Style::pretty);
    }
    if (auto back = rec::from_text<model::project::Project>(text); !back)
      return std::unexpected(UnreadableText{std::move(back.error()), std::move(text)});
    return text;
  };
  Shell s = shell(project, true);
  if (!s.spliceable) return whole();
  // Everything but the lists, read back as the project it is.
  if (!rec::from_text<model::project::Project>(s.text)) return whole();

  // Each new part is read back once, nested as deep as it stands in the project, so the
  // reader's nesting budget counts the same.
  const auto& clips = project.timeline.clips;
  const auto clip_entries = entries(clips, clips_);
  const auto media_entries = entries(project.media, media_);
  if (!clip_entries || !media_entries) return whole();
  std::vector<const std::string*> clip_texts;
  clip_texts.reserve(clips.size());
  for (std::size_t i = 0; i < clips.size(); ++i) {
    Piece& p = (*clip_entries)[i]->pretty;
    if (!p) {
      std::string text = rec::to_text(clips[i], rec::Style::pretty);
      using Nested = std::vector<std::vector<std::vector<model::clip::Clip>>>;
      if (!rec::from_text<Nested>("[[[" + text + "]]]")) return whole();
      p = std::make_shared<const std::string>(indented(std::move(text), clip_spaces));
    }
    clip_texts.push_back(p.get());
  }
  std::vector<const std::string*> media_texts;
  media_texts.reserve(project.media.size());
  for (std::size_t i = 0; i < project.media.size(); ++i) {
    Piece& p = (*media_entries)[i]->pretty;
    if (!p) {
      std::string text = rec::to_text(project.media[i], rec::Style::pretty);
      using Nested = std::vector<std::vector<model::media::MediaRef>>;
      if (!rec::from_text<Nested>("[[" + text + "]]")) return whole();
      p = std::make_shared<const std::string>(indented(std::move(text), media_spaces));
    }
    media_texts.push_back(p.get());
  }

  std::size_t size = s.text.size() + 16;
  for (const std::string* p : clip_texts) size += p->size() + clip_spaces + 2;
  for (const std::string* p : media_texts) size += p->size() + media_spaces + 2;
  std::string out;
  out.reserve(size);
  const std::string_view t = s.text;
  out += t.substr(0, s.clips_at);
  put_items(out, clip_texts, true, clip_spaces);
  out += t.substr(s.clips_at, s.media_at - s.clips_at);
  put_items(out, media_texts, true, media_spaces);
  out += t.substr(s.media_at);
  return out;
}

}  // namespace qm_core::edit
