// Owners for Win32 objects: one move-only type per kind of handle, so that no logic
// code closes a handle by hand. Each releases its object exactly once, when it is
// reset or destroyed; a default-constructed owner holds nothing.
#pragma once

#include <windows.h>

#include <utility>

template <typename Traits>
class ScopedObject {
 public:
  using Type = typename Traits::Type;

  ScopedObject() = default;
  explicit ScopedObject(Type value) : value_(value) {}
  ~ScopedObject() { reset(); }
  ScopedObject(const ScopedObject&) = delete;
  ScopedObject& operator=(const ScopedObject&) = delete;
  ScopedObject(ScopedObject&& other) noexcept : value_(other.release()) {}
  ScopedObject& operator=(ScopedObject&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }

  Type get() const { return value_; }
  explicit operator bool() const { return Traits::IsValid(value_); }
  // The address of the held value, for calls that return a handle through a pointer;
  // anything held before is released first.
  Type* receive() {
    reset();
    return &value_;
  }
  Type release() {
    Type value = value_;
    value_ = Traits::Invalid();
    return value;
  }
  void reset(Type value = Traits::Invalid()) {
    if (Traits::IsValid(value_)) Traits::Close(value_);
    value_ = value;
  }

 private:
  Type value_ = Traits::Invalid();
};

namespace handle_traits {

// Kernel handles where failure is NULL (processes, threads, tokens, events).
struct Kernel {
  using Type = HANDLE;
  static Type Invalid() { return nullptr; }
  static bool IsValid(Type h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
  static void Close(Type h) { CloseHandle(h); }
};
// Files, where failure is INVALID_HANDLE_VALUE.
struct File {
  using Type = HANDLE;
  static Type Invalid() { return INVALID_HANDLE_VALUE; }
  static bool IsValid(Type h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
  static void Close(Type h) { CloseHandle(h); }
};
struct Find {
  using Type = HANDLE;
  static Type Invalid() { return INVALID_HANDLE_VALUE; }
  static bool IsValid(Type h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
  static void Close(Type h) { FindClose(h); }
};
struct Key {
  using Type = HKEY;
  static Type Invalid() { return nullptr; }
  static bool IsValid(Type h) { return h != nullptr; }
  static void Close(Type h) { RegCloseKey(h); }
};
struct Module {
  using Type = HMODULE;
  static Type Invalid() { return nullptr; }
  static bool IsValid(Type h) { return h != nullptr; }
  static void Close(Type h) { FreeLibrary(h); }
};
struct Hook {
  using Type = HHOOK;
  static Type Invalid() { return nullptr; }
  static bool IsValid(Type h) { return h != nullptr; }
  static void Close(Type h) { UnhookWindowsHookEx(h); }
};
struct Icon {
  using Type = HICON;
  static Type Invalid() { return nullptr; }
  static bool IsValid(Type h) { return h != nullptr; }
  static void Close(Type h) { DestroyIcon(h); }
};
// Memory the system allocated for the caller with LocalAlloc (FormatMessage, CommandLineToArgvW).
struct LocalMemory {
  using Type = HLOCAL;
  static Type Invalid() { return nullptr; }
  static bool IsValid(Type h) { return h != nullptr; }
  static void Close(Type h) { LocalFree(h); }
};
template <typename T>
struct GdiObject {
  using Type = T;
  static Type Invalid() { return nullptr; }
  static bool IsValid(Type h) { return h != nullptr; }
  static void Close(Type h) { DeleteObject(h); }
};

}  // namespace handle_traits

using KernelHandle = ScopedObject<handle_traits::Kernel>;
using FileHandle = ScopedObject<handle_traits::File>;
using FindHandle = ScopedObject<handle_traits::Find>;
using KeyHandle = ScopedObject<handle_traits::Key>;
using ModuleHandle = ScopedObject<handle_traits::Module>;
using HookHandle = ScopedObject<handle_traits::Hook>;
using IconHandle = ScopedObject<handle_traits::Icon>;
using LocalMemoryHandle = ScopedObject<handle_traits::LocalMemory>;
using FontHandle = ScopedObject<handle_traits::GdiObject<HFONT>>;
using BitmapHandle = ScopedObject<handle_traits::GdiObject<HBITMAP>>;

// A started process: the process and its first thread, each with its owner (dropping
// them closes both handles; the process runs on).
struct ProcessHandles {
  KernelHandle process;
  KernelHandle thread;
};
