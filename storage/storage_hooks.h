// storage/storage_hooks.h: the table engine's hooks, the calls it makes up
// into the layers above it, as one hook list (system/hooks.h) for the
// wiring test.
#pragma once
#include "system/hooks.h"

namespace storage {

sys::HookList storage_hook_list();

}  // namespace storage
