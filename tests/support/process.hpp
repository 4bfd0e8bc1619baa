// Runs the real tavio binary as a child process: chosen environment, stdout and stderr captured,
// waiting for a line or for the exit, and a clean stop with SIGTERM.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <httplib.h>

extern char** environ;

namespace tavio::test {

class Process {
public:
    // `env` entries override the parent's environment; a nullopt value removes the variable.
    Process(const std::string& binary, const std::vector<std::string>& args,
            const std::map<std::string, std::optional<std::string>>& env) {
        int out[2], err[2];
        if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return;
        std::map<std::string, std::string> vars;
        for (char** e = environ; *e; ++e) {
            std::string kv = *e;
            auto eq = kv.find('=');
            if (eq != std::string::npos) vars[kv.substr(0, eq)] = kv.substr(eq + 1);
        }
        for (const auto& [k, v] : env) {
            if (v) vars[k] = *v;
            else vars.erase(k);
        }
        std::vector<std::string> env_strings;
        for (const auto& [k, v] : vars) env_strings.push_back(k + "=" + v);
        std::vector<char*> envp;
        for (auto& s : env_strings) envp.push_back(s.data());
        envp.push_back(nullptr);
        std::vector<std::string> argv_strings{binary};
        argv_strings.insert(argv_strings.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& s : argv_strings) argv.push_back(s.data());
        argv.push_back(nullptr);

        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], 1);
            ::dup2(err[1], 2);
            ::execve(binary.c_str(), argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(out[1]);
        ::close(err[1]);
        out_fd_ = out[0];
        err_fd_ = err[0];
    }
    ~Process() {
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            int st;
            ::waitpid(pid_, &st, 0);
        }
        if (out_fd_ >= 0) ::close(out_fd_);
        if (err_fd_ >= 0) ::close(err_fd_);
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // Reads output until stdout holds a line starting with `prefix`, the process ends, or the
    // time runs out. True when the line was seen.
    bool wait_for_stdout_line(const std::string& prefix, std::chrono::seconds limit = std::chrono::seconds(30)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            if (has_line(stdout_, prefix)) return true;
            if (!pump(100)) break;
        }
        return has_line(stdout_, prefix);
    }

    // Waits for the browser shell's address line and then for its server to answer a request,
    // so a stop that follows is never lost in the gap before the server loop runs.
    bool wait_until_serving(std::chrono::seconds limit = std::chrono::seconds(30)) {
        constexpr const char* prefix = "Tavio is listening on http://127.0.0.1:";
        if (!wait_for_stdout_line(prefix, limit)) return false;
        const auto at = stdout_.find(prefix) + std::strlen(prefix);
        const int port = std::atoi(stdout_.c_str() + at);
        httplib::Client client("127.0.0.1", port);
        client.set_connection_timeout(1);
        client.set_read_timeout(2);
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            if (client.Get("/")) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // Sends SIGTERM (when still running) and answers the exit status (-1 on a signal or timeout).
    int stop(std::chrono::seconds limit = std::chrono::seconds(20)) {
        if (!exited_) ::kill(pid_, SIGTERM);
        return wait(limit);
    }

    // Waits for the process to end on its own; the exit status, or -1.
    int wait(std::chrono::seconds limit = std::chrono::seconds(30)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!exited_ && std::chrono::steady_clock::now() < deadline) {
            pump(50);
            int st = 0;
            if (::waitpid(pid_, &st, WNOHANG) == pid_) {
                exited_ = true;
                status_ = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
            }
        }
        if (!exited_) return -1;
        // Drain what the process wrote before it ended.
        for (int i = 0; i < 100 && pump(10); ++i) {
        }
        return status_;
    }

    const std::string& out() const { return stdout_; }
    const std::string& err() const { return stderr_; }

private:
    static bool has_line(const std::string& text, const std::string& prefix) {
        std::size_t pos = 0;
        while (pos < text.size()) {
            auto nl = text.find('\n', pos);
            if (nl == std::string::npos) return false;
            if (text.compare(pos, prefix.size(), prefix) == 0) return true;
            pos = nl + 1;
        }
        return false;
    }

    // Reads what is available; false once both pipes are closed.
    bool pump(int timeout_ms) {
        pollfd fds[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
        if (out_fd_ < 0 && err_fd_ < 0) return false;
        if (::poll(fds, 2, timeout_ms) <= 0) return true;
        char buf[4096];
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n > 0) (i == 0 ? stdout_ : stderr_).append(buf, static_cast<std::size_t>(n));
            else {
                ::close(fds[i].fd);
                (i == 0 ? out_fd_ : err_fd_) = -1;
            }
        }
        return out_fd_ >= 0 || err_fd_ >= 0;
    }

    pid_t pid_ = -1;
    int out_fd_ = -1, err_fd_ = -1;
    bool exited_ = false;
    int status_ = -1;
    std::string stdout_, stderr_;
};

}  // namespace tavio::test
