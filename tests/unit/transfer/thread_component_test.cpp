// The worker thread component: results and errors of the work come back on the thread
// that ends the run, and the object never goes before its work.
#include <windows.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/error.h"
#include "transfer/thread_component.h"

namespace {

class WorkComponent : public ThreadComponent {
 public:
  explicit WorkComponent(std::function<int32_t()> work) : work_(std::move(work)) {}
  ~WorkComponent() override { Wait(); }

  DWORD worker_thread = 0;

 protected:
  int32_t ExecOnThread() override {
    worker_thread = GetCurrentThreadId();
    return work_();
  }

 private:
  std::function<int32_t()> work_;
};

std::string EndMessage(ThreadComponent& component) {
  try {
    component.End();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "(no error)";
}

TEST(ThreadComponent, EndRaisesTheWorkersErrorOrResultOnTheCaller) {
  struct Case {
    const char* name;
    std::function<int32_t()> work;
    std::string message;
    int32_t result;
  };
  const Case cases[] = {
      {"throws",
       [] {
         ThrowError(L"x");
         return 0;
       },
       "x", -1},
      {"returns 5", [] { return 5; }, "Component failed with error code: 5", 5},
      {"cancelled", [] { return -2; }, "Component failed with error code: -2", -2},
      {"succeeds", [] { return 0; }, "(no error)", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkComponent component(c.work);
    component.Start();
    EXPECT_EQ(EndMessage(component), c.message);
    EXPECT_EQ(component.result(), c.result);
    EXPECT_NE(component.worker_thread, GetCurrentThreadId());
    EXPECT_FALSE(component.IsRunning());
  }
}

TEST(ThreadComponent, ExecRunsToCompletionAndNeverStartedEndReturns) {
  WorkComponent idle([] { return 7; });
  EXPECT_FALSE(idle.IsRunning());
  EXPECT_NO_THROW(idle.End());
  EXPECT_EQ(idle.worker_thread, 0u);

  WorkComponent failing([] {
    ThrowError(L"work failed");
    return 0;
  });
  try {
    failing.Exec();
    ADD_FAILURE() << "no exception";
  } catch (const std::exception& error) {
    EXPECT_STREQ(error.what(), "work failed");
  }
}

TEST(ThreadComponent, IsRunningWhileTheWorkRunsAndEachStartBeginsClean) {
  std::atomic<bool> release{false};
  std::atomic<int> run{0};
  WorkComponent component([&] {
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const int this_run = ++run;
    if (this_run == 1) ThrowError(L"first");
    return this_run == 2 ? -2 : 0;
  });
  component.Start();
  EXPECT_TRUE(component.IsRunning());
  release = true;
  EXPECT_EQ(EndMessage(component), "first");
  // A run after a failed one, and one after a cancelled one (-2), end with their own
  // outcome only.
  component.Start();
  EXPECT_EQ(EndMessage(component), "Component failed with error code: -2");
  EXPECT_EQ(component.error(), L"");
  component.Start();
  EXPECT_EQ(EndMessage(component), "(no error)");
  EXPECT_EQ(component.result(), 0);
}

std::atomic<bool> sleeper_started{false};
std::atomic<bool> sleeper_finished{false};

// Its work uses no member, so only the base destructor waits for it. (Until the work
// has been entered, only a derived destructor's Wait can protect it.)
class Sleeper : public ThreadComponent {
 protected:
  int32_t ExecOnThread() override {
    sleeper_started = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    sleeper_finished = true;
    return 0;
  }
};

TEST(ThreadComponent, DestructorWaitsForTheWorker) {
  {
    Sleeper component;
    component.Start();
    while (!sleeper_started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(component.IsRunning());
  }
  EXPECT_TRUE(sleeper_finished);
}

}  // namespace
