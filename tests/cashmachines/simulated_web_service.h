#pragma once
// The web services of the web-service cash machines, simulated by Python scripts of sim/ on
// loopback over HTTPS, and the shipped web-request plug-in the drivers run against them.
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "foundation/json/json_value.h"
#include "support/source_tree.h"

namespace cash_web {

namespace fs = std::filesystem;

inline std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline fs::path Plugin() {
    char exe[PATH_MAX] = {};
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    return fs::path(std::string(exe, n > 0 ? n : 0)).parent_path().parent_path() / "plugins" / "http_client";
}

// A simulated service (a script of sim/) as a child process; its folder holds its certificates,
// scenario and ledger.
class SimulatedService {
  public:
    SimulatedService(const char* script_name, const fs::path& folder) : folder_(folder) {
        const fs::path script = SourceTreePath(std::string("tests/cashmachines/sim/") + script_name);
        int out[2];
        if (pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
            execlp("python3", "python3", script.c_str(), folder.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        // It prints its port once it listens.
        char line[32] = {};
        FILE* from = fdopen(out[0], "r");
        if (from && std::fgets(line, sizeof line, from)) port = std::atoi(line);
        if (from) fclose(from);
    }
    ~SimulatedService() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    void Scenario(const std::string& json) {
        std::ofstream(folder_ / "scenario.json") << json;
        std::remove((folder_ / "queries.log").c_str());
    }
    int64_t Ledger(const char* side) const {
        const std::optional<JsonValue> ledger = JsonValue::Parse(ReadAll(folder_ / "ledger.json"));
        return ledger ? ledger->MemberInt64(side, -1) : -1;
    }
    std::string Queries() const { return ReadAll(folder_ / "queries.log"); }

    int port = 0;

  private:
    fs::path folder_;
    pid_t pid_ = -1;
};

}  // namespace cash_web
