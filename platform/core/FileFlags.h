#pragma once
#include <fcntl.h>

// Linux files have no text mode: the binary and text open flags of the
// Windows run-time library change nothing here.
#ifndef O_BINARY
#define O_BINARY 0
#endif
#ifndef O_TEXT
#define O_TEXT 0
#endif
