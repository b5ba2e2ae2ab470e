/*
 * Turns short step texts into icon-and-word blocks and places them on the canvas. The entry point
 * gathers the colours and orientation into a Setting, then hands over to one of three layouts,
 * which build a tree of stacks and place it inside a named group. The numbered row needs a second
 * pass: it reads the placed step clips back from the builder to find where each box landed, then
 * draws the connector and the moving dot over them. Icon choice goes from an explicit name through
 * key words and a catalog search to a fallback.
 */
#include "commands/recipe/explainer.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "commands/recipe/list_items.hpp"
#include "commands/recipe/node_makers.hpp"
#include "commands/recipe/options.hpp"
#include "commands/recipe/place.hpp"
#include "qm/core/catalog/icons.hpp"
#include "qm/core/text/utf8.hpp"

namespace qm_core::commands::recipe::explainer {

namespace {

using build::AnimProp;
using namespace model::animation::easing;

// The words are lower case and parted by exactly one space, because they are compared with the
// output of words_of. A key with a capital or a hyphen could not match.
struct KeyRow {
  const char* icon;
  const char* words;
};

// Key words of step texts and the icons they give, searched in this order.
constexpr KeyRow key_rows[] = {
    {"text-cursor-input", "type typing enter keyboard"},
    {"search", "dns look lookup find finds search"},
    {"message-square", "ask asks"},
    {"server", "server servers"},
    {"network", "ip network"},
    {"map-pin", "address"},
    {"globe", "internet domain website web"},
    {"app-window", "browser page loads app"},
    {"monitor", "screen computer"},
    {"smartphone", "phone"},
    {"send", "send sends request"},
    {"reply", "answer answers reply replies"},
    {"mail", "email mail"},
    {"key", "password key"},
    {"shield-check", "secure security safe"},
    {"lock", "encrypt encrypted lock"},
    {"credit-card", "pay payment"},
    {"wallet", "money"},
    {"user", "user"},
    {"database", "data database store stores saved"},
    {"hard-drive", "cache cached"},
    {"cloud", "cloud"},
    {"file-text", "file files"},
    {"film", "video frame frames"},
    {"image", "picture image"},
    {"minimize-2", "compress compressed smaller shrink"},
    {"download", "download"},
    {"upload", "upload"},
    {"share-2", "share"},
    {"play", "play plays"},
    {"eye", "watch see"},
    {"badge-check", "check checks verify"},
    {"clock", "time wait"},
    {"zap", "fast power"},
    {"code", "code"},
    {"binary", "bits"},
    {"cpu", "chip processor"},
    {"settings", "settings"},
    {"lightbulb", "idea"},
    {"book-open", "learn read"},
    {"brain", "think"},
    {"package", "package"},
    {"truck", "ship deliver"},
    {"scissors", "cut"},
    {"link", "link connect connects"},
    {"wifi", "wifi"},
    {"router", "router"},
    {"layers", "layer layers"},
    {"gauge", "speed"},
    {"folder", "folder"},
    {"refresh-cw", "repeat again"},
    {"camera", "camera record"},
    {"mic", "voice sound"},
    {"calendar", "calendar day"},
    {"shopping-cart", "cart buy"},
    {"sun", "sun"},
    {"droplet", "water"},
    {"sprout", "plant grow grows"},
    {"flame", "heat fire"},
};

// step_icon picks from this list with index % 5, so the number of entries and that modulus must
// change together.
constexpr const char* fallback_icons[] = {"circle-dot", "arrow-right", "sparkles", "circle-check",
                                          "lightbulb"};

// Compares whole words only: "types" finds nothing, though "type" and "typing" do. Null means no
// row has the word.
const char* keyword_icon(std::string_view word) {
  for (const KeyRow& row : key_rows) {
    std::string_view words = row.words;
    while (!words.empty()) {
      const std::size_t space = words.find(' ');
      // For the last word of a row, space is npos and substr takes all that is left.
      if (words.substr(0, space) == word) return row.icon;
      if (space == std::string_view::npos) break;
      words.remove_prefix(space + 1);
    }
  }
  return nullptr;
}

// Words split at every character that is not a letter or a digit; every character past ASCII
// counts as a letter. ASCII letters are lower-cased.
std::vector<std::string> words_of(std::string_view text) {
  std::vector<std::string> out;
  std::string word;
  for (const char ch : text) {
    // isalnum and tolower need an unsigned char value, as a negative char is undefined behaviour
    // there. Bytes from 0x80 up belong to multi-byte UTF-8 characters and stay inside the word.
    const auto u = static_cast<unsigned char>(ch);
    if (u >= 0x80 || std::isalnum(u)) {
      word.push_back(static_cast<char>(std::tolower(u)));
    } else if (!word.empty()) {
      out.push_back(std::move(word));
      // A moved-from string has no promised content, so it is cleared before the next word begins.
      word.clear();
    }
  }
  // A word that runs to the end of the text has no separator after it to push it.
  if (!word.empty()) out.push_back(std::move(word));
  return out;
}

// Drops the alpha of a "#RRGGBBAA" colour so that another can be appended: "#FF8800CC" gives
// "#FF8800". A shorter string comes back whole.
std::string rgb_part(std::string_view colour) { return std::string(colour.substr(0, 7)); }

// The text colour, the accent and the orientation, filled by position in build. A square canvas
// counts as landscape.
struct Setting {
  std::string main, accent;
  bool landscape = true;
};

// Both multi-step layouts take their steps from here, so neither gets more than five.
std::vector<std::string> steps_of(const RecipeAdd& args) {
  auto steps = option_list(args, "steps",
                           {"Type quillmont.app", "DNS looks up the name",
                            "A server answers with its IP", "The page loads"});
  if (steps.size() > 5) steps.resize(5);
  return steps;
}

// A list shorter than the steps gives nullopt for the rest, which lets step_icon choose from the
// step's own text.
std::optional<std::string> icon_at(const std::vector<std::string>& icons, std::size_t i) {
  if (i < icons.size()) return icons[i];
  return std::nullopt;
}

// A text node that wraps at max_w and is held to the given number of lines.
RecipeText line(std::string text, std::uint16_t weight, std::string colour, float size, float max_w,
                std::uint16_t lines) {
  RecipeText t = recipe_text_node(std::move(text), weight, std::move(colour), size);
  t.max_w = max_w;
  t.max_lines = lines;
  return t;
}

// The group is opened and closed around the block, so whatever the block adds to the builder falls
// inside it.
void place(RecipeBuilder& b, const RecipeAdd& args, const char* group, RecipeNode root) {
  build::open_group(b, group);
  place_recipe_block(b, args, "", std::move(root), 2, 436, 300, 24);
  build::close_group(b);
}

void icon_step(RecipeBuilder& b, const RecipeAdd& args, const Setting& s) {
  const std::string text = args.text ? *args.text : "DNS looks up the name";
  // The NaN tests below must come before the casts to int, as clamp lets NaN through and casting
  // it is undefined.
  const double place_v = std::round(static_cast<double>(option_number(args, "place", 2)));
  const double of_v = std::round(static_cast<double>(option_number(args, "of", 4)));
  const int p = static_cast<int>(std::clamp(std::isnan(place_v) ? 2.0 : place_v, 1.0, 9.0));
  // The total is never below the current place: place 3 of 2 reads "STEP 3 OF 3", and a total of
  // 12 is cut to 9.
  const int n = static_cast<int>(std::isnan(of_v) || of_v < p ? p : std::min(of_v, 9.0));
  const std::string icon =
      step_icon(option_text(args, "icon"), text, static_cast<std::size_t>(p - 1));
  RecipeStack box =
      recipe_stack({icon_badge(icon, s.accent, 72, 20, 32),
                    line(text, 700, s.main, 24, s.landscape ? 300 : 200, 3),
                    recipe_text_node(fmt::format("STEP {} OF {}", p, n), 800, s.accent, 11)},
                   4, false);
  box.cross = 1;
  place(b, args, "Step", std::move(box));
}

// Places the steps one after another in time, then joins their boxes with a line and sends a dot
// along it in the same rhythm.
void how_it_works(RecipeBuilder& b, const RecipeAdd& args, const Setting& s) {
  const auto steps = steps_of(args);
  const auto icons = option_list(args, "icons", {});
  const float n = static_cast<float>(std::max<std::size_t>(steps.size(), 1));
  // The time between two steps. With a duration of 5 and four steps it is (5 - 1.2) / 4 = 0.95, so
  // the steps enter at 0.15, 1.1, 2.05 and 3. With a duration of 2 it would be 0.2 and is raised
  // to 0.35. Counting at least one step avoids a division by zero.
  const float v = std::clamp(std::max(b.duration - 1.2f, 0.6f) / n, 0.35f, 1.1f);
  std::vector<RecipeNode> kids;
  for (std::size_t k = 0; k < steps.size(); ++k) {
    RecipeText t = line(steps[k], 700, s.main, s.landscape ? 13 : 15, s.landscape ? 84 : 150, 3);
    if (s.landscape) t.align = 1;
    RecipeStack step = recipe_stack(
        {icon_badge(step_icon(icon_at(icons, k), steps[k], k), s.accent, 40, 12, 18), std::move(t)},
        s.landscape ? 8 : 10, false);
    step.cross = 1;
    step.delay = static_cast<float>(k) * v + 0.15f;
    // The scan after placing finds the step's clips by this exact label, so both places must build
    // the same name.
    step.name = "Step " + std::to_string(k + 1);
    kids.push_back(std::move(step));
  }
  RecipeStack row = recipe_stack(std::move(kids), 6, s.landscape);
  row.cross = s.landscape ? 0 : 1;
  // Taken before placing, so that the scan skips older clips that happen to carry a step label.
  const std::size_t first = b.clips.size();
  place(b, args, "How it works", std::move(row));

  // The laid-out step boxes, from their layers.
  const float W = b.canvas_w(), H = b.canvas_h();
  std::vector<std::array<float, 4>> boxes;
  for (std::size_t k = 0; k < steps.size(); ++k) {
    const std::string name = "Step " + std::to_string(k + 1);
    // The box is the union of the clips with this label, turned from canvas fractions to pixels.
    // Starting from infinities leaves x0 above x1 when no clip matched, and then no box is added.
    float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (std::size_t i = first; i < b.clips.size(); ++i)
      if (b.clips[i].label == name) {
        const auto& t = b.clips[i].transform;
        x0 = std::min(x0, t.x * W), y0 = std::min(y0, t.y * H);
        x1 = std::max(x1, (t.x + t.width) * W), y1 = std::max(y1, (t.y + t.height) * H);
      }
    if (x0 <= x1) boxes.push_back({x0, y0, x1 - x0, y1 - y0});
  }
  // One box has nothing to join, and the code below reads points[0].
  if (boxes.size() < 2) return;
  // Four boxes give six points, hence three separate segments in a single path.
  const auto points = connect_steps(boxes, 6);
  std::string path;
  for (std::size_t i = 0; i + 1 < points.size(); i += 2)
    path += fmt::format("M{:.2f} {:.2f}L{:.2f} {:.2f}", points[i][0], points[i][1],
                        points[i + 1][0], points[i + 1][1]);
  // The positions are known only after place has closed its group, so the line and dot go into a
  // second one.
  build::open_group(b, "How it works");
  // The path is in canvas pixels, matching the W by H box given with it. The suffix "66" is an
  // alpha of 40%.
  const std::size_t connector = build::path_shape(b, {0, 0, 1, 1}, path, {0, 0, W, H}, std::nullopt,
                                                  rgb_part(s.accent) + "66", 2);
  b.clips[connector].label = "Connector";
  const float dot_start = 0.15f;
  // A fraction of the canvas. Half of it is taken off each position below so that the dot's centre
  // lies on the line.
  const float side = 0.01f;
  const std::size_t dot =
      build::shape(b, build::ShapeKind::ellipse,
                   {points[0][0] / W - side / 2, points[0][1] / H - side / 2, side, side}, s.accent,
                   dot_start, std::max(b.duration - dot_start, 0.1f), 0);
  b.clips[dot].label = "Dot";
  // Travel time of the dot. Being at most 0.6 of a step's interval, it leaves at least 0.4 between
  // an arrival and the next departure, which keeps the keys in time order.
  const float T = std::min(0.6f * v, 0.5f);
  std::vector<Key> xs, ys;
  for (std::size_t k = 1; k < boxes.size(); ++k) {
    const auto& from = points[2 * (k - 1)];
    const auto& to = points[2 * (k - 1) + 1];
    // Key times count from the dot's own start, hence the subtraction. With an interval of 0.95
    // the dot leaves at 0.45 and arrives at 0.95, just as the second step enters. Until the next
    // departure it crosses that step's box, from entry point to exit point.
    const float arrive = std::max(static_cast<float>(k) * v + 0.15f - dot_start, 0.0f);
    const float depart = std::max(arrive - T, 0.0f);
    xs.push_back({depart, from[0] / W - side / 2, EaseInOut{}});
    xs.push_back({arrive, to[0] / W - side / 2, Linear{}});
    ys.push_back({depart, from[1] / H - side / 2, EaseInOut{}});
    ys.push_back({arrive, to[1] / H - side / 2, Linear{}});
  }
  build::keys(b, dot, AnimProp::X, xs);
  build::keys(b, dot, AnimProp::Y, ys);
  build::close_group(b);
}

// Shows all steps in one row, or a column in portrait, with a closing sentence below.
void recap(RecipeBuilder& b, const RecipeAdd& args, const Setting& s) {
  const auto steps = steps_of(args);
  const auto icons = option_list(args, "icons", {});
  const float f = s.landscape ? 1 : 1.35f;
  std::vector<RecipeNode> kids = explainer_steps(steps, icons, f, s.main, s.landscape, s.accent);
  RecipeStack row = recipe_stack(std::move(kids), s.landscape ? 8 : 10, s.landscape);
  RecipeStack said =
      recipe_stack({line(args.text ? *args.text : "A name becomes an address, then a page", 700,
                         s.main, 22, s.landscape ? 320 : 200, 3)},
                   0, false);
  // The sentence waits longer the more steps there are: 0.7 for four.
  said.delay = 0.3f + 0.1f * static_cast<float>(steps.size());
  RecipeStack column = recipe_stack({std::move(row), std::move(said)}, 14, false);
  place(b, args, "Recap", std::move(column));
}

}  // namespace

std::string step_icon(std::optional<std::string_view> explicit_name, std::string_view text,
                      std::size_t index) {
  const auto has = [](std::string_view name) {
    return ::qm_core::catalog::icon_by_name(name) != nullptr;
  };
  // A name the catalog lacks is no error; the choice falls through to the text.
  if (explicit_name && has(*explicit_name))
    return std::string(text::utf8::trim_white_space(*explicit_name));
  const auto words = words_of(text);
  std::string chosen;
  // The order of the words in the text decides, not the order of the table: "A server answers with
  // its IP" gives "server", though "answers" and "ip" have rows too.
  for (const std::string& w : words)
    if (const char* icon = keyword_icon(w)) {
      chosen = icon;
      break;
    }
  if (chosen.empty()) {
    // Length is counted in characters, not bytes, so accented words aren't favoured.
    std::vector<std::string> longer;
    for (const std::string& w : words)
      if (text::utf8::char_count(w) > 3) longer.push_back(w);
    // Longest first; the stable sort keeps words of equal length in text order.
    std::stable_sort(longer.begin(), longer.end(), [](const std::string& a, const std::string& c) {
      return text::utf8::char_count(a) > text::utf8::char_count(c);
    });
    for (const std::string& w : longer)
      if (auto hit = ::qm_core::catalog::icons_search(w, 1); !hit.empty()) {
        chosen = hit.front();
        break;
      }
  }
  if (chosen.empty()) chosen = fallback_icons[index % 5];
  // Names from the key table and the fallbacks are plain strings, so they are checked against the
  // catalog before use.
  if (has(chosen)) return chosen;
  return has("circle-dot") ? "circle-dot" : "";
}

RecipeStack icon_badge(std::string_view icon, std::string_view colour, float b, float r, float i) {
  std::vector<RecipeNode> kids;
  node::Icon glyph;
  // An unknown icon leaves the path empty, and the badge is then drawn at full size without a
  // glyph.
  if (const auto* found = ::qm_core::catalog::icon_by_name(icon)) glyph.path = found->d;
  glyph.color = std::string(colour);
  glyph.size = i;
  if (!glyph.path.empty()) kids.push_back(std::move(glyph));
  RecipeStack badge = recipe_stack(std::move(kids), 0, true);
  badge.w = b;
  badge.h = b;
  badge.radius = r;
  // "29" is an alpha of about 16%, a faint tint under the solid border. The border is b / 36 but
  // at least 1: 2 for a badge of 72.
  badge.fill = rgb_part(colour) + "29";
  badge.border = std::pair{std::string(colour), std::max(b / 36, 1.0f)};
  badge.cross = 1;
  badge.justify = 1;
  // Centres the glyph: a badge of 72 with an icon of 32 gets 20 on each side. An icon larger than
  // its badge gets 0, not a negative pad.
  const float pad = std::max((b - i) / 2, 0.0f);
  badge.pad = {pad, pad, pad, pad};
  return badge;
}

std::vector<std::array<float, 2>> connect_steps(const std::vector<std::array<float, 4>>& boxes,
                                                float margin) {
  std::vector<std::array<float, 2>> out;
  // Follows a ray from the box's centre to the nearer of the side and the top or bottom edge, then
  // goes on by margin. For a 40 by 40 box at the origin, heading right with a margin of 6, that is
  // 20 + 6 from the centre: (46, 20).
  const auto exit = [margin](const std::array<float, 4>& box, float dx, float dy) {
    const float cx = box[0] + box[2] / 2, cy = box[1] + box[3] / 2;
    const float len = std::hypot(dx, dy);
    // Boxes with the same centre give no direction; written this way the test also catches NaN.
    if (!(len > 0)) return std::array<float, 2>{cx, cy};
    const float ux = dx / len, uy = dy / len;
    // A direction almost parallel to an axis never reaches that pair of edges, so infinity takes
    // them out of the minimum and avoids dividing by zero.
    const float tx = std::abs(ux) < 1e-6f ? INFINITY : box[2] / 2 / std::abs(ux);
    const float ty = std::abs(uy) < 1e-6f ? INFINITY : box[3] / 2 / std::abs(uy);
    const float t = std::min(tx, ty) + margin;
    return std::array<float, 2>{cx + ux * t, cy + uy * t};
  };
  // Written as k + 1 < size because size() - 1 would wrap around for an empty list.
  for (std::size_t k = 0; k + 1 < boxes.size(); ++k) {
    const auto& a = boxes[k];
    const auto& c = boxes[k + 1];
    const float dx = (c[0] + c[2] / 2) - (a[0] + a[2] / 2),
                dy = (c[1] + c[3] / 2) - (a[1] + a[3] / 2);
    // The second point uses the reversed direction, so both lie on the line between the two
    // centres.
    out.push_back(exit(a, dx, dy));
    out.push_back(exit(c, -dx, -dy));
  }
  return out;
}

// A look that matches neither name gets the recap.
void build(RecipeBuilder& b, const RecipeAdd& args, std::string_view look) {
  Setting s{b.color, recipe_accent_color(b, args), b.aspect >= 1};
  if (look == "icon_step")
    icon_step(b, args, s);
  else if (look == "how_it_works")
    how_it_works(b, args, s);
  else
    recap(b, args, s);
}

}  // namespace qm_core::commands::recipe::explainer
