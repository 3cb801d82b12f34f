// Number demonstration: the road of an incoming call through the number
// layer. The SIM and network operator codes go into the engine's options,
// the sample attribution image numberAttr.img is opened through them, and
// each number is made by the number cache as the call screen reads it (met
// on the current network), normalised, and attributed: type 1 for numbers
// that begin with "+86", type 3 for the others.
//
// Usage: number_demo [--sim CODE] [--network CODE] [--image PATH] [NUMBER...]
//
// Defaults: SIM and network 46000 (China Mobile), the image built from
// tools/sample/attribution_numbers.txt, and a list of sample numbers.

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "tessera/numbers/iphone_rule.h"
#include "tessera/numbers/option.h"
#include "tessera/numbers/phone_number_factory.h"

namespace {

const char* const kDefaultNumbers[] = {
    "13800138000",    "+86 139 1234 5678", "010-8765 4321",
    "0755 8376 5566", "95555",             "10086",
    "1795113800138000", "+1 212 555 0100", "0014155550123",
    "+1 604 555 0199", "+44 20 7946 0000",  "+33 1 42 68 53 00",
    "+852 2123 4567", "0001912345678",     "000886212345678",
    "112",
};

// Pads text to width display columns (a CJK character takes two).
std::string pad(const std::string& text, size_t width) {
  size_t columns = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if ((c & 0xC0) == 0x80) continue;  // continuation byte
    columns += c >= 0xE0 ? 2 : 1;
  }
  return columns >= width ? text + " " : text + std::string(width - columns, ' ');
}

}  // namespace

int main(int argc, char** argv) {
  std::string sim = "46000";
  std::string network = "46000";
  std::string imagePath = CALLERID_SAMPLE_ATTR_IMAGE;
  std::vector<std::string> numbers;
  for (int i = 1; i < argc; ++i) {
    const bool hasValue = i + 1 < argc;
    if (std::strcmp(argv[i], "--sim") == 0 && hasValue) {
      sim = argv[++i];
    } else if (std::strcmp(argv[i], "--network") == 0 && hasValue) {
      network = argv[++i];
    } else if (std::strcmp(argv[i], "--image") == 0 && hasValue) {
      imagePath = argv[++i];
    } else if (argv[i][0] == '-' && argv[i][1] == '-') {
      std::cerr << "usage: number_demo [--sim CODE] [--network CODE] "
                   "[--image PATH] [NUMBER...]\n";
      return 2;
    } else {
      numbers.push_back(argv[i]);
    }
  }
  if (numbers.empty()) numbers.assign(std::begin(kDefaultNumbers),
                                      std::end(kDefaultNumbers));

  // What the host layer does on the first use of its number bridge.
  tessera::Option* option = tessera::OptionManager::getInst()->getOption();
  tessera::OperatorInfo info;
  info.operatorCode = sim;
  option->setSIM(info);
  info.operatorCode = network;
  option->setNetwork(info);
  std::FILE* image = std::fopen(imagePath.c_str(), "rb");
  if (image == nullptr || !option->initAttrImage(image)) {
    std::cerr << "number_demo: cannot open the attribution image "
              << imagePath << "\n";
    if (image != nullptr) std::fclose(image);
    return 1;
  }

  std::cout << "SIM " << sim << " (" << option->getSIM().countryName
            << "), network " << network << " ("
            << option->getNetwork().countryName << "), image " << imagePath
            << "\n\n";
  std::cout << pad("number", 20) << pad("normalised", 17) << pad("token", 6)
            << pad("country", 8) << "attribution\n";
  for (const std::string& raw : numbers) {
    // The call screen reads a number as one met on the current network.
    tessera::IPhoneNumber* number =
        tessera::PhoneNumberFactory::Create(raw, true);
    const std::string normalized = number->getNormalizedNumber();
    const int type = normalized.rfind("+86", 0) == 0 ? 1 : 3;
    std::cout << pad(raw, 20) << pad(normalized, 17)
              << pad(number->getTransformFormat(), 6)
              << pad(number->getDestinationRule()->getCountryName(), 8)
              << number->getAttr(type) << "\n";
  }

  option->deinitAttrImage();
  std::fclose(image);
  return 0;
}
