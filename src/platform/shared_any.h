// The owning handle of every model object and singleton: reference-counted, the
// count changed atomically, the object deleted when the last handle goes.
#pragma once

#include <memory>
#include <type_traits>
#include <utility>

template <typename T>
using shared_any = std::shared_ptr<T>;

// A new T owned through its base. The types of one family then share one control block
// type, where make_shared makes one for each (about 250 bytes of code and tables).
template <typename Base, typename T, typename... Args>
shared_any<Base> MakeAs(Args&&... args) {
  static_assert(std::has_virtual_destructor<Base>::value, "deleted through its base");
  return shared_any<Base>(static_cast<Base*>(new T(std::forward<Args>(args)...)));
}
