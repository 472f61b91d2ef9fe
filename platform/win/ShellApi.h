#pragma once
// Starting a program the way the shell's "open" verb did, without a shell:
// the program is dir/file exactly (no PATH search, no command line to
// parse), started in dir, with its standard streams on /dev/null and in a
// session of its own, so it outlives its starter and holds none of its
// descriptors, with no signal blocked or ignored. The child is reaped by a
// detached waiter.
//
// Only a program that nobody else could have put there is started: a regular
// file (not a link) owned by this user or root and writable by nobody but its
// owner. The file checked is the file run, so it cannot be swapped between.
#include "platform/win/WinTypes.h"

#include <string>

constexpr int SW_HIDE = 0;
constexpr int SE_ERR_FNF = 2;
constexpr int SE_ERR_ACCESSDENIED = 5;

// Above 32 when the program was started; SE_ERR_FNF (no such program),
// SE_ERR_ACCESSDENIED (a program refused as above, or one that is there but
// cannot be run) or another small code otherwise, with the reason in refusal
// when given. Only "open" (or a null verb) with no parameters is supported.
// The program is run through /proc/self/fd.
HINSTANCE ShellExecute(HWND hwnd, const char* operation, const char* file, const char* parameters,
                       const char* directory, int showCmd, std::string* refusal = nullptr);
