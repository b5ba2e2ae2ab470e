// The unbounded queue from the stdin reader to the loop: one parsed line, a line that is not
// JSON, or the read error that stopped the reader. Closing it means the input has ended.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace qm_mcp::server {

struct Incoming {
  enum class Kind { message, not_json, read_error };
  Kind kind = Kind::message;
  nlohmann::json message;  // Kind::message; for Kind::not_json the id found in it, else null
  std::string error;       // Kind::read_error; for Kind::not_json what it says beyond that

  static Incoming parsed(nlohmann::json m) { return {Kind::message, std::move(m), {}}; }
  static Incoming unparsable(nlohmann::json id = nullptr, std::string why = {}) {
    return {Kind::not_json, std::move(id), std::move(why)};
  }
  static Incoming failed(std::string e) { return {Kind::read_error, {}, std::move(e)}; }
};

class MessageQueue {
 public:
  void push(Incoming item);
  void close();
  // Waits for the next item; none once the queue is closed and empty.
  std::optional<Incoming> pop();

  // The loop has returned: the reader stops after its current read.
  void abandon();
  bool abandoned();

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Incoming> items_;
  bool closed_ = false;
  bool abandoned_ = false;
};

}  // namespace qm_mcp::server
