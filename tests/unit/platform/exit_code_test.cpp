// Exit codes in words: decimal, hexadecimal and a meaning for what deployment tools act on.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/exit_code.h"
#include "platform/text.h"

TEST(ExitCodeText, EveryCodeAToolActsOnHasAMeaning) {
  // Under Wine the system knows some of them and the table gives the rest.
  for (int32_t code : {0, 1602, 1603, 1618, 1619, 1620, 1625, 1633, 1638, 1641, 3010, 16777215, -1, -2}) {
    const std::wstring meaning = ExitCodeMeaning(code);
    EXPECT_FALSE(meaning.empty()) << code;
    EXPECT_EQ(ExitCodeText(code), FormatString(L"%ld (0x%lx): ", static_cast<long>(code),
                                               static_cast<unsigned long>(static_cast<uint32_t>(code))) +
                                      meaning)
        << code;
  }
}

TEST(ExitCodeText, TheSystemsTextWinsAndAnUnknownCodeStandsAlone) {
  // The system's text where it has one, the table's only where it has none.
  EXPECT_EQ(ExitCodeMeaning(1603),
            SystemMessageText(1603).empty() ? L"Fatal error during installation." : SystemMessageText(1603));
  EXPECT_EQ(ExitCodeMeaning(5), SystemMessageText(5));
  EXPECT_EQ(ExitCodeText(-1), L"-1 (0xffffffff): Failed with an error that has no code of its own.");
  EXPECT_EQ(ExitCodeText(0x0BADC0DE), L"195936478 (0xbadc0de)");
}
