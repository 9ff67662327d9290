// One worker thread that runs one piece of work (downloads, cabinet extraction) so that
// the user-interface thread keeps pumping messages. The work's result and error are
// kept on the object and handed back, as text, to whichever thread calls End.
//
// Guarantees:
// - No exception ever leaves the worker: an error thrown by ExecOnThread is stored as
//   its message, and result becomes -1.
// - error and result are written only by the worker and read only after Wait has seen
//   the thread end, so no lock is needed.
// - Each Start begins clean: the error and result of an earlier run are cleared before
//   the worker starts, so a run that succeeds after a failed or cancelled one ends
//   without the earlier error.
// - The destructor waits for a running worker (without raising its error). The base
//   destructor runs after the derived part is gone, so a derived class whose work uses
//   its own members must call Wait in its own destructor as well.
#pragma once

#include <cstdint>
#include <string>

#include "platform/handles.h"
#include "platform/shared_any.h"

class ThreadComponent {
 public:
  ThreadComponent() = default;
  virtual ~ThreadComponent();
  ThreadComponent(const ThreadComponent&) = delete;
  ThreadComponent& operator=(const ThreadComponent&) = delete;

  // Waits for an earlier worker, clears its error and result, BeforeStart, then creates
  // the worker (suspended, then resumed) running ExecOnThread. An error of BeforeStart
  // is thrown here; a failed creation throws the last-error text with the context
  // "AfxBeginThread".
  void Start();
  // Waits without time limit when a thread exists; a failed wait throws the last-error
  // text with the context "WaitForSingleObject".
  void Wait();
  // Wait; then throws the stored error's message, or "Component failed with error
  // code: <result>" for a non-zero result; returns when the work succeeded or when
  // nothing was ever started.
  void End();
  // Start followed by End: the caller blocks until the work is done.
  void Exec();
  // True while a started worker has not yet finished. Safe on any thread.
  bool IsRunning() const;

  const std::wstring& error() const { return error_; }
  int32_t result() const { return result_; }

 protected:
  // What the work needs from the starting thread's state, done on that thread; a
  // derived class also clears there what its last run left (a cancel flag).
  virtual void BeforeStart() {}
  // The work; 0 means success. It may throw.
  virtual int32_t ExecOnThread() = 0;

 private:
  static unsigned __stdcall ThreadProcedure(void* argument);

  shared_any<KernelHandle> thread_;
  std::wstring error_;
  int32_t result_ = 0;
};
