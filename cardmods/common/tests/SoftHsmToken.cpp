/*
 * Sets up a software token for the tests: the constructor writes a configuration into a temporary
 * folder, points the environment at it and runs softhsm2-util to initialise the token. Run starts
 * the program without a shell and throws when it fails, so a constructed object means the tool
 * reported success.
 */
#include "cardmods/common/tests/SoftHsmToken.h"

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

extern char** environ;

namespace {

// Runs a program with its output in a log file; throws with the log when it fails.
void Run(std::vector<std::string> arguments, const std::string& logPath) {
  std::vector<char*> argv;
  // The pointers lead into the strings of arguments, which must stay unchanged until the spawn;
  // the list ends with a null pointer.
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Standard error joins the log opened just before as standard output, so the order of the two
  // actions matters.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("cannot start " + arguments[0]);
  int status = 0;
  // A signal can interrupt the wait; only then is it repeated.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::ifstream log(logPath);
    std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    throw std::runtime_error(arguments[0] + " failed: " + text);
  }
}

}  // namespace

SoftHsmToken::SoftHsmToken() {
  const std::filesystem::path folder = m_folder.Path();
  std::filesystem::create_directory(folder / "tokens");
  const std::string config = (folder / "softhsm2.conf").string();
  {
    std::ofstream out(config);
    out << "directories.tokendir = " << (folder / "tokens").string() << "\n"
        << "objectstore.backend = file\n"
        << "log.level = ERROR\n"
        << "slots.removable = false\n";
    if (!out) throw std::runtime_error("cannot write " + config);
  }
  // Must come before Run, whose child process inherits this environment.
  setenv("SOFTHSM2_CONF", config.c_str(), 1);
  Run({"softhsm2-util", "--init-token", "--free", "--label", kLabel, "--so-pin", kSoPin, "--pin",
       kUserPin},
      (folder / "init-token.log").string());
}

const char* SoftHsmToken::ModulePath() { return ZEL_SOFTHSM_MODULE; }
