/*
 * Provides a small message-dispatch runtime: selector names are interned in one process-wide set,
 * classes are defined in a name-keyed registry with a paired metaclass, and each class keeps
 * selector-to-implementation slots guarded by a shared mutex. sendMessage searches the receiver's
 * class chain and calls what it finds, or logs the miss and records it for takeUnknownSelectors.
 * Objects also carry a mutex-guarded property map that addProperty's generated getter and setter
 * use.
 */
#include "platform/runtime.h"

#include <cstdio>
#include <unordered_set>
#include <utility>

#include "platform/log.h"

namespace platform {

namespace {

struct SelectorTable {
  std::mutex mutex;
  std::unordered_set<std::string> names;
};

SelectorTable& selectors() {
  static SelectorTable* table = new SelectorTable;  // Never destroyed: selectors outlive everything.
  return *table;
}

const std::string* intern(std::string_view name) {
  SelectorTable& table = selectors();
  std::lock_guard<std::mutex> lock(table.mutex);
  // Set elements keep their addresses across rehashes, so the same name always yields the same
  // lasting pointer.
  return &*table.names.emplace(name).first;
}

struct Registry {
  std::mutex mutex;
  std::unordered_map<std::string, ClassPtr> classes;
  std::vector<std::string> unknownSelectors;
};

Registry& registry() {
  static Registry* r = new Registry;  // Outlives objects destroyed at exit.
  return *r;
}

const Value& nilValue() {
  static const Value* nil = new Value;
  return *nil;
}

}  // namespace

Sel::Sel() : name_(intern("")) {}

Sel::Sel(std::string_view name) : name_(intern(name)) {}

const Value& Args::operator[](size_t i) const {
  // Reading past the end yields a shared nil Value, so a setter sent no argument receives nil and
  // clears the property.
  return i < values_.size() ? values_[i] : nilValue();
}

Object::~Object() = default;

const std::string& Object::className() const {
  if (isa_ != nullptr) return isa_->name();
  // Only a metaclass has no class of its own.
  return static_cast<const Class*>(this)->name();
}

Value Object::property(std::string_view name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = properties_.find(name);
  return it == properties_.end() ? Value() : it->second;
}

void Object::setProperty(std::string_view name, const Value& value) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Storing nil removes the key, so a property set to nil reads back like one never set.
  if (value.isNil()) {
    const auto it = properties_.find(name);
    if (it != properties_.end()) properties_.erase(it);
    return;
  }
  properties_.insert_or_assign(std::string(name), value);
}

std::string Object::description() const {
  char address[32];
  std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
  return "<" + className() + ": " + address + ">";
}

Class::Class(std::string name, ClassPtr superclass, ClassPtr metaclass)
    : Object(std::move(metaclass)), name_(std::move(name)), superclass_(std::move(superclass)) {}

void Class::addMethod(Sel sel, Imp imp) {
  std::unique_lock<std::shared_mutex> lock(slotsMutex_);
  slots_.insert_or_assign(sel, std::move(imp));
}

void Class::addProperty(std::string_view name) {
  const std::string key(name);
  std::string setter = "set" + key + ":";
  // Example: key "name" gives setter "setName:"; "URL" keeps its first letter and gives "setURL:".
  if (setter[3] >= 'a' && setter[3] <= 'z') setter[3] = static_cast<char>(setter[3] - 'a' + 'A');
  addMethod(Sel(key), [key](const Id& self, Sel, Args) { return self->property(key); });
  addMethod(Sel(setter), [key](const Id& self, Sel, Args args) {
    self->setProperty(key, args[0]);
    return Value();
  });
}

Imp Class::lookUpMethod(Sel sel) const {
  // Each class's lock is held only while its own table is searched, so the walk never holds two
  // locks.
  for (const Class* c = this; c != nullptr; c = c->superclass_.get()) {
    std::shared_lock<std::shared_mutex> lock(c->slotsMutex_);
    const auto it = c->slots_.find(sel);
    if (it != c->slots_.end()) return it->second;
  }
  return Imp();
}

bool Class::hasOwnMethod(Sel sel) const {
  std::shared_lock<std::shared_mutex> lock(slotsMutex_);
  return slots_.count(sel) != 0;
}

bool Class::exchangeMethod(Sel sel, Imp imp, Imp* old) {
  std::unique_lock<std::shared_mutex> lock(slotsMutex_);
  auto own = slots_.find(sel);
  if (own != slots_.end()) {
    *old = std::exchange(own->second, std::move(imp));
    return true;
  }
  // Inherited: the class gets a slot of its own, and the old
  // implementation is the superclass's. Superclass tables are read under
  // their own locks; lock order is always subclass before superclass.
  Imp inherited = superclass_ != nullptr ? superclass_->lookUpMethod(sel) : Imp();
  if (!inherited) return false;
  slots_.emplace(sel, std::move(imp));
  *old = std::move(inherited);
  return true;
}

Id Class::createInstance() {
  if (isMetaclass()) return nullptr;
  // shared_from_this needs the class to be owned by a shared_ptr, as defineClass arranges.
  return Id(new Object(std::static_pointer_cast<Class>(shared_from_this())));
}

ClassPtr defineClass(std::string_view name, const ClassPtr& superclass) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  // A name already registered yields nullptr and leaves the existing class in place.
  if (r.classes.count(std::string(name)) != 0) return nullptr;
  // The metaclass's superclass is the superclass's metaclass, so class-side methods inherit along
  // the same chain; the metaclass gets no metaclass, which className relies on.
  ClassPtr meta(new Class(std::string(name),
                          superclass != nullptr ? superclass->metaclass() : nullptr, nullptr));
  ClassPtr cls(new Class(std::string(name), superclass, meta));
  r.classes.emplace(std::string(name), cls);
  return cls;
}

ClassPtr lookUpClass(std::string_view name) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  const auto it = r.classes.find(std::string(name));
  return it == r.classes.end() ? nullptr : it->second;
}

void resetRuntimeForTesting() {
  Registry& r = registry();
  std::unordered_map<std::string, ClassPtr> old;
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    // The classes move into old and are released when it goes out of scope, after the lock is
    // dropped.
    old.swap(r.classes);
    r.unknownSelectors.clear();
  }
}

Value sendMessage(const Id& receiver, Sel sel, Args args) {
  if (receiver == nullptr) return Value();
  const ClassPtr& cls = receiver->isa();
  Imp imp = cls != nullptr ? cls->lookUpMethod(sel) : Imp();
  if (!imp) {
    const bool classObject = cls != nullptr && cls->isMetaclass();
    // Example: an unhandled "count" sent to an instance of Foo records "-[Foo count]"; sent to the
    // class object Foo, whose class is a metaclass, it records "+[Foo count]".
    std::string entry = std::string(classObject ? "+[" : "-[") + receiver->className() +
                        " " + sel.name() + "]";
    log("unrecognized selector sent: %s", entry);
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.unknownSelectors.push_back(std::move(entry));
    return Value();
  }
  return imp(receiver, sel, args);
}

bool respondsTo(const Id& receiver, Sel sel) {
  // A metaclass object has no class of its own, so it answers false for every selector.
  if (receiver == nullptr || receiver->isa() == nullptr) return false;
  return static_cast<bool>(receiver->isa()->lookUpMethod(sel));
}

std::vector<std::string> takeUnknownSelectors() {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  // Hands back the entries in the order recorded and leaves the list empty.
  return std::exchange(r.unknownSelectors, {});
}

}  // namespace platform
