// The body of the "mcp-stdin" thread: reads one message per line, notes cancellations at once,
// and queues everything else for the loop.
#pragma once

#include <memory>

#include "qm/mcp/server/fd.hpp"
#include "server/cancel_state.hpp"
#include "server/message_queue.hpp"

namespace qm_mcp::server {

void read_stdin(Fd input, std::shared_ptr<MessageQueue> queue,
                std::shared_ptr<CancelState> cancels);

}  // namespace qm_mcp::server
