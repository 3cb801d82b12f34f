// The host runtime: classes by name, objects with properties, and message
// sending through replaceable method slots.
//
// A class has a name, an optional superclass, a metaclass and a table of
// method slots, selector -> implementation. Instance methods live in the
// class's table, class methods in its metaclass's table; a class is itself
// an object whose class is its metaclass, so a class method is sent to the
// class object. A message runs the implementation found in the receiver's
// class or the nearest superclass. Implementations receive the receiver,
// the selector and the arguments, and answer a Value:
//
//   platform::Value setText(const platform::Id& self, platform::Sel cmd,
//                           platform::Args args);
//
// Sending follows the platform's rules: a message to a null receiver
// answers nil and is not an error; a message that the receiver's class does
// not implement is recorded as an unknown selector, logged, and answers nil
// (tests fail on recorded unknown selectors, see takeUnknownSelectors).
//
// Objects carry named properties (Values). `Class::addProperty("text")`
// gives a class the getter `text` and the setter `setText:` over the
// property of that name, as ordinary, replaceable slots.
//
// Classes are registered process-wide by name (defineClass / lookUpClass);
// a class the process lacks is not found. Classes and their slots may be
// used from any thread; slot changes are atomic with respect to sending.
// An implementation runs without any runtime lock held, so it may send
// messages, define classes or replace slots itself.

#ifndef PLATFORM_RUNTIME_H_
#define PLATFORM_RUNTIME_H_

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/value.h"

namespace platform {

// A selector: an interned method name such as "updateLCDWithName:label:
// breakPoint:". Selectors of equal names are equal; copying is cheap.
class Sel {
 public:
  Sel();  // the empty name
  Sel(std::string_view name);  // NOLINT(google-explicit-constructor)
  Sel(const char* name) : Sel(std::string_view(name)) {}  // NOLINT(google-explicit-constructor)

  const std::string& name() const { return *name_; }
  friend bool operator==(Sel a, Sel b) { return a.name_ == b.name_; }

 private:
  friend struct SelHash;
  const std::string* name_;
};

struct SelHash {
  size_t operator()(Sel s) const { return std::hash<const void*>()(s.name_); }
};

// The arguments of one message. Reading past the last argument gives nil.
class Args {
 public:
  Args() = default;
  explicit Args(std::span<const Value> values) : values_(values) {}

  size_t size() const { return values_.size(); }
  const Value& operator[](size_t i) const;
  std::span<const Value> values() const { return values_; }

 private:
  std::span<const Value> values_;
};

using Imp = std::function<Value(const Id& self, Sel cmd, Args args)>;

class Class;
using ClassPtr = std::shared_ptr<Class>;

class Object : public std::enable_shared_from_this<Object> {
 public:
  virtual ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  // The object's class; for a class object, its metaclass.
  const ClassPtr& isa() const { return isa_; }
  // The name of the object's class (of the class itself for a class object).
  const std::string& className() const;
  // The property stored under name; nil when none.
  Value property(std::string_view name) const;
  // Stores value under name; nil removes it.
  void setProperty(std::string_view name, const Value& value);
  // "<ClassName: 0xADDRESS>"; the class name for a class object.
  virtual std::string description() const;

 protected:
  explicit Object(ClassPtr isa) : isa_(std::move(isa)) {}

 private:
  friend class Class;

  ClassPtr isa_;
  mutable std::mutex mutex_;
  ValueDict properties_;
};

class Class final : public Object {
 public:
  const std::string& name() const { return name_; }
  const ClassPtr& superclass() const { return superclass_; }
  // The metaclass that holds the class methods; null for a metaclass.
  const ClassPtr& metaclass() const { return isa(); }
  bool isMetaclass() const { return metaclass() == nullptr; }

  // Sets the implementation of sel in this class's own table.
  void addMethod(Sel sel, Imp imp);
  // Adds the getter `name` and the setter `setName:` (first letter upper
  // cased) over the property `name` of the receiver.
  // REQUIRES: !name.empty().
  void addProperty(std::string_view name);

  // The implementation a message sel runs on an instance of this class:
  // this class's own, else the nearest superclass's; empty when none.
  Imp lookUpMethod(Sel sel) const;
  bool hasOwnMethod(Sel sel) const;
  // Puts imp in this class's own slot for sel when the class or a
  // superclass implements sel, and stores in *old what a message ran
  // before (the own or the inherited implementation). Answers false and
  // changes nothing when sel is implemented nowhere.
  // REQUIRES: old != nullptr.
  bool exchangeMethod(Sel sel, Imp imp, Imp* old);

  // A new instance without properties; null for a metaclass.
  Id createInstance();

  std::string description() const override { return name_; }

 private:
  friend ClassPtr defineClass(std::string_view name, const ClassPtr& superclass);

  Class(std::string name, ClassPtr superclass, ClassPtr metaclass);

  const std::string name_;
  const ClassPtr superclass_;
  mutable std::shared_mutex slotsMutex_;
  std::unordered_map<Sel, Imp, SelHash> slots_;
};

// Registers a new class, with its metaclass, under name. Answers null when
// a class of that name exists already. REQUIRES: !name.empty().
ClassPtr defineClass(std::string_view name, const ClassPtr& superclass = nullptr);
// The class registered under name; null when the process has none.
ClassPtr lookUpClass(std::string_view name);
// Forgets every registered class and every recorded unknown selector, so
// that each test starts with an empty runtime. Objects and classes still
// held elsewhere keep working. REQUIRES: no message is being sent.
void resetRuntimeForTesting();

// Sends sel with args to receiver; see the file comment for nil receivers
// and unknown selectors.
Value sendMessage(const Id& receiver, Sel sel, Args args);

// Sends sel with the arguments converted to Values:
//   send(view, "setText:", text);
//   send(alert, "updateLCDWithName:label:breakPoint:", name, label, 3u);
template <typename... A>
Value send(const Id& receiver, Sel sel, const A&... args) {
  const std::array<Value, sizeof...(A)> values{Value(args)...};
  return sendMessage(receiver, sel, Args(values));
}

// Whether a message sel to receiver finds an implementation; false for a
// null receiver.
bool respondsTo(const Id& receiver, Sel sel);

// The unknown selectors recorded since the last call, oldest first, as
// "-[ClassName selector]" (instance) or "+[ClassName selector]" (class
// object), and clears the record.
std::vector<std::string> takeUnknownSelectors();

}  // namespace platform

#endif  // PLATFORM_RUNTIME_H_
