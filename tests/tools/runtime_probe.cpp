// The runtime pieces corvane.exe defines itself (src/program: the thread functions in place
// of winpthreads, the containers' throw helpers and the string instantiations), under the
// standard library's threads, locks, condition variables, thread-safe statics,
// thread-local objects and exceptions, as the program uses them. Linked exactly like
// corvane.exe (the same flags, link-time optimisation and runtime files), so it tests what
// ships; prints one line per failed check and exits with the number of failures.
#include <windows.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/error.h"

namespace {

int g_failures = 0;

void Check(bool condition, const char* what) {
  if (condition) return;
  std::printf("FAILED: %s\n", what);
  std::fflush(stdout);
  ++g_failures;
}

std::atomic<int> g_constructed{0};
struct Counted {
  Counted() {
    ++g_constructed;
    Sleep(20);  // let the other threads arrive while this one constructs
  }
};

Counted& Shared() {
  static Counted counted;
  return counted;
}

std::atomic<int> g_thread_locals_ended{0};
struct PerThread {
  int value = 0;
  ~PerThread() { ++g_thread_locals_ended; }
};
thread_local PerThread t_per_thread;

// The text of what a call throws; empty when it throws nothing.
template <typename Call>
std::string ThrownText(Call call) {
  try {
    call();
  } catch (const std::exception& error) {
    return error.what();
  }
  return std::string();
}

void Run(int count, void (*body)(int)) {
  std::vector<std::thread> threads;
  for (int i = 0; i < count; ++i) threads.emplace_back(body, i);
  for (std::thread& thread : threads) thread.join();
}

}  // namespace

int main() {
  // A lock that many threads share keeps every increment, a recursive one too.
  static std::mutex lock;
  static long counter = 0;
  Run(16, [](int) {
    for (int i = 0; i < 20000; ++i) {
      std::lock_guard<std::mutex> guard(lock);
      ++counter;
    }
  });
  Check(counter == 320000, "a mutex shared by 16 threads keeps every increment");
  static std::recursive_mutex recursive;
  static long nested = 0;
  Run(16, [](int) {
    for (int i = 0; i < 5000; ++i) {
      std::lock_guard<std::recursive_mutex> outer(recursive);
      std::lock_guard<std::recursive_mutex> inner(recursive);
      ++nested;
    }
  });
  Check(nested == 80000, "a recursive mutex shared by 16 threads keeps every increment");

  // A static is constructed once, however many threads reach it first together.
  Run(8, [](int) { Shared(); });
  Check(g_constructed == 1, "a function-local static is constructed once");

  // std::call_once runs its function once among racing threads, and again after a throw.
  static std::once_flag once;
  static std::atomic<int> once_calls{0};
  Run(8, [](int) {
    std::call_once(once, [] {
      ++once_calls;
      Sleep(20);
    });
  });
  Check(once_calls == 1, "call_once runs once among racing threads");
  static std::once_flag retried;
  int attempts = 0;
  try {
    std::call_once(retried, [&attempts] {
      ++attempts;
      ThrowError(std::string("first attempt"));
    });
  } catch (const std::exception&) {
  }
  std::call_once(retried, [&attempts] { ++attempts; });
  Check(attempts == 2, "call_once runs again after its function threw");

  // A function that throws on racing threads leaves the flag for the next one, which runs
  // it once (winpthreads hangs here).
  static std::once_flag raced;
  static std::atomic<int> raced_calls{0};
  static std::atomic<int> raced_throws{0};
  Run(8, [](int) {
    try {
      std::call_once(raced, [] {
        if (raced_throws++ < 3) ThrowError(std::string("not yet"));
        ++raced_calls;
      });
    } catch (const std::exception&) {
    }
  });
  Check(raced_calls == 1, "call_once with a throwing function runs to completion once among racing threads");

  // Thread-local objects end with their threads (key destructors at thread exit).
  Run(3, [](int i) { t_per_thread.value = i + 1; });
  Check(g_thread_locals_ended == 3, "thread-local objects are destroyed when their threads end");

  // Key destructors run when a thread ends: libgcc frees each thread's thread-local
  // storage through them.
  static pthread_key_t key;
  static std::atomic<int> destroyed{0};
  Check(pthread_key_create(&key, [](void* value) { destroyed += *static_cast<int*>(value); }) == 0, "a key is created");
  Run(3, [](int i) {
    static int values[3] = {1, 10, 100};
    pthread_setspecific(key, &values[i]);
  });
  Check(destroyed == 111, "key destructors run with each ending thread's value");
  pthread_key_delete(key);

  // Exceptions on several threads at once are thrown and caught on each.
  static std::atomic<int> caught{0};
  Run(4, [](int i) {
    for (int n = 0; n < 200; ++n) {
      try {
        ThrowError(std::to_string(i));
      } catch (const std::exception& error) {
        if (std::to_string(i) == error.what()) ++caught;
      }
    }
  });
  Check(caught == 800, "exceptions on several threads are each caught on their own");

  // An exception made on one thread is thrown again on another with its message.
  std::exception_ptr carried;
  std::thread([&carried] {
    try {
      ThrowError(std::string("from a worker"));
    } catch (...) {
      carried = std::current_exception();
    }
  }).join();
  Check(ThrownText([&carried] { std::rethrow_exception(carried); }) == "from a worker",
        "an exception crosses threads with its message");

  // The containers' errors carry libstdc++'s texts, through the program's own error.
  Check(ThrownText([] { std::vector<int>().at(3); }) ==
            "vector::_M_range_check: __n (which is 3) >= this->size() (which is 0)",
        "vector::at out of range says which index");
  Check(ThrownText([] { std::wstring(L"ab").substr(5); }) ==
            "basic_string::substr: __pos (which is 5) > this->size() (which is 2)",
        "substr out of range says which position");
  Check(ThrownText([] { std::string().reserve(std::string().max_size() + 1); }) == "basic_string::_M_create",
        "a string longer than its maximum says so");

  // A thread that joins itself gets the deadlock error instead of waiting for ever.
  static std::thread* joining = nullptr;
  static std::atomic<bool> started{false};
  static std::string self_join;
  std::thread self([] {
    while (!started) Sleep(1);
    self_join = ThrownText([] { joining->join(); });
  });
  joining = &self;
  started = true;
  self.join();
  Check(self_join == std::strerror(EDEADLK), "a thread joining itself gets the deadlock error");

  // Threads that end, joined or detached, give their handles back.
  const auto handles = [] {
    DWORD count = 0;
    GetProcessHandleCount(GetCurrentProcess(), &count);
    return static_cast<long>(count);
  };
  const long handles_before = handles();
  static std::atomic<int> detached_ended{0};
  for (int i = 0; i < 200; ++i) std::thread([] {}).join();
  for (int i = 0; i < 100; ++i) std::thread([] { ++detached_ended; }).detach();
  for (int i = 0; i < 500 && detached_ended < 100; ++i) Sleep(10);
  Sleep(50);
  Check(detached_ended == 100, "detached threads run");
  Check(handles() - handles_before < 10, "threads created, joined and detached leave no handles behind");

  // Two threads hand a turn back and forth through one condition variable.
  static std::condition_variable turn;
  static int turns = 0;
  std::thread odd([] {
    for (int i = 0; i < 1000; ++i) {
      std::unique_lock<std::mutex> guard(lock);
      turn.wait(guard, [] { return turns % 2 == 1; });
      ++turns;
      turn.notify_one();
    }
  });
  for (int i = 0; i < 1000; ++i) {
    std::unique_lock<std::mutex> guard(lock);
    turn.wait(guard, [] { return turns % 2 == 0; });
    ++turns;
    turn.notify_one();
  }
  odd.join();
  Check(turns == 2000, "a condition variable hands the turn back and forth");

  // A condition variable hands values over, and a wait with a limit ends at the limit.
  static std::condition_variable ready;
  static int handed = 0;
  static int received = 0;
  std::thread consumer([] {
    std::unique_lock<std::mutex> guard(lock);
    while (received < 500) {
      ready.wait(guard, [] { return handed > received; });
      received = handed;
    }
  });
  for (int i = 1; i <= 500; ++i) {
    std::lock_guard<std::mutex> guard(lock);
    handed = i;
    ready.notify_one();
  }
  consumer.join();
  Check(received == 500, "a condition variable hands over every value");
  {
    std::unique_lock<std::mutex> guard(lock);
    const auto start = std::chrono::steady_clock::now();
    const bool woken = ready.wait_for(guard, std::chrono::milliseconds(100), [] { return false; });
    const auto waited = std::chrono::steady_clock::now() - start;
    Check(!woken, "a wait with a limit that nothing ends reports the timeout");
    Check(waited >= std::chrono::milliseconds(95) && waited < std::chrono::seconds(5),
          "a wait with a limit lasts about as long as the limit");
  }

  {
    std::unique_lock<std::mutex> guard(lock);
    const auto start = std::chrono::steady_clock::now();
    const bool woken =
        ready.wait_until(guard, std::chrono::system_clock::now() - std::chrono::seconds(1), [] { return false; });
    Check(!woken && std::chrono::steady_clock::now() - start < std::chrono::milliseconds(50),
          "a wait until a time already past ends at once");
  }

  // sleep_for sleeps at least as long as asked.
  const auto before = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  Check(std::chrono::steady_clock::now() - before >= std::chrono::milliseconds(29), "sleep_for sleeps long enough");

  // Reading a thread-local variable leaves the thread's last error alone.
  SetLastError(ERROR_FILE_NOT_FOUND);
  t_per_thread.value = 7;
  Check(GetLastError() == ERROR_FILE_NOT_FOUND, "thread-local access keeps the last error");

  // A detached thread runs to its end on its own.
  static std::atomic<bool> detached_ran{false};
  std::thread([] { detached_ran = true; }).detach();
  for (int i = 0; i < 200 && !detached_ran; ++i) Sleep(10);
  Check(detached_ran, "a detached thread runs");

  Check(std::thread::hardware_concurrency() >= 1, "the processor count is known");
  std::printf("%d failure(s)\n", g_failures);
  std::fflush(stdout);
  return g_failures;
}
