// storage/memo_file_device.h: the .MB blocks and byte locks of an open
// logical file, as the memo layer's device (storage/memo_file.h).
#pragma once
#include <cstdint>

#include "storage/memo_file.h"

namespace storage {

constexpr int kMemoLockTries = 30 * 100 + 1;   // retry count 30, 5 ms apart

MemoDevice memo_device_for_file(int16_t lf);

}  // namespace storage
