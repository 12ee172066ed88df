/*
 * Starts the command-line program as a child with its own environment and pipes, feeds it the
 * given input, collects both outputs and returns them with the exit status. runCli builds the
 * argument and environment arrays before it forks; then one poll loop in the parent serves the
 * pipes until both outputs reach their end, and after that the child is reaped.
 * amplifierEnvironment prepares the variables a caller hands to runCli so that the child sees the
 * emulated amplifier.
 */
#include "cli_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace {

// The -1 marks a pipe end as finished: the poll loop leaves it out, and a second call does
// nothing, which the three calls after the loop rely on.
void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

CliEnvironment amplifierEnvironment(const std::string& rootDir) {
  CliEnvironment environment;
  std::string preload = "libumockdev-preload.so.0";
  if (const char* old = std::getenv("LD_PRELOAD"); old && *old) preload += std::string(":") + old;
  environment.set["LD_PRELOAD"] = preload;
  environment.set["UMOCKDEV_DIR"] = rootDir;
  // A sanitized child must accept the preload library ahead of its runtime.
  std::string asan = "verify_asan_link_order=0";
  if (const char* old = std::getenv("ASAN_OPTIONS"); old && *old) asan = std::string(old) + ":" + asan;
  environment.set["ASAN_OPTIONS"] = asan;
  return environment;
}

CliRun runCli(const std::vector<std::string>& args, const std::string& input, const CliEnvironment& environment) {
  std::vector<std::string> envText;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    const std::string name = text.substr(0, text.find('='));
    if (!environment.set.count(name)) envText.push_back(text);
  }
  for (const auto& [name, value] : environment.set) envText.push_back(name + "=" + value);
  // The pointers are taken only once envText is complete, because a growing vector moves its
  // strings and would leave earlier pointers dangling. The argument array below follows the same
  // order.
  std::vector<char*> envp;
  for (std::string& text : envText) envp.push_back(text.data());
  envp.push_back(nullptr);

  std::vector<std::string> argText{ORV_CLI_PATH};
  argText.insert(argText.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& text : argText) argv.push_back(text.data());
  argv.push_back(nullptr);

  int inPipe[2], outPipe[2], errPipe[2];
  if (pipe2(inPipe, O_CLOEXEC) != 0 || pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) {
    throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
  }
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  if (child == 0) {
    // dup2 gives the child copies without the close-on-exec flag, while the original pipe ends
    // vanish at execve. A child that kept the write end of its own input would never see that
    // input end.
    dup2(inPipe[0], STDIN_FILENO);
    dup2(outPipe[1], STDOUT_FILENO);
    dup2(errPipe[1], STDERR_FILENO);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  ::close(inPipe[0]);
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  int toChild = inPipe[1];
  int fromOut = outPipe[0];
  int fromErr = errPipe[0];

  // The child may leave its input unread: a broken pipe must not end the test.
  std::signal(SIGPIPE, SIG_IGN);
  std::size_t written = 0;
  if (input.empty()) closeFd(toChild);

  CliRun run;
  char buffer[4096];
  while (fromOut >= 0 || fromErr >= 0) {
    pollfd fds[3];
    int count = 0;
    if (fromOut >= 0) fds[count++] = {fromOut, POLLIN, 0};
    if (fromErr >= 0) fds[count++] = {fromErr, POLLIN, 0};
    if (toChild >= 0) fds[count++] = {toChild, POLLOUT, 0};
    if (poll(fds, static_cast<nfds_t>(count), 60000) <= 0) {
      if (errno == EINTR) continue;
      kill(child, SIGKILL);
      break;
    }
    for (int i = 0; i < count; ++i) {
      if (!fds[i].revents) continue;
      if (fds[i].fd == toChild) {
        const ssize_t n = ::write(toChild, input.data() + written, input.size() - written);
        if (n > 0) written += static_cast<std::size_t>(n);
        if (n < 0 || written == input.size()) closeFd(toChild);
        continue;
      }
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      std::string& target = fds[i].fd == fromOut ? run.out : run.err;
      if (n > 0) {
        target.append(buffer, static_cast<std::size_t>(n));
      } else {
        closeFd(fds[i].fd == fromOut ? fromOut : fromErr);
      }
    }
  }
  closeFd(toChild);
  closeFd(fromOut);
  closeFd(fromErr);

  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // A failed execve shows as 127, and a child killed by SIGKILL after the loop gave up shows as
  // 128 + 9 = 137.
  if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.status = 128 + WTERMSIG(status);
  return run;
}
