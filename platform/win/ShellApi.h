#pragma once
// Starting a program the way the shell's "open" verb did, without a shell:
// the program is dir/file exactly (no PATH search, no command line to
// parse), started in dir, with its standard streams on /dev/null and in a
// session of its own, so it outlives its starter and holds none of its
// descriptors, with no signal blocked or ignored. The child is reaped by a
// detached waiter.
#include "platform/win/WinTypes.h"

constexpr int SW_HIDE = 0;

// Above 32 when the program was started; 2 (file not found) or another small
// code otherwise. Only "open" (or a null verb) with no parameters is supported.
HINSTANCE ShellExecute(HWND hwnd, const char* operation, const char* file, const char* parameters,
                       const char* directory, int showCmd);
