// Releases signed by the minisign program, served by a local web server, checked, downloaded
// and installed through a recording installer; the version record and the projects at risk.
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/child.hpp"
#include "support/files.hpp"
#include "support/local_site.hpp"
#include "support/signing_key.hpp"
#include "support/test_app.hpp"
#include "updates/at_risk.hpp"
#include "updates/minisign.hpp"
#include "updates/semver.hpp"
#include "updates/updater.hpp"
#include "updates/versions.hpp"

namespace qm_desktop::updates {
namespace {

namespace fs = std::filesystem;
using qm_desktop::testing::read_file;
using qm_desktop::testing::write_file;
using testing::run_child;
using testing::TempDir;

using testing::SigningKey;

// Encodes the way a release manifest carries keys and signatures. Three bytes become four digits,
// so "Man" gives "TWFu", while the shorter endings "Ma" and "M" give "TWE=" and "TQ==".
std::string base64(const std::string& text) {
  static constexpr char digits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  // Written as i + 2 < size rather than i < size - 2, because the unsigned subtraction would wrap
  // round for texts shorter than two bytes.
  for (; i + 2 < text.size(); i += 3) {
    // The casts keep bytes above 127 from being sign-extended, which would set the upper bits of
    // the 24-bit group.
    const unsigned v = (static_cast<unsigned char>(text[i]) << 16) |
                       (static_cast<unsigned char>(text[i + 1]) << 8) |
                       static_cast<unsigned char>(text[i + 2]);
    for (int s = 18; s >= 0; s -= 6) out.push_back(digits[(v >> s) & 63]);
  }
  // One or two bytes are left over. They are placed at the top of the group as if zero bytes
  // followed, and "=" fills the digits that hold no data.
  if (i < text.size()) {
    unsigned v = static_cast<unsigned char>(text[i]) << 16;
    if (i + 1 < text.size()) v |= static_cast<unsigned char>(text[i + 1]) << 8;
    out.push_back(digits[(v >> 18) & 63]);
    out.push_back(digits[(v >> 12) & 63]);
    out.push_back(i + 1 < text.size() ? digits[(v >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

// Each case changes one of the key, the signature text or the bytes, and expects either acceptance
// or the exact reason. The reasons are kept apart because each belongs to a different step:
// reading the text, comparing key ids, checking the file's signature, then the trusted comment's.
TEST(Signatures, MinisignFilesAreCheckedWithTheirTrustedComment) {
  TempDir dir;
  const SigningKey key(dir.path() / "key");
  const SigningKey other(dir.path() / "other");
  const fs::path file = dir.path() / "package.deb";
  write_file(file, "the package's bytes");
  const std::string hashed = key.sign(file);
  // In minisign's legacy form the file's bytes are signed directly, in the newer form a hash of
  // them; both have to be accepted.
  const std::string legacy = key.sign(file, true);
  // The untrusted comment may change; the trusted one is signed.
  std::string untrusted_changed = hashed;
  // 19 is the length of "untrusted comment: ", so the x lands at the start of the comment's text
  // and the line keeps its form.
  untrusted_changed.insert(untrusted_changed.find("untrusted comment: ") + 19, "x");
  std::string comment_changed = hashed;
  // The leading line break keeps the search from matching inside "untrusted comment: " on the
  // first line. With it the prefix is 18 characters long, so the x again goes to the start of the
  // text.
  comment_changed.insert(comment_changed.find("\ntrusted comment: ") + 18, "x");

  struct Case {
    const char* name;
    std::string key;
    std::string signature;
    std::string bytes;
    std::string error;  // empty: good
  };
  const std::vector<Case> cases = {
      {"hashed", key.public_key(), hashed, "the package's bytes", ""},
      {"legacy", key.public_key(), legacy, "the package's bytes", ""},
      {"manifest form", base64(key.public_key()), base64(hashed), "the package's bytes", ""},
      {"untrusted comment changed", key.public_key(), untrusted_changed, "the package's bytes", ""},
      {"tampered", key.public_key(), hashed, "the package's bytes!",
       "the signature doesn't match the file"},
      {"tampered legacy", key.public_key(), legacy, "The package's bytes",
       "the signature doesn't match the file"},
      {"other key", other.public_key(), hashed, "the package's bytes",
       "the signature was made with another key than the program's own"},
      {"comment changed", key.public_key(), comment_changed, "the package's bytes",
       "the signature's trusted comment was changed"},
      {"not a signature", key.public_key(), "hello", "the package's bytes",
       "the signature can't be read"},
  };
  for (const Case& c : cases) {
    const auto result = verify_signature(c.key, c.signature, c.bytes);
    // The streamed result.error() is evaluated only when the expectation fails, so it isn't called
    // on a result that holds a value.
    if (c.error.empty())
      EXPECT_TRUE(result.has_value()) << c.name << ": " << result.error();
    else
      EXPECT_EQ(result.has_value() ? std::string("good") : result.error(), c.error) << c.name;
  }
}

TEST(Signatures, TheProgramsOwnKeyReads) {
  // A signature by another key is refused for its key id, which only a readable key gives.
  TempDir dir;
  const SigningKey other(dir.path() / "other");
  write_file(dir.path() / "f", "x");
  const auto result = verify_signature(program_public_key(), other.sign(dir.path() / "f"), "x");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "the signature was made with another key than the program's own");
}

TEST(Versions, NewerFollowsSemanticVersionPrecedence) {
  struct Case {
    const char* a;
    const char* b;
    bool newer;
  };
  // Blanks and leading v's are dropped before comparing. Numeric parts compare as numbers, so
  // beta.10 is above beta.2, and a word such as alpha ranks above a number. Build metadata, which
  // the standard leaves out of precedence, breaks the tie here: +2 is newer than +1. When either
  // text isn't a full version ("2.0", "dev", "01.0.0", "2.0.89-") the answer is false.
  const Case cases[] = {
      {"2.0.90", "2.0.89", true},
      {"2.0.89", "2.0.89", false},
      {" v2.0.90 ", "2.0.89", true},
      {"vv2.1.0", "v2.0.99", true},
      {"2.0.89", "2.0.89-beta.1", true},
      {"2.0.89-beta.2", "2.0.89-beta.10", false},
      {"2.0.89-beta.10", "2.0.89-beta.2", true},
      {"2.0.89-alpha", "2.0.89-1", true},
      {"2.0.89+2", "2.0.89+1", true},
      {"2.0.10", "2.0.9", true},
      {"2.0", "1.0.0", false},
      {"1.0.0", "dev", false},
      {"01.0.0", "0.9.0", false},
      {"2.0.89-", "2.0.0", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_newer_version(c.a, c.b), c.newer) << c.a << " > " << c.b;
}

// Covers how the stored record is brought in line with the version now running. The outcome
// depends on whether that version is the stored current one, the previous one, the downloaded one
// or the skipped one.
TEST(Versions, StartUpMergeCases) {
  const Signed sig{"https://example.test/2.0.89.deb", "sig"};
  struct Case {
    const char* name;
    Versions stored;
    std::string running;
    // The version seen before any record existed. It becomes the previous entry when the stored
    // record is empty.
    std::optional<std::string> seen;
    Versions expected;
    bool resume = false;
  };
  // The merge takes the time as an argument, so the left_ms of the version being left can be
  // compared exactly: 5000 in each expected entry that was just left.
  const std::uint64_t now = 5000;
  const Kept k88{"2.0.88", 1, "stable", 0, std::nullopt, true};
  const Kept k89{"2.0.89", 1, "stable", 0, std::nullopt, true};
  // After an update the old current entry becomes the previous one, and a recorded download passes
  // its signature to the new entry. A skipped version and the pause last until the program reaches
  // that version: at 2.0.89 with 2.0.90 skipped both stay, at 2.0.90 both are cleared and resume
  // is set. Going back from 2.0.89 to 2.0.88 reuses the previous entry with left_ms 0 and skips
  // 2.0.89. Versions are matched as text, so "v2.0.89" is left like another version.
  const std::vector<Case> cases = {
      {"first start after 2.0.80",
       {},
       "2.0.89",
       "2.0.80",
       {k89, Kept{"2.0.80", 1, "stable", now, std::nullopt, false}, {}, false, {}}},
      {"first start after 2.0.85",
       {},
       "2.0.89",
       "2.0.85",
       {k89, Kept{"2.0.85", 1, "stable", now, std::nullopt, true}, {}, false, {}}},
      {"first start, nothing seen", {}, "2.0.89", std::nullopt, {k89, {}, {}, false, {}}},
      {"update with its package recorded",
       {k88, {}, {}, false, std::pair{std::string("2.0.89"), sig}},
       "2.0.89",
       {},
       {Kept{"2.0.89", 1, "stable", 0, sig, true},
        Kept{"2.0.88", 1, "stable", now, {}, true},
        {},
        false,
        {}}},
      {"update below the skipped version",
       {k88, {}, "2.0.90", true, {}},
       "2.0.89",
       {},
       {k89, Kept{"2.0.88", 1, "stable", now, {}, true}, "2.0.90", true, {}}},
      {"update to the skipped version",
       {k89, {}, "2.0.90", true, {}},
       "2.0.90",
       {},
       {Kept{"2.0.90", 1, "stable", 0, {}, true},
        Kept{"2.0.89", 1, "stable", now, {}, true},
        {},
        false,
        {}},
       true},
      {"went back",
       {k89, Kept{"2.0.88", 1, "stable", 10, sig, true}, {}, false, {}},
       "2.0.88",
       {},
       {Kept{"2.0.88", 1, "stable", 0, sig, true}, {}, "2.0.89", false, {}}},
      {"a leading v is another text",
       {Kept{"v2.0.89", 1, "stable", 0, {}, true}, {}, {}, false, {}},
       "2.0.89",
       {},
       {k89, {}, "v2.0.89", false, {}}},
  };
  for (const Case& c : cases) {
    const Merged merged = merge_running(c.stored, c.running, "stable", c.seen, now);
    // Comparing the written form lets a failure print both records in full.
    EXPECT_EQ(versions_text(merged.versions), versions_text(c.expected)) << c.name;
    EXPECT_EQ(merged.resume_auto_update, c.resume) << c.name;
  }
}

TEST(Versions, FileFormAndUnreadableFiles) {
  TempDir dir;
  Versions v;
  v.current = Kept{"2.0.89", 1, "beta", 0, Signed{"u", "s"}, true};
  v.downloaded = std::pair{std::string("2.0.90"), Signed{"u2", "s2"}};
  ASSERT_TRUE(write_versions(dir.path(), v));
  const std::string text = read_file(dir.path() / "versions.json");
  // These 30 characters fix the two-space indent, current as the first key and version as the
  // first key inside it.
  EXPECT_EQ(text.substr(0, 30), "{\n  \"current\": {\n    \"version\"");
  EXPECT_FALSE(text.ends_with('\n'));
  // Empty fields are written as null instead of being left out, and in a fixed order.
  EXPECT_LT(text.find("\"previous\": null"), text.find("\"skipped\": null"));
  EXPECT_EQ(load_versions(dir.path()), v);
  // No temporary file may stay beside the record once it is written.
  EXPECT_FALSE(fs::exists(dir.path() / "versions.json.tmp"));

  // One wrong type or one repeated key makes the whole text unreadable, also inside a nested
  // entry. Repeats need a check of their own, since nlohmann's parser by default keeps the last
  // value without an error.
  for (const char* bad : {"{\"current\": 5}", "{\"skipped\": \"a\", \"skipped\": \"b\"}",
                          "{\"paused_auto_update\": 1}", "not json",
                          "{\"current\": {\"version\": \"1\", \"version\": \"2\"}}"})
    EXPECT_FALSE(read_versions_text(bad)) << bad;
  // Missing fields take empty defaults and unknown keys are passed over, so a record with fewer or
  // more fields than expected still loads.
  const auto partial = read_versions_text("{\"current\": {\"version\": \"1.0.0\"}, \"other\": 1}");
  ASSERT_TRUE(partial);
  EXPECT_EQ(partial->current->version, "1.0.0");
  EXPECT_EQ(partial->current->channel, "");
}

TEST(ProjectsAtRisk, FormatNumberQuickLookAndFullRead) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::uint32_t> expected;
  };
  const std::string padding(600, ' ');
  // A fraction is cut to its whole part, 2.5 to 2. A negative number gives no version, nor does
  // 4294967296, which is one more than 32 unsigned bits hold. The 600 blanks in "late" push the
  // field far from the start of the file, where the quick look doesn't reach and the full read has
  // to find it.
  const std::vector<Case> cases = {
      {"first", "{\"schema_version\": 2, \"rest\": [", 2},  // not JSON: only the quick look reads
      {"fraction", "{\"schema_version\": 2.5}", 2},
      {"negative", "{\"schema_version\": -1}", std::nullopt},
      {"late", "{\"title\": \"" + padding + "\", \"schema_version\": 7}", 7},
      {"too big", "{\"schema_version\": 4294967296}", std::nullopt},
      {"missing", "{\"title\": \"a\"}", std::nullopt},
  };
  for (const Case& c : cases) {
    const fs::path folder = dir.path() / c.name;
    write_file(folder / "project.json", c.text);
    EXPECT_EQ(read_schema_version(folder), c.expected) << c.name;
  }
  // A folder that doesn't exist gives no version rather than an error.
  EXPECT_EQ(read_schema_version(dir.path() / "none"), std::nullopt);
}

// Repeats are dropped and the caller's order is kept, not that of the at-risk list. A single path
// outside that list refuses the whole request, and the error names the path.
TEST(ProjectsAtRisk, KeepCopiesAreOnesAtRiskEachOnce) {
  const std::vector<std::string> at_risk = {"/p/a", "/p/b"};
  EXPECT_EQ(check_keep_copies({"/p/b", "/p/a", "/p/b"}, at_risk),
            (std::vector<std::string>{"/p/b", "/p/a"}));
  EXPECT_EQ(check_keep_copies({}, {}), std::vector<std::string>{});
  const auto refused = check_keep_copies({"/p/a", "/p/c"}, at_risk);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "keep_copies: /p/c isn't one of the projects that may not open in the older version");
}

// A release server: a manifest naming a package, both on a local web server.
struct ReleaseServer {
  ReleaseServer() : key(dir.path() / "key"), site(dir.path() / "site") {
    // A real deb package, made by dpkg-deb.
    const fs::path root = dir.path() / "pkg";
    write_file(root / "DEBIAN/control",
               "Package: quillmont-test\nVersion: 2.1.0\nArchitecture: all\n"
               "Maintainer: Test <t@example.test>\nDescription: test\n");
    write_file(root / "usr/share/quillmont-test/readme", "hi");
    // The option --root-owner-group records root as the owner of the files without the test having
    // to run as root.
    EXPECT_EQ(run_child({"dpkg-deb", "--root-owner-group", "-b", root.native(),
                         (site.folder() / "quillmont_2.1.0.deb").native()})
                  .status,
              0);
    package = read_file(site.folder() / "quillmont_2.1.0.deb");
    signature = key.sign(site.folder() / "quillmont_2.1.0.deb");
    // Comes last because it needs the signature, which in turn needs the finished package in the
    // site's folder.
    manifest("2.1.0", signature);
  }
  // Overwrites the manifest that the endpoint of setup() leads to. The signature goes in as base64
  // of the whole minisign text, not as the text itself.
  void manifest(const std::string& version, const std::string& sig) {
    nlohmann::json m = {
        {"version", version},
        {"notes", "Faster export"},
        {"platforms",
         {{"linux-x86_64-deb",
           {{"url", site.url("/quillmont_2.1.0.deb")}, {"signature", base64(sig)}}}}}};
    write_file(site.folder() / "stable/latest-linux-x86_64.json", m.dump());
  }
  // The placeholders fill in to stable/latest-linux-x86_64.json, the file manifest() writes, and
  // the kind "deb" selects its linux-x86_64-deb entry. The default 2.0.89 is below the served
  // 2.1.0, so the release is offered unless a test changes one of them.
  UpdaterSetup setup(std::string running = "2.0.89") const {
    UpdaterSetup s;
    s.endpoints = {site.url("/stable/latest-{{target}}-{{arch}}.json")};
    s.running_version = std::move(running);
    s.kind = "deb";
    s.timeout = std::chrono::seconds(10);
    return s;
  }
  // Declared before key and site because members are built in this order and both take their
  // folders from it. It is also destroyed after them.
  TempDir dir;
  SigningKey key;
  testing::LocalSite site;
  std::string package;
  std::string signature;
};

struct Recorder {
  std::vector<UpdateStatus> seen;
  // The callback holds a pointer to this recorder, so the recorder has to outlive the Updates
  // object it is given to; the tests declare it first for that reason.
  Updates::Publish publish() {
    return [this](const UpdateStatus& s) { seen.push_back(s); };
  }
  // Runs of the same state are folded into one, since a download publishes its progress as many
  // "downloading" statuses as it needs. The full sequence stays in seen.
  std::vector<std::string> states() const {
    std::vector<std::string> out;
    for (const auto& s : seen) {
      const std::string state = to_json(s)["state"];
      if (out.empty() || out.back() != state) out.push_back(state);
    }
    return out;
  }
};

// Stands in for the real installer: it keeps each step and answers with the next prepared exit
// code, or 0 when none is left.
struct RecordingInstaller final : Installer {
  std::vector<InstallStep> ran;
  std::vector<int> answers;
  std::optional<std::string> password = "s3cret pass";
  std::vector<std::string> files;
  std::optional<std::string> ask_password() override { return password; }
  int run(const InstallStep& step) override {
    ran.push_back(step);
    // The package has to be read during the step, because install_pending deletes it afterwards.
    // This relies on the file being the last argument of each command.
    files.push_back(read_file(step.argv.back()));
    const int answer = answers.empty() ? 0 : answers.front();
    if (!answers.empty()) answers.erase(answers.begin());
    return answer;
  }
};

TEST(Updates, OfferedReleaseIsDownloadedCheckedAndInstalled) {
  ReleaseServer server;
  Recorder recorder;
  Updates updates(server.key.public_key(), recorder.publish());
  std::optional<Release> recorded;
  updates.check_and_download(server.setup(), true, [&](const Release& r) { recorded = r; });

  EXPECT_EQ(recorder.states(), (std::vector<std::string>{"checking", "downloading", "ready"}));
  ASSERT_FALSE(recorder.seen.empty());
  EXPECT_EQ(
      to_json(recorder.seen.back()),
      nlohmann::json::parse(R"({"state":"ready","version":"2.1.0","notes":"Faster export"})"));
  for (const auto& s : recorder.seen) EXPECT_LE(s.progress, 1.0f);
  // The last status is "ready", so the one before it is the final download status, which has to
  // show the full size reached.
  EXPECT_FLOAT_EQ(recorder.seen[recorder.seen.size() - 2].progress, 1.0f);
  ASSERT_TRUE(recorded);
  EXPECT_EQ(recorded->url, server.site.url("/quillmont_2.1.0.deb"));
  EXPECT_TRUE(updates.has_pending());

  // While one is pending, a further check asks nothing and says nothing.
  const std::size_t before = recorder.seen.size();
  // An empty callback is accepted here, as it is in the later tests that do download.
  updates.check_and_download(server.setup(), true, {});
  EXPECT_EQ(recorder.seen.size(), before);

  // pkexec refused: the password goes to sudo's input, never into an argument.
  RecordingInstaller installer;
  // The first code makes pkexec fail, the second lets the sudo step that follows succeed.
  installer.answers = {1, 0};
  EXPECT_TRUE(updates.install_pending(installer, "deb"));
  ASSERT_EQ(installer.ran.size(), 2u);
  const std::string file = installer.ran[0].argv.back();
  EXPECT_EQ(installer.ran[0], (InstallStep{{"pkexec", "dpkg", "-i", file}, ""}));
  // With -S sudo reads the password from its input up to the line break, hence the added newline;
  // the empty -p turns off its prompt.
  EXPECT_EQ(installer.ran[1],
            (InstallStep{{"sudo", "-S", "-p", "", "dpkg", "-i", file}, "s3cret pass\n"}));
  EXPECT_EQ(installer.files[0], server.package);
  // Installing uses up the pending release: the file is gone and a second call finds nothing to
  // do.
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(updates.has_pending());
  EXPECT_FALSE(updates.install_pending(installer, "deb"));
  // The package manager's own reading of the file handed over.
  const fs::path copy = server.dir.path() / "handed.deb";
  write_file(copy, installer.files[0]);
  EXPECT_NE(run_child({"dpkg-deb", "-f", copy.native(), "Version"}).out.find("2.1.0"),
            std::string::npos);
}

TEST(Updates, ADownloadedReleaseIsInstalledAtExitUnlessThePersonSaidNo) {
  ReleaseServer server;
  struct Case {
    const char* what;
    std::optional<bool> install_on_quit;
    bool installed;
  };
  // Only an explicit false holds the installation back; a setting that was never made counts as
  // yes. Each case has its own Updates, so each downloads the release again.
  for (const Case& c : std::vector<Case>{
           {"not set", std::nullopt, true}, {"on", true, true}, {"off", false, false}}) {
    Recorder recorder;
    Updates updates(server.key.public_key(), recorder.publish());
    RecordingInstaller installer;
    // Nothing pending: nothing to install.
    EXPECT_FALSE(install_at_exit(updates, c.install_on_quit, installer, "deb")) << c.what;
    updates.check_and_download(server.setup(), true, {});
    ASSERT_TRUE(updates.has_pending()) << c.what;
    EXPECT_EQ(install_at_exit(updates, c.install_on_quit, installer, "deb"), c.installed) << c.what;
    // Checks that "off" doesn't start the installer at all, rather than starting it and ignoring
    // the result.
    EXPECT_EQ(installer.ran.size(), c.installed ? 1u : 0u) << c.what;
    if (c.installed) {
      EXPECT_EQ(installer.files[0], server.package) << c.what;
    }
  }
}

TEST(Updates, TamperedPackageIsRefusedAndNothingInstalled) {
  ReleaseServer server;
  std::string tampered = server.package;
  // Flips one bit in the middle, so the size stays the same and only the signature check can
  // notice. The manifest still carries the signature of the original bytes.
  tampered[tampered.size() / 2] ^= 1;
  write_file(server.site.folder() / "quillmont_2.1.0.deb", tampered);
  Recorder recorder;
  Updates updates(server.key.public_key(), recorder.publish());
  bool recorded = false;
  updates.check_and_download(server.setup(), true, [&](const Release&) { recorded = true; });
  ASSERT_FALSE(recorder.seen.empty());
  EXPECT_EQ(
      to_json(recorder.seen.back()),
      (nlohmann::json{{"state", "failed"}, {"message", "the signature doesn't match the file"}}));
  // The callback that records a release isn't called for one that fails the check, so the
  // signature of a refused package never gets into the record.
  EXPECT_FALSE(recorded);
  EXPECT_FALSE(updates.has_pending());
  RecordingInstaller installer;
  EXPECT_FALSE(updates.install_pending(installer, "deb"));
  EXPECT_TRUE(installer.ran.empty());
}

TEST(Updates, WhichReleasesAreOffered) {
  ReleaseServer server;
  struct Case {
    const char* name;
    std::string running;
    bool manual;
    std::optional<std::string> skipped;
    const char* last_state;
  };
  // An automatic check offers a release only if it is newer than both the running and the skipped
  // version: 2.1.0 is held back when 2.1.0 is skipped but offered when 2.0.95 is. Nothing counts
  // as newer than the unreadable "dev", so that case stays quiet too. A manual check ignores the
  // skipped version but still not the running one.
  const std::vector<Case> cases = {
      {"same version", "2.1.0", true, {}, "upToDate"},
      {"newer running", "2.2.0", false, {}, "upToDate"},
      {"automatic, skipped release", "2.0.89", false, "2.1.0", "upToDate"},
      {"automatic, unreadable skipped", "2.0.89", false, "dev", "upToDate"},
      {"manual, skipped release", "2.0.89", true, "2.1.0", "ready"},
      {"automatic, older skipped", "2.0.89", false, "2.0.95", "ready"},
  };
  for (const Case& c : cases) {
    Recorder recorder;
    Updates updates(server.key.public_key(), recorder.publish());
    UpdaterSetup setup = server.setup(c.running);
    setup.skipped = c.skipped;
    updates.check_and_download(setup, c.manual, {});
    ASSERT_FALSE(recorder.seen.empty()) << c.name;
    EXPECT_EQ(to_json(recorder.seen.back())["state"], c.last_state) << c.name;
  }
}

TEST(Updates, EndpointsInOrderAndTheirFailures) {
  ReleaseServer server;
  // The suffix has the local site answer /none.json with status 204, which the updater reads as no
  // release being available.
  write_file(server.site.folder() / "none.json.204", "");
  struct Case {
    const char* name;
    std::vector<std::string> endpoints;
    // A string is compared with the state alone, an object with the whole status including its
    // message.
    nlohmann::json last;
  };
  // A missing manifest moves the check on to the next endpoint, while an answer of no release ends
  // as up to date and not as a failure. An empty list still publishes "checking" before it fails.
  const std::vector<Case> cases = {
      {"missing then found",
       {server.site.url("/missing.json"), server.site.url("/stable/latest-linux-{{arch}}.json")},
       "ready"},
      {"no release", {server.site.url("/none.json")}, "upToDate"},
      {"not an address", {"no address"}, "failed"},
      {"none", {}, {{"state", "failed"}, {"message", "Updater does not have any endpoints set."}}},
  };
  for (const Case& c : cases) {
    Recorder recorder;
    Updates updates(server.key.public_key(), recorder.publish());
    UpdaterSetup setup = server.setup();
    setup.endpoints = c.endpoints;
    updates.check_and_download(setup, true, {});
    ASSERT_FALSE(recorder.seen.empty()) << c.name;
    EXPECT_EQ(recorder.states().front(), "checking") << c.name;
    if (c.last.is_string())
      EXPECT_EQ(to_json(recorder.seen.back())["state"], c.last) << c.name;
    else
      EXPECT_EQ(to_json(recorder.seen.back()), c.last) << c.name;
  }
}

TEST(Updates, PlaceholdersAndManifestForms) {
  // Braces that were percent-encoded as %7B and %7D are filled in like plain ones.
  EXPECT_EQ(fill_placeholders("https://u.test/{{target}}/%7B%7Barch%7D%7D/{{current_version}}-"
                              "{{bundle_type}}",
                              "2.0.89", "rpm"),
            "https://u.test/linux/x86_64/2.0.89-rpm");
  // A manifest for a single package has its url and signature at the top level. The version may
  // come from "name", with its leading v kept, and missing notes become an empty text.
  const auto single =
      read_manifest(R"({"name":"v2.1.0","url":"https://u.test/p","signature":"s"})", "deb");
  ASSERT_TRUE(single);
  EXPECT_EQ(single->version, "v2.1.0");
  EXPECT_EQ(single->notes, "");
  // The entry for the package kind is looked up before the general one for the platform, and the
  // error lists both names in that order.
  const auto other = read_manifest(
      R"({"version":"2.1.0","platforms":{"windows-x86_64":{"url":"u","signature":"s"}}})", "deb");
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error(),
            "the release has no package for this computer (tried linux-x86_64-deb and "
            "linux-x86_64)");
}

}  // namespace
}  // namespace qm_desktop::updates
