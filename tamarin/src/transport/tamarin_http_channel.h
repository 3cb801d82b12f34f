// TamarinHttpChannel: the channel of the transport. Each send runs one
// exchange through a new HttpSender and turns the HTTP status into a
// SendResult; a 200 answer marks the response valid. The channel keeps no
// state between sends, so one channel serves any number of threads.

#ifndef TAMARIN_TRANSPORT_TAMARIN_HTTP_CHANNEL_H_
#define TAMARIN_TRANSPORT_TAMARIN_HTTP_CHANNEL_H_

#include <cstdint>

#include "feature/channel.h"
#include "transport/sender_options.h"

namespace tamarin {

class TamarinHttpChannel : public IChannel {
 public:
  // use_https non-zero: every exchange goes over TLS to options.tls_port.
  explicit TamarinHttpChannel(int8_t use_https, SenderOptions options = {});
  ~TamarinHttpChannel() override;

  // REQUIRES: request is an HttpRequest and response an HttpResponse
  // (otherwise kFailed, nothing sent).
  SendResult send(IRequest* request, IResponse* response) const override;

 private:
  const int8_t use_https_;
  const SenderOptions options_;
};

}  // namespace tamarin

#endif  // TAMARIN_TRANSPORT_TAMARIN_HTTP_CHANNEL_H_
