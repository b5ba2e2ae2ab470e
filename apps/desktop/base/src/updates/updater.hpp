// Checking for, downloading, verifying and installing signed releases. A release's package is
// kept in memory once its signature verifies against the program's own public key, and checked
// against it once more right before it is installed; a package that doesn't verify is never
// installed.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace qm_desktop::updates {

struct UpdateStatus {
  enum class State { idle, checking, up_to_date, downloading, ready, failed };
  State state = State::idle;
  std::string version{};
  float progress = 0;
  std::string notes{};
  std::string message{};
  bool operator==(const UpdateStatus&) const = default;
};
nlohmann::json to_json(const UpdateStatus& status);

struct Release {
  std::string version;
  std::string notes;
  std::string url;
  std::string signature;
};

// The release a manifest offers to this platform ("linux-x86_64-<kind>", then "linux-x86_64"),
// or why none can be read from it.
std::expected<Release, std::string> read_manifest(std::string_view text, std::string_view kind);

// The endpoint templates with their placeholders filled, plain and percent-encoded.
std::string fill_placeholders(std::string_view endpoint, std::string_view version,
                              std::string_view kind);

// Whether a found release is offered: newer than the running version; an automatic check also
// passes over the skipped version and anything older.
bool offer_release(std::string_view running, std::string_view release, bool manual,
                   const std::optional<std::string>& skipped);

// One attempt at running the package manager with administrator rights: an argument vector and
// what goes to its standard input (the password, which never stands on a command line).
struct InstallStep {
  std::vector<std::string> argv;
  std::string input;
  bool operator==(const InstallStep&) const = default;
};

// Runs the steps in order until one succeeds; answers nothing on success, else the last text.
class Installer {
 public:
  virtual ~Installer() = default;
  // The password asked of the person for `sudo` (none when no asking program answers).
  virtual std::optional<std::string> ask_password() = 0;
  // Exit status 0 means installed.
  virtual int run(const InstallStep& step) = 0;
};

// The steps for a "deb" or "rpm" package at `file`: pkexec, then sudo with the password on its
// input when one is given, then plain sudo.
std::vector<InstallStep> install_steps(std::string_view kind, const std::string& file,
                                       const std::optional<std::string>& password);

// The installer of this computer: pkexec / zenity / kdialog / sudo as child processes.
Installer& system_installer();

struct UpdaterSetup {
  std::vector<std::string> endpoints;  // templates, in the order they are asked
  std::string running_version;
  std::string kind = "deb";  // what this copy was installed from
  std::chrono::milliseconds timeout{30'000};
  std::optional<std::string> skipped;  // from the version record
};

class Updates {
 public:
  using Publish = std::function<void(const UpdateStatus&)>;
  // What the version record keeps of a downloaded release: version, address, signature.
  using Downloaded = std::function<void(const Release&)>;

  // The public key is the program's own; nothing after construction changes it.
  Updates(std::string public_key, Publish publish);

  // One check and whatever follows it; returns when it has finished.
  void check_and_download(const UpdaterSetup& setup, bool manual, const Downloaded& downloaded,
                          const std::atomic<bool>* cancel = nullptr);
  UpdateStatus status() const;
  bool has_pending() const;
  // Takes the pending update, verifies it once more and installs it; false when there was none
  // or it couldn't be installed ("failed" is published with the reason).
  bool install_pending(Installer& installer, const std::string& kind);

  void publish(UpdateStatus status);

 private:
  struct Pending {
    Release release;
    std::string bytes;
  };
  const std::string public_key_;
  Publish publish_;
  mutable std::mutex status_lock_;
  UpdateStatus status_;
  mutable std::mutex pending_lock_;
  std::optional<Pending> pending_;
};

// At exit: the pending update is installed unless the setting "about.installOnQuit" is the
// boolean false (a missing or unreadable value installs). True when it was installed.
bool install_at_exit(Updates& updates, const std::optional<bool>& install_on_quit,
                     Installer& installer, const std::string& kind);

// The public key this build checks releases with.
std::string_view program_public_key();

}  // namespace qm_desktop::updates
