// PhoneNumber::getDialStringFromMethod: expanding a dial template.

#include <string_view>

#include "tessera/numbers/dial_rule.h"
#include "tessera/numbers/phone_number.h"

namespace tessera {

namespace {

using Form = std::string (IPhoneNumber::*)();

struct DialToken {
  std::string_view longForm;
  std::string_view shortForm;
  Form form;
};

constexpr DialToken kDialTokens[] = {
    {"{LOCAL}", "{L}", &IPhoneNumber::getLocalDialNumber},
    {"{NATIONAL}", "{D}", &IPhoneNumber::getDomesticDialNumber},
    {"{INTERNATIONAL}", "{+}", &IPhoneNumber::getInternationDialNumber},
    {"{INTERNATIONALWITHOUTPREFIX}", "{G}",
     &IPhoneNumber::getInternationNumberWithoutPrefix},
    {"{INTERNATIONALWITHPREFIX}", "{I}",
     &IPhoneNumber::getInternationNumberWithPrefix},
    {"{ORIGINMAINPART}", "{O}", &IPhoneNumber::getRawPhoneNumber},
};

// The text a token stands for; an unknown token is copied as it is.
std::string expandToken(IPhoneNumber* number, std::string_view token) {
  for (const DialToken& known : kDialTokens) {
    if (token == known.longForm || token == known.shortForm) {
      return (number->*known.form)();
    }
  }
  return std::string(token);
}

}  // namespace

std::string PhoneNumber::getDialStringFromMethod(IDialRule* rule,
                                                 bool withPrefix) {
  static const IDialMethod kNoMethod;
  const IDialMethod* method = &dialMethod_;
  if (rule != nullptr) {
    method = rule->dialMethod != nullptr ? rule->dialMethod : &kNoMethod;
  }
  const std::string pattern = method->transformFormat;
  std::string result;
  if (withPrefix) result += method->serviceNumber;

  size_t pos = 0;
  size_t open = std::string::npos;  // position of the open "{", if any
  while (pos < pattern.size()) {
    if (open == std::string::npos) {
      const size_t brace = pattern.find('{', pos);
      if (brace == std::string::npos) {
        result.append(pattern, pos);
        return result;
      }
      result.append(pattern, pos, brace - pos);
      open = brace;
      pos = brace + 1;
      continue;
    }
    const size_t close = pattern.find('}', pos);
    if (close == std::string::npos) {
      result.append(pattern, open);  // an unclosed token stays as written
      return result;
    }
    std::string_view token(pattern.data() + open, close - open + 1);
    // "{a{L}": the text before the last "{" is literal.
    const size_t last = token.rfind('{');
    if (last > 0) {
      result.append(token.substr(0, last));
      token = token.substr(last);
    }
    result += expandToken(this, token);
    open = std::string::npos;
    pos = close + 1;
  }
  if (open != std::string::npos) result += '{';  // a "{" ends the template
  return result;
}

}  // namespace tessera
