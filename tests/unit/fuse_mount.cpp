#include "fuse_mount.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

std::string FuseMissing() {
    if (access("/dev/fuse", R_OK | W_OK) != 0) return "no /dev/fuse here (or no access to it): FUSE cannot mount";
    return "";
}

bool Mounted(const std::string& dir) {
    std::ifstream mounts("/proc/self/mounts");
    std::string device, point, rest;
    while (mounts >> device >> point && std::getline(mounts, rest))
        if (point == dir) return true;
    return false;
}

namespace {

// The cards are mounted in a mount namespace of this test's own, made once. A namespace
// made elsewhere while a card is mounted (a container or a sandboxed service starting,
// another test run's root) would otherwise hold a copy of the mount, and the driver, which
// ends only once the kernel lets go of its file system, would wait for that namespace to
// end. Where the test may not make one (not root), the cards are mounted as before.
void KeepMountsToThisTest() {
    static const bool done = [] {
        return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    }();
    (void)done;
}

}  // namespace

std::string FuseMount::Start(const std::vector<std::string>& command, const std::string& point) {
    if (const std::string missing = FuseMissing(); !missing.empty()) return missing;
    KeepMountsToThisTest();
    Stop();
    point_ = point;
    driver_ = fork();
    if (driver_ < 0) return "cannot fork";
    if (driver_ == 0) {
        if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(126);
        std::vector<char*> argv;
        for (const std::string& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    for (int i = 0; i < 400; ++i) {
        if (Mounted(point)) return "";
        int status = 0;
        if (waitpid(driver_, &status, WNOHANG) == driver_) {
            driver_ = -1;
            const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return command[0] + " ended with status " + std::to_string(code) +
                   (code == 127 ? " (not found: is it installed?)" : "") + " before " + point + " was mounted";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    Stop();
    return command[0] + " did not mount " + point + " within 10 s";
}

void FuseMount::Stop() {
    if (driver_ <= 0) return;
    if (Mounted(point_) && std::system(("umount '" + point_ + "'").c_str()) != 0) kill(driver_, SIGTERM);
    if (!Mounted(point_)) {
        int status = 0;
        waitpid(driver_, &status, 0);
    } else {
        kill(driver_, SIGKILL);
        waitpid(driver_, nullptr, 0);
        if (std::system(("umount -l '" + point_ + "'").c_str()) != 0) { /* nothing more to try */ }
    }
    driver_ = -1;
}
