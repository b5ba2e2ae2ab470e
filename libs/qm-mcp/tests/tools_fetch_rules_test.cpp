// The address rules judged on text alone: which hosts are this computer or the local network
// (also when written to look like something else), which links name a GIF, MP4 or WebP file,
// and the whole test a pasted or given link must pass.
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "tools/media/fetch_rules.hpp"

namespace tools_fetch_rules_test {

using qm_mcp::fetch::is_local_address;
using qm_mcp::fetch::is_media_link;
using qm_mcp::fetch::link_kind;

TEST(FetchRules, LocalHostsAreRefusedPublicOnesAllowed) {
  const struct {
    const char* address;
    bool local;
  } cases[] = {
      {"https://localhost/a.png", true},
      {"https://LocalHost:8443/a.png", true},
      {"https://printer/a.png", true},
      {"https://nas.local/a.png", true},
      {"https://db.internal/a.png", true},
      {"https://app.localhost/a.png", true},
      {"https://127.0.0.1/a.png", true},
      {"https://10.1.2.3/a.png", true},
      {"https://172.16.0.1/a.png", true},
      {"https://172.31.0.1/a.png", true},
      {"https://192.168.1.1/a.png", true},
      {"https://169.254.1.1/a.png", true},
      {"https://100.64.0.1/a.png", true},
      {"https://100.127.255.255/a.png", true},
      {"https://0.0.0.0/a.png", true},
      {"https://0.1.2.3/a.png", true},
      {"https://0.255.255.255/a.png", true},
      {"https://[::ffff:0.0.0.7]/a.png", true},
      {"https://1.0.0.0/a.png", false},
      {"https://255.255.255.255/a.png", true},
      {"https://[::1]/a.png", true},
      {"https://[::]/a.png", true},
      {"https://[fd00::1]/a.png", true},
      {"https://[fc00::1]:443/a.png", true},
      {"https://[fe80::1]/a.png", true},
      {"https://[febf::1]/a.png", true},
      // One number, a hexadecimal number, a short form, leading zeros: all reach an address.
      {"https://2130706433/a.png", true},
      {"https://0x7f000001/a.png", true},
      {"https://127.1/a.png", true},
      {"https://0177.0.0.1/a.png", true},
      {"https://cafe.bead/a.png", true},
      // The host is what follows the last '@'.
      {"https://user:pw@127.0.0.1/a.png", true},
      {"https://a@b@localhost/a.png", true},
      {"https://127.0.0.1@example.com/a.png", false},
      // Forms the download program reads as the same host.
      {"https://localhost./a.png", true},
      {"https://127.0.0.1./a.png", true},
      {"https://%6c%6fcalhost/a.png", true},
      {"https://%31%32%37.0.0.1/a.png", true},
      {"https://\xef\xbd\x8c\xef\xbd\x8f\xef\xbd\x83\xef\xbd\x81\xef\xbd\x8c"
       "\xef\xbd\x88\xef\xbd\x8f\xef\xbd\x93\xef\xbd\x94/a.png",
       true},  // full-width letters
      {"https://127\xe3\x80\x82"
       "0\xe3\x80\x82"
       "0\xe3\x80\x82"
       "1/a.png",
       true},  // ideographic stops
      {"https://[::ffff:127.0.0.1]/a.png", true},
      {"https://[::ffff:192.168.0.9]/a.png", true},
      // The IPv4-compatible form, ::/96, whatever IPv4 address it spells.
      {"https://[::7f00:1]/a.png", true},
      {"https://[::127.0.0.1]/a.png", true},
      {"https://[::808:808]/a.png", true},
      {"https://[fe80::1%25eth0]/a.png", true},
      // A zone after a loopback or mapped address: the download program drops it and connects
      // to the address, whatever the zone's escapes decode to.
      {"https://[::1%ee]:8443/x.gif", true},
      {"https://[::%19]/x.gif", true},
      {"https://[::ffff:127.0.0.1%41]/x.gif", true},
      {"https://[::1%2525]/x.gif", true},
      {"https://[2606:4700::1111%25eth0]/x.gif", true},
      // Escapes that leave a name's characters: no public host is spelt so.
      {"https://example.com%5b/a.png", true},
      {"https://", true},
      {"https://:443/a.png", true},
      // Public.
      {"https://172.32.0.1/a.png", false},
      {"https://172.15.255.255/a.png", false},
      {"https://100.128.0.1/a.png", false},
      {"https://100.63.0.1/a.png", false},
      {"https://8.8.8.8/a.png", false},
      {"https://8.8.8.8:8443/a.png", false},
      {"https://[2606:4700::1111]/a.png", false},
      {"https://[::ffff:8.8.8.8]/a.png", false},
      {"https://[fec0::1]/a.png", false},
      {"https://example.com/a.png", false},
      {"https://cdn.example.com:8443/a.png?x=1#y", false},
      {"https://cafe.beef.xyz/a.png", false},
      {"https://m\xc3\xbcnchen.de/a.png", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_local_address(c.address), c.local) << c.address;
}

TEST(FetchRules, LinkKindComesFromTheFileNameOnly) {
  const struct {
    const char* address;
    std::optional<std::string> kind;
  } cases[] = {
      {"https://example.com/cat.gif", "gif"},
      {"https://example.com/cat.GIF?size=large", "gif"},
      {"https://example.com/a/b/clip.Mp4#t=3", "mp4"},
      {"https://example.com/loop.webp", "webp"},
      {"https://example.com/cat.gif/view", std::nullopt},
      {"https://example.com/cats/", std::nullopt},
      {"https://example.com/cat.png", std::nullopt},
      {"https://example.com/cat", std::nullopt},
      {"https://example.com/page?file=cat.gif", std::nullopt},
      {"cat.gif", "gif"},
  };
  for (const auto& c : cases) EXPECT_EQ(link_kind(c.address), c.kind) << c.address;
}

TEST(FetchRules, MediaLinksAreHttpsPublicAndNameTheirKind) {
  const struct {
    const char* text;
    bool accepted;
  } cases[] = {
      {"https://example.com/cat.gif", true},
      {"  https://example.com/cat.gif\n", true},
      {"https://example.com/My%20Cat.webp", true},
      {"HTTPS://example.com/cat.gif", false},
      {"http://example.com/cat.gif", false},
      {"https://example.com/my cat.gif", false},
      {"https://example.com/my\tcat.gif", false},
      {"https://example.com/my\xc2\xa0"
       "cat.gif",
       false},  // a no-break space
      {"https://localhost/cat.gif", false},
      {"https://192.168.0.2/clip.mp4", false},
      {"https://example.com/cat.png", false},
      {"https://", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_media_link(c.text), c.accepted) << c.text;
}

}  // namespace tools_fetch_rules_test
