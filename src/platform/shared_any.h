// The owning handle of every model object and singleton: reference-counted, the
// count changed atomically, the object deleted when the last handle goes.
#pragma once

#include <memory>

template <typename T>
using shared_any = std::shared_ptr<T>;
