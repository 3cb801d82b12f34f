/*
 * Exercises the message runtime together with MSHookMessageEx, which replaces a method slot and
 * hands back the implementation that a message ran before. Each test defines its classes, adds
 * implementations, properties or hooks, sends messages, and then checks the answers, the
 * properties, the recorded unknown selectors and the log text. The same class names are defined
 * again in several tests, so every test relies on starting with an empty class registry. Hooks
 * that call on through an Imp held in a static set that static back to null at the end, so nothing
 * from one test stays behind for the next.
 */
#include "platform/runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/substrate.h"
#include "platform/testing/platform_test.h"

namespace platform {
namespace {

// One message as an implementation saw it.
struct Seen {
  // Used only to compare identity with the receiver; the Id that owns the object lives on in the
  // test.
  Object* self = nullptr;
  std::string selector;
  // Copied out of the Args span, because send builds the argument array locally and the span is
  // only valid during the message.
  std::vector<Value> args;
};

class RuntimeTest : public platform_test::PlatformTest {};

TEST_F(RuntimeTest, ClassesByNameWithMetaclass) {
  const ClassPtr base = defineClass("HostBase");
  const ClassPtr cls = defineClass("ZintraCalllog", base);
  ASSERT_NE(cls, nullptr);
  EXPECT_EQ(lookUpClass("ZintraCalllog"), cls);
  EXPECT_EQ(lookUpClass("SBApplicationIcon"), nullptr);
  // A name that is taken answers null and leaves the first class registered.
  EXPECT_EQ(defineClass("ZintraCalllog"), nullptr);  // taken
  EXPECT_EQ(cls->superclass(), base);
  ASSERT_NE(cls->metaclass(), nullptr);
  EXPECT_TRUE(cls->metaclass()->isMetaclass());
  // Metaclasses follow the class hierarchy, which is how class methods are inherited, as the make
  // test below shows.
  EXPECT_EQ(cls->metaclass()->superclass(), base->metaclass());
  EXPECT_EQ(cls->isa(), cls->metaclass());
  EXPECT_EQ(cls->className(), "ZintraCalllog");
  // A metaclass has no metaclass of its own, so it makes no instances.
  EXPECT_EQ(cls->metaclass()->createInstance(), nullptr);
}

TEST_F(RuntimeTest, InstanceAndClassMethods) {
  const ClassPtr cls = defineClass("ZintraCalllog");
  cls->addMethod("greet:", [](const Id&, Sel, Args args) {
    return Value(format("hello %@", args[0]));
  });
  cls->metaclass()->addMethod("checkVersion:", [](const Id&, Sel, Args args) {
    // 4300 <= 4300 answers true and 4580 answers false, as the two sends below check.
    return Value(args[0].intValue() <= 4300);
  });
  const Id object = cls->createInstance();
  EXPECT_EQ(send(object, "greet:", "you").stringValue(), String("hello you"));
  EXPECT_TRUE(send(cls, "checkVersion:", 4300).boolValue());
  EXPECT_FALSE(send(cls, "checkVersion:", 4580).boolValue());
  EXPECT_TRUE(respondsTo(cls, "checkVersion:"));
  // checkVersion: lives only in the metaclass table, and an instance looks only in its class's
  // table; respondsTo records nothing, so the record below stays empty.
  EXPECT_FALSE(respondsTo(object, "checkVersion:"));  // a class method only
  EXPECT_TRUE(respondsTo(object, "greet:"));
  EXPECT_FALSE(respondsTo(nullptr, "greet:"));
  EXPECT_TRUE(takeUnknownSelectors().empty());
}

TEST_F(RuntimeTest, InheritedMethodsAndMissingArguments) {
  const ClassPtr base = defineClass("Base");
  const ClassPtr derived = defineClass("Derived", base);
  base->addMethod("echo:", [](const Id&, Sel, Args args) { return args[0]; });
  base->metaclass()->addMethod("make", [](const Id& self, Sel, Args) {
    // self is the class object the message was sent to (derived), not the class that defines make,
    // so the instance made is a Derived.
    return Value(std::static_pointer_cast<Class>(self)->createInstance());
  });
  const Id made = send(derived, "make").object();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->className(), "Derived");
  EXPECT_EQ(send(made, "echo:", 5).intValue(), 5);
  // No arguments are sent here, so args[0] reads past the end and gives nil, which echo: returns.
  EXPECT_TRUE(send(made, "echo:").isNil());  // reading past the arguments gives nil
}

TEST_F(RuntimeTest, NilReceiverAnswersNilWithoutRecord) {
  EXPECT_TRUE(send(nullptr, "number").isNil());
  EXPECT_TRUE(takeUnknownSelectors().empty());
}

TEST_F(RuntimeTest, UnknownSelectorIsRecordedAndAnswersNil) {
  const ClassPtr cls = defineClass("InCallLCDView");
  const Id view = cls->createInstance();
  // The instance send is recorded with "-" and the class send below with "+", in the order they
  // happened.
  EXPECT_TRUE(send(view, "setText:", "x").isNil());
  EXPECT_TRUE(send(cls, "sharedView").isNil());
  EXPECT_EQ(takeUnknownSelectors(),
            (std::vector<std::string>{"-[InCallLCDView setText:]", "+[InCallLCDView sharedView]"}));
  // The take above cleared the record.
  EXPECT_TRUE(takeUnknownSelectors().empty());
  EXPECT_TRUE(logged().contains("unrecognized selector sent: -[InCallLCDView setText:]"));
}

TEST_F(RuntimeTest, PropertiesAndTheirAccessors) {
  const ClassPtr cls = defineClass("SBUIFullscreenAlertController");
  cls->addProperty("callerName");
  cls->addProperty("incomingCallNumber");
  const Id controller = cls->createInstance();
  EXPECT_TRUE(send(controller, "callerName").isNil());
  // The setter name comes from addProperty upper-casing the first letter of "callerName".
  send(controller, "setCallerName:", "13800138000");
  EXPECT_EQ(send(controller, "callerName").stringValue(), String("13800138000"));
  EXPECT_EQ(controller->property("callerName"), Value("13800138000"));
  // A property stored directly is the same property the getter reads.
  controller->setProperty("incomingCallNumber", Value(String("+86")));
  EXPECT_EQ(send(controller, "incomingCallNumber"), Value("+86"));
  // An empty String converts to a nil Value, so this setter call removes the property.
  send(controller, "setCallerName:", String());  // nil clears
  EXPECT_TRUE(controller->property("callerName").isNil());
  EXPECT_TRUE(respondsTo(controller, "setIncomingCallNumber:"));
}

// The hook sees the message as sent and hands the same receiver, selector
// and arguments to the original, whose answer it can pass back.
TEST_F(RuntimeTest, HookCallsOriginalWithSameReceiverSelectorAndArguments) {
  const ClassPtr cls = defineClass("SBCallAlertDisplay");
  Seen original;
  cls->addMethod("updateLCDWithName:label:breakPoint:", [&original](const Id& self, Sel cmd, Args args) {
    original = {self.get(), cmd.name(), {args.values().begin(), args.values().end()}};
    return Value("from original");
  });
  // Static, so the captureless hook lambda can reach it; it is reset at the end because it holds
  // the original, which captures this test's local.
  static Imp saved;
  static Seen* hookSeen;
  Seen hooked;
  hookSeen = &hooked;
  MSHookMessageEx(cls, "updateLCDWithName:label:breakPoint:",
                  [](const Id& self, Sel cmd, Args args) {
                    *hookSeen = {self.get(), cmd.name(), {args.values().begin(), args.values().end()}};
                    // Forwards self, cmd and args unchanged, so the original sees exactly what the
                    // hook saw.
                    return saved(self, cmd, args);
                  },
                  &saved);
  // A non-empty saved shows the hook went in over an existing implementation.
  ASSERT_TRUE(static_cast<bool>(saved));

  const Id display = cls->createInstance();
  const Value answer = send(display, "updateLCDWithName:label:breakPoint:", "13800138000",
                            String(), 7u);
  EXPECT_EQ(answer, Value("from original"));
  // The empty String was received as nil, and the unsigned 7u is expected to equal Value(7).
  const std::vector<Value> sent{Value("13800138000"), Value(), Value(7)};
  EXPECT_EQ(hooked.self, display.get());
  EXPECT_EQ(hooked.selector, "updateLCDWithName:label:breakPoint:");
  EXPECT_EQ(hooked.args, sent);
  EXPECT_EQ(original.self, display.get());
  EXPECT_EQ(original.selector, hooked.selector);
  EXPECT_EQ(original.args, sent);
  saved = nullptr;
}

TEST_F(RuntimeTest, HookOnMetaclassReplacesClassMethod) {
  const ClassPtr cls = defineClass("ZintraCalllog");
  cls->metaclass()->addMethod("getZintraTweakVersion", [](const Id&, Sel, Args) { return Value(4300); });
  Imp saved;
  MSHookMessageEx(cls->metaclass(), "getZintraTweakVersion",
                  [](const Id&, Sel, Args) { return Value(4580); }, &saved);
  EXPECT_EQ(send(cls, "getZintraTweakVersion").intValue(), 4580);
  // Calling the saved Imp directly, with the class as self, still reaches the replaced class
  // method.
  EXPECT_EQ(saved(cls, "getZintraTweakVersion", Args()).intValue(), 4300);
}

TEST_F(RuntimeTest, HookOfInheritedMethodKeepsSuperclassUntouched) {
  const ClassPtr base = defineClass("UIView");
  const ClassPtr view = defineClass("InCallLCDView", base);
  base->addMethod("setText:", [](const Id& self, Sel, Args args) {
    self->setProperty("text", args[0]);
    return Value();
  });
  Imp saved;
  MSHookMessageEx(view, "setText:", [&saved](const Id& self, Sel cmd, Args args) {
    self->setProperty("hooked", Value(true));
    return saved(self, cmd, args);
  }, &saved);
  ASSERT_TRUE(static_cast<bool>(saved));
  // The hook went into the subclass's own slot; the superclass's slot is not changed.
  EXPECT_TRUE(view->hasOwnMethod("setText:"));
  const Id lcd = view->createInstance();
  const Id plain = base->createInstance();
  send(lcd, "setText:", "a");
  send(plain, "setText:", "b");
  EXPECT_EQ(lcd->property("text"), Value("a"));
  EXPECT_EQ(lcd->property("hooked"), Value(true));
  EXPECT_EQ(plain->property("text"), Value("b"));
  // A base instance runs the base implementation, which the hook does not touch.
  EXPECT_TRUE(plain->property("hooked").isNil());
}

TEST_F(RuntimeTest, MissingClassOrSelectorIsNotHooked) {
  // Preset to non-empty to show that a failed hook clears it.
  Imp saved = [](const Id&, Sel, Args) { return Value(1); };
  // No class of that name is registered, so the null class is logged and nothing is hooked.
  MSHookMessageEx(lookUpClass("SBApplicationIcon"), "setBadge:",
                  [](const Id&, Sel, Args) { return Value(); }, &saved);
  EXPECT_FALSE(static_cast<bool>(saved));
  EXPECT_TRUE(logged().contains("no class for setBadge:"));

  const ClassPtr cls = defineClass("PhoneCall");
  cls->addMethod("number", [](const Id&, Sel, Args) { return Value("1"); });
  // An empty replacement leaves saved empty and the slot as it was, as the send below shows.
  MSHookMessageEx(cls, "number", Imp(), &saved);
  EXPECT_FALSE(static_cast<bool>(saved));
  EXPECT_EQ(send(cls->createInstance(), "number"), Value("1"));
  // A selector implemented nowhere is logged, and no slot is added.
  MSHookMessageEx(cls, "initWithCall:", [](const Id&, Sel, Args) { return Value(); }, &saved);
  EXPECT_FALSE(static_cast<bool>(saved));
  EXPECT_FALSE(respondsTo(cls->createInstance(), "initWithCall:"));
  EXPECT_TRUE(logged().contains("PhoneCall does not implement initWithCall:"));
}

TEST_F(RuntimeTest, HookTwiceChainsBothReplacements) {
  const ClassPtr cls = defineClass("SBApplicationIcon");
  cls->addMethod("badgeValue", [](const Id&, Sel, Args) { return Value(1); });
  static Imp first;
  static Imp second;
  MSHookMessageEx(cls, "badgeValue", [](const Id& s, Sel c, Args a) {
    return Value(first(s, c, a).intValue() * 10);
  }, &first);
  MSHookMessageEx(cls, "badgeValue", [](const Id& s, Sel c, Args a) {
    return Value(second(s, c, a).intValue() + 2);
  }, &second);
  // Trace: the second hook calls second, which is the first hook; that calls first, the original,
  // giving 1; 1 * 10 = 10, then 10 + 2 = 12.
  EXPECT_EQ(send(cls->createInstance(), "badgeValue").intValue(), 12);
  first = nullptr;
  second = nullptr;
}

TEST_F(RuntimeTest, ImplementationsMaySendAndHookWithoutDeadlock) {
  const ClassPtr cls = defineClass("Reentrant");
  static Imp saved;
  cls->addMethod("value", [](const Id&, Sel, Args) { return Value(1); });
  cls->addMethod("hookAndAsk", [](const Id& self, Sel, Args) {
    // An instance's isa is its class, so this hooks value on cls while hookAndAsk is still
    // running.
    MSHookMessageEx(self->isa(), "value", [](const Id& s, Sel c, Args a) {
      return Value(saved(s, c, a).intValue() + 1);
    }, &saved);
    return send(self, "value");
  });
  // The hook is installed mid-send and the inner send runs it: original 1 + 1 = 2.
  EXPECT_EQ(send(cls->createInstance(), "hookAndAsk").intValue(), 2);
  saved = nullptr;
}

TEST_F(RuntimeTest, ConcurrentSendsPropertiesAndHooks) {
  const ClassPtr cls = defineClass("Counter");
  cls->addProperty("count");
  cls->addMethod("tick", [](const Id&, Sel, Args) { return Value(1); });
  const Id object = cls->createInstance();
  std::atomic<int> sum{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // t is copied into each thread, so each thread writes its own values t * 10000 + i.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        sum += send(object, "tick").intValue();
        send(object, "setCount:", t * 10000 + i);
        (void)send(object, "count");
        (void)lookUpClass("Counter");
      }
    });
  }
  // Replacing the slot while the others send: each send runs one whole
  // implementation, old or new.
  std::vector<Imp> saved(50);
  // The vector is sized before the loop and never resized, so the &s each hook captures stays
  // valid. Each hook forwards to the one it replaced, so every chain ends at the original
  // answering 1.
  for (Imp& s : saved) {
    MSHookMessageEx(cls, "tick", [&s](const Id& self, Sel cmd, Args args) {
      return s(self, cmd, args);
    }, &s);
  }
  for (std::thread& t : threads) t.join();
  // 4 threads times 2000 ticks of 1 gives 8000, which holds only if each send ran one whole chain.
  EXPECT_EQ(sum.load(), 4 * 2000);
  EXPECT_EQ(send(object, "tick").intValue(), 1);
}

}  // namespace
}  // namespace platform
