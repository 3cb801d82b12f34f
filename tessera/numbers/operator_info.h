// OperatorInfo: the description of a SIM or network operator.
//
// A plain value of four 8-bit strings; an empty field means "not known".
// countryName is the rule catalogue's ISO code of the operator's country
// ("##" when its mobile country code is not known), areaCode the home area
// code without trunk prefix, operatorCode the mobile country code followed
// by the network code ("46000"), and extra a text that is stored and handed
// back unchanged. Copied, never shared, between the options and readers.

#ifndef TESSERA_NUMBERS_OPERATOR_INFO_H_
#define TESSERA_NUMBERS_OPERATOR_INFO_H_

#include <string>

namespace tessera {

struct OperatorInfo {
  std::string countryName;
  std::string areaCode;
  std::string operatorCode;
  std::string extra;
};

}  // namespace tessera

#endif  // TESSERA_NUMBERS_OPERATOR_INFO_H_
