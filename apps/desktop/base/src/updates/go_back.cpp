/*
 * Gets an earlier version's package ready for a person to install by hand. go_back runs the steps
 * in a fixed order: check the setup, copy the chosen projects, settle the address, obtain the
 * signature, download, verify, save; the first failure ends the run with a GoBackError. The
 * signature comes from the version record or from a curl child process, and the package stays in
 * memory until it has been verified. Network access and saving the open project go through
 * callbacks in the setup.
 */
#include "updates/go_back.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include <fmt/core.h>

#include "net/http_client.hpp"
#include "qm/library/package/package_copy.hpp"
#include "updates/at_risk.hpp"
#include "updates/minisign.hpp"
#include "updates/semver.hpp"

extern char** environ;

namespace qm_desktop::updates {

namespace fs = std::filesystem;

#ifndef QM_BUNDLE_KIND
// Without a marker from the build, the empty text maps to BundleKind::none, and go_back then
// refuses with goBack.unavailable.
#define QM_BUNDLE_KIND ""
#endif

namespace {

std::string trimmed(std::string_view s) {
  const auto b = s.find_first_not_of(" \t\r\n\f\v");
  if (b == std::string_view::npos) return {};
  const auto e = s.find_last_not_of(" \t\r\n\f\v");
  return std::string(s.substr(b, e - b + 1));
}

std::unexpected<GoBackError> fail(std::string code, std::string text) {
  return std::unexpected(GoBackError{std::move(code), std::move(text), std::nullopt});
}

}  // namespace

BundleKind bundle_kind_of(std::string_view marker) {
  if (marker == "deb") return BundleKind::deb;
  if (marker == "rpm") return BundleKind::rpm;
  return BundleKind::none;
}

BundleKind running_bundle_kind() { return bundle_kind_of(QM_BUNDLE_KIND); }

std::string_view bundle_kind_name(BundleKind kind) {
  return kind == BundleKind::deb ? "deb" : kind == BundleKind::rpm ? "rpm" : "";
}

// Every kind but rpm gets the deb name, so none has to be ruled out beforehand, as go_back does.
// Version 1.4.2 gives Quillmont_1.4.2_amd64.deb or Quillmont-1.4.2-1.x86_64.rpm.
std::string package_file_name(BundleKind kind, std::string_view version) {
  if (kind == BundleKind::rpm) return fmt::format("Quillmont-{}-1.x86_64.rpm", version);
  return fmt::format("Quillmont_{}_amd64.deb", version);
}

std::optional<std::string> package_url(const Kept& earlier, BundleKind kind, std::string_view root,
                                       std::string_view channel) {
  if (earlier.signed_package && earlier.signed_package->url.size() >= 8 &&
      earlier.signed_package->url.starts_with("https://"))
    return earlier.signed_package->url;
  // Trailing slashes go so that the join has exactly one: a root ending in "/updates//" with
  // channel "stable" and version 1.4.2 leads to "/updates/stable/1.4.2/" and the file name. The
  // recorded channel wins over the one passed in, which only fills in for an empty one.
  std::string base(root);
  while (!base.empty() && base.back() == '/') base.pop_back();
  const std::string_view ch = earlier.channel.empty() ? channel : std::string_view(earlier.channel);
  std::string url = fmt::format("{}/{}/{}/{}", base, ch, earlier.version,
                                package_file_name(kind, earlier.version));
  // The root can come from the environment, so the built address is tested too; a plain http root
  // gives no address.
  if (url.size() >= 8 && url.starts_with("https://")) return url;
  return std::nullopt;
}

std::string install_command(BundleKind kind, const fs::path& file) {
  std::string path = file.string();
  if (path.find_first_of(" \"'") != std::string::npos) {
    std::string quoted = "'";
    // Inside single quotes the shell takes all characters literally except the single quote
    // itself, so each one closes the quoting, adds an escaped quote and opens it again: it's
    // becomes 'it'\''s'.
    for (char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    path = quoted + "'";
  }
  // Both package managers refuse to replace a package with a lower version unless these options
  // are given.
  return (kind == BundleKind::rpm ? "sudo rpm -Uvh --oldpackage "
                                  : "sudo apt install --allow-downgrades ") +
         path;
}

nlohmann::json to_json(const ManualInstall& install) {
  nlohmann::json out = nlohmann::json::object();
  out["version"] = install.version;
  out["file"] = install.file;
  out["command"] = install.command;
  return out;
}

std::string package_root() {
  if (const char* root = std::getenv("QM_UPDATE_ROOT")) return root;
  return "https://downloads.quillmont.app/updates";
}

// curl is started directly, without a shell, so the address needs no quoting. The -f option turns
// an HTTP error into a failing exit code instead of a page on stdout, and --proto-redir keeps
// redirects on https as well.
std::expected<std::string, GoBackError> fetch_signature(const std::string& address) {
  std::vector<std::string> argv = {"curl",   "-fsSL",      "--proto", "=https", "--proto-redir",
                                   "=https", "--max-time", "30",      address};
  int out[2];
  // Both pipe ends close by themselves when curl starts; the duplicate made on descriptor 1
  // doesn't carry the flag and stays open as its stdout.
  if (::pipe2(out, O_CLOEXEC) != 0)
    return fail("goBack.offline", std::error_code(errno, std::generic_category()).message());
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  // These pointers lead into the strings of argv, which must stay alive and unchanged until the
  // spawn; the null marks the end of the list.
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, "curl", &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  // posix_spawnp returns its error number instead of setting errno, hence the message is built
  // from the result.
  if (spawned != 0) {
    ::close(out[0]);
    return fail("goBack.offline", std::error_code(spawned, std::generic_category()).message());
  }
  // Reading ends at end of file, which can come only because the parent's write end is already
  // closed. Waiting for the child before reading could hang once the pipe is full.
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;)
    text.append(buf, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  // A signal can interrupt the wait, so it is repeated until the child is reaped and status is
  // filled in.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status)) return fail("goBack.offline", "couldn't reach the update server");
  // With -f, curl exits with 22 for HTTP statuses of 400 and above, so a 403 is reported as
  // missing just like a 404.
  if (WEXITSTATUS(status) == 22)
    return fail("goBack.missing", "the update file isn't on the server");
  if (WEXITSTATUS(status) != 0) return fail("goBack.offline", "couldn't reach the update server");
  return trimmed(text);
}

// The signature and download callbacks are called without a test and must be set; cancel, progress
// and save_if_open may be empty. Cancelling is looked at before each copy and once more before the
// package is saved. Copies already made stay in place when a later step fails.
std::expected<ManualInstall, GoBackError> go_back(const GoBackSetup& setup) {
  const auto cancelled = [&] { return setup.cancel && setup.cancel->load(); };
  const auto send = [&](const nlohmann::json& p) {
    if (setup.progress) setup.progress(p);
  };
  if (setup.kind == BundleKind::none) return fail("goBack.unavailable", "package");
  if (!setup.versions.previous)
    return fail("goBack.none", "there's no earlier version on this computer");
  const Kept& earlier = *setup.versions.previous;

  std::vector<std::string> at_risk;
  for (const auto& p : list_projects_at_risk(setup.library, earlier)) at_risk.push_back(p.path);
  // The whole choice is checked before the first copy, so one path that isn't at risk stops the
  // run with nothing copied.
  auto copies = check_keep_copies(setup.keep_copies, at_risk);
  if (!copies) return fail("invalid", copies.error());
  const std::size_t n = copies->size();
  for (std::size_t i = 0; i < n; ++i) {
    if (cancelled()) return fail("goBack.cancelled", "cancelled");
    // done counts finished copies: three projects send 0, 1 and 2 of 3 from the loop, and 3 of 3
    // follows after it.
    send({{"step", "copying"}, {"done", i}, {"total", n}});
    const std::string& path = (*copies)[i];
    // Saving comes before copying so that the copy is made from the saved state; a failure here is
    // passed on with its own code.
    if (setup.save_if_open)
      if (auto saved = setup.save_if_open(path); !saved) return std::unexpected(saved.error());
    auto copied = qm_library::package::duplicate_project_package(path);
    if (!copied) return fail("goBack.copyFailed", copied.error().message());
  }
  if (n > 0) send({{"step", "copying"}, {"done", n}, {"total", n}});
  send({{"step", "downloading"}, {"progress", 0.0f}});

  const auto url = package_url(earlier, setup.kind, setup.root, setup.channel);
  if (!url) return fail("goBack.missing", "no https address for that version");
  std::string signature;
  // The recorded signature belongs to the recorded address, so it is used only when that address
  // was chosen; a built address gets its signature from the same address plus ".sig".
  if (earlier.signed_package && earlier.signed_package->url == *url) {
    signature = earlier.signed_package->signature;
  } else {
    auto fetched = setup.signature(*url + ".sig");
    if (!fetched) return std::unexpected(fetched.error());
    signature = std::move(*fetched);
  }
  const auto wanted = read_version(earlier.version);
  if (!wanted) return fail("goBack.none", "the earlier version isn't a version number");
  // The release handed over is the recorded one; it is taken only when it is that version.
  const auto release = read_version(earlier.version);
  if (!release || compare_versions(*release, *wanted) != 0 || release->build != wanted->build)
    return fail("goBack.none", "not the version before");

  net::Request request;
  request.url = *url;
  request.timeout = setup.timeout;
  request.progress = [&](std::uint64_t got, std::uint64_t total) {
    // Without a known total there is no share to work out, and dividing would be by zero.
    // Otherwise 3 of 4 bytes sends 0.75, capped at 1.
    if (total == 0) return;
    const float share =
        std::min(1.0f, static_cast<float>(static_cast<double>(got) / static_cast<double>(total)));
    send({{"step", "downloading"}, {"progress", share}});
  };
  auto package = setup.download(request);
  if (!package) return fail("goBack.offline", package.error().message);
  if (package->status < 200 || package->status > 299) {
    const std::string text =
        fmt::format("Download request failed with status: {}", package->status);
    return fail(text.find("404") != std::string::npos ? "goBack.missing" : "goBack.offline", text);
  }
  // The check runs on the bytes in memory before anything is written, so a package that fails it
  // never reaches the downloads folder.
  if (auto good = verify_signature(setup.public_key, signature, package->body); !good)
    return fail("goBack.signature", good.error());
  if (cancelled()) return fail("goBack.cancelled", "cancelled");

  const fs::path file = setup.downloads / package_file_name(setup.kind, earlier.version);
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(package->body.data(), static_cast<std::streamsize>(package->body.size()));
    // Closing flushes the buffered bytes, so the test after it also catches a write that fails
    // only at that point, such as on a full disk.
    out.close();
    if (!out)
      return fail("goBack.saveFailed", std::error_code(errno, std::generic_category()).message());
  }
  return ManualInstall{earlier.version, file.string(), install_command(setup.kind, file)};
}

}  // namespace qm_desktop::updates
