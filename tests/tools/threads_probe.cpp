// The thread functions corvane.exe links instead of winpthreads (src/program/pthread_runtime.cpp)
// under the standard library's threads, locks, condition variables, thread-safe
// statics, thread-local objects and exceptions, as the program uses them. Linked with
// that file and without winpthreads; prints one line per failed check and exits with
// the number of failures.
#include <windows.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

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

void Run(int count, void (*body)(int)) {
  std::vector<std::thread> threads;
  for (int i = 0; i < count; ++i) threads.emplace_back(body, i);
  for (std::thread& thread : threads) thread.join();
}

}  // namespace

int main() {
  // A lock that many threads share keeps every increment.
  static std::mutex lock;
  static long counter = 0;
  Run(4, [](int) {
    for (int i = 0; i < 20000; ++i) {
      std::lock_guard<std::mutex> guard(lock);
      ++counter;
    }
  });
  Check(counter == 80000, "a shared mutex keeps every increment");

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
      throw std::runtime_error("first attempt");
    });
  } catch (const std::exception&) {
  }
  std::call_once(retried, [&attempts] { ++attempts; });
  Check(attempts == 2, "call_once runs again after its function threw");

  // Thread-local objects end with their threads (key destructors at thread exit).
  Run(3, [](int i) { t_per_thread.value = i + 1; });
  Check(g_thread_locals_ended == 3, "thread-local objects are destroyed when their threads end");

  // Key destructors run when a thread ends: libgcc frees each thread's thread-local
  // storage through them.
  static pthread_key_t key;
  static std::atomic<int> destroyed{0};
  Check(pthread_key_create(&key, [](void* value) { destroyed += *static_cast<int*>(value); }) == 0,
        "a key is created");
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
        throw std::runtime_error(std::to_string(i));
      } catch (const std::exception& error) {
        if (std::to_string(i) == error.what()) ++caught;
      }
    }
  });
  Check(caught == 800, "exceptions on several threads are each caught on their own");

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
