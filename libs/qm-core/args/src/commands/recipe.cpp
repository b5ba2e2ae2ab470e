/*
 * Holds the texts and field lists that describe recipes as compile-time data; no recipe is built
 * or run here. One `describe` overload covers the `Recipe` enum, with a name and a help text per
 * recipe, and the other covers `RecipeAdd`, the command that places a recipe on the timeline. The
 * two depend on each other through words alone: the recipe texts refer to `text`, `words`,
 * `values`, `media` and `options`, which are fields of `RecipeAdd`, and the `options` field refers
 * back to the recipe texts for the option names. A change to a field name or an option therefore
 * has to be made on both sides by hand. Both functions return references to static objects, so
 * they can be called at any time and in any order.
 */
#include "qm/core/commands/recipe.hpp"

namespace qm_core::commands::recipe::catalog {

namespace rec = qm_core::rec;

// The pointer serves only to pick this overload by type. It has no name and is not read, so a null
// pointer is a valid argument, and `display_names` in catalog_values.cpp calls it just that way,
// with `static_cast<const Recipe*>(nullptr)`. Keep the function in the same namespace as `Recipe`,
// so that an unqualified `describe` call with a `const Recipe*` finds it by argument-dependent
// lookup.
const rec::EnumDesc& describe(const Recipe*) {
  // Row order is part of the contract: `display_name` turns a `Recipe` into a number and uses it
  // as an index into names copied from these rows in order. Row 0 is `blur_rise`, row 1
  // `flip_letters`, row 2 `drop_bounce`. If a row were put in after `flip_letters` without the
  // matching enumerator, `drop_bounce` would move to row 3 and value 2 would show the new row's
  // name, as would every later one be off by one. Add, move or remove a row together with its
  // enumerator.
  static constexpr rec::EnumValue values[] = {
      {"blur_rise", "Words rise into place one after another out of a blur."},
      {"flip_letters", "Letters flip up in 3D one by one."},
      {"drop_bounce", "Letters drop in and bounce into line."},
      {"typewriter", "The text types itself with a caret."},
      {"word_cycle", "A fixed lead-in (`text`) with a slot that rolls through `words`."},
      {"shine", "A light shine sweeps across the text, again and again."},
      {"karaoke_fill", "The text fills with the accent colour left to right (karaoke)."},
      {"marker_underline", "A marker stroke draws itself under the title."},
      {"highlight", "A highlighter block wipes in behind the title."},
      {"decode", "Random characters decode into the text."},
      {"counter",
       "A big number counts up to `values[0]` with `text` as its label.\n`options.style`: "
       "`odometer` puts each digit on a tile that rolls up to it."},
      {"glitch_title", "The title glitches in and out with a colour split."},
      {"title_to_label", "A centred headline shrinks into a top-left section label."},
      {"lead_zoom", "The title starts huge and settles to size."},
      {"slam_in", "The title slams in from triple size with a flash and a ring."},
      {"kicker_headline",
       "A small tracked kicker (`subtitle`) over a huge headline (`text`) rising out of a\nblur, "
       "with an accent rule drawing between them."},
      {"editorial",
       "Editorial: bold sans words and a serif italic accent word (the last), drifting in\nout of "
       "a blur."},
      {"line_reveal",
       "The headline line by line (split `text` with line breaks), each line sliding up\nout of "
       "its own mask."},
      {"glow_title", "A headline that blurs in and glows in the accent colour."},
      {"kinetic_stack",
       "The words (`words`, else those of `text`) stacked one per row in alternating sizes, "
       "popping in, the\nlongest one big in the accent."},
      {"quote",
       "A quote (`text`) word by word in serif italic under a big quote mark, with its\nauthor "
       "(`subtitle`)."},
      {"lower_third",
       "A name (`text`) and role (`subtitle`) at the bottom left, behind an accent bar\nthat wipes "
       "in."},
      {"chrome", "Polished metal letters with a passing shine."},
      {"gold_foil", "Warm metallic letters with a soft glow."},
      {"gradient_headline", "A headline in a three-colour gradient."},
      {"retro_extrude", "A poster word with a long block shadow."},
      {"sticker", "A tilted sticker: thick white edge and a hard shadow."},
      {"double_outline", "Hollow letters with stacked offset outlines."},
      {"picture_in_type", "Big letters that show the video under them."},
      {"glass_title", "Text on a frosted plate."},
      {"magazine_cover",
       "A masthead (`text`) with a rule, a small line (`kicker`) and a tagline (`subtitle`)."},
      {"poster_block", "Lines of `text` (split with line breaks), each fitted to the same width."},
      {"swiss_grid", "Grid lines draw in, then a number (`kicker`) and left-aligned type."},
      {"cinematic_wide", "Thin wide caps with letterbox bars."},
      {"chapter_numeral", "A giant outlined number (`kicker`) behind a chapter title."},
      {"terminal", "A command (`text`) typed on a dark plate, with a result (`subtitle`)."},
      {"block_reveal", "A colour block sweeps across and leaves the text."},
      {"glass_lower_third", "A name and role on a frosted plate."},
      {"split_lower_third", "A two-tone bar that opens to show a name and role."},
      {"scribble_circle", "A hand-drawn ring draws around the words."},
      {"pill_badge", "A small pill label with a shine."},
      {"big_stat", "A huge number (`values[0]`, then `kicker`) beside a short caption (`text`)."},
      {"word_behind",
       "A giant word (`text`) drops in behind the person.\n`options.style`: `solid` (default), "
       "`led` (a lit sign in a dark room) or `serif`."},
      {"head_orbit",
       "Cards circle the person's head, behind at the top and in front at the "
       "bottom.\n`options.count`: how many cards (default 6, at most 12; one per picture in "
       "`media`); `options.speed`:\nhow fast they circle (default 0.3); `options.size`: the cards' "
       "scale (default 1)."},
      {"reel_pile",
       "Cards pile up behind the person's head, one after another.\n`options.count`: how many "
       "cards (default 12, at most 24); `options.size`: their scale (default 1);\n`options.style`: "
       "`tidy` lays them in rows instead of a spiral."},
      {"lights_down",
       "The room goes dark and the person stays lit, with a glowing word (`text`) "
       "behind.\n`options.strength`: how dark the room goes, 0–1 (default 0.92); `options.push`: "
       "the camera's push\nin (default 1.08); `options.style`: `flat` dims the room evenly, with "
       "no pool of light round the\nperson."},
      {"face_lock",
       "Brackets lock onto the face and the camera leans in.\n`options.zoom`: how far the camera "
       "leans in (default 1.35); `options.style`: accent draws the brackets in the accent colour "
       "(default white)."},
      {"versus",
       "Two videos or pictures side by side with a VS badge: above the head, or as a split\nscreen "
       "over the person (`style`). `words` label them.\n`options.style`: `split` for the split "
       "screen; `options.badge`: the badge's word (default VS)."},
      {"product_title",
       "A product's brand, model and type, in one of twenty looks.\n`options.brand`, "
       "`options.model`, `options.product_type`: its three lines; `options.style`: the look by "
       "name (default \"classic_stack\"; also \"accent_bar\", \"heavy_display\", \"neon_glow\", "
       "\"frosted_glass\", \"luxury_hairline\"…)."},
      {"presenter_card",
       "A person's photo, name, company and role, in one of twelve looks.\n`options.name`, "
       "`options.company`, `options.designation` (the role): its lines; `options.style`: "
       "\"pill_lower_third\" (default), \"split_card\", \"overlap_bar\", \"color_block\", "
       "\"photo_poster\" or \"portrait_card\"."},
      {"moment_title",
       "A held moment (a quote, a stat, a list): chosen words, not speech.\n`options.style`: "
       "\"big_quote\" (default), \"photo_filled_text\", \"big_stat\", \"hook_question\", "
       "\"pros_and_cons\", \"numbered_steps\", \"full_bleed_bands\", \"strikethrough_correction\", "
       "\"how_it_works\", \"icon_step\" or \"recap_row\"; `options.number` and `options.unit`: the "
       "figure of \"big_stat\"."},
      {"checklist",
       "Items (`words`, one per item, or `options.items`) that reveal one by one, in one\nof eight "
       "layouts (`options.style`: `ticking` (default), \"side_panel\", `countdown`,\n\"pros_cons\" "
       "with `options.pros` and `options.cons`, `staggered`, `numbered`, `timeline` "
       "or\n`progress`); `options.title`: the heading of `progress` (default \"Setup\") and "
       "\"side_panel\"\n(default \"IN THIS VIDEO\"); the other layouts have none."},
      {"callout",
       "Points at part of the picture and names it, in one of six looks.\n`options.style`: "
       "`circle`, `spotlight`, `pins`, `tooltip` or `pointer` (default: an arrow\nand a label); "
       "`options.x`, `options.y`: the point it marks, 0–1 of the canvas; `options.items`: the "
       "pins' names."},
      {"feature_display",
       "A feature's heading and description, in one of twenty looks made for each "
       "shape.\n`options.heading`, `options.description`: its texts; `options.icon`: an icon by "
       "name; `options.style`: the look by name (default \"classic_stack\")."},
      {"end_cta",
       "An end call to action, in one of twenty-eight looks made for each shape.\n`options.style`: "
       "the look by name: \"store_badges\" (default), \"download_button\", \"start_free_trial\", "
       "\"badges_rating\", \"app_listing\", \"install_banner\", \"platform_chips\", "
       "\"phone_end_card\", \"qr_scan\", \"shop_now\", \"price_offer\", \"promo_code\", "
       "\"limited_time\", \"feature_ticks\", \"dual_buttons\", \"book_demo\", \"url_cursor\", "
       "\"logo_end_card\", \"social_handles\", \"follow_card\", \"like_share_save\", "
       "\"subscribe_bell\", \"thanks_watching\", \"watch_next\", \"comment_link\", "
       "\"link_in_bio\", \"swipe_up\" or \"social_proof\" (another name is refused); "
       "`options.store_1`, `options.store_2`: the two "
       "store badges' names, with `options.store_1_top`/`options.store_2_top` (the small line over "
       "each) and `options.store_1_logo`/`options.store_2_logo` (a logo picture each)."},
      {"saas_scene",
       "A scene or element from the SaaS board: `options.style` picks which "
       "(default\n\"task_checklist\").\n`options.title`: its heading; `options.items`: its rows; "
       "`options.checks`: when each row ticks,\nseconds, comma-separated (default: one after "
       "another); `options.color` and `options.ink`: its\naccent and text colours `#RRGGBB`."},
      {"gallery_wall",
       "Gallery walls: a full scene of pictures, screens or icons, moving.\n`options.style`: the "
       "wall by name (default \"diagonal_wall\"); `options.pictures`: its pictures when `media` is "
       "empty; `options.count`: how many of its devices are kept; `options.heading`, "
       "`options.subheading`: its texts; `options.background`: its backdrop colour."},
      {"clip_compare",
       "Two clips compared: side by side, on a slider, or with what changed.\n`options.style`: the "
       "layout by name (default `twin`); `options.before`, `options.after`: the two clips (media "
       "ids or files; else the first two of\n`media`), `options.before_tag`, `options.after_tag`: "
       "their tags (default BEFORE, AFTER); `options.heading`: a heading over them; "
       "`options.clips`: `vertical` (default) or `horizontal`; `options.background`: a backdrop "
       "colour."},
      {"comment_reply",
       "A viewer's comment on the video, as a card to answer.\n`options.style` (needed): "
       "\"chat_exchange\", \"comment_wall\" or \"reply_bubble\"; `options.comments`: the comments' "
       "texts; `options.avatars`: their pictures; `options.show_live`: false hides the live "
       "badge."},
      {"audio_card",
       "A podcast, music or live-room scene or bar, following the sound.\n`options.style` "
       "(needed): \"podcast_card\" or \"vinyl_record\"."},
      {"small_element",
       "A small element over the video: ticker, poll, progress, handle.\n`options.style` (needed): "
       "\"keyboard_shortcut\", \"news_ticker\" or `poll`."},
      {"chip_set",
       "One chip, or a set of them.\n`options.style`: `single` (default), `label`, \"icon_only\", "
       "`dot`, `tag`, `menu`, `selected`, `remove`, `button`, `count`, `split` or `person`; "
       "`options.look`: `solid` (default) and others; `options.chip_size`: `small`, `medium` "
       "(default) or `large`; `options.shape`: `pill` (default), `rounded` or `square`; "
       "`options.icon`: an icon by name; `options.value`: the count shown by `count`."},
      {"reel_carousel",
       "Cards spin around the person in a wide 3D ring.\n`options.count`: how many cards (default "
       "8, at most 14; one per picture in `media`);\n`options.speed`: turns a second (default "
       "0.35)."},
      {"phone_fan",
       "Phones fan out behind the person like a hand of cards.\n`options.count`: how many phones "
       "(default 5, at most 9; one per picture in `media`)."},
      {"tile_arc", "Numbered tiles (`words`) fan out in an arc above the head."},
      {"led_sign", "The room dims and a glowing sign (`text`) types itself behind the person."},
      {"key_rain",
       "Keyboard keys (`words`) rain down behind the person.\n`options.count`: how many keys fall "
       "(default 22)."},
      {"tunnel_behind",
       "The room tunnels away behind the person.\n`options.count`: how many rings (default 7)."},
      {"headline_wall", "Headlines (`words`) pile up behind the head; `text` pops in front."},
      {"reel_wall",
       "A grid of cards fills the wall; `values[0]` counts up with `subtitle`, only when given."},
      {"grid_inset", "The video shrinks into the middle of a 3×3 grid of cards."},
      {"marker_doodles", "Marker doodles draw themselves around the head."},
      {"cover_star",
       "A magazine cover: masthead (`text`) behind the person, lines (`words`) in front."},
      {"melt_push",
       "A slow push in while the room melts out of focus.\n`options.zoom`: how far it pushes in "
       "(default 1.14); `options.softness`: the blur, px (default 30)."},
      {"punch_in",
       "A quick punch in on the face.\n`options.zoom`: how far it punches in, 1.05–2 (default "
       "1.45)."},
      {"corner_push",
       "Pushes into one corner then the other, a glass graph beside the head at each."},
      {"pause_point",
       "Holds the frame and points at the person with a drawn arrow and label (`text`)."},
      {"reel_card", "The video shrinks into a card with a handle (`text`)."},
      {"headline_split",
       "A headline card (`text`) slides down and pushes the video to the bottom half."},
      {"task_card",
       "A checklist (`words`) that ticks off, beside the head or under the chin "
       "(`position`).\n`options.position`: `under` puts it under the chin (default beside the "
       "head); `options.ticks`: when each item ticks, seconds, comma-separated."},
      {"glass_widgets", "Frosted widgets (`words`) float around the head."},
      {"glass_graph",
       "A frosted card with a climbing graph (`values`) and a number counting "
       "up.\n`options.number`: the number it counts up to (default 128)."},
      {"flip_countdown",
       "A flip clock counts down above the head.\n`options.from`: the number it counts down from "
       "(default 3)."},
      {"switch_list", "Switches flip on under the chin, one line (`words`) at a time."},
      {"message_stack", "Notifications (`words`) pop in one after another."},
      {"comment_bar", "A comment bar types `text` and posts it."},
      {"follow_tap",
       "A button (`text`) flips to its second state (`subtitle`).\n`options.at`: when the tap "
       "comes, seconds into the shot (default half way); `options.x`, `options.y`: where the "
       "button sits, 0–1 (default 0.5, 0.78)."},
      {"receipt", "Lines (`words`) print on a receipt behind the head."},
      {"tier_list",
       "A tier list drops in and items (`words`) fly into place.\n`options.tiers`: the tiers, each "
       "`{\"name\", \"items\": [{\"text\"}]}`; `options.words`: its items\n(else `words`)."},
      {"red_collage",
       "Black and white person on red, a giant word (`text`) behind, lines (`words`) slam in."},
      {"pastel_room", "A pastel room, a giant word (`text`) behind, a profile card gets followed."},
      {"pinned_pills", "Dotted paper, cards pinned behind the person, pills (`words`) pop in."},
      {"film_timeline", "A dark red film look with an editing timeline and a moving playhead."},
      {"split_sticker", "B-roll above with a price sticker (`text`), the person below."},
      {"page_match_cut", "Pages (`words`) cut behind the head, locked in place."},
      {"dot_reveal", "The shot builds out of glowing dots, then snaps into focus."},
      {"before_after",
       "A slider sweeps across, showing the look after (`look`).\n`options.look`: the grade shown "
       "after (default `teal-orange`)."},
      {"glitch_bar", "A progress bar (`text`) breaks up in glitches."},
      {"headline_box", "A punch in with a two-line headline in a box (`text`)."},
      {"stamp",
       "A big stamp (`text`) slams down.\n`options.angle`: its tilt, degrees (default -12); "
       "`options.y`: its height on the canvas, 0–1 (default 0.5)."},
      {"card_stack", "Cards spring up into a stack, then fan out."},
      {"carousel", "Cards on a 3D ring turn one full revolution."},
      {"card_flip", "A card flips over to show `text` on its back."},
      {"list_reveal", "List rows (`words`) scale in one after another."},
      {"echo_slide", "A card slides with a trail of copies behind it."},
      {"tilt_up", "A page lying flat tilts upright."},
      {"scan_reveal", "A scanline sweeps down and the card appears behind it."},
      {"waterfall_wall",
       "A wall of cards (`words` as their titles) tilted back, its columns scrolling up\nat "
       "different speeds like a waterfall. Put pictures or videos in the cards with\nmedia_add "
       "`into`."},
      {"scroll_brake",
       "A list (`words` as rows) flies in fast and brakes onto one highlighted row, the\nrest "
       "dimming."},
      {"crash_zoom", "A fast push in with an overshoot (everything on screen)."},
      {"orbit", "The camera orbits slowly around everything on screen."},
      {"dolly_push", "The camera dollies in."},
      {"crane_rise", "The camera rises and pulls back to reveal everything."},
      {"parallax", "Background, cards and title at three depths, panned for parallax."},
      {"fly_through", "`words` rush past the camera out of the distance."},
      {"bar_chart", "Bars rise one after another (`values` 0–1), labelled by `text`."},
      {"line_chart", "A line chart draws itself (`values` 0–1), labelled by `text`."},
      {"donut_stat", "A ring fills to `values[0]` (0–1) with the percentage in the middle."},
      {"tap", "A tap: ripples spread from the centre of the area."},
      {"select_cursor",
       "A design-tool selection: a cursor with a name tag (`text`, default \"You\") flies "
       "in,\nclicks with a squash, and a selection box with four handles snaps round the\narea "
       "(pass the selected layer's `rect`)."},
      {"flash_cut", "A white flash hides the cut."},
      {"wipe",
       "A colour panel wipes across and away.\n`options.style`: \"panel_sweep\" (three panels one "
       "after another), \"glass_wipe\" (a frosted\npane), \"celluloid_wipe\" (a strip of film) or "
       "\"ink_scrawl\" (a stroke of ink)."},
      {"iris", "A circle closes over the frame and opens on the next."},
      {"blinds", "Blinds close and open."},
      {"doors", "Doors close from both sides, then open."},
      {"push_up", "A colour panel pushes up through the frame."},
      {"glitch_cut", "Glitch strips and a flash."},
      {"whip_pan", "Motion-blurred streaks whip across."},
      {"blinds_slice",
       "Vertical slats flip in edge-on, one after another, cover the cut, and flip away."},
      {"letterform_zoom",
       "The camera dives into a glowing word (`text`) until a letter fills the frame, then\nopens "
       "on the next shot."},
      {"light_leak", "Warm light leaks drift across."},
      {"spotlight", "Everything dims except a circle in the middle of the area."},
      {"sheen", "A sheen of light passes over the area (a card, a logo)."},
      {"aurora", "Soft glowing orbs drift behind, with an optional title."},
      {"frame_draw", "A frame draws itself around the area."},
      {"grain", "Fine film grain over everything."},
      {"scanline", "A scanline sweeps down the area."},
      {"theme_sweep", "A slanted colour edge sweeps the whole frame (theme switch)."},
      {"word_punch", "`words` punch in one per beat."},
      {"countdown", "3, 2, 1."},
      {"logo_reveal",
       "The name (`text`) stamps letter by letter above the logo picture (`media`, when\ngiven), "
       "and a subtitle (`subtitle`) types on under it."},
      {"outro_cta", "Title, a button (`subtitle`) springing in, and glowing orbs behind."},
      {"brand_frame", "A thick brand-colour frame grows in around the screen."},
  };
  // Being `constexpr`, the descriptor is built by the compiler from the rows above, so there is no
  // start-up cost and no initialisation order to respect between source files. `values` is static
  // for the same reason: its address is a constant and its rows outlive the call, so a descriptor
  // that refers to them stays valid. The last string spells out the full C++ name of the enum as
  // plain text. Moving or renaming `Recipe` does not update it, nor the short name in the first
  // argument.
  static constexpr auto desc = rec::enum_desc<Recipe>("Recipe", values, "A ready-made motion shot.",
                                                      "qm_core::commands::recipe::catalog::Recipe");
  // The reference is to one static object, so each call gives the same address and the caller may
  // keep it for the life of the program without copying or freeing anything.
  return desc;
}

}  // namespace qm_core::commands::recipe::catalog

namespace qm_core::commands::recipe {

namespace rec = qm_core::rec;

// Chosen by pointer type in the same way as the `Recipe` overload, but it lives one namespace
// further out, beside `RecipeAdd`. The pointer has no name here either, so nothing about a
// particular command is looked at: the result describes the type, not the values of one instance.
const rec::RecordDesc& describe(const RecipeAdd*) {
  using T = RecipeAdd;
  // Each entry ties a struct member to its outside name in two separate ways. The member pointer
  // `&T::recipe` is checked by the compiler, so a removed or renamed member stops the build; the
  // string "recipe" is not checked against it and stays as it was. Just `recipe` and `start` are
  // marked required. `words`, `values`, `media` and `options` are marked `defaulted`, while the
  // remaining ones are `optional_defaulted`. `font` also carries `skip_none`, and `media` and
  // `options` carry `skip_empty`, so keep those flags when copying an entry as a pattern. Recipe
  // texts that mention `kicker` mean `options.kicker`, since there is no field of that name.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::recipe>("recipe", rec::required, "Which recipe."),
      rec::field<&T::start>("start", rec::required, "Where it starts."),
      rec::field<&T::duration>("duration", rec::optional_defaulted,
                               "How long it lasts (default: the recipe's own length)."),
      rec::field<&T::text>("text", rec::optional_defaulted,
                           "Main text (titles, the label of a chart, the word list's lead-in)."),
      rec::field<&T::subtitle>("subtitle", rec::optional_defaulted,
                               "Second line (subtitles, button labels)."),
      rec::field<&T::words>(
          "words", rec::defaulted,
          "Words for cycles, punches and fly-throughs; the rows of lists and checklists."),
      rec::field<&T::values>(
          "values", rec::defaulted,
          "Numbers: chart values (0–1 each), a counter's target, a donut's share."),
      rec::field<&T::color>("color", rec::optional_defaulted,
                            "Main colour `#RRGGBB` (default white)."),
      rec::field<&T::accent>("accent", rec::optional_defaulted,
                             "Accent colour `#RRGGBB` (default pink)."),
      rec::field<&T::rect>("rect", rec::optional_defaulted,
                           "The area it fills (default: the whole canvas)."),
      rec::field<&T::target>(
          "target", rec::optional_defaulted,
          "The layer it works on. Sheen on a text layer shines across its letters (the\n"
          "text's own sweep, masked to the glyphs) instead of adding a beam."),
      rec::field<&T::font>(
          "font", rec::optional_defaulted,
          "Font family for its headline (default: the brand's, else the design's).",
          rec::skip_none),
      rec::field<&T::media>(
          "media", rec::defaulted,
          "Pictures or videos for its cards and walls, by media id or file already in the\n"
          "project; left out, it shows plain cards to fill later.",
          rec::skip_empty),
      rec::field<&T::options>(
          "options", rec::defaulted,
          "Other values the recipe takes, by name; each recipe's description names its own.\n"
          "For every title style, `options.kicker` is a small line over the headline. For the\n"
          "card recipes, `options.size` scales the card (0.5–1.8, default 1) and\n"
          "`options.position` moves it: `center` or `top` (default: its own corner).",
          rec::skip_empty),
  };
  // The three texts are told apart only by position: short name, then, after the fields, the help
  // text, then the full C++ name. Some facts are written twice and must be changed together. White
  // and pink, for example, appear as defaults in the help text here and again in the entries for
  // `color` and `accent`. They are words for the reader of the description; changing them does not
  // change any colour.
  static constexpr rec::RecordDesc desc{
      "RecipeAdd", fields,
      "Adds a recipe: a ready-made motion shot built from editable layers (text, shapes,\n"
      "generators, the camera), at `start`. Fill in what it shows with `text`,\n"
      "`subtitle`, `words` and `values`; colours default to white on the accent pink.",
      "qm_core::commands::recipe::RecipeAdd"};
  // `fields` and `desc` are both static, so what the caller receives does not depend on this
  // call's stack frame. Dropping `static` from `desc` would leave the returned reference dangling.
  return desc;
}

}  // namespace qm_core::commands::recipe
