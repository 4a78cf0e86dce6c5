// vm/sound.h: the speaker and the pauses of scripts: BEEP (45h), SOUND
// (EEh) and SLEEP (ECh), and delay_ms under them. The clock, the pause and
// the speaker are a swap point so tests put a fake clock in.
#pragma once
#include <cstddef>
#include <cstdint>

namespace vm {

struct SoundOps {
  int32_t (*now_ms)();                     // time of day in milliseconds
  void (*pause_ms)(int ms);                // lets the time pass without spinning
  void (*tone)(int duration, int divisor); // the speaker, by timer divisor
};
// null restores the platform's clock, sleep and speaker.
void sound_set_ops(const SoundOps* ops);

constexpr int kMsPerDay = 86400000;
constexpr int kBeepDivisor = 10847;       // about 110 Hz
constexpr int kBeepMs = 80;
constexpr int32_t kTimerHz = 1193180;

void beep();
// Waits 9n/10 milliseconds (the whole part), across midnight too.
void delay_ms(int n);

int beep_statement(uint8_t op, const uint8_t* operands, size_t n);   // 45h
int sound_statement(uint8_t op, const uint8_t* operands, size_t n);  // EEh: frequency, then duration
int delay_statement(uint8_t op, const uint8_t* operands, size_t n);  // ECh: milliseconds 0 to 30,000

}  // namespace vm
