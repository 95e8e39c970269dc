#pragma once
// A FUSE driver run in the foreground as a child of the test, so that
// unmounting can wait for it to have written everything back.
#include <string>
#include <sys/types.h>
#include <vector>

// Why FUSE cannot mount here, or "" when it can.
std::string FuseMissing();

class FuseMount {
public:
    FuseMount() = default;
    ~FuseMount() { Stop(); }
    FuseMount(const FuseMount&) = delete;
    FuseMount& operator=(const FuseMount&) = delete;
    // Runs the driver (its output thrown away) and waits until `point` is
    // mounted; "" or why it is not.
    std::string Start(const std::vector<std::string>& command, const std::string& point);
    // Unmounts and waits for the driver to end.
    void Stop();
    bool Running() const { return driver_ > 0; }

private:
    pid_t driver_ = -1;
    std::string point_;
};

// Whether `dir` is a mount point of this process.
bool Mounted(const std::string& dir);
