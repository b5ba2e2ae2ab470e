// The host interface's defaults and the per-call wrapper.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/core/edit/document.hpp"
#include "qm/mcp/tools/dispatch.hpp"
#include "qm/mcp/tools/memory_host.hpp"
#include "tools/host/scoped_host.hpp"
#include "tools_support.hpp"

namespace tools_host_test {

using nlohmann::json;
using qm_core::edit::Document;
using namespace tools_support;

TEST(ToolsHost, WindowOperationsAnswerTheirSentencesAsErrors) {
  // The host has a project, so the refusals below are about the window and not about a missing
  // project.
  qm_mcp::MemoryHost host(project_with());
  const json none = json::object();
  struct Case {
    qm_mcp::Answer answer;
    const char* text;
  };
  // The operations run while this array is built; the loop only looks at the answers they left.
  const Case cases[] = {
      {host.project_show(),
       "project_show needs the Quillmont app open: it shows your project in the person's window."},
      {host.open_projects(),
       "Open projects are the app's: open Quillmont to see them. project_list lists the library."},
      {host.open_project_switch(none), "open_project_switch needs the Quillmont app open."},
      {host.open_project_close(none), "open_project_close needs the Quillmont app open."},
      {host.media_proxy_remake(none),
       "media_proxy_remake needs the Quillmont app open: the app makes proxies."},
      {host.seek(qm_core::Time{5}), "The Quillmont app isn't open; open it to move its playhead."},
      {host.record("start", none),
       "Recording needs the Quillmont app open. Ask the person to open it."},
  };
  for (const Case& c : cases) {
    // This must stop the test, since error() may only be read when the answer holds no value.
    ASSERT_FALSE(c.answer) << c.text;
    EXPECT_EQ(c.answer.error(), c.text);
  }
  // The operations that only tell the window something never fail.
  host.task_progress("transcribe", 0.5f);
  host.task_note("transcribe", "words", 1, 2);
  host.review_changed();
  host.screenshot_changed({});
  // With no window the question about a folder gets an answer of its own kind, not an error.
  EXPECT_EQ(host.folder_access({}).kind, qm_mcp::FolderAnswer::Kind::no_one_to_ask);
}

TEST(ToolsScopedHost, PutsTheCallContextOnTheDocumentForEachStep) {
  qm_mcp::MemoryHost host(project_with());
  qm_mcp::dispatch::CallContext context;
  context.session = 77;
  context.scope =
      qm_core::edit::EditScope{{qm_core::model::project::EditAspect::text}, std::nullopt, "w"};
  // The wrapper works on the same host, so the document can be looked at through either of them.
  qm_mcp::dispatch::ScopedHost scoped(host, context);

  std::optional<qm_core::edit::EditContext> seen;
  auto ok = scoped.with_project([&](Document& d) {
    // The context is copied out during the step because it is on the document only while the step
    // runs.
    seen = d.context();
    return qm_mcp::Answer(json(1));
  });
  ASSERT_TRUE(ok);
  ASSERT_TRUE(seen);
  // The session number of the call becomes the owner in the document's context.
  EXPECT_EQ(seen->owner, 77u);
  EXPECT_EQ(seen->scope, context.scope);

  // The step returns an error here, to show that the context is removed on that path as well.
  auto failed = scoped.with_project(
      [](Document&) -> qm_mcp::Answer { return std::unexpected(std::string("no")); });
  EXPECT_FALSE(failed);
  // This goes through the bare host, because the wrapper would put the context back for its own
  // step.
  host.with_project([](Document& d) {
    EXPECT_FALSE(d.context()) << "taken off after a failing step too";
    return qm_mcp::Answer(json(nullptr));
  });

  qm_mcp::MemoryHost empty;
  qm_mcp::dispatch::ScopedHost scoped_empty(empty, context);
  // Without a project the step doesn't run, so the host's error comes back in place of the 1.
  auto none = scoped_empty.with_project([](Document&) { return qm_mcp::Answer(json(1)); });
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "No project is open. Call project_new or project_open first.");
}

TEST(ToolsScopedHost, AuthorComesFromTheCall) {
  qm_mcp::MemoryHost host(project_with());
  // The host's author equals the call's, so the first check alone can't tell which one was used.
  // The empty context below settles it: it answers none although the host still has an author.
  host.options().edit_author = qm_mcp::EditAuthor{5, "Agent"};
  qm_mcp::dispatch::CallContext with_agent;
  with_agent.agent = qm_mcp::dispatch::AgentCall{"label", "Agent", 5};
  EXPECT_EQ(qm_mcp::dispatch::ScopedHost(host, with_agent).edit_author(),
            (qm_mcp::EditAuthor{5, "Agent"}));
  // A call without an agent (storyboard_decide's) answers none, whatever the host has.
  EXPECT_EQ(qm_mcp::dispatch::ScopedHost(host, {}).edit_author(), std::nullopt);
}

TEST(ToolsScopedHost, EditResultsOfARunningScriptCarryNoRevision) {
  qm_mcp::MemoryHost host(project_with());
  // The session number marks the host as working for a running script. It must be set before the
  // call, as the edit's undo step takes it as owner.
  host.options().session_id = 3;
  const json result =
      qm_mcp::dispatch::call_tool(host, "clip_add_text", {{"text", "Hi"}, {"start", 0}});
  ASSERT_FALSE(is_error(result)) << result.dump();
  // A script's edit result leaves this key out altogether; a null value would fail the check.
  EXPECT_FALSE(first_json(result).contains("revision"));
  host.with_project([](Document& d) {
    EXPECT_EQ(d.undo_steps().back().owner, 3u) << "the step belongs to the run";
    return qm_mcp::Answer(json(nullptr));
  });
}

}  // namespace tools_host_test
