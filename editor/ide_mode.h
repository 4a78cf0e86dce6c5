// editor/ide_mode.h: the development environment's desktop (interface mode
// 142). Its loop runs the UI engine and hands every menu choice to the IDE's
// command table, which lies in the compiler above this layer and so comes
// as a hook filled by app/. The editor's own windows and keys come with the
// editor proper; until then the loop serves the IDE's menus on an empty
// desktop.
#pragma once
#include "system/hooks.h"

namespace editor {

constexpr int kIdeMode = 142;

struct IdeModeHooks {
  // One menu choice through the IDE's command table; a handler that leaves
  // the IDE changes the mode byte.
  int (*command)(int code) = nullptr;
};

// Part of EditorState (editor/editor_session.h).
struct IdeModeState {
  IdeModeHooks hooks;
};

IdeModeState& ide_mode();

// The handler of mode 142: returns when the mode byte changed (or, headless,
// when the input ended).
void ide_mode_loop();

// The IDE's desktop stops being the desktop in use (its Desktop command);
// an empty desktop then belongs to Main mode. The IDE loop takes it back.
void leave_ide_desktop();

sys::HookList editor_hook_list();

}  // namespace editor
