#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>

namespace qv_test {

// What a forked child may not do: write as root (whose rights ignore file modes), or write
// files beyond a size.
struct ChildLimits {
  std::optional<uid_t> user;             // the child drops to this user and its group
  std::optional<off_t> file_size_limit;  // RLIMIT_FSIZE in bytes; SIGXFSZ is ignored, so an
                                         // oversized write fails with EFBIG instead

  static ChildLimits as_user(uid_t uid) { return {uid, std::nullopt}; }
  static ChildLimits file_size_at_most(off_t bytes) { return {std::nullopt, bytes}; }
};

// While it lives, no file of this process can grow, as on a full disk, for root as well: a write
// to a file fails with EFBIG ("File too large") instead of raising SIGXFSZ. For a write that must
// fail inside the process under test, where a child could not show what the process keeps.
class FilesCannotGrow {
 public:
  FilesCannotGrow();
  ~FilesCannotGrow();
  FilesCannotGrow(const FilesCannotGrow&) = delete;
  FilesCannotGrow& operator=(const FilesCannotGrow&) = delete;

 private:
  rlimit previous_limit_{};
  void (*previous_handler_)(int) = nullptr;
};

// The unprivileged user of the machine ("nobody").
inline constexpr uid_t kNobody = 65534;

struct ChildResult {
  bool exited = false;  // false when the child was killed or did not finish its report
  std::string report;   // what `body` returned
};

// Runs `body` in a forked child under `limits` and hands back the text it returned. The child
// must not use gtest assertions (they would be lost); it reports through the text instead.
ChildResult run_in_child(const std::function<std::string()>& body, const ChildLimits& limits);

}  // namespace qv_test
