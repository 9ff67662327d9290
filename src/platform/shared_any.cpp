#include "platform/shared_any.h"

std::shared_ptr<void> OwnShared(void* object, void (*destroy)(void*)) { return std::shared_ptr<void>(object, destroy); }
