// bench/number_text_bench.cpp: the number and currency layouts that table
// views and reports call once per shown value.
#include <benchmark/benchmark.h>

#include <string>

#include "vm/number_text.h"
#include "vm/vm_state.h"

namespace {

// Each benchmark resets the vm state, builds any format word it needs once outside the timed loop,
// and formats a changing value into one reused string.
void BM_FormatNumberFixed(benchmark::State& state) {
  vm::vm_reset_for_tests();
  vm::FormatWord w = vm::format_word_number(14, 2, 0, 0, 0x0C, 2, false);
  std::string out;
  double x = 1234567.891;
  for (auto _ : state) {
    benchmark::DoNotOptimize(vm::format_number(x, &out, w, 0));
    x += 0.37;
  }
}
BENCHMARK(BM_FormatNumberFixed);

void BM_FormatCurrency(benchmark::State& state) {
  vm::vm_reset_for_tests();
  vm::FormatWord w = vm::format_word_currency(14, 2, 1, 0, 0x0C, 3, false);
  std::string out;
  double x = -98765.4321;
  for (auto _ : state) {
    benchmark::DoNotOptimize(vm::format_currency(x, &out, w));
    // Starting below zero, x turns positive at about the 266,934th step, so longer runs time both
    // signs.
    x += 0.37;
  }
}
BENCHMARK(BM_FormatCurrency);

void BM_NumberGeneral(benchmark::State& state) {
  vm::vm_reset_for_tests();
  std::string out;
  double x = 0.1;
  for (auto _ : state) {
    vm::number_to_text_general(x, &out);
    benchmark::DoNotOptimize(out.data());
    // Growth by a factor changes the digits and also the magnitude, about one decimal place per
    // 23,000 iterations.
    x *= 1.0001;
  }
}
BENCHMARK(BM_NumberGeneral);

}  // namespace
