/*
 * Maps an HTTP status to a send outcome: 200 ok, 408 time-out, 500 to 599 server error, anything
 * else failed.
 */
#include "feature/channel.h"

namespace tamarin {

SendResult send_result_for_status(int64_t status) {
  if (status == 200) return SendResult::kOk;
  if (status == 408) return SendResult::kTimeout;
  if (status >= 500 && status <= 599) return SendResult::kServerError;
  return SendResult::kFailed;
}

}  // namespace tamarin
