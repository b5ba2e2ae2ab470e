// A program around the recording shell, in folders of its own, with the secret store in memory.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/app.hpp"
#include "front/dispatch.hpp"
#include "lists/command_list.hpp"
#include "qm/core/rec/api.hpp"
#include "secrets/secret_store.hpp"
#include "shell/recording_shell.hpp"

namespace qm_desktop::testing {

// A command whose list names the record its body answers must answer exactly what that record
// writes: its text read by the record's reader and written again is the same bytes, so the page's
// answer types (generated from the record) can't drift from the body. Every command test that
// calls through TestApp checks it.
inline void expect_listed_answer(const std::string& name, const base::IpcReply& reply) {
  const auto* spec = lists::find_command(name);
  if (!spec || lists::answers_any_json(*spec) || !reply.ok || reply.bytes) return;
  const std::string text = reply.text ? *reply.text : qm_core::rec::dump_json(reply.value);
  void* value = spec->answer.record->create();
  qm_core::rec::ReadError error;
  const bool read = qm_core::rec::read_text(*spec->answer.record, text, value, error);
  std::string again;
  if (read)
    qm_core::rec::write_text(*spec->answer.record, value, qm_core::rec::Style::compact, again);
  spec->answer.record->destroy(value);
  EXPECT_TRUE(read) << name << " answered what its listed record doesn't read: " << error.message
                    << "\n"
                    << text;
  if (read) {
    EXPECT_EQ(again, text) << name << " answered other than its listed record writes";
  }
}

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qm-desktop-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

struct TestApp {
  explicit TestApp(bool autosave_worker = false, std::filesystem::path root = {}) {
    base = root.empty() ? dir.path() : root;
    app::AppOptions o = app::options_in(base);
    o.secrets = secrets;
    o.autosave_worker = autosave_worker;
    o.workers = 2;
    app = std::make_unique<app::App>(shell, o);
  }

  // The answer (ok) or the rejection, as a tree.
  base::IpcReply call(const std::string& name, nlohmann::json args = nlohmann::json::object()) {
    auto reply = front::call_command(*app, base::IpcCall{name, std::move(args), "main"});
    if (!reply) return base::IpcReply{false, nlohmann::json("Command " + name + " not found")};
    expect_listed_answer(name, *reply);
    if (reply->text) reply->value = reply->json();
    return *reply;
  }
  nlohmann::json ok(const std::string& name, nlohmann::json args = nlohmann::json::object());

  TempDir dir;
  std::filesystem::path base;
  shell::RecordingShell shell;
  std::shared_ptr<secrets::MemorySecretStore> secrets =
      std::make_shared<secrets::MemorySecretStore>();
  std::unique_ptr<app::App> app;
};

inline nlohmann::json TestApp::ok(const std::string& name, nlohmann::json args) {
  auto r = call(name, std::move(args));
  if (!r.ok) throw std::runtime_error(name + " refused: " + r.value.dump());
  return r.value;
}

}  // namespace qm_desktop::testing
