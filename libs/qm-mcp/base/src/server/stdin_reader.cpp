/*
 * Feeds the message queue from an input descriptor: each line is read, stripped of its line
 * ending, repaired to valid UTF-8, parsed as JSON and pushed. Input that can't be parsed still
 * becomes a queue entry, so it can be answered. The CancelState is shared with other holders and
 * is told of a cancellation before that message enters the queue, so a notice doesn't wait behind
 * earlier messages.
 */
#include "server/stdin_reader.hpp"

#include <cerrno>
#include <string_view>

#include "qm/core/rec/api.hpp"
#include "qm/core/text/utf8.hpp"
#include "server/id_scan.hpp"
#include "server/io.hpp"
#include "server/line_reader.hpp"

namespace qm_mcp::server {

namespace {

bool blank(std::string_view line) { return qm_core::text::utf8::trim_ascii_space(line).empty(); }

void note_cancellation(const nlohmann::json& message, CancelState& cancels) {
  if (!message.is_object()) return;
  auto method = message.find("method");
  if (method == message.end() || !method->is_string() || *method != "notifications/cancelled")
    return;
  auto params = message.find("params");
  if (params == message.end() || !params->is_object()) return;
  auto id = params->find("requestId");
  if (id != params->end()) cancels.notice(*id);
}

}  // namespace

// Ends when the queue is abandoned, a read fails or the input ends; all three reach the close()
// below. An overlong or unparsable line costs just that line.
void read_stdin(Fd input, std::shared_ptr<MessageQueue> queue,
                std::shared_ptr<CancelState> cancels) {
  LineReader reader(input.get(), max_input_line);
  while (!queue->abandoned()) {
    auto read = reader.next();
    if (!read && read.error() == EMSGSIZE) {
      log_line("[mcp] an input line was longer than 10 MiB; answered it as unparsable");
      // Without a recovered id the answer carries a null id.
      queue->push(Incoming::unparsable(reader.dropped_id().value_or(nullptr),
                                       "parse error: the line is longer than 10 MiB (" +
                                           std::to_string(max_input_line) +
                                           " bytes), the most one message may take"));
      continue;
    }
    if (!read) {
      queue->push(Incoming::failed("reading standard input: " + system_error_text(read.error())));
      break;
    }
    std::string line = std::move(*read);
    // Must come before the stripping: a blank line still holds its line feed here, so only the end
    // of input is empty.
    if (line.empty()) break;  // the input has ended
    // Line feed first, then carriage return, so "{}\r\n" becomes "{}".
    if (line.ends_with('\n')) line.pop_back();
    if (line.ends_with('\r')) line.pop_back();
    if (blank(line)) continue;
    // One bad byte must not end the agent's session: it reads as U+FFFD, like any decoder would.
    if (!qm_core::text::utf8::valid(line)) {
      log_line("[mcp] an input line held bytes that are not UTF-8; read them as U+FFFD");
      line = qm_core::text::utf8::lossy(line);
    }
    auto parsed = qm_core::rec::parse_json(line);
    if (!parsed) {
      queue->push(Incoming::unparsable(scan_id(line).value_or(nullptr)));
      continue;
    }
    keep_number_id_text(*parsed, line);
    // Has to precede the push, which moves the message away.
    note_cancellation(*parsed, *cancels);
    queue->push(Incoming::parsed(std::move(*parsed)));
  }
  queue->close();
}

}  // namespace qm_mcp::server
