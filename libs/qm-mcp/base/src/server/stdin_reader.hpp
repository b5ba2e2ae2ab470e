// The body of the "mcp-stdin" thread: reads one message per line, notes cancellations at once,
// and queues everything else for the loop.
#pragma once

#include <cstddef>
#include <memory>

#include "qm/mcp/server/fd.hpp"
#include "server/cancel_state.hpp"
#include "server/message_queue.hpp"

namespace qm_mcp::server {

// The longest input line read: well above the largest real request (the official SDK stops at
// 10 MiB too). A longer one is answered as unparsable and reading goes on after its line feed.
inline constexpr std::size_t max_input_line = std::size_t{10} << 20;

void read_stdin(Fd input, std::shared_ptr<MessageQueue> queue,
                std::shared_ptr<CancelState> cancels);

}  // namespace qm_mcp::server
