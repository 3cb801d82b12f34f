/*
 * Checks send_result_for_status against a table of statuses, printing the status that fails.
 */
#include "feature/channel.h"

#include <gtest/gtest.h>

namespace tamarin {
namespace {

TEST(SendResult, FromHttpStatus) {
  // The rows include the range edges 499, 500, 599 and 600, and 200 plus 2^32, which must not be
  // read as 200.
  const struct {
    int64_t status;
    SendResult result;
  } cases[] = {
      {200, SendResult::kOk},          {408, SendResult::kTimeout},
      {500, SendResult::kServerError}, {503, SendResult::kServerError},
      {599, SendResult::kServerError}, {0, SendResult::kFailed},
      {201, SendResult::kFailed},      {204, SendResult::kFailed},
      {302, SendResult::kFailed},      {404, SendResult::kFailed},
      {499, SendResult::kFailed},      {600, SendResult::kFailed},
      {-1, SendResult::kFailed},       {200 + (int64_t{1} << 32), SendResult::kFailed},
  };
  for (const auto& c : cases) EXPECT_EQ(send_result_for_status(c.status), c.result) << c.status;
}

}  // namespace
}  // namespace tamarin
