/*
 * Builds the fixtures the tests run on: temporary trees, raw files, patterned save bytes, and
 * child processes for steps that change user or mounts. Those steps alter the whole calling
 * process for good, so they belong inside InChild or CaptureInChild, where the change ends with
 * the child. Changing the user, the immutable attribute or the mounts needs root's privileges.
 */
#include "test_support.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <grp.h>
#include <iterator>
#include <stdexcept>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

TempDir::TempDir() {
    std::string templ = "/tmp/sorvanta-test-XXXXXX";
    if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
    path_ = templ;
    // mkdtemp creates the folder with mode 0700; a child that has dropped to another user could
    // not enter it without this.
    chmod(path_.c_str(), 0755);
}

TempDir::~TempDir() {
    // Even root cannot delete an immutable file, so the attribute is cleared first. The semicolon
    // lets rm run even when chattr fails.
    const std::string cmd = "chattr -R -i '" + path_ + "' 2>/dev/null; rm -rf '" + path_ + "'";
    if (std::system(cmd.c_str()) != 0) { /* best effort */ }
}

std::vector<std::string> TempDir::Entries() const {
    std::vector<std::string> names;
    // Each pending entry is empty or ends in a slash, so sub + name is already the relative path:
    // "" yields "a" and queues "a/", which yields "a/b". Folders that cannot be opened are
    // skipped.
    std::vector<std::string> pending = {""};
    while (!pending.empty()) {
        const std::string sub = pending.back();
        pending.pop_back();
        DIR* d = opendir((path_ + "/" + sub).c_str());
        if (!d) continue;
        while (const dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name == "." || name == "..") continue;
            names.push_back(sub + name);
            if (e->d_type == DT_DIR) pending.push_back(sub + name + "/");
        }
        closedir(d);
    }
    // readdir promises no order, and callers need a list they can compare.
    std::sort(names.begin(), names.end());
    return names;
}

void WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write fixture " + path);
}

Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

bool PathExists(const std::string& path) {
    struct stat st {};
    // lstat does not follow links, so a dangling symlink counts as existing.
    return lstat(path.c_str(), &st) == 0;
}

Bytes SaveBytes(std::size_t size, bool identified) {
    Bytes bytes(size);
    // The pattern repeats every 251 bytes, out of step with power-of-two block sizes, so shifted
    // or swapped blocks do not look alike. It starts 3, 10, 17.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>((i * 7 + 3) % 251);
    // Keep both marker positions clear of their marker values.
    for (std::size_t pos : {layout::Block, layout::Block + 1})
        if (pos < size) bytes[pos] = 0x11;
    if (identified)
        for (std::size_t i = 0; i < layout::Identification.size() && layout::Id + i < size; ++i)
            bytes[layout::Id + i] = layout::Identification[i];
    return bytes;
}

Bytes ConvertedBytes(Bytes input) {
    input.resize(layout::Image, 0);
    std::copy(layout::ConvertBlock.begin(), layout::ConvertBlock.end(), input.begin() + layout::Block);
    return input;
}

int InChild(const std::function<int()>& fn) {
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    // _exit skips the exit handlers and stdio buffers inherited from the parent, so pending output
    // is not printed twice. Only the low 8 bits of the result reach the parent.
    if (pid == 0) _exit(fn());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void BecomeNobody() {
    // Groups go first and the user last, because after setuid the process may no longer change its
    // groups. Exit code 99 ends the child rather than letting it carry on with its old rights.
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(99);
}

void BecomeUser(unsigned uid, unsigned gid, const std::vector<unsigned>& groups) {
    const std::vector<gid_t> list(groups.begin(), groups.end());
    if (setgroups(list.size(), list.data()) != 0 || setgid(gid) != 0 || setuid(uid) != 0) _exit(99);
}

Immutable::Immutable(std::string path) : path_(std::move(path)) {
    if (std::system(("chattr +i '" + path_ + "'").c_str()) != 0)
        throw std::runtime_error("chattr +i failed on " + path_);
}

Immutable::~Immutable() {
    if (std::system(("chattr -i '" + path_ + "'").c_str()) != 0) { /* best effort */ }
}

std::string CaptureInChild(const std::function<std::string()>& fn) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        close(fds[0]);
        std::string out;
        try {
            out = fn();
        } catch (const std::exception& e) {
            // The exception becomes part of the text, since the child exits with 0 either way.
            out = std::string("exception: ") + e.what();
        }
        // write may accept only part of the text, so the loop resumes at the first unsent byte.
        for (std::size_t done = 0; done < out.size();) {
            const ssize_t n = write(fds[1], out.data() + done, out.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        _exit(0);
    }
    // While the parent holds this end open, its read loop would never see end of file.
    close(fds[1]);
    std::string result;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) result.append(buf, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    // Waiting comes after reading: a child with more text than the pipe holds blocks in write
    // until the parent drains it.
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status)) result += "\n(child killed by signal " + std::to_string(WTERMSIG(status)) + ")";
    return result;
}

void MountSmallTmpfs(const std::string& dir, const char* size) {
    const std::string options = std::string("size=") + size;
    // The mounts are made private before the tmpfs is added; with shared propagation it would also
    // appear in the parent's namespace.
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) != 0)
        throw std::runtime_error("cannot mount a small tmpfs at " + dir);
}
