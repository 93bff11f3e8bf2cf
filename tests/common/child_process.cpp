/*
 * Runs a test body in a forked child and brings its text back through a pipe, or stops file growth
 * in the calling process itself. The child applies its limits, runs the body, writes the text and
 * exits. The parent reads until the pipe closes and only then collects the exit status.
 */
#include "common/child_process.hpp"

#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <stdexcept>

namespace qv_test {

namespace {

// A pipe may take only part of the text, so the loop resumes at `done`. An error other than EINTR
// ends it quietly and leaves the report short.
void write_all(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// Ends in _exit, so the child neither runs exit handlers nor flushes stdio buffers copied from the
// parent.
[[noreturn]] void run_child(int out, const std::function<std::string()>& body, const ChildLimits& limits) {
  int status = 1;
  std::string report;
  try {
    if (limits.file_size_limit) {
      std::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{static_cast<rlim_t>(*limits.file_size_limit),
                         static_cast<rlim_t>(*limits.file_size_limit)};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) throw std::runtime_error("setrlimit failed");
    }
    if (limits.user) {
      // The user changes last: after setuid the process may no longer change its groups.
      if (::setgroups(0, nullptr) != 0 || ::setgid(*limits.user) != 0 || ::setuid(*limits.user) != 0)
        throw std::runtime_error("cannot drop to the unprivileged user");
    }
    report = body();
    status = 0;
  } catch (const std::exception& e) {
    report = std::string("child failed: ") + e.what();
  }
  write_all(out, report);
  ::_exit(status);
}

}  // namespace

FilesCannotGrow::FilesCannotGrow() : previous_handler_(std::signal(SIGXFSZ, SIG_IGN)) {
  if (::getrlimit(RLIMIT_FSIZE, &previous_limit_) != 0) throw std::runtime_error("getrlimit failed");
  // Only the soft limit drops to 0, because without root a lowered hard limit could not be raised
  // again.
  const rlimit none{0, previous_limit_.rlim_max};
  if (::setrlimit(RLIMIT_FSIZE, &none) != 0) throw std::runtime_error("setrlimit failed");
}

FilesCannotGrow::~FilesCannotGrow() {
  ::setrlimit(RLIMIT_FSIZE, &previous_limit_);
  std::signal(SIGXFSZ, previous_handler_);
}

ChildResult run_in_child(const std::function<std::string()>& body, const ChildLimits& limits) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::close(pipe_fds[0]);
    run_child(pipe_fds[1], body, limits);
  }
  ::close(pipe_fds[1]);
  ChildResult result;
  char buffer[4096];
  // Reading comes before waitpid, since a child whose report overfills the pipe blocks until
  // someone drains it.
  for (;;) {
    const ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    result.report.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pipe_fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.exited = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return result;
}

}  // namespace qv_test
