// views/view_startup.h: the views' part of start-up: the image array sized
// from the parameter block, and the switches read for the compiler and the
// pictures.
#pragma once

namespace views {

constexpr unsigned kParamImageCount = 24;   // parameter-block offset: number of image records
constexpr int kImageIndexLimit = 32767;     // image indexes are 16-bit

// Allocates and clears the image array (the count at parameter offset 24,
// at most kImageIndexLimit); no image is current afterwards.
void allocate_view_arrays();
// Builds the standard pictures and reads CHECKMEMORYFILE ("1": the debug
// dumps are written).
void init_compiler_and_pictures();

}  // namespace views
