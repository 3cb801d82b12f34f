// Test support for the number layer: the engine's options set per test, an
// empty number cache, and attribution images built from small listings.

#ifndef TESSERA_NUMBERS_NUMBER_TEST_SUPPORT_H_
#define TESSERA_NUMBERS_NUMBER_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "lexon_builder/image_builder.h"
#include "tessera/numbers/option.h"
#include "tessera/numbers/phone_attr.h"
#include "tessera/numbers/phone_number_factory.h"

namespace tessera {
namespace testing_support {

inline OperatorInfo operatorCode(std::string code, std::string area = "") {
  OperatorInfo info;
  info.operatorCode = std::move(code);
  info.areaCode = std::move(area);
  return info;
}

// An attribution image built from entries ("+86138#tc:...") by the image
// builder, written to an anonymous temporary file and opened as the
// engine's attribution image. Closes it again when destroyed.
class AttrImage {
 public:
  explicit AttrImage(const std::vector<std::string>& entries,
                     lexon_tools::Alphabet alphabet =
                         lexon_tools::Alphabet::kByte) {
    lexon_tools::BuildOptions options;
    options.alphabet = alphabet;
    lexon_tools::Image image;
    std::string error;
    if (!lexon_tools::BuildImage(entries, options, &image, &error)) {
      ADD_FAILURE() << "image not built: " << error;
      return;
    }
    stream_ = std::tmpfile();
    if (stream_ == nullptr ||
        std::fwrite(image.bytes.data(), 1, image.bytes.size(), stream_) !=
            image.bytes.size()) {
      ADD_FAILURE() << "image not written";
      return;
    }
    std::rewind(stream_);
    PhoneAttr::deinit();
    opened_ = PhoneAttr::init(stream_);
    EXPECT_TRUE(opened_);
  }
  ~AttrImage() {
    PhoneAttr::deinit();
    if (stream_ != nullptr) std::fclose(stream_);
  }
  AttrImage(const AttrImage&) = delete;
  AttrImage& operator=(const AttrImage&) = delete;

  bool opened() const { return opened_; }

 private:
  std::FILE* stream_ = nullptr;
  bool opened_ = false;
};

// Each test stores the operators it needs on slot 1 and starts with an
// empty number cache and no attribution image; roaming flags are clear.
class NumberTest : public testing::Test {
 protected:
  void SetUp() override {
    option_ = OptionManager::getInst()->getOption();
    option_->setSIMMode(SIM_SLOT_1);
    option_->setRoaming(false, SIM_SLOT_1);
    option_->setRoaming(false, SIM_SLOT_2);
    PhoneNumberFactory::ClearCache();
    PhoneAttr::deinit();
  }
  void TearDown() override {
    PhoneNumberFactory::ClearCache();
    PhoneAttr::deinit();
    option_->setSIMMode(SIM_SLOT_1);
    option_->setRoaming(false, SIM_SLOT_1);
  }
  // Operator codes (mobile country code and network code) and home areas.
  void useOperators(const std::string& sim, const std::string& network,
                    const std::string& simArea = "",
                    const std::string& networkArea = "") {
    option_->setSIM(operatorCode(sim, simArea), SIM_SLOT_1);
    option_->setNetwork(operatorCode(network, networkArea), SIM_SLOT_1);
  }

  Option* option_ = nullptr;
};

}  // namespace testing_support
}  // namespace tessera

#endif  // TESSERA_NUMBERS_NUMBER_TEST_SUPPORT_H_
