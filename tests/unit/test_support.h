#pragma once
// Small fixtures made in the test: temporary folders, files of given bytes,
// save-like byte strings, and a way to run a step in a child process.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "conversion/save_image.h"

using Bytes = std::vector<std::uint8_t>;

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    // Every path below the folder, relative to it, sorted.
    std::vector<std::string> Entries() const;

private:
    std::string path_;
};

void WriteBytes(const std::string& path, const Bytes& bytes);
Bytes ReadBytes(const std::string& path);
bool PathExists(const std::string& path);

// The save layout written out, for building inputs and expectations; never
// the program's own constants, which a test must be able to catch out.
namespace layout {
constexpr std::size_t Image = 0x100000;  // bytes in the image and in every output
constexpr std::size_t Id = 0xF0;         // the 16 identification bytes
constexpr std::size_t Block = 0xF4E00;   // the 64-byte block; its first two bytes are the markers
constexpr std::array<std::uint8_t, 16> Identification = {0x2C, 0x00, 0x00, 0x00, 0x50, 0x46, 0x52, 0x43,
                                                         0x37, 0x00, 0x00, 0x00, 0x49, 0x4B, 0x55, 0x59};
// Two identical halves: 3F 2E 1D 0C 1A, 23 zeros, C7 D6 E5 F4.
constexpr std::array<std::uint8_t, 64> ConvertBlock = {
    0x3F, 0x2E, 0x1D, 0x0C, 0x1A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0,    0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0xC7, 0xD6, 0xE5, 0xF4,
    0x3F, 0x2E, 0x1D, 0x0C, 0x1A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0,    0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0xC7, 0xD6, 0xE5, 0xF4};
}  // namespace layout

// A file of `size` bytes (pattern-filled, no marker set) carrying the save
// identification when `identified` and the file is long enough for it.
Bytes SaveBytes(std::size_t size, bool identified = true);
// What the tool should write for that input: padded or cut to ImageSize, block set.
Bytes ConvertedBytes(Bytes input);

// Runs fn in a forked child and returns its exit code (128 + signal if killed).
int InChild(const std::function<int()>& fn);
// Drops to the unprivileged user "nobody" (for use inside InChild).
void BecomeNobody();
// Drops to the numeric user and group with these supplementary groups (inside a child).
void BecomeUser(unsigned uid, unsigned gid, const std::vector<unsigned>& groups);

// Sets the immutable attribute for the life of the object (root cannot bypass it).
class Immutable {
public:
    explicit Immutable(std::string path);
    ~Immutable();
    Immutable(const Immutable&) = delete;
    Immutable& operator=(const Immutable&) = delete;

private:
    std::string path_;
};

// Runs fn in a forked child and returns the text it produced; for steps that
// need another user or a private mount, checked by the parent afterwards.
std::string CaptureInChild(const std::function<std::string()>& fn);
// In a child: a private mount namespace with a small tmpfs at `dir`.
void MountSmallTmpfs(const std::string& dir, const char* size);

// Names parameterised cases after their `name` field.
struct CaseName {
    template <class Info>
    std::string operator()(const Info& p) const { return p.param.name; }
};
