// The application's last resort: an exception that escapes where nothing catches it.
#include "app/application.h"

#include <gtest/gtest.h>

#include <exception>
#include <string>
#include <thread>

#include "logged_test.h"
#include "platform/error.h"

class UnexpectedErrorTest : public LoggedTest {};

TEST_F(UnexpectedErrorTest, AnExceptionThatEscapesAThreadEndsTheRunWithMinusOneAndIsLogged) {
  // The death test's child runs this test again up to the statement, with its own log.
  EXPECT_EXIT(
      {
        std::set_terminate(EndOnUnexpectedError);
        std::thread([] { ThrowError(std::string("escaped from a worker")); }).join();
      },
      ::testing::ExitedWithCode(-1), "");
  const std::vector<std::wstring> lines = TakeLog();
  ASSERT_EQ(2u, lines.size()) << Lines(lines);
  EXPECT_EQ(L"Error: escaped from a worker", lines[0]);
  EXPECT_EQ(L"Corvane finished, return code=-1", lines[1]);
}
