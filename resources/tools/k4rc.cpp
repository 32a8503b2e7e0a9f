// k4rc: the build-time resource compiler. Turns one or more *.k4rc files into the C++ source of
// one module's resource table. Usage: k4rc -o OUT.cpp [-d DEPFILE] FILE.k4rc...
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "resources/tools/K4rcParser.h"

namespace {

// Make-style dependency file, so that the build reruns k4rc when an embedded binary changes.
std::string DepEscape(const std::string& path) {
    std::string out;
    for (char c : path) {
        if (c == ' ' || c == '#' || c == '\\')
            out += '\\';
        if (c == '$')
            out += '$';
        out += c;
    }
    return out;
}

bool WriteFile(const std::string& path, const std::string& text) {
    // Written beside and renamed, so that a failed run never leaves half a table for the build.
    std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out || !(out << text) || !out.flush())
            return false;
    }
    return std::rename(temp.c_str(), path.c_str()) == 0;
}

int Usage() {
    std::cerr << "usage: k4rc -o OUT.cpp [-d DEPFILE] FILE.k4rc...\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::string output, depfile;
    std::vector<std::string> inputs;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if ((a == "-o" || a == "-d") && i + 1 < argc)
            (a == "-o" ? output : depfile) = argv[++i];
        else if (!a.empty() && a[0] == '-')
            return Usage();
        else
            inputs.push_back(a);
    }
    if (output.empty() || inputs.empty())
        return Usage();

    k4rc::ResourceSet set;
    for (const std::string& file : inputs) {
        std::string error;
        if (!k4rc::ParseFile(file, set, error)) {
            std::cerr << error << "\n";
            return 1;
        }
    }
    if (!WriteFile(output, k4rc::GenerateCpp(set))) {
        std::cerr << "k4rc: cannot write " << output << "\n";
        return 1;
    }
    if (!depfile.empty()) {
        std::string deps = DepEscape(output) + ":";
        for (const std::string& file : inputs)
            deps += " \\\n  " + DepEscape(file);
        for (const k4rc::Binary& b : set.binaries)
            deps += " \\\n  " + DepEscape(b.path.string());
        if (!WriteFile(depfile, deps + "\n")) {
            std::cerr << "k4rc: cannot write " << depfile << "\n";
            return 1;
        }
    }
    return 0;
}
