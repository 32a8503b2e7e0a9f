// A k4pgpc process for the tests that act on it while it runs: its standard input and output on
// pipes, read line by line, signalled, and waited for.
#pragma once

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

// One k4pgpc process with its standard input and output on pipes.
class Program {
public:
    // `input` is written to its standard input, which is then closed unless `keepInput`.
    Program(const std::vector<std::string>& args, const std::vector<std::string>& env,
            const std::string& input, bool keepInput = false) {
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(in[0], STDIN_FILENO);
            ::dup2(out[1], STDOUT_FILENO);
            ::dup2(out[1], STDERR_FILENO);
            for (int fd : {in[0], in[1], out[0], out[1]})
                ::close(fd);
            for (const std::string& e : env)
                ::putenv(const_cast<char*>(e.c_str()));
            std::vector<char*> argv{const_cast<char*>(K4PGPC_PATH)};
            for (const std::string& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(K4PGPC_PATH, argv.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        [[maybe_unused]] const ssize_t n = ::write(in[1], input.data(), input.size());
        if (keepInput)
            m_in = in[1];
        else
            ::close(in[1]);
        m_out = ::fdopen(out[0], "r");
    }
    ~Program() {
        if (m_in >= 0)
            ::close(m_in);
        CloseOutput();
        if (m_pid > 0 && !m_waited) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    // Reads lines until one equals `line`; false at the end of the output.
    bool WaitFor(const std::string& line) {
        for (std::string l; ReadLine(l);)
            if (l == line)
                return true;
        return false;
    }
    void Signal(int sig) const { ::kill(m_pid, sig); }
    // One more line on its standard input (kept open).
    void Send(const std::string& line) const {
        [[maybe_unused]] const ssize_t n = ::write(m_in, (line + "\n").data(), line.size() + 1);
    }
    void CloseOutput() {
        if (m_out != nullptr)
            std::fclose(m_out);
        m_out = nullptr;
    }
    // Reads the rest of the output and the exit status.
    int Finish() {
        for (std::string l; m_out != nullptr && ReadLine(l);) {
        }
        ::waitpid(m_pid, &m_status, 0);
        m_waited = true;
        return m_status;
    }
    const std::vector<std::string>& Lines() const { return m_lines; }
    bool Has(const std::string& line) const {
        for (const std::string& l : m_lines)
            if (l == line)
                return true;
        return false;
    }
    std::string Text() const {
        std::string all;
        for (const std::string& l : m_lines)
            all += l + "\n";
        return all;
    }

private:
    bool ReadLine(std::string& line) {
        char buffer[4096];
        if (m_out == nullptr || std::fgets(buffer, sizeof buffer, m_out) == nullptr)
            return false;
        line = buffer;
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        m_lines.push_back(line);
        return true;
    }
    pid_t m_pid = -1;
    int m_in = -1;
    FILE* m_out = nullptr;
    std::vector<std::string> m_lines;
    int m_status = -1;
    bool m_waited = false;
};
