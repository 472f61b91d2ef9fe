#include "platform/win/ShellApi.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

extern char** environ;

namespace {

HINSTANCE Code(intptr_t value) { return reinterpret_cast<HINSTANCE>(value); }

}  // namespace

HINSTANCE ShellExecute(HWND, const char* operation, const char* file, const char* parameters, const char* directory,
                       int) {
  if (file == nullptr || file[0] == '\0') return Code(2);
  if (operation != nullptr && std::strcmp(operation, "open") != 0) return Code(31);
  if (parameters != nullptr && parameters[0] != '\0') return Code(31);
  std::error_code error;
  // Absolute, since the child changes into dir before it runs the program.
  const std::string dir =
      std::filesystem::absolute(directory != nullptr && directory[0] != '\0' ? directory : ".", error).string();
  if (error) return Code(3);
  const std::string path = dir + "/" + file;
  if (access(path.c_str(), X_OK) != 0) return Code(2);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  // A fresh start, as elsewhere: nothing the starting thread blocks or
  // handles is handed on (a broker that ignored SIGTERM could not be stopped).
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, path.c_str(), &actions, &attr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return Code(rc == ENOENT ? 2 : 5);

  // Reap it whenever it ends; the waiter touches nothing but the pid.
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return Code(42);
}
