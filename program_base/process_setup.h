// What every program does first, before it opens anything.
#pragma once

// Makes sure descriptors 0, 1 and 2 are open (on /dev/null where they are not),
// so that no file the program opens takes their place, and lets a file-size
// limit surface as a failed write instead of a signal, and keeps every thread's
// allocations in one heap. Call before anything else.
void prepare_process();
