// Every shared object has one control block type: each is still deleted exactly once,
// as the type it was made as, when its last handle goes.
#include <gtest/gtest.h>

#include "platform/shared_any.h"

namespace {

struct Base {
  virtual ~Base() = default;
};

// Counts its deletions in the caller's counter.
struct Counted : Base {
  explicit Counted(int* deletions) : deletions_(deletions) {}
  ~Counted() override { ++*deletions_; }
  int* deletions_;
};

}  // namespace

TEST(SharedAny, TheLastHandleDeletesTheObjectOnceAsWhatItWasMadeAs) {
  int as_itself = 0;
  int through_base = 0;
  {
    shared_any<Counted> object = MakeShared<Counted>(&as_itself);
    shared_any<Base> member = MakeAs<Base, Counted>(&through_base);
    const shared_any<Counted> copy = object;
    shared_any<Base> moved = std::move(member);
    EXPECT_EQ(copy.get(), object.get());
    EXPECT_EQ(object.use_count(), 2);
    EXPECT_EQ(moved.use_count(), 1);
    object.reset();
    EXPECT_EQ(as_itself, 0);
    EXPECT_EQ(copy->deletions_, &as_itself);
  }
  EXPECT_EQ(as_itself, 1);
  EXPECT_EQ(through_base, 1);
}
