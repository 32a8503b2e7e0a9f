// A simulated bus (k4bussim) for one test: started with its arguments, its terminal's path read
// from its first line, stopped and its report read when the test is done with it.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#ifndef K4_BUSSIM
#error "K4_BUSSIM names the simulator program"
#endif

class BusSimProcess {
public:
    // args as on its command line, e.g. {"--rate", "187500", "--masters", "2,5"}.
    BusSimProcess(std::vector<std::string> args, const std::string& reportPath) : m_report(reportPath) {
        args.insert(args.begin(), K4_BUSSIM);
        args.push_back("--report");
        args.push_back(reportPath);
        int out[2];
        if (::pipe(out) != 0)
            std::abort();
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::close(out[0]);
            ::close(out[1]);
            std::vector<char*> argv;
            for (std::string& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        std::string line;
        char c = 0;
        while (::read(out[0], &c, 1) == 1 && c != '\n')
            line.push_back(c);
        ::close(out[0]);
        if (line.rfind("PTY ", 0) == 0)
            m_path = line.substr(4);
    }
    ~BusSimProcess() { Stop(); }
    BusSimProcess(const BusSimProcess&) = delete;
    BusSimProcess& operator=(const BusSimProcess&) = delete;

    const std::string& Path() const { return m_path; }
    // "\Device\pts\7": the port as a device's ComDriverName names it.
    std::string DriverName() const {
        std::string name = "\\Device\\" + m_path.substr(5);
        for (char& ch : name)
            if (ch == '/')
                ch = '\\';
        return name;
    }
    // Stops it and returns a number of its report ("listenerBytes", ...), -1 when absent.
    long long Stop(const std::string& field = "listenerBytes") {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
            m_pid = -1;
        }
        std::ifstream in(m_report);
        std::stringstream text;
        text << in.rdbuf();
        const std::string s = text.str();
        const std::size_t at = s.find("\"" + field + "\": ");
        return at == std::string::npos ? -1 : std::atoll(s.c_str() + at + field.size() + 4);
    }

private:
    pid_t m_pid = -1;
    std::string m_path;
    std::string m_report;
};
