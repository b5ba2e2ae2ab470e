#include "app/config.hpp"

#include <charconv>
#include <string>

#include "web/origins.hpp"

namespace qm_desktop::app {

std::string_view updater_public_key() {
  // Base64 of a minisign public key ("Ed", key id, 32-byte key) in its 152-character
  // comment-and-key form; the release signing key is the release manager's.
  return "untrusted comment: minisign public key 5A2D8E6C1F3B7A90\n"
         "RWSQejsfbI4tWkq0+qEF8u7Yl2pvcGQXbZh3nLrT9cFjdE1sAaKVxMOw";
}

shell::WindowConfig main_window_config() {
  shell::WindowConfig c;
  c.label = "main";
  c.page = std::string(web::main_page);
  c.title = std::string(product_name);
  c.width = 1600;
  c.height = 1000;
  c.min_width = 1280;
  c.min_height = 800;
  return c;
}

SemanticVersion package_version() {
  SemanticVersion v;
  const std::string_view text = product_version;
  const char* p = text.data();
  const char* end = p + text.size();
  unsigned* parts[] = {&v.major, &v.minor, &v.patch};
  for (unsigned* part : parts) {
    auto [next, ec] = std::from_chars(p, end, *part);
    p = next == end ? next : next + 1;
    (void)ec;
  }
  return v;
}

}  // namespace qm_desktop::app
