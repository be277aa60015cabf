// How the program's memory is laid out for speed: set once, first thing in main.
#pragma once

namespace vek {

// Frames, pictures and sound buffers come from one heap reserve backed by large
// pages, and are reused there, instead of each taking a fresh mapping: on a virtual
// machine the first touch of each fresh 4 KB page was most of the start-up's time.
// It changes what the process's allocator does, so only the program's main calls it.
void PrepareProcessHeap();

}  // namespace vek
