// MarshallerManager: the registry of marshallers, at most one of each
// MarshallerType, each made the first time it is asked for and kept until
// it is destroyed or the manager goes. The feature runner holds one.
//
// Thread-safe: the first requests of a type from several threads at once
// make one marshaller, and every caller gets that one. The marshallers
// themselves are stateless and shared freely.

#ifndef TAMARIN_MARSHALLER_MARSHALLER_MANAGER_H_
#define TAMARIN_MARSHALLER_MARSHALLER_MANAGER_H_

#include <memory>
#include <mutex>

#include "marshaller/imarshaller.h"
#include "marshaller/marshaller_type.h"

namespace tamarin {

class MarshallerManager {
 public:
  MarshallerManager();
  MarshallerManager(const MarshallerManager&) = delete;
  MarshallerManager& operator=(const MarshallerManager&) = delete;
  // Deletes every marshaller that exists.
  ~MarshallerManager();

  // Answers the marshaller of type, made now if there is none yet; null for
  // a value outside the three types (nothing is made). The manager keeps
  // ownership.
  IMarshaller* get_marshaller(MarshallerType type);

  // Deletes the marshaller of type, if any; the next get_marshaller makes a
  // new one.
  // REQUIRES: no other thread is using that marshaller.
  void destroy_marshaller(MarshallerType type);

 private:
  // A new marshaller of type, or null for an unknown type.
  static std::unique_ptr<IMarshaller> create_marshaller(MarshallerType type);

  std::mutex mutex_;
  std::unique_ptr<IMarshaller> marshallers_[3];  // by type value
};

}  // namespace tamarin

#endif  // TAMARIN_MARSHALLER_MARSHALLER_MANAGER_H_
