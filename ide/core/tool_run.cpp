#include "ide/core/tool_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <thread>

extern char** environ;

namespace obrenta {

std::vector<std::string> CLineCutter::Feed(std::string_view bytes) {
    for (char c : bytes)
        if (c != '\0')
            m_pending += c;
    std::vector<std::string> lines;
    for (;;) {
        // The earliest line end counts: LF, CR LF, or a lone CR.
        size_t cr = m_pending.find('\r');
        size_t lf = m_pending.find('\n');
        std::string line;
        bool replaceNext = false;
        if (lf != std::string::npos && (cr == std::string::npos || lf < cr)) {
            line = m_pending.substr(0, lf);
            m_pending.erase(0, lf + 1);
        } else if (cr != std::string::npos) {
            if (cr + 1 == m_pending.size())
                break;  // the next bytes may bring its LF
            line = m_pending.substr(0, cr);
            bool pair = m_pending[cr + 1] == '\n';
            m_pending.erase(0, pair ? cr + 2 : cr + 1);
            replaceNext = !pair;
        } else {
            break;
        }
        lines.push_back(m_replace ? "\r" + line : line);
        m_replace = replaceNext;
    }
    return lines;
}

std::vector<std::string> CLineCutter::Finish() {
    std::vector<std::string> lines;
    if (!m_pending.empty())
        lines.push_back(std::move(m_pending));
    m_pending.clear();
    m_replace = false;
    return lines;
}

namespace {

struct RunRecord {
    int readFd = -1;
    pid_t pid = -1;
    int kind = 0;
    IToolSink* sink = nullptr;
};

// An exit status as the run's exit code; a child ended by a signal counts as
// failed with 128 plus the signal number.
int ExitCodeOf(int status) {
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return status;
}

// The reader thread: posts every line, then the end notice; owns the record.
void ReadOutput(std::unique_ptr<RunRecord> run) {
    CLineCutter cutter;
    char buffer[1024];
    int readError = 0;
    for (;;) {
        ssize_t n = ::read(run->readFd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            readError = errno;
        if (n <= 0)
            break;
        for (auto& line : cutter.Feed(std::string_view(buffer, static_cast<size_t>(n))))
            run->sink->PostLine(std::move(line), run->kind);
    }
    ::close(run->readFd);
    for (auto& line : cutter.Finish())
        run->sink->PostLine(std::move(line), run->kind);

    int status = 0;
    pid_t waited;
    do {
        waited = ::waitpid(run->pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    int exitCode = waited < 0 ? errno : ExitCodeOf(status);
    if (readError != 0)
        exitCode = readError;
    run->sink->PostFinished(exitCode, run->kind);
}

std::vector<char*> ArgvPointers(const std::vector<std::string>& argv) {
    std::vector<char*> pointers;
    for (const auto& arg : argv)
        pointers.push_back(const_cast<char*>(arg.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

// Starts the child with the pipe's write end as standard output and standard
// error and no standard input; returns 0 or the error code.
int SpawnChild(const ToolCommand& command, int writeFd, pid_t& pid) {
    if (command.argv.empty() || command.argv[0].empty())
        return ENOENT;
    posix_spawn_file_actions_t actions;
    if (int err = posix_spawn_file_actions_init(&actions))
        return err;
    int err = posix_spawn_file_actions_adddup2(&actions, writeFd, STDOUT_FILENO);
    if (!err)
        err = posix_spawn_file_actions_adddup2(&actions, writeFd, STDERR_FILENO);
    if (!err)
        err = posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (!err && !command.workingFolder.empty())
        err = posix_spawn_file_actions_addchdir_np(&actions, command.workingFolder.c_str());
    if (!err) {
        auto argv = ArgvPointers(command.argv);
        err = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    }
    posix_spawn_file_actions_destroy(&actions);
    return err;
}

}  // namespace

int CToolRun::Start(const ToolCommand& command, int kind, IToolSink& sink) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return errno;
    auto run = std::make_unique<RunRecord>();
    run->readFd = fds[0];
    run->kind = kind;
    run->sink = &sink;
    int err = SpawnChild(command, fds[1], run->pid);
    ::close(fds[1]);  // the pipe breaks when the child and its heirs have ended
    if (err) {
        ::close(fds[0]);
        sink.PostFinished(err, kind);
        return err;
    }
    pid_t pid = run->pid;
    try {
        std::thread(ReadOutput, std::move(run)).detach();
    } catch (const std::system_error& e) {
        // No reader: close the read end so the child does not block on a full
        // pipe, and reap it.
        ::close(fds[0]);
        int status;
        ::waitpid(pid, &status, 0);
        sink.PostFinished(e.code().value(), kind);
        return e.code().value();
    }
    return 0;
}

std::string FormatSystemErrorMessage(int error) {
    char buffer[256];
    const char* text = strerror_r(error, buffer, sizeof buffer);
    return text ? std::string(text) : std::string();
}

}  // namespace obrenta
