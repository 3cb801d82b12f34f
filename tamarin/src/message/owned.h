// Owned<T>: the owning pointer of an optional sub-message or of one element
// of a list of sub-messages. It behaves as a plain pointer for reading
// (presence test, ->, *) and as a value for copying: a copy holds a new deep
// copy of the pointee, or nothing when the source holds nothing. So a message
// made of Owned fields and vectors of them copies, assigns and destroys
// itself correctly with the compiler's own members; an absent element of a
// list stays absent in a copy and is passed over at destruction.
//
// Self-assignment keeps the pointee (the same object, not a copy).

#ifndef TAMARIN_MESSAGE_OWNED_H_
#define TAMARIN_MESSAGE_OWNED_H_

#include <memory>
#include <utility>

namespace tamarin {

template <class T>
class Owned {
 public:
  using element_type = T;

  Owned() = default;
  // Takes ownership of p (may be null).
  explicit Owned(T* p) : p_(p) {}
  Owned(const Owned& other) : p_(other.p_ ? new T(*other.p_) : nullptr) {}
  Owned(Owned&& other) noexcept = default;
  Owned& operator=(const Owned& other) {
    if (this != &other) {
      // The copy is made before the old pointee goes, so a source that lives
      // inside the old pointee is still whole while it is copied.
      std::unique_ptr<T> copy(other.p_ ? new T(*other.p_) : nullptr);
      p_ = std::move(copy);
    }
    return *this;
  }
  Owned& operator=(Owned&& other) noexcept = default;
  ~Owned() = default;

  T* get() const { return p_.get(); }
  T* operator->() const { return p_.get(); }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }

  // Deletes the pointee, if any, and takes ownership of p (may be null).
  void reset(T* p = nullptr) { p_.reset(p); }
  // Gives up ownership of the pointee without deleting it.
  T* release() { return p_.release(); }

 private:
  std::unique_ptr<T> p_;
};

}  // namespace tamarin

#endif  // TAMARIN_MESSAGE_OWNED_H_
