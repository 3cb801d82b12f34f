// Dial methods: how a number is to be dialled.
//
// An IDialMethod is a prefix (a service number dialled in front of the
// number) and a template in which tokens in braces stand for forms of the
// number; IPhoneNumber::getDialStringFromMethod expands it. Every number
// embeds one, holding its service number and its transform format token.
//
// Tokens, long and short form alike (compared exactly, letter case
// included): "{LOCAL}"/"{L}" local dial number, "{NATIONAL}"/"{D}" national
// dial form, "{INTERNATIONAL}"/"{+}" the "+" form,
// "{INTERNATIONALWITHOUTPREFIX}"/"{G}" international without prefix,
// "{INTERNATIONALWITHPREFIX}"/"{I}" with the location country's
// international prefix, "{ORIGINMAINPART}"/"{O}" the raw number with its
// service number. Any other text, braces included, is copied unchanged.

#ifndef TESSERA_NUMBERS_DIAL_RULE_H_
#define TESSERA_NUMBERS_DIAL_RULE_H_

#include <string>

namespace tessera {

class IDialMethod {
 public:
  std::string serviceNumber;    // put in front when the caller asks for it
  std::string transformFormat;  // literal text and tokens in braces
};

// A dial rule prescribes a dial method; the number does not own it.
class IDialRule {
 public:
  IDialMethod* dialMethod = nullptr;
};

}  // namespace tessera

#endif  // TESSERA_NUMBERS_DIAL_RULE_H_
