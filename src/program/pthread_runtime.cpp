// The POSIX thread functions corvane.exe needs, over the Win32 primitives, in place of
// the winpthreads library (about 34 KB in the program, most of it for features that
// nothing here uses: cancellation, scheduling, rwlocks, barriers). Their users are
// libstdc++ (std::thread, std::mutex, std::condition_variable, thread-safe statics,
// the exception runtime), libgcc's unwinder and its emulated thread-local storage.
// Every function those users call is defined here, so winpthreads is never linked:
// a function that is missing here brings its object back and the link fails with a
// second definition, instead of quietly growing the program.
//
// Semantics kept: the static initialisers of <pthread.h> (mutexes and condition
// variables made on first use), key destructors run when a thread ends (any thread,
// through a TLS callback), pthread_once runs its function once even under a race,
// and the error codes libstdc++ checks (ETIMEDOUT). Mutexes are critical sections,
// so a normal mutex is also recursive, which no correct caller notices. Only
// corvane.exe is linked with this file; the tests and corvane-pack use winpthreads.
#include <windows.h>
#include <errno.h>
#include <process.h>
#include <pthread.h>
#include <time.h>

namespace {

// --- Objects made on first use --------------------------------------------------------
// A pthread_mutex_t or pthread_cond_t holds a pointer to its Win32 object, or one of
// the static initialisers of <pthread.h> (-1 to -3, or 0) until the first call makes it.

bool IsInitializer(intptr_t handle) { return handle >= -3 && handle <= 0; }

// Other threads change the word by compare-and-swap, so it is read atomically too.
intptr_t LoadHandle(const intptr_t* handle) { return __atomic_load_n(handle, __ATOMIC_ACQUIRE); }

template <typename Object>
Object* MadeOnUse(intptr_t* handle, void(WINAPI* init)(Object*), void(WINAPI* release)(Object*)) {
  const intptr_t current = LoadHandle(handle);
  if (!IsInitializer(current)) return reinterpret_cast<Object*>(current);
  auto* made = static_cast<Object*>(HeapAlloc(GetProcessHeap(), 0, sizeof(Object)));
  if (!made) return nullptr;
  init(made);
  void* previous = InterlockedCompareExchangePointer(reinterpret_cast<void* volatile*>(handle), made,
                                                     reinterpret_cast<void*>(current));
  if (previous == reinterpret_cast<void*>(current)) return made;
  // Another thread made it first.
  if (release) release(made);
  HeapFree(GetProcessHeap(), 0, made);
  return static_cast<Object*>(previous);
}

template <typename Object>
void FreeMade(intptr_t* handle, void(WINAPI* release)(Object*)) {
  // PTHREAD_MUTEX_INITIALIZER and PTHREAD_COND_INITIALIZER alike
  const intptr_t current = __atomic_exchange_n(handle, intptr_t{-1}, __ATOMIC_ACQ_REL);
  if (IsInitializer(current)) return;
  if (release) release(reinterpret_cast<Object*>(current));
  HeapFree(GetProcessHeap(), 0, reinterpret_cast<void*>(current));
}

// A critical section spins and then waits in the kernel: under heavy contention it costs
// about a hundred times what winpthreads' mutex does. The program holds two locks (the
// log's and the busy bar's), each for a few instructions, so that never shows.
CRITICAL_SECTION* MutexOf(pthread_mutex_t* mutex) {
  return MadeOnUse<CRITICAL_SECTION>(mutex, InitializeCriticalSection, DeleteCriticalSection);
}

// The critical section of a mutex that is locked, so made already; null otherwise.
CRITICAL_SECTION* LockedMutex(pthread_mutex_t* mutex) {
  const intptr_t current = LoadHandle(mutex);
  return IsInitializer(current) ? nullptr : reinterpret_cast<CRITICAL_SECTION*>(current);
}

CONDITION_VARIABLE* ConditionOf(pthread_cond_t* condition) {
  return MadeOnUse<CONDITION_VARIABLE>(condition, InitializeConditionVariable, nullptr);
}

// --- Clocks ---------------------------------------------------------------------------

const unsigned long long kUnixEpochIn100ns = 116444736000000000ULL;

unsigned long long RealTime100ns() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return ((static_cast<unsigned long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime) - kUnixEpochIn100ns;
}

// Milliseconds from now until an absolute CLOCK_REALTIME time, rounded up; 0 when past.
DWORD MillisecondsUntil(const timespec* deadline) {
  const long long target = static_cast<long long>(deadline->tv_sec) * 10000000LL + deadline->tv_nsec / 100;
  const long long left = target - static_cast<long long>(RealTime100ns());
  if (left <= 0) return 0;
  const long long milliseconds = (left + 9999) / 10000;
  return milliseconds >= INFINITE ? INFINITE - 1 : static_cast<DWORD>(milliseconds);
}

// --- Keys -----------------------------------------------------------------------------
// A thread's values are Win32 TLS slots; the destructors are kept here and run from the
// TLS callback when a thread ends.

const int kMaxKeys = 64;
struct KeyEntry {
  volatile LONG used;
  DWORD slot;
  void (*destructor)(void*);
};
KeyEntry g_keys[kMaxKeys];

bool KeyInUse(const KeyEntry& key) { return __atomic_load_n(&key.used, __ATOMIC_ACQUIRE) == 1; }
bool KeyInUse(pthread_key_t key) { return key < static_cast<pthread_key_t>(kMaxKeys) && KeyInUse(g_keys[key]); }

void RunKeyDestructors() {
  // As POSIX asks: again while destructors leave new values, a few rounds at most.
  for (int round = 0; round < PTHREAD_DESTRUCTOR_ITERATIONS; ++round) {
    bool ran = false;
    for (KeyEntry& key : g_keys) {
      if (!KeyInUse(key) || !key.destructor) continue;
      void* value = TlsGetValue(key.slot);
      if (!value) continue;
      TlsSetValue(key.slot, nullptr);
      key.destructor(value);
      ran = true;
    }
    if (!ran) return;
  }
}

void NTAPI OnThreadEvent(PVOID, DWORD reason, PVOID) {
  if (reason == DLL_THREAD_DETACH) RunKeyDestructors();
}

// --- Threads --------------------------------------------------------------------------

struct ThreadRecord {
  HANDLE handle;
  unsigned id;
  void* (*start)(void*);
  void* argument;
  void* result;
  // The creator's share and the thread's; the last one to let go frees the record.
  volatile LONG references;
};

void Release(ThreadRecord* record) {
  if (InterlockedDecrement(&record->references) != 0) return;
  if (record->handle) CloseHandle(record->handle);
  HeapFree(GetProcessHeap(), 0, record);
}

unsigned __stdcall ThreadMain(void* parameter) {
  auto* record = static_cast<ThreadRecord*>(parameter);
  record->result = record->start(record->argument);
  Release(record);
  return 0;
}

}  // namespace

// The loader calls it for every thread that ends, where winpthreads had its own.
extern "C" __attribute__((used, section(".CRT$XLF"))) const PIMAGE_TLS_CALLBACK corvane_pthread_tls_callback =
    OnThreadEvent;

extern "C" {

int pthread_mutex_init(pthread_mutex_t* mutex, const pthread_mutexattr_t*) {
  *mutex = PTHREAD_MUTEX_INITIALIZER;
  return MutexOf(mutex) ? 0 : ENOMEM;
}

int pthread_mutex_destroy(pthread_mutex_t* mutex) {
  FreeMade<CRITICAL_SECTION>(mutex, DeleteCriticalSection);
  return 0;
}

int pthread_mutex_lock(pthread_mutex_t* mutex) {
  CRITICAL_SECTION* section = MutexOf(mutex);
  if (!section) return ENOMEM;
  EnterCriticalSection(section);
  return 0;
}

int pthread_mutex_unlock(pthread_mutex_t* mutex) {
  CRITICAL_SECTION* section = LockedMutex(mutex);
  if (!section) return EPERM;
  LeaveCriticalSection(section);
  return 0;
}

int pthread_cond_init(pthread_cond_t* condition, const pthread_condattr_t*) {
  *condition = PTHREAD_COND_INITIALIZER;
  return ConditionOf(condition) ? 0 : ENOMEM;
}

int pthread_cond_destroy(pthread_cond_t* condition) {
  FreeMade<CONDITION_VARIABLE>(condition, nullptr);
  return 0;
}

int pthread_cond_signal(pthread_cond_t* condition) {
  CONDITION_VARIABLE* variable = ConditionOf(condition);
  if (!variable) return ENOMEM;
  WakeConditionVariable(variable);
  return 0;
}

int pthread_cond_broadcast(pthread_cond_t* condition) {
  CONDITION_VARIABLE* variable = ConditionOf(condition);
  if (!variable) return ENOMEM;
  WakeAllConditionVariable(variable);
  return 0;
}

int pthread_cond_timedwait(pthread_cond_t* condition, pthread_mutex_t* mutex, const timespec* deadline) {
  CONDITION_VARIABLE* variable = ConditionOf(condition);
  if (!variable) return ENOMEM;
  CRITICAL_SECTION* section = LockedMutex(mutex);
  if (!section) return EPERM;
  const DWORD wait = deadline ? MillisecondsUntil(deadline) : INFINITE;
  if (SleepConditionVariableCS(variable, section, wait)) return 0;
  return GetLastError() == ERROR_TIMEOUT ? ETIMEDOUT : EINVAL;
}

int pthread_cond_wait(pthread_cond_t* condition, pthread_mutex_t* mutex) {
  return pthread_cond_timedwait(condition, mutex, nullptr);
}

int pthread_once(pthread_once_t* once, void (*function)(void)) {
  // 0: not run, 1: running, 2: done. A function that throws (std::call_once passes its
  // callable's exceptions through here) leaves it not run, for the next caller to try.
  auto* state = reinterpret_cast<volatile LONG*>(once);
  for (;;) {
    if (__atomic_load_n(state, __ATOMIC_ACQUIRE) == 2) return 0;
    if (InterlockedCompareExchange(state, 1, 0) == 0) break;
    Sleep(0);
  }
  struct Running {
    volatile LONG* state;
    LONG end = 0;
    ~Running() { InterlockedExchange(state, end); }
  } running{state};
  function();
  running.end = 2;
  return 0;
}

int pthread_key_create(pthread_key_t* key, void (*destructor)(void*)) {
  const DWORD slot = TlsAlloc();
  if (slot == TLS_OUT_OF_INDEXES) return EAGAIN;
  for (int i = 0; i < kMaxKeys; ++i) {
    if (InterlockedCompareExchange(&g_keys[i].used, 2, 0) != 0) continue;
    g_keys[i].slot = slot;
    g_keys[i].destructor = destructor;
    InterlockedExchange(&g_keys[i].used, 1);
    *key = static_cast<pthread_key_t>(i);
    return 0;
  }
  TlsFree(slot);
  return EAGAIN;
}

int pthread_key_delete(pthread_key_t key) {
  if (!KeyInUse(key)) return EINVAL;
  TlsFree(g_keys[key].slot);
  g_keys[key].destructor = nullptr;
  InterlockedExchange(&g_keys[key].used, 0);
  return 0;
}

void* pthread_getspecific(pthread_key_t key) {
  if (!KeyInUse(key)) return nullptr;
  // TlsGetValue clears the last error, and callers read it after this runs unseen
  // (thread-local variables go through here).
  const DWORD error = GetLastError();
  void* value = TlsGetValue(g_keys[key].slot);
  SetLastError(error);
  return value;
}

int pthread_setspecific(pthread_key_t key, const void* value) {
  if (!KeyInUse(key)) return EINVAL;
  return TlsSetValue(g_keys[key].slot, const_cast<void*>(value)) ? 0 : ENOMEM;
}

int pthread_create(pthread_t* thread, const pthread_attr_t*, void* (*start)(void*), void* argument) {
  auto* record = static_cast<ThreadRecord*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(ThreadRecord)));
  if (!record) return EAGAIN;
  record->start = start;
  record->argument = argument;
  record->references = 2;
  // _beginthreadex, not CreateThread, so that msvcrt's per-thread data is set up.
  const uintptr_t handle = _beginthreadex(nullptr, 0, ThreadMain, record, CREATE_SUSPENDED, &record->id);
  if (!handle) {
    HeapFree(GetProcessHeap(), 0, record);
    return EAGAIN;
  }
  record->handle = reinterpret_cast<HANDLE>(handle);
  *thread = reinterpret_cast<pthread_t>(record);
  ResumeThread(record->handle);
  return 0;
}

int pthread_join(pthread_t thread, void** result) {
  auto* record = reinterpret_cast<ThreadRecord*>(thread);
  // A thread that waited for itself would wait for ever.
  if (record->id == GetCurrentThreadId()) return EDEADLK;
  if (WaitForSingleObject(record->handle, INFINITE) != WAIT_OBJECT_0) return EINVAL;
  if (result) *result = record->result;
  Release(record);
  return 0;
}

int pthread_detach(pthread_t thread) {
  Release(reinterpret_cast<ThreadRecord*>(thread));
  return 0;
}

int pthread_num_processors_np(void) {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return static_cast<int>(info.dwNumberOfProcessors);
}

int nanosleep(const timespec* request, timespec* remain) {
  if (!request || request->tv_nsec < 0 || request->tv_nsec >= 1000000000L || request->tv_sec < 0) {
    errno = EINVAL;
    return -1;
  }
  const long long milliseconds = static_cast<long long>(request->tv_sec) * 1000 + (request->tv_nsec + 999999) / 1000000;
  Sleep(milliseconds >= INFINITE ? INFINITE - 1 : static_cast<DWORD>(milliseconds));
  if (remain) remain->tv_sec = remain->tv_nsec = 0;
  return 0;
}

int clock_gettime(clockid_t clock, timespec* now) {
  if (clock == CLOCK_REALTIME) {
    const unsigned long long time = RealTime100ns();
    now->tv_sec = static_cast<time_t>(time / 10000000ULL);
    now->tv_nsec = static_cast<long>(time % 10000000ULL) * 100;
    return 0;
  }
  if (clock == CLOCK_MONOTONIC) {
    LARGE_INTEGER counter, frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    now->tv_sec = static_cast<time_t>(counter.QuadPart / frequency.QuadPart);
    now->tv_nsec = static_cast<long>((counter.QuadPart % frequency.QuadPart) * 1000000000LL / frequency.QuadPart);
    return 0;
  }
  errno = EINVAL;
  return -1;
}

}  // extern "C"
