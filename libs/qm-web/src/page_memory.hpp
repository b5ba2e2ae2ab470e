// How much memory a page's web process holds, read the way the kernel counts it.
//
// WebKit's own limit sums "Private_Dirty" over /proc/self/smaps, and that text is not a snapshot:
// while another thread of the process grows or changes a mapping (as malloc does all the time),
// the kernel may list that mapping again and again in one read, so a page holding 20 MB can be
// read as gigabytes and ended. The counters of /proc/<pid>/status are kept by the kernel as pages
// come and go, so they can't count a page twice.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm_web {

// Bytes of private memory a process holds, from the text of its /proc/<pid>/status: resident
// anonymous pages ("RssAnon") and what of them went to swap ("VmSwap"). None without "RssAnon".
std::optional<std::uint64_t> private_bytes_of_status(std::string_view status);

// The same for a running process; none once it has gone.
std::optional<std::uint64_t> private_bytes_of(pid_t process);

struct ProcessStat {
  std::string name;  // the command name, as much of it as the kernel keeps (15 bytes)
  pid_t parent = 0;
};

// The text of /proc/<pid>/stat read (the name may hold spaces and brackets); none if damaged.
std::optional<ProcessStat> read_process_stat(std::string_view stat);

// The web processes WebKit started for this process: its descendants named "WebKitWebProcess"
// (with the web process sandbox on, they are a sandbox program's children).
std::vector<pid_t> own_web_processes();

}  // namespace qm_web
