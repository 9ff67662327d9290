// The owning handle of every model object and singleton: reference-counted, the
// count changed atomically, the object deleted when the last handle goes.
#pragma once

#include <memory>
#include <type_traits>
#include <utility>

template <typename T>
using shared_any = std::shared_ptr<T>;

// Every object the program makes shared has one control block type: the object as
// void* with the function that deletes it. make_shared, or a shared_ptr of new T, makes
// a control block type for each T (five functions, their unwind entries and a table:
// about 250 bytes each). If the control block cannot be allocated, |destroy| deletes
// the object before the error propagates.
std::shared_ptr<void> OwnShared(void* object, void (*destroy)(void*));

template <typename T>
void DeleteShared(void* object) {
  delete static_cast<T*>(object);
}

// A new T, in place of std::make_shared<T>.
template <typename T, typename... Args>
shared_any<T> MakeShared(Args&&... args) {
  T* object = new T(std::forward<Args>(args)...);
  return shared_any<T>(OwnShared(object, &DeleteShared<T>), object);
}

// A new T owned through its base and deleted through the base's virtual destructor, so
// that the types of one family also share the function that deletes them.
template <typename Base, typename T, typename... Args>
shared_any<Base> MakeAs(Args&&... args) {
  static_assert(std::has_virtual_destructor<Base>::value, "deleted through its base");
  Base* object = new T(std::forward<Args>(args)...);
  return shared_any<Base>(OwnShared(object, &DeleteShared<Base>), object);
}
