// The account messages: log-in, log-out and account information, with the
// account's credit and calling allowance, and the VIP page of a number.
//
// Each class is a field table (see message_table.h for the columns) and a
// line of TAMARIN_ACCOUNT_MESSAGES, which declares the classes in its order:
// a class comes after the classes it holds.

#ifndef TAMARIN_MESSAGE_ACCOUNT_MESSAGES_H_
#define TAMARIN_MESSAGE_ACCOUNT_MESSAGES_H_

#include "message/message_table.h"

// The service's credit of the account.
#define TAMARIN_FIELDS_CreditMessage(F) F(int64, credit, always, number)

// Whether the account may apply for calls over the network and make them.
#define TAMARIN_FIELDS_VoipInfoMessage(F)      \
  F(bool, can_apply, always, boolean)          \
  F(bool, can_call, always, boolean)           \
  F(int64, remaining_time, non_zero, number)

#define TAMARIN_FIELDS_AccountInfoMessage(F)              \
  F(optional, credit_info, if_set, as, CreditMessage)     \
  F(optional, voip, if_set, as, VoipInfoMessage)

// The VIP page of a number: where it is, what it says, its logo.
#define TAMARIN_FIELDS_VipInfoMessage(F)   \
  F(string, url, non_empty, string)        \
  F(string, description, non_empty, string) \
  F(string, logo, non_empty, string)

#define TAMARIN_FIELDS_AuthLoginRequestMessage(F) \
  F(string, account_token, always, string)        \
  F(string, account_type, always, string)

#define TAMARIN_FIELDS_AuthLoginResponseMessage(F)     \
  F(inherited, error_code, always, number)             \
  F(optional, account, if_set, as, AccountInfoMessage)

// Log-out and the account query carry nothing; their text is {} and their
// readers pass over whatever they are given.
#define TAMARIN_FIELDS_AuthLogoutRequestMessage(F)
#define TAMARIN_FIELDS_AuthLogoutResponseMessage(F) F(inherited, error_code, always, number)
#define TAMARIN_FIELDS_AuthInfoRequestMessage(F)

#define TAMARIN_FIELDS_AuthInfoResponseMessage(F)      \
  F(inherited, error_code, always, number)             \
  F(optional, account, if_set, as, AccountInfoMessage)

// The classes of this header, each with its base, in declaration order.
#define TAMARIN_ACCOUNT_MESSAGES(X)                   \
  X(CreditMessage, MessageBase)                       \
  X(VoipInfoMessage, MessageBase)                     \
  X(AccountInfoMessage, MessageBase)                  \
  X(VipInfoMessage, MessageBase)                      \
  X(AuthLoginRequestMessage, MessageBase)             \
  X(AuthLoginResponseMessage, LMResponseMessage)      \
  X(AuthLogoutRequestMessage, MessageBase)            \
  X(AuthLogoutResponseMessage, LMResponseMessage)     \
  X(AuthInfoRequestMessage, MessageBase)              \
  X(AuthInfoResponseMessage, LMResponseMessage)

namespace tamarin {
TAMARIN_ACCOUNT_MESSAGES(TAMARIN_DEFINE_MESSAGE)
}  // namespace tamarin

#endif  // TAMARIN_MESSAGE_ACCOUNT_MESSAGES_H_
