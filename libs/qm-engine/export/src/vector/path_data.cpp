/*
 * Reads SVG path text into cubic Bezier paths with absolute control points. tokens cuts the text
 * into command letters and number strings, and Reader::run walks them with a current command, a
 * current point and at most one open path. Lines and quadratic curves are rewritten as cubics, and
 * an arc becomes a straight segment to its end point. A missing or malformed coordinate stops the
 * reading, and the segments finished before it are still returned.
 */
#include "qm/engine/vector/path_data.hpp"

#include <cstdlib>
#include <optional>
#include <string>

#include "qm/core/text/utf8.hpp"

namespace qm_engine::vector {

namespace {

// Commas count as space, as do the Unicode space characters beyond ASCII.
bool is_space(char32_t c) {
  if (c == ' ' || c == ',' || (c >= 9 && c <= 13)) return true;
  switch (c) {
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

bool is_letter(char32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Splits without needing separators: a minus sign or a second point starts a new number, except
// within an exponent. "M10-5.5.5e-3" gives M, 10, -5.5 and .5e-3. The letter e is not a command
// here, since it may belong to a number.
std::vector<std::string> tokens(std::string_view data) {
  std::vector<std::string> out;
  std::string pending;
  const auto push = [&] {
    if (!pending.empty()) out.push_back(std::move(pending));
    pending.clear();
  };
  std::size_t i = 0;
  while (i < data.size()) {
    const std::size_t at = i;
    const char32_t c = qm_core::text::utf8::next(data, i);
    if (is_letter(c) && c != 'e' && c != 'E') {
      push();
      out.emplace_back(1, char(c));
    } else if (is_space(c)) {
      push();
    } else if (c == '-') {
      if (!pending.empty() && pending.back() != 'e' && pending.back() != 'E') push();
      pending += '-';
    } else if (c == '.') {
      const bool has_point = pending.find('.') != std::string::npos;
      const bool has_exp = pending.find_first_of("eE") != std::string::npos;
      if (has_point && !has_exp) push();
      pending += '.';
    } else {
      // Other characters stay in the token, so number() rejects it whole instead of part of it
      // being dropped silently.
      pending.append(data.substr(at, i - at));
    }
  }
  push();
  return out;
}

// The whole token must be a number. The letter test comes first because strtof would also accept
// words such as "inf" and "nan".
std::optional<float> number(const std::string& t) {
  if (t.empty() || is_letter(char32_t(static_cast<unsigned char>(t[0])))) return std::nullopt;
  const char* begin = t.c_str();
  char* end = nullptr;
  const float v = std::strtof(begin, &end);
  if (end != begin + t.size()) return std::nullopt;
  return v;
}

struct Reader {
  std::vector<std::string> toks;
  std::size_t at = 0;
  bool stopped = false;
  std::vector<BezPath> done;
  std::optional<BezPath> open;
  // start is where a closing Z returns to; remembered is the last curve's control point, which the
  // smooth commands mirror.
  Vec2 cur, start, remembered;
  // The last command carried out, which tells S and T whether remembered comes from their own kind
  // of curve.
  char prev = 0;

  bool is_cmd(std::size_t k) const {
    return k < toks.size() && toks[k].size() == 1 &&
           is_letter(char32_t(static_cast<unsigned char>(toks[k][0])));
  }
  // The next number, or a stop of the whole reading.
  std::optional<float> strict() {
    if (at >= toks.size() || is_cmd(at)) {
      stopped = true;
      return std::nullopt;
    }
    auto v = number(toks[at]);
    if (!v) {
      stopped = true;
      return std::nullopt;
    }
    ++at;
    return v;
  }
  std::optional<Vec2> pair(bool rel, Vec2 base) {
    auto x = strict();
    if (!x) return std::nullopt;
    auto y = strict();
    if (!y) return std::nullopt;
    return rel ? Vec2{base.x + *x, base.y + *y} : Vec2{*x, *y};
  }
  void finish(bool closed) {
    if (!open) return;
    open->closed = closed;
    done.push_back(std::move(*open));
    open.reset();
  }
  void ensure_open() {
    // After a Z, drawing may go on without a new M; the next path then begins at the current
    // point.
    if (!open) open = BezPath{{cur}, {cur}, {cur}, false};
  }
  // The previous vertex's outgoing control is known only now, so it replaces the placeholder. The
  // new vertex gets itself as placeholder, which keeps the three lists equally long.
  void append(Vec2 out_of_last, Vec2 in, Vec2 p) {
    ensure_open();
    open->out_controls.back() = out_of_last;
    open->vertices.push_back(p);
    open->in_controls.push_back(in);
    open->out_controls.push_back(p);
    cur = p;
  }

  // A command stays in force until the next letter, so further numbers repeat it.
  void run() {
    char cmd = 'M';
    while (at < toks.size() && !stopped) {
      if (is_cmd(at)) {
        cmd = toks[at][0];
        ++at;
        if (cmd == 'Z' || cmd == 'z') {
          const bool had = open.has_value();
          finish(true);
          if (had) cur = start;
          prev = cmd;
          continue;
        }
        continue;
      }
      const bool rel = cmd >= 'a' && cmd <= 'z';
      const char this_cmd = cmd;
      // Relative coordinates of one command all count from the point where it began, so that point
      // is fixed before cur moves.
      const Vec2 base = cur;
      switch (cmd) {
        case 'M':
        case 'm': {
          auto p = pair(rel, base);
          // A failed read has set stopped; leaving the switch here ends the loop before the
          // segment changes the path.
          if (!p) break;
          finish(false);
          cur = start = *p;
          open = BezPath{{cur}, {cur}, {cur}, false};
          // Further pairs after a move are lines, relative if the move was.
          cmd = rel ? 'l' : 'L';
          break;
        }
        case 'L':
        case 'l': {
          auto p = pair(rel, base);
          if (!p) break;
          ensure_open();
          // A control on each end point makes the cubic a straight line.
          append(open->vertices.back(), *p, *p);
          break;
        }
        case 'H':
        case 'h': {
          auto x = strict();
          if (!x) break;
          const Vec2 p{rel ? base.x + *x : *x, base.y};
          ensure_open();
          append(open->vertices.back(), p, p);
          break;
        }
        case 'V':
        case 'v': {
          auto y = strict();
          if (!y) break;
          const Vec2 p{base.x, rel ? base.y + *y : *y};
          ensure_open();
          append(open->vertices.back(), p, p);
          break;
        }
        case 'C':
        case 'c':
        case 'S':
        case 's': {
          Vec2 c1 = base;
          if (cmd == 'C' || cmd == 'c') {
            auto a = pair(rel, base);
            if (!a) break;
            c1 = *a;
          } else if (prev == 'C' || prev == 'c' || prev == 'S' || prev == 's') {
            // The mirror image of the last control around the current point: base (10,10) and
            // remembered (7,10) give (13,10). After another kind of command the control stays on
            // the current point.
            c1 = {2 * base.x - remembered.x, 2 * base.y - remembered.y};
          }
          auto c2 = pair(rel, base);
          if (!c2) break;
          auto p = pair(rel, base);
          if (!p) break;
          append(c1, *c2, *p);
          remembered = *c2;
          break;
        }
        case 'Q':
        case 'q':
        case 'T':
        case 't': {
          Vec2 q = base;
          if (cmd == 'Q' || cmd == 'q') {
            auto a = pair(rel, base);
            if (!a) break;
            q = *a;
          } else if (prev == 'Q' || prev == 'q' || prev == 'T' || prev == 't') {
            q = {2 * base.x - remembered.x, 2 * base.y - remembered.y};
          }
          auto e = pair(rel, base);
          if (!e) break;
          const Vec2 p0 = base;
          // A quadratic becomes an exact cubic when both controls lie two thirds of the way from
          // its ends to q. On one axis, ends 0 and 6 with q 3 give controls 2 and 4.
          append({p0.x + 2.0f / 3 * (q.x - p0.x), p0.y + 2.0f / 3 * (q.y - p0.y)},
                 {e->x + 2.0f / 3 * (q.x - e->x), e->y + 2.0f / 3 * (q.y - e->y)}, *e);
          // The quadratic control is kept, not the cubic ones, because T mirrors that point.
          remembered = q;
          break;
        }
        case 'A':
        case 'a': {
          // Radii, rotation and the two flags are read leniently: a token that is no number is
          // tried again as the next one.
          for (int k = 0; k < 5 && at < toks.size() && !is_cmd(at); ++k)
            if (number(toks[at])) ++at;
          auto p = pair(rel, base);
          if (!p) break;
          ensure_open();
          append(open->vertices.back(), *p, *p);
          break;
        }
        default:
          // Numbers after a Z come here too.
          ++at;  // a letter that names no command: its numbers are skipped
          continue;
      }
      prev = this_cmd;
    }
    // Stores the last path when no Z closed it, including one cut short by a stop.
    finish(false);
  }
};

}  // namespace

std::vector<BezPath> parse_path_data(std::string_view data) {
  Reader r;
  r.toks = tokens(data);
  r.run();
  return std::move(r.done);
}

}  // namespace qm_engine::vector
