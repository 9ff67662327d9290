// The single-run mark: its name, and the real named mutex taken by one thread and
// refused to another while held.
#include <windows.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "app/single_run.h"
#include "platform/named_mutex.h"

TEST(SingleRun, NameStandsForTheExecutableAndTheDocument) {
  const std::wstring name = SingleRunMutexName(L"C:\\Setup\\setup.exe", L"");
  EXPECT_EQ(0u, name.rfind(L"Global\\Corvane-", 0));
  EXPECT_EQ(15u + 16u, name.size());
  // Paths compare in any letter case, as the file system does.
  EXPECT_EQ(name, SingleRunMutexName(L"c:\\setup\\SETUP.EXE", L""));
  EXPECT_NE(name, SingleRunMutexName(L"C:\\Other\\setup.exe", L""));
  EXPECT_NE(name, SingleRunMutexName(L"C:\\Setup\\setup.exe", L"a.xml"));
  EXPECT_EQ(SingleRunMutexName(L"C:\\Setup\\setup.exe", L"A.xml"),
            SingleRunMutexName(L"C:\\Setup\\setup.exe", L"a.XML"));
}

TEST(SingleRun, AHeldMutexIsRefusedToOthersUntilReleased) {
  const std::wstring name = L"Global\\Corvane-test-" + std::to_wstring(GetCurrentProcessId());
  KernelHandle held = TryTakeNamedMutex(name);
  ASSERT_TRUE(held);
  // A mutex belongs to a thread: another one stands for the second process.
  auto taken_elsewhere = [&name] {
    bool taken = false;
    std::thread other([&] { taken = static_cast<bool>(TryTakeNamedMutex(name)); });
    other.join();
    return taken;
  };
  EXPECT_FALSE(taken_elsewhere());
  ReleaseMutex(held.get());
  EXPECT_TRUE(taken_elsewhere());
  // That thread ended holding it (the handle kept here keeps the mutex alive): abandoned,
  // as by a run that crashed, and taken as well.
  EXPECT_TRUE(taken_elsewhere());
}
