// Stands in for `trundlo --replay FILE --headless --summary` in the backend's tests. The "replay" is
// a line of text that says how to behave:
//   score N          print a summary with score N
//   refuse           refuse the replay, with a message, as for a malformed one
//   silent           end well but print no summary
//   sleep S N        sleep S seconds, then score N
//   spin S N         burn S seconds of CPU time, then score N
//   alloc M N        take and touch M MiB of memory, then score N
//   flood B N        print B bytes of noise, then score N
// It refuses to run when it was not called as the game's replay is, or when it inherited a
// descriptor beyond stdin, stdout and stderr.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

int Refuse(const std::string& why) {
    std::cerr << "stand-in: " << why << "\n";
    return 1;
}

void PrintScore(long score) {
    std::cout << "{\"frames\":600,\"score\":" << score << "}" << std::endl;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() < 6 || args[0] != "--replay" || args[2] != "--headless" || args[3] != "--summary" ||
        args[4] != "--data")
        return Refuse("called with unexpected arguments");
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        const int fd = std::stoi(entry.path().filename().string());
        // The one the directory listing itself holds open is the highest.
        if (fd > 2 &&
            std::filesystem::read_symlink(entry.path()).string().find("/proc/") == std::string::npos)
            return Refuse("inherited descriptor " + std::to_string(fd));
    }
    std::ifstream file(args[1]);
    std::string word;
    file >> word;
    if (word == "score") {
        long score = 0;
        file >> score;
        PrintScore(score);
        return 0;
    }
    if (word == "refuse") return Refuse("not a replay: unknown format");
    if (word == "silent") return 0;
    long amount = 0;
    long score = 0;
    file >> amount >> score;
    if (word == "sleep") {
        std::this_thread::sleep_for(std::chrono::seconds(amount));
    } else if (word == "spin") {
        volatile unsigned long sink = 0;
        while (std::clock() < amount * CLOCKS_PER_SEC) sink = sink + 1;
    } else if (word == "alloc") {
        std::vector<char*> chunks;
        for (long taken = 0; taken < amount; taken += 8) {
            char* chunk = new char[8 << 20];
            std::memset(chunk, 1, 8 << 20);
            chunks.push_back(chunk);
        }
    } else if (word == "flood") {
        const std::string line(1023, 'x');
        for (long printed = 0; printed < amount; printed += 1024) std::cout << line << "\n";
    } else {
        return Refuse("unknown stand-in word '" + word + "'");
    }
    PrintScore(score);
    return 0;
}
