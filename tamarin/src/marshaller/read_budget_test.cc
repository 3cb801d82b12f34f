// What reading an answer holds in memory. Hostile shapes (floods of empty
// objects, arrays, numbers and strings, deep nesting, long strings, XML
// made of empty elements) and the densest and largest valid answers are
// read by the marshallers, and the heap they hold at the peak, counted
// through the sanitizer's allocation hooks in 64-bit glibc's block sizes,
// must stay within ReadBudget::for_text of the text's length. A build
// without a sanitizer checks only which texts are read.

#include "marshaller/read_budget.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "marshaller/json_marshaller.h"
#include "marshaller/xml_marshaller.h"
#include "message/route_messages.h"
#include "message/test_messages.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TAMARIN_COUNTS_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TAMARIN_COUNTS_HEAP 1
#endif
#endif

#ifdef TAMARIN_COUNTS_HEAP
// The sanitizer runtimes' allocator interface (sanitizer/allocator_interface.h,
// which gcc does not install).
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                              void (*free_hook)(const volatile void*));
size_t __sanitizer_get_allocated_size(const volatile void* p);
}
#endif

namespace tamarin {
namespace {

// The most heap held at once between start() and peak(), over what was
// held at start(), in the blocks 64-bit glibc would hand out.
class HeapPeak {
 public:
  static bool available() {
#ifdef TAMARIN_COUNTS_HEAP
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free);
    return installed;
#else
    return false;
#endif
  }
  static void start() {
    now_ = 0;
    peak_ = 0;
    counting_ = true;
  }
  static int64_t peak() {
    counting_ = false;
    return peak_;
  }

 private:
  static int64_t block(size_t size) {
    const int64_t chunk = static_cast<int64_t>((size + 8 + 15) & ~size_t{15});
    return chunk < 32 ? 32 : chunk;
  }
#ifdef TAMARIN_COUNTS_HEAP
  static void on_malloc(const volatile void*, size_t size) {
    if (!counting_.load(std::memory_order_relaxed)) return;
    const int64_t held = now_.fetch_add(block(size)) + block(size);
    int64_t peak = peak_.load();
    while (held > peak && !peak_.compare_exchange_weak(peak, held)) {
    }
  }
  static void on_free(const volatile void* p) {
    if (p == nullptr || !counting_.load(std::memory_order_relaxed)) return;
    now_.fetch_sub(block(__sanitizer_get_allocated_size(p)));
  }
#endif

  static inline std::atomic<bool> counting_{false};
  static inline std::atomic<int64_t> now_{0};
  static inline std::atomic<int64_t> peak_{0};
};

// head, then item repeated with commas while the text stays within size,
// then tail.
std::string flood(std::string_view head, std::string_view item, std::string_view tail,
                  size_t size) {
  std::string text(head);
  for (bool first = true; text.size() + item.size() + 1 + tail.size() <= size; first = false) {
    if (!first) text += ',';
    text += item;
  }
  return text.append(tail);
}

enum class Reader { kJson, kXml };

struct Shape {
  const char* name;
  Reader reader;
  std::string text;
  bool read;  // whether the text is read, or refused
};

constexpr size_t kSize = size_t{256} << 10;

// Reads shape.text into a fresh message of its route and checks the peak.
void ExpectWithinBudget(const Shape& shape) {
  SCOPED_TRACE(shape.name);
  const size_t bound = ReadBudget::kBytesPerTextByte * shape.text.size() + ReadBudget::kAllowance;
  auto lookup = std::make_unique<YellowpageInfoResponseMessage>();
  auto telecom = std::make_unique<TeleComQueryResponseMessage>();
  const bool counted = HeapPeak::available();
  if (counted) HeapPeak::start();
  const bool read = shape.reader == Reader::kJson
                        ? JsonMarshaller().unmarshal(shape.text, *lookup)
                        : XmlMarshaller().unmarshal(shape.text, *telecom);
  const int64_t peak = counted ? HeapPeak::peak() : 0;
  EXPECT_EQ(read, shape.read);
  EXPECT_LE(peak, static_cast<int64_t>(bound))
      << peak / static_cast<double>(shape.text.size()) << " bytes a text byte";
  if (!read && counted) {
    // Refused by its shape before parsing: nothing was built.
    EXPECT_LT(peak, 16 * 1024) << "refused after building";
  }
}

TEST(ReadBudget, HostileJsonIsRefusedBeforeItIsParsed) {
  const Shape shapes[] = {
      {"empty objects as entries", Reader::kJson,
       flood(R"({"error_code":0,"res":[)", "{}", "]}", kSize), false},
      {"empty arrays as entries", Reader::kJson,
       flood(R"({"error_code":0,"res":[)", "[]", "]}", kSize), false},
      {"numbers as entries", Reader::kJson, flood(R"({"error_code":0,"res":[)", "0", "]}", kSize),
       false},
      {"empty objects under an unknown key", Reader::kJson,
       flood(R"({"error_code":0,"x":[)", "{}", "]}", kSize), false},
      {"empty strings under an unknown key", Reader::kJson,
       flood(R"({"error_code":0,"x":[)", R"("")", "]}", kSize), false},
      {"nested pairs", Reader::kJson, flood("[", "[[]]", "]", kSize), false},
  };
  for (const Shape& shape : shapes) ExpectWithinBudget(shape);
}

TEST(ReadBudget, CostlyButBoundedJsonIsRead) {
  const Shape shapes[] = {
      {"one long string", Reader::kJson,
       R"({"res":[{"phone":")" + std::string(kSize - 40, '1') + R"("}]})", true},
      {"one long escaped string", Reader::kJson,
       [] {
         std::string text = R"({"res":[{"shop_name":")";
         while (text.size() < kSize - 16) text += "\\u4e2d";
         return text + R"("}]})";
       }(),
       true},
      {"short members", Reader::kJson,
       [] {
         std::string text = "{";
         for (int i = 0; text.size() < kSize - 16; ++i) {
           text += "\"" + std::to_string(i) + "\":0,";
         }
         return text + "\"e\":0}";
       }(),
       true},
      {"arrays as deep as the parser goes", Reader::kJson,
       std::string(1000, '[') + std::string(1000, ']'), true},
      {"objects as deep as the parser goes", Reader::kJson,
       [] {
         std::string text;
         for (int i = 1; i < 1000; ++i) text += R"({"res":)";
         return text + "{}" + std::string(999, '}');
       }(),
       true},
      // The densest entries of a valid answer: a number and nothing else.
      {"entries of a three-digit number", Reader::kJson,
       flood(R"({"error_code":0,"res":[)", R"({"phone":"110"})", "]}", kSize), true},
  };
  for (const Shape& shape : shapes) ExpectWithinBudget(shape);
}

TEST(ReadBudget, LargestRealisticAnswersAreReadWhole) {
  // Entries like the service's: a number, a classification and a count
  // (about 60 bytes), up to the largest answer a lookup takes; and entries
  // with every field filled.
  std::string lean = R"({"error_code":0,"res":[)";
  size_t entries = 0;
  while (lean.size() < (size_t{4} << 20) - 80) {
    if (entries) lean += ',';
    lean += R"({"classify_type":"crank","mark_count":)" + std::to_string(entries % 90) +
            R"(,"phone":"+86215)" + std::to_string(5550000 + entries) + "\"}";
    ++entries;
  }
  lean += "]}";
  ExpectWithinBudget({"lean entries, 4 MiB", Reader::kJson, lean, true});
  YellowpageInfoResponseMessage back;
  ASSERT_TRUE(JsonMarshaller().unmarshal(lean, back));
  EXPECT_EQ(back.res.size(), entries);
  EXPECT_EQ(back.res.back()->phone, "+86215" + std::to_string(5550000 + entries - 1));

  std::string full;
  JsonMarshaller().marshal(test_messages::yellow_page_answer(5000), full);
  ExpectWithinBudget({"full entries", Reader::kJson, full, true});
}

std::string telecom_result(std::string_view name, std::string_view phone) {
  const auto tag = [](std::string_view property, std::string_view value) {
    return "<ContentTag><propertyName>" + std::string(property) + "</propertyName>" +
           "<propertyValue>" + std::string(value) + "</propertyValue></ContentTag>";
  };
  return "<SingleResult>" + tag("公司名称", name) + tag("首查电话", phone) +
         tag("地址", "上海市浦东新区某路 1 号") + tag("gpsx", "121.47") + tag("gpsy", "31.23") +
         "</SingleResult>";
}

// An element with n attributes.
std::string attributes(int n) {
  std::string text = "<r";
  for (int i = 0; i < n; ++i) text += " a" + std::to_string(i) + "=''";
  return text + "/>";
}

TEST(ReadBudget, XmlAnswersStayWithinTheBudget) {
  const Shape shapes[] = {
      // Between elements, a "," is a text node of its own.
      {"empty elements", Reader::kXml, flood("<r>", "<a/>", "</r>", kSize), false},
      {"elements of one letter", Reader::kXml, flood("<r>", "<a>x</a>", "</r>", kSize), false},
      // Each attribute is compared with those before it: a tag holds at
      // most 256.
      {"one element of many attributes", Reader::kXml, attributes(40000), false},
      {"elements of 256 attributes", Reader::kXml,
       flood("<r><ResultContent>", attributes(256), "</ResultContent></r>", kSize), true},
      {"empty results", Reader::kXml,
       flood("<r><ResultContent>", "<SingleResult/>", "</ResultContent></r>", kSize), true},
      {"comments", Reader::kXml,
       flood("<r><ResultContent>", "<!---->", "</ResultContent></r>", kSize), true},
      {"one long error code", Reader::kXml,
       "<r><errorCode>" + std::string(kSize - 40, '7') + "</errorCode></r>", true},
      {"results of a realistic answer", Reader::kXml,
       flood("<r><ResultContent>", telecom_result("某快递公司", "02112345678"),
             "</ResultContent></r>", kSize),
       true},
  };
  for (const Shape& shape : shapes) ExpectWithinBudget(shape);
}

TEST(ReadBudget, AttributesOfOneTagAreBounded) {
  const auto in_an_answer = [](int n) {
    return "<r><ResultContent>" + attributes(n) + "</ResultContent></r>";
  };
  TeleComQueryResponseMessage message;
  EXPECT_TRUE(XmlMarshaller().unmarshal(in_an_answer(256), message));
  EXPECT_FALSE(XmlMarshaller().unmarshal(in_an_answer(257), message));
}

TEST(ReadBudget, ChargesAreTakenWholeOrNotAtAll) {
  ReadBudget budget = ReadBudget::for_text(10);
  EXPECT_EQ(budget.left(), 10 * ReadBudget::kBytesPerTextByte + ReadBudget::kAllowance);
  EXPECT_FALSE(budget.take(budget.left() + 1));
  EXPECT_EQ(budget.left(), 10 * ReadBudget::kBytesPerTextByte + ReadBudget::kAllowance);
  EXPECT_TRUE(budget.take(budget.left()));
  EXPECT_EQ(budget.left(), 0u);
  budget.give_back(5);
  EXPECT_EQ(budget.left(), 5u);
  // No size overflows.
  EXPECT_EQ(ReadBudget::for_text(SIZE_MAX).left(), SIZE_MAX);
  ReadBudget unlimited = ReadBudget::unlimited();
  unlimited.give_back(1);
  EXPECT_EQ(unlimited.left(), SIZE_MAX);
}

}  // namespace
}  // namespace tamarin
