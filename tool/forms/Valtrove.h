#pragma once
#include <functional>

// The program: the application, the main form and the spare message form,
// then the event loop. beforeRun, when given, runs once the forms exist
// (the demo adds its card controls there). Answers the exit code, 0.
int RunValtrove(int argc, char** argv, const std::function<void()>& beforeRun = {});
