#include "platform/win/ShellApi.h"

#include "platform/core/CheckedFile.h"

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

HINSTANCE Refused(std::string* refusal, const std::string& why, intptr_t code) {
  if (refusal != nullptr) *refusal = why;
  return Code(code);
}

}  // namespace

HINSTANCE ShellExecute(HWND, const char* operation, const char* file, const char* parameters, const char* directory,
                       int, std::string* refusal) {
  if (file == nullptr || file[0] == '\0') return Refused(refusal, "no program named", SE_ERR_FNF);
  if (operation != nullptr && std::strcmp(operation, "open") != 0) return Refused(refusal, "not \"open\"", 31);
  if (parameters != nullptr && parameters[0] != '\0') return Refused(refusal, "parameters given", 31);
  std::error_code error;
  // Absolute, since the child changes into dir before it runs the program.
  const std::string dir =
      std::filesystem::absolute(directory != nullptr && directory[0] != '\0' ? directory : ".", error).string();
  if (error) return Refused(refusal, "no such folder", 3);
  const std::string path = dir + "/" + file;

  platform::FileRule rule;
  rule.ownedByUser = true;
  rule.orByRoot = true;
  rule.notWritableByOthers = true;
  const platform::CheckedFile program = platform::OpenCheckedFile(path.c_str(), O_PATH, 0, rule);
  if (program.fd < 0) {
    if (program.refusal == platform::FileRefusal::Failed && program.error == ENOENT)
      return Refused(refusal, "not found", SE_ERR_FNF);
    return Refused(refusal, platform::CheckedFileError(program), SE_ERR_ACCESSDENIED);
  }
  // Run through the descriptor that was checked, never the name again. The
  // child keeps it open (a script's interpreter reads the program through it).
  const std::string byDescriptor = "/proc/self/fd/" + std::to_string(program.fd);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  posix_spawn_file_actions_adddup2(&actions, program.fd, program.fd);  // the same number: only clears close-on-exec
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
  const int rc = posix_spawn(&pid, byDescriptor.c_str(), &actions, &attr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  close(program.fd);
  if (rc != 0) {
    // The program is there: never the quiet "not found", whatever the
    // system said (a missing interpreter, or no /proc to run it through).
    const bool noProc = rc == ENOENT && access("/proc/self/fd", F_OK) != 0;
    return Refused(refusal, noProc ? std::string("cannot be started without /proc")
                                   : std::string("cannot be started: ") + std::strerror(rc),
                   SE_ERR_ACCESSDENIED);
  }

  // Reap it whenever it ends; the waiter touches nothing but the pid.
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return Code(42);
}
