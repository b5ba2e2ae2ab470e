// Going back to the version used before the last update: the earlier version's package fetched
// from the update server, checked against the program's own key like every update, saved in the
// Downloads folder and handed to the person with the command that installs it. Projects the
// earlier version may not open are copied first when the person asked for it. Nothing here is
// installed or changes the version record.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "net/http_client.hpp"
#include "updates/versions.hpp"

namespace qm_desktop::updates {

// How this copy of the program was installed.
enum class BundleKind { deb, rpm, none };
BundleKind bundle_kind_of(std::string_view marker);
// The marker the packaging compiled in (QM_BUNDLE_KIND); none for a build run from a folder.
BundleKind running_bundle_kind();
// "deb", "rpm", or "" for none: the kind an update is installed as.
std::string_view bundle_kind_name(BundleKind kind);

std::string package_file_name(BundleKind kind, std::string_view version);
// The earlier version's package address: its signed https address, else root/channel/version/
// file; none unless it is an https address.
std::optional<std::string> package_url(const Kept& earlier, BundleKind kind, std::string_view root,
                                       std::string_view channel);
// The command a person types to install the saved package, its path quoted for the shell.
std::string install_command(BundleKind kind, const std::filesystem::path& file);

// A coded failure ("goBack.*"), or an internal one (`code` empty) with its text.
struct GoBackError {
  std::string code;
  std::string text;
  std::optional<nlohmann::json> error;  // another error's own form, passed on as it is
  bool operator==(const GoBackError&) const = default;
};

// The package root: QM_UPDATE_ROOT as it stands, else the program's own server.
std::string package_root();
// "<address>" fetched by curl over https only, trimmed.
std::expected<std::string, GoBackError> fetch_signature(const std::string& address);

struct ManualInstall {
  std::string version;
  std::string file;
  std::string command;
  bool operator==(const ManualInstall&) const = default;
};
nlohmann::json to_json(const ManualInstall& install);

struct GoBackSetup {
  BundleKind kind = BundleKind::none;
  Versions versions;
  std::filesystem::path library;
  std::vector<std::string> keep_copies;
  std::string root;
  std::string channel;
  std::string public_key;
  std::filesystem::path downloads;
  std::chrono::milliseconds timeout{900'000};
  const std::atomic<bool>* cancel = nullptr;
  // "version:go-back" payloads.
  std::function<void(const nlohmann::json&)> progress;
  // Saves the open project first when it is this package.
  std::function<std::expected<void, GoBackError>(const std::string& package)> save_if_open;
  std::function<std::expected<std::string, GoBackError>(const std::string& address)> signature =
      fetch_signature;
  std::function<std::expected<net::Response, net::HttpError>(const net::Request&)> download =
      net::get;
};

std::expected<ManualInstall, GoBackError> go_back(const GoBackSetup& setup);

}  // namespace qm_desktop::updates
