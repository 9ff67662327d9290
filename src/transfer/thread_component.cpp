#include "transfer/thread_component.h"

#include <process.h>

#include <exception>

#include "platform/error.h"
#include "platform/text.h"

ThreadComponent::~ThreadComponent() {
  // Never throws from here: a failed wait leaves nothing better to do than release.
  if (thread_ && *thread_) WaitForSingleObject(thread_->get(), INFINITE);
}

unsigned __stdcall ThreadComponent::ThreadProcedure(void* argument) {
  ThreadComponent* component = static_cast<ThreadComponent*>(argument);
  try {
    component->result_ = component->ExecOnThread();
  } catch (const std::exception& error) {
    component->error_ = ErrorText(error);
    component->result_ = -1;
  } catch (...) {
    // An exception of another type would end the process on this thread.
    component->error_ = L"Unknown error";
    component->result_ = -1;
  }
  return 0;
}

void ThreadComponent::Start() {
  // A previous thread is released only after it has finished: Start never abandons work.
  Wait();
  error_.clear();
  result_ = 0;
  BeforeStart();
  // _beginthreadex rather than CreateThread: the work uses the C runtime.
  uintptr_t handle = _beginthreadex(nullptr, 0, &ThreadProcedure, this, CREATE_SUSPENDED, nullptr);
  if (handle == 0) ThrowLastError({"AfxBeginThread"});
  auto thread = MakeShared<KernelHandle>(reinterpret_cast<HANDLE>(handle));
  SetThreadPriority(thread->get(), THREAD_PRIORITY_NORMAL);
  if (ResumeThread(thread->get()) == static_cast<DWORD>(-1)) {
    const std::wstring message = LastErrorText(L"ResumeThread");
    // The work never ran; a thread left suspended would make every later wait hang.
    TerminateThread(thread->get(), 0);
    ThrowError(message);
  }
  thread_ = std::move(thread);
}

void ThreadComponent::Wait() {
  if (!thread_ || !*thread_) return;
  if (WaitForSingleObject(thread_->get(), INFINITE) == WAIT_FAILED) ThrowLastError({"WaitForSingleObject"});
}

void ThreadComponent::End() {
  Wait();
  if (!error_.empty()) ThrowError(error_);
  if (result_ != 0) {
    ThrowError({"Component failed with error code: ", NumberText(result_)});
  }
}

void ThreadComponent::Exec() {
  Start();
  End();
}

bool ThreadComponent::IsRunning() const {
  return thread_ && *thread_ && WaitForSingleObject(thread_->get(), 0) == WAIT_TIMEOUT;
}
