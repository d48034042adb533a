#pragma once

// Runs the built vorlen-dat as a user would, capturing what it prints.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vorlen::test {

struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
};

inline std::string slurpAndRemove(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ::unlink(path.c_str());
    return text;
}

// Runs vorlen-dat with `args` in the folder `cwd` (the test's own when
// empty), with `input` on its standard input; its standard output goes to
// the file `outputTo` (/dev/full, say) when one is given.
inline CliRun vorlenDat(const std::vector<std::string>& args, const std::string& cwd = {},
                        const std::string& input = {}, const std::string& outputTo = {}) {
    char outName[] = "/tmp/vorlen-cli-out-XXXXXX";
    char errName[] = "/tmp/vorlen-cli-err-XXXXXX";
    char inName[] = "/tmp/vorlen-cli-in-XXXXXX";
    const int out = ::mkstemp(outName);
    const int err = ::mkstemp(errName);
    const int in = ::mkstemp(inName);
    if (::write(in, input.data(), input.size()) != static_cast<ssize_t>(input.size())) std::abort();
    ::lseek(in, 0, SEEK_SET);
    ::unlink(inName);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(outputTo.empty() ? out : ::open(outputTo.c_str(), O_WRONLY | O_CLOEXEC), 1);
        ::dup2(err, 2);
        ::dup2(in, 0);
        if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(127);
        std::vector<char*> argv{const_cast<char*>(VORLEN_DAT)};
        for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::execv(VORLEN_DAT, argv.data());
        ::_exit(127);
    }
    ::close(out);
    ::close(err);
    ::close(in);
    int status = 0;
    ::waitpid(child, &status, 0);
    CliRun run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = slurpAndRemove(outName);
    run.err = slurpAndRemove(errName);
    return run;
}

}  // namespace vorlen::test
