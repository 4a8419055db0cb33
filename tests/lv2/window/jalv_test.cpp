// jalv, Debian's LV2 host, runs the installed bundle with its editor shown against JACK's dummy
// backend: a JACK server of the test's own (a private server name, so that parallel runs never
// meet), started and stopped here.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

bool onPath(const std::string& program) {
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// A child process with its output in a file; killed and reaped when still running at the end.
class Child {
public:
    Child(const std::vector<std::string>& arguments, const fs::path& output) {
        std::vector<char*> argv;
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Child() {
        if (pid_ > 0 && running()) stop(SIGKILL);
    }
    Child(const Child&) = delete;

    bool started() const { return pid_ > 0; }
    bool running() {
        if (pid_ <= 0 || reaped_) return false;
        if (waitpid(pid_, &status_, WNOHANG) == pid_) reaped_ = true;
        return !reaped_;
    }
    // Sends the signal and waits for the child; its exit status, or -1 when a signal ended it.
    int stop(int signal) {
        if (!running()) return exitStatus();
        kill(pid_, signal);
        waitpid(pid_, &status_, 0);
        reaped_ = true;
        return exitStatus();
    }
    // Interrupts the child until it exits, at most `attempts` times, a tenth of a second apart:
    // jalv's console closes a shown UI at the first interrupt and itself at the next.
    int interrupt(int attempts) {
        for (int attempt = 0; attempt < attempts && running(); ++attempt) {
            kill(pid_, SIGINT);
            for (int check = 0; check < 10 && running(); ++check) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return running() ? stop(SIGKILL) : exitStatus();
    }

private:
    int exitStatus() const { return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1; }
    pid_t pid_ = -1;
    int status_ = 0;
    bool reaped_ = false;
};

std::string contents(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(Jalv, RunsThePluginWithItsEditorShownOnJacksDummyBackend) {
#ifdef ORVEK_SANITIZED_BUILD
    GTEST_SKIP() << "jalv cannot load a plugin built with the sanitizers";
#endif
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == 0) GTEST_SKIP() << "needs an X display (scripts/test.sh runs these under xvfb-run)";
    for (const char* program : {"jalv", "jackd", "jack_wait"}) ASSERT_TRUE(onPath(program)) << program << " is missing";

    const std::string server = "orvek-lv2-test-" + std::to_string(getpid());
    const fs::path folder = fs::temp_directory_path() / server;
    fs::create_directories(folder);
    setenv("JACK_DEFAULT_SERVER", server.c_str(), 1);
    setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
    setenv("LV2_PATH", ORVEK_LV2_PATH ":/usr/lib/lv2", 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);

    Child jack({"jackd", "--no-realtime", "-n", server, "-d", "dummy", "-r", "48000", "-p", "256"}, folder / "jackd.log");
    ASSERT_TRUE(jack.started());
    ASSERT_EQ(std::system(("jack_wait -s " + server + " -w -t 10 >/dev/null").c_str()), 0) << contents(folder / "jackd.log");

    Child jalv({"jalv", "-s", "-n", "orvek-test", "urn:pelmar:orvek"}, folder / "jalv.log");
    ASSERT_TRUE(jalv.started());
    // A few seconds of the host's own running: its audio thread renders the plugin, its main
    // loop drives the editor's window.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const bool stillRunning = jalv.running();
    const int status = jalv.interrupt(50);
    const std::string log = contents(folder / "jalv.log");
    jack.stop(SIGTERM);

    EXPECT_TRUE(stillRunning) << log;
    EXPECT_EQ(status, 0) << log;
    EXPECT_NE(log.find("UI:           urn:pelmar:orvek#editor"), std::string::npos) << log;
    EXPECT_NE(log.find("Sample rate:  48000 Hz"), std::string::npos) << log;
    EXPECT_EQ(log.find("Orvek could not"), std::string::npos) << "the plugin reported a problem:\n" << log;
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

} // namespace
