// tests/builtins/notice_services_test.cpp: the quiet-notice list as scripts' code sees it.
#include <gtest/gtest.h>

#include "builtins/notice_services.h"

namespace {

TEST(SuppressedNotice, ListedNumbersOnly) {
  for (int n : {130, 132, 134, 136, 138, 139, 141, 142, 144, 148, 559, 560, 561, 565, 566, 568, 569, 570, 571, 573})
    EXPECT_EQ(builtins::suppressed_notice(n), 1) << n;
  for (int n : {131, 137, 140, 143, 146, 558, 562, 563, 564, 567, 572, 574, 295})
    EXPECT_EQ(builtins::suppressed_notice(n), 0) << n;
}

}  // namespace
