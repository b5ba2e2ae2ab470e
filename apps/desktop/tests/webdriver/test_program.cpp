// The program the window tests drive: the real program, built a second time for the tests only
// (never installed), trusting the tests' release and catalogue keys instead of the maker's, and
// reaching host names the test serves on this computer. QM_TEST_SERVED_NAMES lists them as
// "name=judged>reached" entries joined by commas: the website import judges `name` by the
// address `judged` and connects to `reached`, so a site on 127.0.0.1 stands in for a public one
// while the address rules stay those of the shipped program.
//
// The target compiles the program's main.cpp with its `main` renamed, so this file's `main`
// sets the names up and then runs it.
#undef main

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "net/http_client.hpp"
#include "qm/languages/signed_file.hpp"
#include "updates/updater.hpp"

int quillmont_main(int argc, char** argv);

namespace qm_desktop::updates {
// The public half of keys/release-test.key.
std::string_view program_public_key() {
  return "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgNDlCQzNDNUVDRTdDMUNDMApSV1RBSEh6T1hq"
         "eThTVER1bVdVSU4wUm5leXpNSXducEIvK1pTVCtBc1hTWGs5RElYZ2d3eEhVTAo=";
}
}  // namespace qm_desktop::updates

namespace qm_languages {
// The public half of libs/qm-languages/tests/data/catalogue-test-key.pem.
std::optional<PublicKey> builtin_catalogue_key() {
  return public_key_from_base64("r6tJQDHZ1MqgE+6RGlO1wLI3tJZwvrkiZW9hFzMxW7w=");
}
}  // namespace qm_languages

namespace {

void serve_test_names(std::string_view list) {
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    const std::string_view entry = list.substr(0, comma);
    list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
    const std::size_t eq = entry.find('=');
    const std::size_t to = entry.find('>');
    if (eq == std::string_view::npos || to == std::string_view::npos || to < eq) continue;
    qm_desktop::net::testing::serve_name(std::string(entry.substr(0, eq)),
                                         std::string(entry.substr(eq + 1, to - eq - 1)),
                                         std::string(entry.substr(to + 1)));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* names = std::getenv("QM_TEST_SERVED_NAMES")) serve_test_names(names);
  return quillmont_main(argc, argv);
}
