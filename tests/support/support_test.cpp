// The helpers that every test leans on.
#include "tests/support/support.h"

namespace qel::test {
namespace {

// A child is forked with its parent's results so far: a failure of the parent is not the child's.
TEST(Child, PassesOrFailsByItsOwnExpectationsAlone) {
  Signal ok;
  Child parent([&] {
    ADD_FAILURE() << "an expected failure, of the parent of the next two children";
    if (Child([] {}).passed() && !Child([] { ADD_FAILURE() << "an expected failure"; }).passed()) ok.post();
  });
  EXPECT_FALSE(parent.passed());
  EXPECT_TRUE(ok.wait());
  EXPECT_FALSE(Child([] { throw std::runtime_error("an expected exception"); }).passed());
}

}  // namespace
}  // namespace qel::test
