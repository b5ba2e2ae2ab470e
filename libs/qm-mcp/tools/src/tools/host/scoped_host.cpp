/*
 * Puts a call's owner, scope and review on the document for the length of one step.
 */
#include "tools/host/scoped_host.hpp"

#include <nlohmann/json.hpp>

#include "qm/core/edit/document.hpp"

namespace qm_mcp::dispatch {

qm_core::edit::EditContext document_context(const CallContext& call) {
  qm_core::edit::EditContext out;
  out.owner = call.session;
  out.scope = call.scope;
  out.review = call.review;
  return out;
}

namespace {

// Takes the context off the document however the step ends.
struct ContextOff {
  qm_core::edit::Document& document;
  ~ContextOff() { document.set_context(std::nullopt); }
};

}  // namespace

Answer ScopedHost::with_project(const ProjectStep& step) {
  return wrapped_.with_project([&](qm_core::edit::Document& document) -> Answer {
    document.set_context(document_context(context_));
    // Must stand before the step runs, so its destructor clears the context on a return or a throw
    // alike.
    ContextOff off{document};
    return step(document);
  });
}

std::optional<EditAuthor> ScopedHost::edit_author() const {
  // A call without an agent has no author; the wrapped host is not asked.
  if (!context_.agent) return std::nullopt;
  return EditAuthor{context_.agent->author_id, context_.agent->author_name};
}

nlohmann::json ScopedHost::favourites() { return wrapped_.favourites(); }

}  // namespace qm_mcp::dispatch
