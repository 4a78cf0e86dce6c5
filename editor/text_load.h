// editor/text_load.h: a text file into a session's forward copy and back,
// in text mode done by hand: a CR LF pair on disk is one LF in the store and
// every LF is written back as CR LF. A lone CR and a Ctrl-Z are characters
// like any other, and a last line without a line end stays without one.
#pragma once
#include <cstdint>

namespace editor {

// Reads the DOS file `handle` from its current place to its end into the
// current session (which must have its forward copy), counting its display
// lines; the window shows the first page as soon as it is loaded. 0, or -1
// after message 406 (the copy could not be written) or 407.
int editor_load_text(int handle);
// Writes the current session's text to the DOS file `handle` from its
// current place. Answers the bytes written, -1 when a write fell short.
int64_t editor_save_text(int handle);

}  // namespace editor
