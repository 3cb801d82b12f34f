// Certificates for TLS tests, made at test time by the openssl command: a
// test authority, a server certificate it signed for 127.0.0.1 and
// "localhost", one it signed for another name only, and a self-signed one
// no client trusts.

#ifndef TAMARIN_TESTS_TEST_CERTIFICATES_H_
#define TAMARIN_TESTS_TEST_CERTIFICATES_H_

#include <string>

#include "stand_in_service.h"

namespace tamarin::stand_in {

struct TestCertificates {
  std::string authority;  // the authority's certificate (PEM): the CA file
  TlsFiles server;        // for 127.0.0.1 and localhost, signed by it
  TlsFiles other_name;    // for "other.invalid" only, signed by it
  TlsFiles self_signed;   // for 127.0.0.1, signed by no authority
};

// Makes the files in dir (which must exist). False, with error set (the
// failing command's output included), when openssl is missing or fails.
bool make_test_certificates(const std::string& dir, TestCertificates& out, std::string& error);

// The certificates of the process, made in a temporary folder on the
// first call (by one thread, whichever threads ask at once) and removed
// when the process that made them exits; null, with error set, when they
// cannot be made.
const TestCertificates* shared_test_certificates(std::string& error);

// A new empty folder under the system's temporary folder; empty on failure.
std::string make_temp_dir(const std::string& prefix);

// Deletes dir and everything under it.
void remove_tree(const std::string& dir);

}  // namespace tamarin::stand_in

#endif  // TAMARIN_TESTS_TEST_CERTIFICATES_H_
