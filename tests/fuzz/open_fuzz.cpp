// Open on files of any contents and length, and the rules it applies: what it
// shows, the state it leaves and the image it holds must follow the save
// layout's rules, written out here byte by byte.
//
// Each input is read two ways: as a file's whole contents, and as a sparse file
// (a length of up to 1.125 MiB and runs of bytes at offsets; see Sparse), which
// reaches the markers at 0xF4E00 and the end of the image without inputs of a
// megabyte: under the sanitizer such an input costs milliseconds, a sparse one
// microseconds. Examine and Convert run on every file; Open itself, on a real
// file, for one in 4096 (a fresh 1 MiB image costs milliseconds there too).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "../unit/scripted_view.h"
#include "conversion/actions.h"

namespace {

constexpr std::size_t kImageSize = 0x100000;
constexpr std::size_t kIdOffset = 0xF0;
constexpr std::size_t kBlockOffset = 0xF4E00;
constexpr std::uint8_t kIdentification[16] = {0x2C, 0x00, 0x00, 0x00, 0x50, 0x46, 0x52, 0x43,
                                              0x37, 0x00, 0x00, 0x00, 0x49, 0x4B, 0x55, 0x59};
constexpr std::uint8_t kBlock[64] = {
    0x3F, 0x2E, 0x1D, 0x0C, 0x1A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0,    0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0xC7, 0xD6, 0xE5, 0xF4,
    0x3F, 0x2E, 0x1D, 0x0C, 0x1A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0,    0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0xC7, 0xD6, 0xE5, 0xF4};
constexpr std::size_t kLongest = 0x120000;  // sparse files reach beyond the image

enum class Expected { AlreadyConverted, NotGameSave, Convertible };

using Range = std::pair<std::size_t, std::size_t>;  // [first, second)

// A file to open: its bytes, and the ranges that may be non-zero.
struct File {
    const std::uint8_t* bytes;
    std::size_t size;
    std::vector<Range> ranges;
    const char* kind;
};

const File* current = nullptr;

[[noreturn]] void Fault(const std::string& what) {
    std::fprintf(stderr, "open_fuzz: %s (%s file of %zu bytes)\n", what.c_str(), current ? current->kind : "?",
                 current ? current->size : 0);
    std::abort();
}

void Check(bool holds, const std::string& what) {
    if (!holds) Fault(what);
}

// A folder of our own, on tmpfs when there is one, for the input file.
const std::string& Folder() {
    static const std::string* folder = [] {
        auto* name = new std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm/sorvanta-fuzz-XXXXXX"
                                                                     : "/tmp/sorvanta-fuzz-XXXXXX");
        if (!mkdtemp(name->data())) Fault("cannot make a folder for the input file");
        std::atexit([] { std::system(("rm -rf '" + Folder() + "'").c_str()); });
        return name;
    }();
    return *folder;
}

// Bytes in the sparse reading: a 3-byte length, then runs of [3-byte offset, 1-byte count, bytes].
File Sparse(const std::uint8_t* data, std::size_t size) {
    static std::uint8_t* bytes = new std::uint8_t[kLongest]{};
    static std::vector<Range> last;
    for (const Range& r : last) std::memset(bytes + r.first, 0, r.second - r.first);
    File file{bytes, 0, {}, "sparse"};
    if (size >= 3) file.size = (data[0] | data[1] << 8 | data[2] << 16) % (kLongest + 1);
    for (std::size_t at = 3; at + 4 <= size && file.size > 0;) {
        const std::size_t offset = (data[at] | data[at + 1] << 8 | data[at + 2] << 16) % file.size;
        const std::size_t count = std::min({std::size_t{data[at + 3]}, size - at - 4, file.size - offset});
        std::memcpy(bytes + offset, data + at + 4, count);
        file.ranges.push_back({offset, offset + count});
        at += 4 + data[at + 3];
    }
    last = file.ranges;
    return file;
}

std::uint8_t At(const File& f, std::size_t i) { return i < f.size ? f.bytes[i] : 0; }

Expected Rules(const File& f) {
    if (At(f, kBlockOffset) == 0x3F || At(f, kBlockOffset + 1) == 0x2E) return Expected::AlreadyConverted;
    if (f.size >= kIdOffset + 16 && std::memcmp(f.bytes + kIdOffset, kIdentification, 16) == 0)
        return Expected::Convertible;
    return Expected::NotGameSave;
}

Outcome AsOutcome(Expected e) {
    switch (e) {
    case Expected::AlreadyConverted: return Outcome::AlreadyConverted;
    case Expected::Convertible: return Outcome::Convertible;
    case Expected::NotGameSave: break;
    }
    return Outcome::NotGameSave;
}

// Examine and Convert on an image loaded the way Open loads it. The image is
// kept from file to file and only what the last one touched is cleared, so a
// file costs what its non-zero ranges cost.
void CheckRules(const File& f, Expected expected) {
    static SaveImage* image = new SaveImage{};
    static std::vector<Range> last;
    for (const Range& r : last) std::memset(image->data() + r.first, 0, r.second - r.first);
    std::memset(image->data() + kBlockOffset, 0, 64);
    last.clear();
    for (const Range& r : f.ranges) {
        const Range clipped{std::min(r.first, kImageSize), std::min(r.second, kImageSize)};
        std::memcpy(image->data() + clipped.first, f.bytes + clipped.first, clipped.second - clipped.first);
        last.push_back(clipped);
    }

    const Outcome outcome = Examine(*image);
    Check(outcome == AsOutcome(expected), "Examine disagrees with the layout's rules");
    if (outcome != Outcome::Convertible) return;
    Convert(*image);
    Check(std::memcmp(image->data() + kBlockOffset, kBlock, 64) == 0, "Convert wrote another block");
    // Beside the block, and everywhere the file brought bytes, the image stays as loaded.
    for (std::size_t i = kBlockOffset - 64; i < kBlockOffset + 128; ++i)
        if (i < kBlockOffset || i >= kBlockOffset + 64) Check((*image)[i] == At(f, i), "Convert wrote beside the block");
    for (const Range& r : last)
        for (const Range& part : {Range{r.first, std::min(r.second, kBlockOffset)},
                                  Range{std::max(r.first, kBlockOffset + 64), r.second}})
            if (part.first < part.second)
                Check(std::memcmp(image->data() + part.first, f.bytes + part.first, part.second - part.first) == 0,
                      "Convert changed the image outside the block");
}

void WriteFile(const std::string& path, const File& f) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    Check(fd >= 0 && ftruncate(fd, static_cast<off_t>(f.size)) == 0, "cannot make the input file");
    for (const Range& r : f.ranges)
        for (std::size_t done = r.first; done < r.second;) {
            const ssize_t n = pwrite(fd, f.bytes + done, r.second - done, static_cast<off_t>(done));
            Check(n > 0, "cannot write the input file");
            done += static_cast<std::size_t>(n);
        }
    close(fd);
}

// Whether the file at path holds exactly these bytes. The buffers are kept:
// a fresh megabyte per call costs more than the whole Open under the sanitizer.
bool Holds(const std::string& path, const std::uint8_t* bytes, std::size_t size) {
    static std::uint8_t* buffer = new std::uint8_t[kLongest + 1];
    const int fd = open(path.c_str(), O_RDONLY);
    Check(fd >= 0, "cannot read back " + path);
    std::size_t done = 0;
    for (ssize_t n; done <= kLongest && (n = read(fd, buffer + done, kLongest + 1 - done)) > 0;)
        done += static_cast<std::size_t>(n);
    close(fd);
    return done == size && std::memcmp(buffer, bytes, size) == 0;
}

// The image Open must hold: the file's first bytes, zeros after it, the block when converted.
void CheckImage(const std::uint8_t* image, const File& f, bool converted) {
    static const std::vector<std::uint8_t> zeros(kImageSize, 0);
    const std::size_t loaded = std::min(f.size, kImageSize);
    auto same = [&](std::size_t from, std::size_t to) {  // [from, to) as loaded
        const std::size_t inputEnd = std::min(to, loaded), zeroStart = std::max(from, loaded);
        if (from < inputEnd)
            Check(std::memcmp(image + from, f.bytes + from, inputEnd - from) == 0,
                  "the image differs from the file it was loaded from");
        if (zeroStart < to)
            Check(std::memcmp(image + zeroStart, zeros.data(), to - zeroStart) == 0, "the image is not zero beyond the file");
    };
    if (converted) {
        same(0, kBlockOffset);
        Check(std::memcmp(image + kBlockOffset, kBlock, 64) == 0, "the block at 0xF4E00 is not the conversion block");
        same(kBlockOffset + 64, kImageSize);
    } else {
        same(0, kImageSize);
    }
}

// Open itself on a real file: the boxes, the message, the state and the whole
// held image. For one in 4 of those that end Ready, Chang writes the image and
// its output is opened again.
void CheckOpen(const File& f, Expected expected, bool alsoChang) {
    const std::string path = Folder() + "/input.sav";
    WriteFile(path, f);

    ConversionState state;
    const int readyBefore = f.size > 0 ? f.bytes[f.size / 2] & 1 : 0;
    state.ConvertReady = readyBefore;
    ScriptedView view;
    OpenPickedFile(state, view, FromUtf8(path));

    Check(view.input == path, "the Input box shows " + view.input);
    Check(view.output == path + ".chang", "the Output box shows " + view.output);
    Check(state.Image != nullptr, "Open holds no image");
    const auto events = view.TakeEvents();
    switch (expected) {
    case Expected::AlreadyConverted:
        Check(events == std::vector<std::string>{"message: no need"}, "expected only \"no need\"");
        Check(state.ConvertReady == readyBefore, "\"no need\" changed the ready flag");
        break;
    case Expected::NotGameSave:
        Check(events == std::vector<std::string>{"message: no the Zelda save"}, "expected only \"no the Zelda save\"");
        Check(state.ConvertReady == 0, "not a save, yet ready");
        break;
    case Expected::Convertible:
        Check(events.empty(), "a convertible save showed a message");
        Check(state.ConvertReady == 1, "a convertible save left the state idle");
        break;
    }
    CheckImage(state.Image->data(), f, expected == Expected::Convertible);

    if (state.ConvertReady == 1 && alsoChang) {
        static std::uint8_t* image = new std::uint8_t[kImageSize];
        std::memcpy(image, state.Image->data(), kImageSize);
        ChangAction(state, view);
        Check(view.TakeEvents() == std::vector<std::string>{"message: OK"}, "Chang did not say OK");
        Check(state.ConvertReady == 0 && state.Image == nullptr, "Chang kept the image");
        Check(Holds(path + ".chang", image, kImageSize), "the output is not the held image");
        OpenPickedFile(state, view, FromUtf8(path + ".chang"));
        Check(view.TakeEvents() == std::vector<std::string>{"message: no need"}, "our own output is not converted");
        unlink((path + ".chang").c_str());
    }
    Check(Holds(path, f.bytes, f.size), "Open changed its file");
}

// Picks the inputs that also go through Open. Every byte counts: a mutation
// that the hash did not see would send the same input's offspring there again.
std::uint32_t Hash(const std::uint8_t* data, std::size_t size) {
    std::uint32_t h = 2166136261u ^ static_cast<std::uint32_t>(size);
    for (std::size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    return h;
}

void CheckFile(const File& f, std::uint32_t hash) {
    current = &f;
    const Expected expected = Rules(f);
    CheckRules(f, expected);
    if (hash % 4096 == 0) CheckOpen(f, expected, (hash >> 12) % 4 == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::uint32_t hash = Hash(data, size);
    CheckFile(File{data, size, {{0, size}}, "whole"}, hash);
    CheckFile(Sparse(data, size), hash >> 16 | hash << 16);
    current = nullptr;
    return 0;
}
