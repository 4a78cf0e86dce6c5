// tests/compiler/roundtrip_support.h: what the tests that compile code and
// run it on the machine share: a built-in name table holding IIF.
#pragma once
#include <gtest/gtest.h>

#include <string_view>
#include <utility>

#include "compiler/builtin_names.h"

namespace compiler_test {

inline const compiler::BuiltinNames& roundtrip_names() {
  static compiler::BuiltinNames t = [] {
    const std::pair<std::string_view, int> list[] = {{"IIF", 65}};
    compiler::BuiltinNames b;
    EXPECT_TRUE(compiler::builtin_names_from_list(list, &b).ok());
    return b;
  }();
  return t;
}

}  // namespace compiler_test
