#include "test_certificates.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

extern char** environ;

namespace tamarin::stand_in {
namespace {

// Runs openssl with args, its output going to log; true when it exits 0.
bool run_openssl(const std::vector<std::string>& args, const std::string& log) {
  // The program's own name comes first in argv.
  std::vector<std::string> all = {"openssl"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers refer to the strings in all, which must outlive the spawn.
  for (std::string& arg : all) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard input comes from /dev/null so openssl never waits for typed input.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The log is opened for appending so every run adds to the same file.
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  // Standard error goes to the same log as standard output.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  // posix_spawnp looks openssl up on PATH.
  const int spawned = posix_spawnp(&pid, "openssl", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  // A wait interrupted by a signal is retried; any other error counts as failure.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// It yields an empty text when the file cannot be read.
std::string read_all(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path);
  out << text;
  return static_cast<bool>(out);
}

// A new P-256 EC key, left unencrypted by -nodes so it loads with no passphrase.
const std::vector<std::string> kNewKey = {"-newkey", "ec", "-pkeyopt",
                                          "ec_paramgen_curve:prime256v1", "-nodes"};

// The key options go right after the subcommand: {"req", "-x509", ...} becomes {"req", "-newkey",
// "ec", ..., "-nodes", "-x509", ...}. args must not be empty.
std::vector<std::string> with_key(std::vector<std::string> args) {
  args.insert(args.begin() + 1, kNewKey.begin(), kNewKey.end());
  return args;
}

}  // namespace

bool make_test_certificates(const std::string& dir, TestCertificates& out, std::string& error) {
  const std::string log = dir + "/openssl.log";
  const auto p = [&dir](const char* name) { return dir + "/" + name; };
  const auto leaf_extensions = [](const std::string& names) {
    return "subjectAltName=" + names +
           "\nbasicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature"
           "\nextendedKeyUsage=serverAuth\n";
  };
  bool ok = write_file(p("server.ext"), leaf_extensions("IP:127.0.0.1,DNS:localhost")) &&
            write_file(p("other.ext"), leaf_extensions("DNS:other.invalid"));
  // The authority.
  ok = ok && run_openssl(with_key({"req", "-x509", "-keyout", p("ca.key"), "-out", p("ca.pem"),
                                   "-days", "3", "-subj", "/CN=Tamarin Test Authority",
                                   "-addext", "basicConstraints=critical,CA:TRUE",
                                   "-addext", "keyUsage=critical,keyCertSign,cRLSign"}),
                         log);
  // Two leaves it signs.
  int serial = 1;
  // Each leaf gets a key and request, then a certificate signed by the authority with its own
  // serial, 1 and then 2.
  for (const char* name : {"server", "other"}) {
    const std::string base = p(name);
    ok = ok &&
         run_openssl(with_key({"req", "-keyout", base + ".key", "-out", base + ".csr", "-subj",
                               std::string("/CN=") + name}),
                     log) &&
         run_openssl({"x509", "-req", "-in", base + ".csr", "-CA", p("ca.pem"), "-CAkey",
                      p("ca.key"), "-set_serial", std::to_string(serial++), "-days", "3",
                      "-out", base + ".pem", "-extfile", base + ".ext"},
                     log);
  }
  // One nobody signs.
  ok = ok && run_openssl(with_key({"req", "-x509", "-keyout", p("self.key"), "-out",
                                   p("self.pem"), "-days", "3", "-subj", "/CN=127.0.0.1",
                                   "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost"}),
                         log);
  // The whole openssl log is passed back so the failing step can be seen.
  if (!ok) {
    error = "openssl failed: " + read_all(log);
    return false;
  }
  // out is filled only after every step has succeeded.
  out.authority = p("ca.pem");
  out.server = {p("server.pem"), p("server.key")};
  out.other_name = {p("other.pem"), p("other.key")};
  out.self_signed = {p("self.pem"), p("self.key")};
  return true;
}

// The static is built once, on the first call; later calls get the same result and error text.
const TestCertificates* shared_test_certificates(std::string& error) {
  struct Made {
    // The creating process is recorded so only it removes the folder.
    Made() : owner(getpid()), dir(make_temp_dir("tamarin_tls_")) {
      if (dir.empty()) {
        error = "no temporary folder";
        return;
      }
      ok = make_test_certificates(dir, certificates, error);
    }
    // A forked child that exits leaves the folder to its parent.
    ~Made() {
      // A forked child runs static destructors when it exits; the pid check keeps it from deleting
      // the parent's certificates.
      if (!dir.empty() && getpid() == owner) remove_tree(dir);
    }
    const pid_t owner;
    const std::string dir;
    TestCertificates certificates;
    std::string error;
    bool ok = false;
  };
  static Made made;
  error = made.error;
  return made.ok ? &made.certificates : nullptr;
}

std::string make_temp_dir(const std::string& prefix) {
  std::error_code ignored;
  std::string pattern =
      (std::filesystem::temp_directory_path(ignored) / (prefix + "XXXXXX")).string();
  // mkdtemp replaces the XXXXXX in place; on failure the result is empty.
  if (mkdtemp(pattern.data()) == nullptr) return std::string();
  return pattern;
}

void remove_tree(const std::string& dir) {
  std::error_code ignored;
  // Removal errors are ignored.
  std::filesystem::remove_all(dir, ignored);
}

}  // namespace tamarin::stand_in
