// Helpers shared by the unit tests.
#pragma once

#include <exception>
#include <string>

#include "platform/error.h"

// The message of the exception that the call throws, or "<no exception>" when it returns,
// so that a comparison with the expected message fails visibly.
template <typename Call>
std::wstring ErrorOf(Call call) {
  try {
    call();
  } catch (const std::exception& error) {
    return ErrorText(error);
  }
  return L"<no exception>";
}
