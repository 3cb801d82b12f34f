// Test support for relative paths: moves the process into another working
// folder while it lives, and back into the one it left (held by
// descriptor, so the way back needs no path) when it goes.
//
//   platform_test::WorkingFolder here(root());
//   ASSERT_TRUE(here.entered());
//   // "docs" now names root()/docs

#ifndef PLATFORM_TESTING_WORKING_FOLDER_H_
#define PLATFORM_TESTING_WORKING_FOLDER_H_

#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace platform_test {

class WorkingFolder {
 public:
  explicit WorkingFolder(const std::string& folder)
      : previous_(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC)) {
    entered_ = previous_ >= 0 && ::chdir(folder.c_str()) == 0;
  }
  ~WorkingFolder() {
    if (previous_ < 0) return;
    if (entered_) (void)!::fchdir(previous_);
    ::close(previous_);
  }
  WorkingFolder(const WorkingFolder&) = delete;
  WorkingFolder& operator=(const WorkingFolder&) = delete;

  // Whether the process is in folder now.
  bool entered() const { return entered_; }

 private:
  int previous_;
  bool entered_ = false;
};

}  // namespace platform_test

#endif  // PLATFORM_TESTING_WORKING_FOLDER_H_
