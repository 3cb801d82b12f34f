// Feeds arbitrary raw numbers to the number engine under an operator
// configuration that the input chooses: PhoneNumberFactory::Create, every
// form of the number, its attribution texts (types 1 to 3) over the sample
// attribution image, dial templates, and the destination and roaming tests
// of the options.
//
// Input: an 8-byte control block, then the raw number (its first kMaxRaw
// bytes; the rest is ignored).
//   bytes 0, 1  SIM and network operator codes of slot 1 (kOperators); slot 2
//               gets them the other way round
//   bytes 2, 3  SIM and network area codes of slot 1 (kAreas); swapped for
//               slot 2
//   byte 4      bit 0 roaming flag of slot 1, bit 1 of slot 2, bit 2 SIM mode
//               2, bit 3 the number read as met on the current network
//               (roaming), bit 4 dial strings with their service prefix
//   byte 5      dial template (kTemplates; 0 takes the raw number itself)
//   byte 6      length of the prefix of the prefix destination test, taken
//               from the start of the raw number
//   byte 7      service number of the dial rule (kAreas)
//
// The attribution image is built from tools/sample/attribution_numbers.txt
// at build time and opened once per process. The number cache keeps every
// number for the life of the process and its key does not hold the
// operators, so it is emptied after every input: memory stays flat and an
// input answers the same whatever ran before it.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tessera/numbers/dial_rule.h"
#include "tessera/numbers/iphone_rule.h"
#include "tessera/numbers/option.h"
#include "tessera/numbers/phone_number_factory.h"

namespace {

using tessera::IPhoneNumber;
using tessera::Option;
using tessera::PhoneNumberFactory;

constexpr size_t kControl = 8;
constexpr size_t kMaxRaw = 256;

// Mobile country and network codes of a few real operators, then odd ones.
const std::string kOperators[] = {
    "46000", "46001", "46003", "46011", "310260", "311480", "23415", "45400",
    "45500", "20801", "44010", "26201", "50501", "46692", "", "4", "46", "999",
    "00000", "abcde", "+8613", std::string("4600\xff", 5), "\xE4\xB8\xAD\xE5\x9B\xBD",
    std::string("460\0" "00", 6), "46000000000000000000000000000000"};

// Area codes with and without trunk prefix, then odd ones.
const std::string kAreas[] = {
    "10", "010", "20", "21", "755", "0755", "571", "212", "415", "1", "3", "",
    "0", "00", "+86", "86755", "9999999999999999", "#", "\xE4\xB8",
    std::string("0\0" "10", 4), "17951", "12593"};

const char* const kTemplates[] = {
    nullptr,  // the raw number
    "{L}", "{LOCAL}", "{D}", "{NATIONAL}", "{+}", "{INTERNATIONAL}", "{G}",
    "{INTERNATIONALWITHOUTPREFIX}", "{I}", "{INTERNATIONALWITHPREFIX}", "{O}",
    "{ORIGINMAINPART}", "{S}", "{l}", "pre{L}post", "{a{L}", "{L", "}{", "{", "",
    "x{D}y{+}z{G}{I}{O}{L}"};

template <typename T, size_t N>
const T& Pick(const T (&list)[N], uint8_t byte) {
  return list[byte % N];
}

tessera::OperatorInfo Operator(const std::string& code, const std::string& area) {
  tessera::OperatorInfo info;
  info.operatorCode = code;
  info.areaCode = area;
  return info;
}

Option* Setup() {
  Option* option = tessera::OptionManager::getInst()->getOption();
  std::FILE* image = std::fopen(CALLERID_SAMPLE_ATTR_IMAGE, "rb");
  // The image is read whole into memory; the stream is not used afterwards.
  const bool opened = image != nullptr && option->initAttrImage(image);
  if (image != nullptr) std::fclose(image);
  if (!opened) {
    std::fprintf(stderr, "number_road_fuzz: cannot open %s\n", CALLERID_SAMPLE_ATTR_IMAGE);
    std::abort();
  }
  return option;
}

void Forms(IPhoneNumber* number) {
  (void)number->getRawPhoneNumber();
  (void)number->getNormalizedNumber();
  (void)number->getNormalizedNumberWithoutAreacode();
  (void)number->isRoaming();
  (void)number->isFromLocalNumber();
  (void)number->isNested();
  (void)number->getServiceNumber();
  (void)number->getTransformFormat();
  (void)number->getSuggestedGeoCodeLength();
  (void)number->getLocalDialNumber();
  (void)number->getDomesticDialNumber();
  (void)number->getInternationDialNumber();
  (void)number->getLocaNumberWithoutAreaCode();
  (void)number->getDomesticNumberWithTrunk();
  (void)number->getDomesticNumberWithoutTrunk();
  (void)number->getInternationNumberWithoutPrefix();
  (void)number->getInternationNumberWithPlus();
  (void)number->getInternationNumberWithPrefix();
  (void)number->getAreaCode();
  (void)number->getLocationRule()->getCountryName();
  (void)number->getDestinationRule()->getCountryName();
  for (int32_t type = 0; type <= 4; ++type) (void)number->getAttr(type);
  (void)number->getAttrMainInfo();
  (void)number->getAttrMappedAreaCode();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Option* const option = Setup();
  if (size < kControl) return 0;
  const uint8_t* control = data;
  const size_t rawSize = size - kControl < kMaxRaw ? size - kControl : kMaxRaw;
  const std::string raw(reinterpret_cast<const char*>(data + kControl), rawSize);

  const std::string& sim = Pick(kOperators, control[0]);
  const std::string& network = Pick(kOperators, control[1]);
  const std::string& simArea = Pick(kAreas, control[2]);
  const std::string& networkArea = Pick(kAreas, control[3]);
  option->setSIM(Operator(sim, simArea), tessera::SIM_SLOT_1);
  option->setNetwork(Operator(network, networkArea), tessera::SIM_SLOT_1);
  option->setSIM(Operator(network, networkArea), tessera::SIM_SLOT_2);
  option->setNetwork(Operator(sim, simArea), tessera::SIM_SLOT_2);
  option->setRoaming(control[4] & 1, tessera::SIM_SLOT_1);
  option->setRoaming(control[4] & 2, tessera::SIM_SLOT_2);
  option->setSIMMode(control[4] & 4 ? tessera::SIM_SLOT_2 : tessera::SIM_SLOT_1);
  const bool roaming = control[4] & 8;
  const bool withPrefix = control[4] & 16;

  IPhoneNumber* number = PhoneNumberFactory::Create(raw, roaming);
  // The cache answers the same number for the same request.
  if (PhoneNumberFactory::Create(raw, roaming) != number) std::abort();
  Forms(number);

  // Dial strings: the number's own method, then a rule's.
  (void)number->getDialStringFromMethod(nullptr, withPrefix);
  tessera::IDialMethod method;
  const char* text = Pick(kTemplates, control[5]);
  method.transformFormat = text != nullptr ? std::string(text) : raw;
  method.serviceNumber = Pick(kAreas, control[7]);
  tessera::IDialRule rule;
  rule.dialMethod = &method;
  (void)number->getDialStringFromMethod(&rule, withPrefix);

  // Destination and roaming tests on both slots.
  const std::string prefix = raw.substr(0, control[6] % (raw.size() + 1));
  for (tessera::SIM_SLOT slot : {tessera::SIM_SLOT_1, tessera::SIM_SLOT_2}) {
    for (int32_t d = 0; d <= 9; ++d) {
      (void)option->matchDestination(static_cast<tessera::Destination>(d), number, slot, prefix);
    }
    (void)option->matchHomeAreaByAttr(number->getDestinationRule(), number, slot);
    (void)option->matchHomeAreaByAttr(number->getLocationRule(), number, slot);
    (void)option->getRoamingType(slot);
  }
  (void)option->matchDestination(tessera::DESTINATION_ANY, nullptr, prefix);
  for (int32_t r = 0; r <= 9; ++r) (void)option->matchRoaming(static_cast<tessera::Roaming>(r));

  PhoneNumberFactory::ClearCache();
  return 0;
}
