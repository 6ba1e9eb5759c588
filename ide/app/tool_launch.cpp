#include "ide/app/tool_launch.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <thread>

extern char** environ;

namespace obrenta {

namespace {

const char kTerminalEmulator[] = "x-terminal-emulator";

bool IsExecutableOnPath(std::string_view name) {
    const char* path = std::getenv("PATH");
    std::string_view folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (!folders.empty()) {
        size_t colon = folders.find(':');
        std::string folder(folders.substr(0, colon));
        folders = colon == std::string_view::npos ? std::string_view() : folders.substr(colon + 1);
        std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + std::string(name);
        if (::access(candidate.c_str(), X_OK) == 0)
            return true;
    }
    return false;
}

}  // namespace

bool HaveTerminalEmulator() { return IsExecutableOnPath(kTerminalEmulator); }

std::vector<std::string> TerminalWindowArgv(const std::vector<std::string>& argv, bool haveTerminal) {
    if (!haveTerminal)
        return argv;
    std::vector<std::string> result{kTerminalEmulator, "-e"};
    result.insert(result.end(), argv.begin(), argv.end());
    return result;
}

int LaunchInTerminalWindow(const ToolCommand& command) {
    if (command.argv.empty() || command.argv[0].empty())
        return ENOENT;
    bool haveTerminal = HaveTerminalEmulator();
    std::vector<std::string> argv = TerminalWindowArgv(command.argv, haveTerminal);
    std::vector<char*> pointers;
    for (std::string& arg : argv)
        pointers.push_back(arg.data());
    pointers.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    if (int err = posix_spawn_file_actions_init(&actions))
        return err;
    int err = 0;
    // Without a window the program gets no console: its input is empty.
    if (!haveTerminal)
        err = posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (!err && !command.workingFolder.empty())
        err = posix_spawn_file_actions_addchdir_np(&actions, command.workingFolder.c_str());
    pid_t pid = 0;
    if (!err)
        err = posix_spawnp(&pid, pointers[0], &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (err)
        return err;
    std::thread([pid] {
        int status;
        ::waitpid(pid, &status, 0);
    }).detach();
    return 0;
}

}  // namespace obrenta
