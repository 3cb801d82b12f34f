// Child processes for tests of what several processes share (a settings
// file that two host processes update).
//
// Each child is forked from the test, waits until go() opens the gate, runs
// its body and ends with _exit, handing the text its body answers (its
// report) to the parent: the parent's exit handlers and destructors (its
// scratch folder, GoogleTest's) never run in a child. A body must not use
// GoogleTest's assertions, which would fail in the child only: it tells
// what it saw in its report, and the parent checks that.
//
//   platform_test::ChildProcesses children;
//   ASSERT_TRUE(children.start([&] { return std::to_string(update()); }));
//   ASSERT_TRUE(children.start([&] { return std::to_string(update()); }));
//   children.go();
//   const std::vector<std::optional<std::string>> reports = children.wait();
//
// Children not waited for (a failed assertion) are killed and reaped when
// the object goes. Not thread-safe; use one object on one thread.

#ifndef PLATFORM_TESTING_CHILD_PROCESSES_H_
#define PLATFORM_TESTING_CHILD_PROCESSES_H_

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform_test {

class ChildProcesses {
 public:
  ChildProcesses() {
    int gate[2];
    if (::pipe2(gate, O_CLOEXEC) == 0) gateRead_ = gate[0], gateWrite_ = gate[1];
  }
  ~ChildProcesses() {
    for (Child& child : children_) {
      ::kill(child.pid, SIGKILL);
      reap(child);
    }
    closeFd(gateRead_);
    closeFd(gateWrite_);
  }
  ChildProcesses(const ChildProcesses&) = delete;
  ChildProcesses& operator=(const ChildProcesses&) = delete;

  // Forks a child that runs body once the gate opens; false when it could
  // not be started.
  bool start(std::function<std::string()> body) {
    if (gateRead_ < 0 || gateWrite_ < 0) return false;
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return false;
    const pid_t pid = ::fork();
    if (pid < 0) {
      ::close(report[0]);
      ::close(report[1]);
      return false;
    }
    if (pid == 0) {
      ::close(report[0]);
      ::close(gateWrite_);
      char byte;
      while (::read(gateRead_, &byte, 1) < 0 && errno == EINTR) {
      }
      const std::string text = body();
      size_t done = 0;
      while (done < text.size()) {
        const ssize_t n = ::write(report[1], text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ::_exit(2);
        done += static_cast<size_t>(n);
      }
      ::_exit(0);
    }
    ::close(report[1]);
    children_.push_back({pid, report[0]});
    return true;
  }

  // Lets every child started run its body.
  void go() { closeFd(gateWrite_); }

  // Opens the gate when go() was not called, waits for every child and
  // answers their reports in start order: nullopt for a child that did not
  // end by itself with status 0.
  std::vector<std::optional<std::string>> wait() {
    go();
    std::vector<std::optional<std::string>> reports;
    for (Child& child : children_) {
      std::string text;
      char buffer[4096];
      for (;;) {
        const ssize_t n = ::read(child.report, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
      }
      const int status = reap(child);
      reports.push_back(WIFEXITED(status) && WEXITSTATUS(status) == 0
                            ? std::optional<std::string>(text)
                            : std::nullopt);
    }
    children_.clear();
    return reports;
  }

 private:
  struct Child {
    pid_t pid;
    int report;  // the read end of the child's report
  };

  static void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }

  // Waits for child to end; its wait status (-1 when it cannot be had).
  static int reap(Child& child) {
    int status = -1;
    while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
    closeFd(child.report);
    return status;
  }

  int gateRead_ = -1;
  int gateWrite_ = -1;
  std::vector<Child> children_;
};

// A body for races of updates: update(1) ... update(n), and after each
// that answers true, readBack() must give that number, or that update was
// lost (to another process's write). The report is "<true answers>
// <lost>", read back by parseUpdateReport.
inline std::function<std::string()> updatesReadBack(int n, std::function<bool(int)> update,
                                                    std::function<int64_t()> readBack) {
  return [n, update = std::move(update), readBack = std::move(readBack)] {
    int yes = 0;
    int lost = 0;
    for (int i = 1; i <= n; ++i) {
      if (!update(i)) continue;
      ++yes;
      if (readBack() != i) ++lost;
    }
    return std::to_string(yes) + " " + std::to_string(lost);
  };
}

struct UpdateReport {
  int yes = -1;   // updates that answered true
  int lost = -1;  // of those, updates not read back right after
};
inline UpdateReport parseUpdateReport(const std::optional<std::string>& report) {
  UpdateReport r;
  if (report) std::sscanf(report->c_str(), "%d %d", &r.yes, &r.lost);
  return r;
}

}  // namespace platform_test

#endif  // PLATFORM_TESTING_CHILD_PROCESSES_H_
