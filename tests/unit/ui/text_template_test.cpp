// Message templates of the document are filled, never used as printf formats.
#include "ui/text_template.h"

#include <gtest/gtest.h>

TEST(FillTemplate, FillsTheFirstPercentSOnly) {
  struct Case {
    const wchar_t* format;
    const wchar_t* expected;
  } cases[] = {
      {L"Copying %s", L"Copying C:\\a%d.txt"},
      {L"no value", L"no value"},
      {L"%s and %s", L"C:\\a%d.txt and %s"},
      {L"100%% of %s", L"100% of C:\\a%d.txt"},
      {L"%n%x%ls %", L"%n%x%ls %"},
  };
  for (const Case& c : cases) EXPECT_EQ(FillTemplate(c.format, L"C:\\a%d.txt"), c.expected) << c.format;
}
