// The built-in sound presets: ready-made requests with a name, a label and a category.

#include <string>

#include "audio/sfx_synth.hpp"
#include "qm/core/text/utf8.hpp"

namespace qm_engine::sfx {

namespace {

using V = SynthVoice;
// Marks a row whose last value is left empty, which is not the same as giving 0.
constexpr std::optional<float> kOwn = std::nullopt;

// The first text of a row is its lookup name and must already be in the form name_key produces:
// lower case, with underscores for spaces and hyphens. A row named "Soft Tap" could never be
// found. The second text is free and need not match: "Camera whip-pan" belongs to camera_whip, and
// looking up that label finds nothing. Many rows share a voice and differ only in their numbers,
// as the click rows do with 0.8, 1, 0.65 and 1.3. Rows of one category need not be adjacent;
// power_beep stands after the texture rows.
constexpr SoundPreset kPresets[] = {
    {"soft_tap", "Soft tap", "ui", V::click, 0.8f, kOwn},
    {"mouse_click", "Mouse click", "ui", V::click, 1, kOwn},
    {"heavy_click", "Heavy click", "ui", V::click, 0.65f, kOwn},
    {"toggle_on", "Toggle on", "ui", V::toggle, 1, kOwn},
    {"toggle_off", "Toggle off", "ui", V::toggle, 0.8f, kOwn},
    {"checkbox_tick", "Checkbox tick", "ui", V::pop, 1.4f, kOwn},
    {"radio_pop", "Radio pop", "ui", V::pop, 1.15f, kOwn},
    {"tab_snap", "Tab snap", "ui", V::tick, 0.85f, kOwn},
    {"keyboard_typing", "Keyboard typing", "ui", V::typing, 1, kOwn},
    {"mechanical_typing", "Mechanical typing", "ui", V::typing, 0.75f, kOwn},
    {"notification_ping", "Notification ping", "ui", V::ding, 1.2f, kOwn},
    {"message_pop", "Message pop", "ui", V::bubble, 1, kOwn},
    {"message_send", "Message send", "ui", V::bubble, 0.7f, 0.25f},
    {"success_chime", "Success chime", "ui", V::success, 1, kOwn},
    {"error_buzz", "Error buzz", "ui", V::error, 1, kOwn},
    {"unlock_click", "Unlock click", "ui", V::toggle, 0.6f, kOwn},
    {"upload_sparkle", "Upload sparkle", "ui", V::sparkle, 1.2f, 0.6f},
    {"download_plink", "Download plink", "ui", V::ding, 1.6f, 0.5f},
    {"progress_tick", "Progress tick", "ui", V::tick, 1, kOwn},
    {"copy_snap", "Copy snap", "ui", V::click, 1.3f, kOwn},
    {"undo_blip", "Undo blip", "ui", V::bubble, 0.6f, kOwn},
    {"modal_pop", "Modal pop", "ui", V::pop, 0.9f, kOwn},
    {"app_launch", "App launch", "ui", V::success, 0.8f, kOwn},
    {"phone_buzz", "Phone buzz", "ui", V::error, 0.6f, 0.25f},
    {"camera_shutter", "Camera shutter", "ui", V::shutter, 1, kOwn},
    {"air_swipe", "Air swipe", "motion", V::swipe, 1, kOwn},
    {"fast_whoosh", "Fast whoosh", "motion", V::swoosh, 1, kOwn},
    {"cinematic_whoosh", "Cinematic whoosh", "motion", V::whoosh, 0.8f, 1.4f},
    {"soft_whoosh", "Soft whoosh", "motion", V::whoosh, 1, kOwn},
    {"camera_whip", "Camera whip-pan", "motion", V::swoosh, 0.7f, 0.6f},
    {"laser_streak", "Laser streak", "motion", V::laser, 1.3f, kOwn},
    {"rising_noise", "Rising noise", "motion", V::swell, 1, 2.0f},
    {"riser", "Tension riser", "motion", V::riser, 1, kOwn},
    {"falling_sweep", "Falling sweep", "motion", V::power_down, 1.5f, 0.9f},
    {"sub_drop", "Sub drop", "motion", V::sub_drop, 1, kOwn},
    {"glitch_whoosh", "Glitch whoosh", "motion", V::glitch, 1.2f, 0.5f},
    {"sparkle_trail", "Sparkle trail", "motion", V::sparkle, 1.4f, 0.7f},
    {"heartbeat_pulse", "Heartbeat pulse", "motion", V::heartbeat, 1, kOwn},
    {"elastic_zip", "Elastic zip", "motion", V::slide_whistle, 1.8f, 0.35f},
    {"spring_twang", "Spring twang", "motion", V::boing, 1.4f, 0.4f},
    {"vacuum_cut", "Vacuum cut", "motion", V::swell, 1.6f, 0.5f},
    {"portal_swirl", "Portal swirl", "motion", V::whoosh, 0.6f, 2.0f},
    {"whoosh_in", "Whoosh in", "motion", V::reverse_whoosh, 1, kOwn},
    {"suck_in", "Suck in", "motion", V::reverse_whoosh, 1.4f, 0.5f},
    {"big_reveal", "Big reveal", "motion", V::reverse_whoosh, 0.7f, 1.6f},
    {"pass_by", "Pass by", "motion", V::doppler, 1, kOwn},
    {"fast_pass", "Fast pass", "motion", V::doppler, 1.4f, 0.5f},
    {"card_flip", "Card flip", "motion", V::flutter, 1, 0.3f},
    {"page_turn", "Page turn", "motion", V::flutter, 0.8f, 0.5f},
    {"shuffle", "Shuffle", "motion", V::flutter, 1.2f, 0.9f},
    {"zip_up", "Zip up", "motion", V::zip, 1, kOwn},
    {"quick_zip", "Quick zip", "motion", V::zip, 1.3f, 0.22f},
    {"spin", "Spin", "motion", V::spin, 1, kOwn},
    {"fast_spin", "Fast spin", "motion", V::spin, 1.3f, 0.45f},
    {"slide_in", "Slide in", "motion", V::slide, 1, 0.35f},
    {"long_slide", "Long slide", "motion", V::slide, 0.8f, 0.9f},
    {"pop_in", "Pop in", "motion", V::blip_up, 1, kOwn},
    {"pop_out", "Pop out", "motion", V::blip_down, 1, kOwn},
    {"scale_up", "Scale up", "motion", V::blip_up, 0.8f, 0.32f},
    {"scale_down", "Scale down", "motion", V::blip_down, 0.8f, 0.32f},
    {"tape_stop", "Tape stop", "motion", V::tape_stop, 1, kOwn},
    {"wobble", "Wobble", "motion", V::wobble, 1, kOwn},
    {"jelly_bounce", "Jelly bounce", "motion", V::wobble, 1.5f, 0.4f},
    {"soft_swish", "Soft swish", "motion", V::swoosh, 0.7f, 0.6f},
    {"text_swipe", "Text swipe", "motion", V::swipe, 1.3f, 0.15f},
    {"transition_whoosh", "Transition whoosh", "motion", V::whoosh, 0.9f, 1.2f},
    {"whoosh_hit", "Whoosh hit", "motion", V::swell, 1.2f, 0.6f},
    {"cinematic_impact", "Cinematic impact", "impacts", V::impact, 0.8f, 1.8f},
    {"sub_thump", "Sub thump", "impacts", V::thud, 0.8f, kOwn},
    {"metal_sting", "Metallic sting", "impacts", V::ding, 0.6f, 1.5f},
    {"wood_knock", "Wood knock", "impacts", V::knock, 1, kOwn},
    {"door_knock", "Door knock", "impacts", V::knock, 0.8f, kOwn},
    {"cartoon_bonk", "Cartoon bonk", "impacts", V::boing, 2, 0.3f},
    {"explosion", "Explosion", "impacts", V::explosion, 1, kOwn},
    {"distant_rumble", "Distant rumble", "impacts", V::explosion, 0.6f, 2.5f},
    {"energy_hit", "Energy hit", "impacts", V::zap, 0.8f, 0.4f},
    {"electric_arc", "Electric arc", "impacts", V::zap, 1.2f, kOwn},
    {"digital_hit", "Digital hit", "impacts", V::glitch, 0.8f, 0.3f},
    {"soft_thud", "Soft thud", "impacts", V::thud, 1.2f, kOwn},
    {"reveal_sting", "Reveal sting", "impacts", V::success, 1.5f, 0.9f},
    {"deep_boom", "Deep boom", "impacts", V::impact, 0.6f, 2.2f},
    {"coin", "Coin", "game", V::coin, 1, kOwn},
    {"treasure", "Treasure sparkle", "game", V::sparkle, 1, kOwn},
    {"level_up", "Level up", "game", V::power_up, 1.2f, kOwn},
    {"game_over", "Game over", "game", V::power_down, 0.8f, 1.2f},
    {"health_restore", "Health restore", "game", V::success, 0.7f, 0.8f},
    {"low_health", "Low health", "game", V::heartbeat, 1.3f, 1.6f},
    {"countdown_beep", "Countdown beep", "game", V::beep, 0.8f, kOwn},
    {"jump", "Jump", "game", V::jump, 1, kOwn},
    {"arcade_zap", "Arcade zap", "game", V::laser, 1.6f, 0.2f},
    {"damage", "Damage crunch", "game", V::glitch, 0.6f, 0.25f},
    {"checkpoint", "Checkpoint", "game", V::coin, 1.3f, 0.3f},
    {"laser_pistol", "Laser pistol", "game", V::laser, 1, 0.25f},
    {"shield_up", "Shield up", "game", V::power_up, 0.6f, 1.0f},
    {"robot_down", "Robot powering down", "game", V::power_down, 0.6f, 1.4f},
    {"cartoon_boing", "Cartoon boing", "game", V::boing, 1, kOwn},
    {"slide_whistle", "Slide whistle", "game", V::slide_whistle, 1, kOwn},
    {"slime_bounce", "Slime bounce", "game", V::bubble, 0.5f, 0.25f},
    {"magic_wand", "Magic wand", "game", V::sparkle, 1.6f, 0.5f},
    {"teleport", "Teleport", "game", V::swell, 1.2f, 0.8f},
    {"film_scratch", "Film scratch", "texture", V::film_scratch, 1, kOwn},
    {"film_crackle", "Film crackle", "texture", V::film_scratch, 0.8f, 2.5f},
    {"projector_run", "Projector run", "texture", V::projector, 1, kOwn},
    {"projector_start", "Projector start", "texture", V::projector, 0.85f, 2.2f},
    {"power_beep", "Power beep", "game", V::beep, 1.5f, kOwn},
};

}  // namespace

// A view of the table itself, in table order and without copying. The table has static storage, so
// the view stays valid until the program ends; reordering rows changes the order callers see.
std::span<const SoundPreset> presets() { return kPresets; }

// Turns typed text into the form of the table's names, so that "Camera Shutter" and
// "camera-shutter" both become camera_shutter. The replacement is one for one: two spaces inside a
// name become two underscores, and such a name no longer matches.
std::string name_key(std::string_view name) {
  // Trimming has to come before the loop, which would turn outer spaces into underscores that no
  // longer count as white space. The copy leaves the caller's text unchanged.
  std::string key(qm_core::text::utf8::trim_white_space(name));
  for (char& c : key) {
    // Compared by hand and not through tolower, so the locale plays no part and the bytes of
    // non-ASCII UTF-8 characters pass unchanged. For example 'T' is 84, and 84 - 65 + 97 gives
    // 116, which is 't'.
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    // Only these two characters are replaced; an underscore already there stays, so a name copied
    // from the table comes out as it went in.
    if (c == ' ' || c == '-') c = '_';
  }
  return key;
}

// Looks a preset up by name, forgiving about case, spaces and hyphens. The result points into the
// static table: it stays valid for the whole run, is not the caller's to free, and is null for an
// unknown name, so check it before use.
const SoundPreset* find_preset(std::string_view name) {
  // Worked out once before the search; the rows are compared as they stand and are not normalised
  // themselves.
  const std::string key = name_key(name);
  // The reference is needed, because the address returned must be that of the table's row and not
  // of a loop copy that is gone after the return. The search runs from the top, so if two rows had
  // the same name the later one could not be reached.
  for (const auto& p : kPresets)
    if (p.name == key) return &p;
  return nullptr;
}

}  // namespace qm_engine::sfx
