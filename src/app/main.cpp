#include <malloc.h>

#include "app/startup.h"

int main(int argc, char** argv) {
    // The day's records sit in arrays that are moved as they grow. With the C library's sliding
    // threshold the old copies of such arrays would come from the heap and stay there once freed;
    // a fixed one gives every block of 256 KiB or more a mapping of its own, returned when freed.
    (void)mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    RunProgram(argc, argv);
}
