// Helpers of the operating-system and filter tests.
#pragma once

#include <exception>
#include <string>

#include "platform/error.h"

// The message a call throws, or "<no exception>" when it returns.
template <typename Call>
std::wstring ThrownMessage(Call call) {
  try {
    call();
  } catch (const std::exception& error) {
    return ErrorText(error);
  }
  return L"<no exception>";
}
