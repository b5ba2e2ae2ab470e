/*
 * Finds a newer release through a list of endpoints, downloads and verifies its package, holds it
 * in memory and later hands it to the system's package manager. check_and_download goes from
 * manifest to offer to package and ends by filling pending_; install_pending empties it again,
 * verifies once more and runs the install steps. Progress and failures go out through publish,
 * which also keeps the latest status. The status and the pending package each have their own lock,
 * and neither lock is held during network or installer work.
 */
#include "updates/updater.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "net/http_client.hpp"
#include "updates/minisign.hpp"
#include "updates/semver.hpp"

// Handed to child processes so that they inherit this program's environment, which the password
// dialogs need to find the display.
extern char** environ;

namespace qm_desktop::updates {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr std::string_view k_target = "linux";
constexpr std::string_view k_arch = "x86_64";

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // The search goes on behind the inserted text, so a value that contains the placeholder itself
  // isn't replaced again.
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

std::optional<std::string> text_member(const json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

// Each state carries just the fields that belong to it: a version appears for "downloading" and
// "ready", a message for "failed".
json to_json(const UpdateStatus& s) {
  json o = json::object();
  using S = UpdateStatus::State;
  switch (s.state) {
    case S::idle:
      o["state"] = "idle";
      break;
    case S::checking:
      o["state"] = "checking";
      break;
    case S::up_to_date:
      o["state"] = "upToDate";
      break;
    case S::downloading:
      o["state"] = "downloading";
      o["version"] = s.version;
      o["progress"] = s.progress;
      break;
    case S::ready:
      o["state"] = "ready";
      o["version"] = s.version;
      o["notes"] = s.notes;
      break;
    case S::failed:
      o["state"] = "failed";
      o["message"] = s.message;
      break;
  }
  return o;
}

std::expected<Release, std::string> read_manifest(std::string_view text, std::string_view kind) {
  // With exceptions turned off, broken JSON yields a discarded value, which isn't an object and so
  // gets the same error as a wrong top level.
  const json j = json::parse(text, nullptr, false);
  if (!j.is_object())
    return std::unexpected(std::string("Could not fetch a valid release JSON from the remote"));
  Release r;
  // The version may stand under "name" instead. It has to read as a version here, because
  // offer_release would take an unreadable one for not newer.
  auto version = text_member(j, "version");
  if (!version) version = text_member(j, "name");
  if (!version || !read_version(*version))
    return std::unexpected(
        fmt::format("the release's version \"{}\" isn't a version", version.value_or("")));
  r.version = *version;
  r.notes = text_member(j, "notes").value_or("");
  const std::vector<std::string> keys = {fmt::format("{}-{}-{}", k_target, k_arch, kind),
                                         fmt::format("{}-{}", k_target, k_arch)};
  if (auto platforms = j.find("platforms"); platforms != j.end() && platforms->is_object()) {
    for (const std::string& key : keys) {
      auto it = platforms->find(key);
      if (it == platforms->end() || !it->is_object()) continue;
      auto url = text_member(*it, "url");
      auto signature = text_member(*it, "signature");
      // An entry lacking either text is passed over rather than failing the manifest, so the next
      // key and then the top-level "url" and "signature" still get their turn.
      if (!url || !signature) continue;
      r.url = *url;
      r.signature = *signature;
      return r;
    }
  }
  auto url = text_member(j, "url");
  auto signature = text_member(j, "signature");
  if (url && signature) {
    r.url = *url;
    r.signature = *signature;
    return r;
  }
  return std::unexpected(fmt::format(
      "the release has no package for this computer (tried {} and {})", keys[0], keys[1]));
}

std::string fill_placeholders(std::string_view endpoint, std::string_view version,
                              std::string_view kind) {
  std::string out(endpoint);
  const std::pair<std::string_view, std::string_view> fills[] = {
      {"current_version", version}, {"target", k_target}, {"arch", k_arch}, {"bundle_type", kind}};
  for (const auto& [name, value] : fills) {
    // In a format string doubled braces stand for single ones, so this searches for "{{target}}"
    // and the like. The next line does the same for braces that were percent-encoded in the
    // address.
    replace_all(out, fmt::format("{{{{{}}}}}", name), value);
    replace_all(out, fmt::format("%7B%7B{}%7D%7D", name), value);
  }
  return out;
}

bool offer_release(std::string_view running, std::string_view release, bool manual,
                   const std::optional<std::string>& skipped) {
  if (!is_newer_version(release, running)) return false;
  if (manual || !skipped) return true;
  // With 2.1.0 skipped, an automatic check stays quiet about 2.1.0 but offers 2.2.0.
  return is_newer_version(release, *skipped);
}

// The result has two steps, pkexec first and a sudo form last; install_pending relies on that
// order when it takes the front and the back.
std::vector<InstallStep> install_steps(std::string_view kind, const std::string& file,
                                       const std::optional<std::string>& password) {
  const std::string tool = kind == "rpm" ? "rpm" : "dpkg";
  const std::string flag = kind == "rpm" ? "-U" : "-i";
  std::vector<InstallStep> steps;
  // The newline added to the password below ends the line that sudo reads because of -S, and the
  // empty -p keeps it from printing a prompt. With -n sudo fails at once instead of asking.
  steps.push_back({{"pkexec", tool, flag, file}, {}});
  if (password)
    steps.push_back({{"sudo", "-S", "-p", "", tool, flag, file}, *password + "\n"});
  else
    steps.push_back({{"sudo", "-n", tool, flag, file}, {}});
  return steps;
}

namespace {

// Runs a program with `input` on its standard input, its output thrown away.
int spawn_and_wait(const std::vector<std::string>& args, const std::string& input,
                   std::string* out = nullptr) {
  int in_pipe[2];
  int out_pipe[2];
  // Close-on-exec keeps the child from inheriting the pipe ends themselves; the copies made by
  // dup2 as its input and output don't carry the flag.
  if (::pipe2(in_pipe, O_CLOEXEC) != 0) return -1;
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) {
    ::close(in_pipe[0]);
    ::close(in_pipe[1]);
    return -1;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  // posix_spawnp wants writable, null-terminated pointers, so they point into a copy that lives
  // until the call is done.
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int started = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in_pipe[0]);
  ::close(out_pipe[1]);
  if (started == 0 && !input.empty()) {
    const ssize_t wrote = ::write(in_pipe[1], input.data(), input.size());
    (void)wrote;
  }
  ::close(in_pipe[1]);
  char buffer[4096];
  // Output is drained before waiting, even when nobody wants it, because a child blocked on a full
  // pipe would never exit. If the start failed, no writer is left and the loop ends at once.
  for (ssize_t n; (n = ::read(out_pipe[0], buffer, sizeof buffer)) > 0;)
    if (out) out->append(buffer, static_cast<std::size_t>(n));
  ::close(out_pipe[0]);
  if (started != 0) return -1;
  int status = 0;
  // A signal can interrupt the wait, in which case it is simply repeated.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child ended by a signal has no exit status and counts as -1, like one that couldn't be
  // started.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class SystemInstaller final : public Installer {
 public:
  std::optional<std::string> ask_password() override {
    const std::vector<std::vector<std::string>> askers = {
        {"zenity", "--password", "--title=Authentication Required",
         "--text=Enter your password to install the update:"},
        {"kdialog", "--password", "Enter your password to install the update:"}};
    // A dialog that is missing, exits with an error or returns an empty answer leads to the next
    // one. The newline it prints after the password is stripped, since install_steps adds its own.
    for (const auto& asker : askers) {
      std::string answer;
      if (spawn_and_wait(asker, {}, &answer) == 0) {
        while (answer.ends_with('\n')) answer.pop_back();
        if (!answer.empty()) return answer;
      }
    }
    return std::nullopt;
  }
  int run(const InstallStep& step) override { return spawn_and_wait(step.argv, step.input); }
};

}  // namespace

Installer& system_installer() {
  // Created at the first call and kept until the program ends, so the reference stays valid for
  // callers.
  static SystemInstaller installer;
  return installer;
}

Updates::Updates(std::string public_key, Publish publish)
    : public_key_(std::move(public_key)), publish_(std::move(publish)) {}

// The status is stored under the lock, but the callback runs after its release, so a callback may
// call status() without a deadlock.
void Updates::publish(UpdateStatus status) {
  {
    std::lock_guard hold(status_lock_);
    status_ = status;
  }
  if (publish_) publish_(status);
}

UpdateStatus Updates::status() const {
  std::lock_guard hold(status_lock_);
  return status_;
}

bool Updates::has_pending() const {
  std::lock_guard hold(pending_lock_);
  return pending_.has_value();
}

void Updates::check_and_download(const UpdaterSetup& setup, bool manual,
                                 const Downloaded& downloaded, const std::atomic<bool>* cancel) {
  // A package already waiting ends the check without publishing, so the "ready" status stays as it
  // is.
  if (has_pending()) return;
  publish({UpdateStatus::State::checking});
  const auto fail = [&](std::string message) {
    UpdateStatus s{UpdateStatus::State::failed};
    s.message = std::move(message);
    publish(std::move(s));
  };
  if (setup.endpoints.empty()) return fail("Updater does not have any endpoints set.");

  std::optional<Release> found;
  bool no_release = false;
  std::string last_error = "Could not fetch a valid release JSON from the remote";
  // Endpoints are asked in order until one gives a readable manifest or answers 204, meaning no
  // release. Network errors, other statuses and unreadable manifests move on to the next, while a
  // malformed address ends the whole check.
  for (const std::string& endpoint : setup.endpoints) {
    net::Request request;
    request.url = fill_placeholders(endpoint, setup.running_version, setup.kind);
    request.timeout = setup.timeout;
    // A manifest may be at most 1 MiB.
    request.max_bytes = 1 << 20;
    request.cancel = cancel;
    auto answer = net::get(request);
    if (!answer) {
      if (answer.error().kind == net::HttpError::Kind::bad_address)
        return fail(answer.error().message);
      last_error = answer.error().message;
      continue;
    }
    if (answer->status == 204) {
      no_release = true;
      break;
    }
    if (answer->status != 200) continue;
    auto release = read_manifest(answer->body, setup.kind);
    if (!release) {
      last_error = release.error();
      continue;
    }
    found = std::move(*release);
    break;
  }
  if (!found && !no_release) return fail(last_error);
  if (no_release || !offer_release(setup.running_version, found->version, manual, setup.skipped)) {
    publish({UpdateStatus::State::up_to_date});
    return;
  }

  net::Request request;
  request.url = found->url;
  request.timeout = setup.timeout;
  request.cancel = cancel;
  request.progress = [&](std::uint64_t got, std::uint64_t total) {
    // Without a known total no share can be worked out, so nothing is published. Otherwise 50 of
    // 200 bytes gives 0.25.
    if (total == 0) return;
    UpdateStatus s{UpdateStatus::State::downloading};
    s.version = found->version;
    s.progress =
        std::min(1.0f, static_cast<float>(static_cast<double>(got) / static_cast<double>(total)));
    publish(std::move(s));
  };
  auto package = net::get(request);
  if (!package) return fail(package.error().message);
  if (package->status != 200)
    return fail(fmt::format("Download request failed with status: {}", package->status));
  // Verification comes before the callback and before pending_ is filled, so neither sees a
  // package that failed it.
  if (auto good = verify_signature(public_key_, found->signature, package->body); !good)
    return fail(good.error());
  if (downloaded) downloaded(*found);
  {
    std::lock_guard hold(pending_lock_);
    // The release is copied because the status below still reads it, while the bytes are moved to
    // avoid a second copy of the package. Filling pending_ before publishing "ready" means a
    // listener finds has_pending() true.
    pending_ = Pending{*found, std::move(package->body)};
  }
  UpdateStatus ready{UpdateStatus::State::ready};
  ready.version = found->version;
  ready.notes = found->notes;
  publish(std::move(ready));
}

bool Updates::install_pending(Installer& installer, const std::string& kind) {
  std::optional<Pending> pending;
  {
    std::lock_guard hold(pending_lock_);
    // The package is taken out under the lock, so a second call finds nothing. It isn't put back
    // if a later step fails; a new check has to download it again.
    pending.swap(pending_);
  }
  if (!pending) return false;
  const auto fail = [&](std::string message) {
    UpdateStatus s{UpdateStatus::State::failed};
    s.message = std::move(message);
    publish(std::move(s));
    return false;
  };
  // The bytes were checked when they arrived; they are checked again as they are handed over.
  if (auto good = verify_signature(public_key_, pending->release.signature, pending->bytes); !good)
    return fail(good.error());
  if (kind != "deb" && kind != "rpm") return fail("invalid updater binary format");
  // A .deb is an ar archive, and these eight bytes open every such archive.
  if (kind == "deb" && !pending->bytes.starts_with("!<arch>\n"))
    return fail("Failed to install .deb package");

  char folder_template[] = "/tmp/quillmont-update-XXXXXX";
  // mkdtemp replaces the X's in place with a unique suffix and creates the folder for this user
  // alone.
  if (!::mkdtemp(folder_template)) return fail("failed to create temporary directory");
  const fs::path folder = folder_template;
  const fs::path file = folder / (kind == "rpm" ? "update.rpm" : "update.deb");
  {
    std::ofstream out(file, std::ios::binary);
    out.write(pending->bytes.data(), static_cast<std::streamsize>(pending->bytes.size()));
    if (!out) {
      std::error_code ec;
      fs::remove_all(folder, ec);
      return fail("failed to create temporary directory");
    }
  }
  bool installed = false;
  // pkexec is tried by itself first, so the password dialog appears only after it fails. The
  // second list is built with the answer and its last step is run; without an answer that is sudo
  // -n.
  const auto first = install_steps(kind, file.native(), std::nullopt);
  installed = installer.run(first.front()) == 0;
  if (!installed) {
    const auto steps = install_steps(kind, file.native(), installer.ask_password());
    installed = installer.run(steps.back()) == 0;
  }
  std::error_code ec;
  // run() returns after the package manager has exited, so the file is no longer needed, whether
  // or not it was installed.
  fs::remove_all(folder, ec);
  if (!installed)
    return fail(kind == "deb" ? "Failed to install .deb package" : "Failed to install package");
  return true;
}

bool install_at_exit(Updates& updates, const std::optional<bool>& install_on_quit,
                     Installer& installer, const std::string& kind) {
  // An empty optional doesn't compare equal to false, so a missing setting lets the installation
  // go on.
  if (install_on_quit == false || !updates.has_pending()) return false;
  return updates.install_pending(installer, kind);
}

}  // namespace qm_desktop::updates
