// views/view_startup.h: the views' part of start-up: the parameter that
// sizes the image array, and the switches read for the compiler and the
// pictures.
#pragma once

namespace views {

constexpr unsigned kParamImageCount = 24;   // parameter-block offset: number of image records
constexpr int kImageIndexLimit = 32767;     // image indexes are 16-bit

// The image array and the other view arrays: init_view_arrays
// (views/image_desktop.h).
// Builds the standard pictures and reads CHECKMEMORYFILE ("1": the debug
// dumps are written).
void init_compiler_and_pictures();

}  // namespace views
