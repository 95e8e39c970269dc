#pragma once
// Fixtures for the Windows tests, made in the test: folders under %TEMP%,
// files of given bytes, another process holding a file, a child process of
// this test program, and a scripted fault plan for the file routines' seam.
#include <windows.h>

#include <climits>
#include <string>
#include <vector>

#include "platform/rtl/fault_seam.h"
#include "platform/rtl/unicode_string.h"

using Bytes = std::string;

// A pattern that differs at every offset a few apart, so a cut or shifted copy shows.
Bytes Pattern(std::size_t size, unsigned seed);

std::wstring Api(const std::wstring& path);  // with \\?\ when long
void WriteFileBytes(const std::wstring& path, const Bytes& bytes);
Bytes ReadFileBytes(const std::wstring& path);  // "<missing>" when it cannot be read
bool PathExists(const std::wstring& path);
// The attributes the file itself carries, seen through a second name: under
// Wine a name with a leading dot always looks hidden.
DWORD OwnAttributes(const std::wstring& path);

// A fresh folder under %TEMP%, removed with everything in it afterwards.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::wstring& operator*() const { return path_; }
    std::wstring operator/(const std::wstring& name) const { return path_ + L"\\" + name; }
    // The names in the folder (hidden ones too), sorted.
    std::vector<std::wstring> Entries() const { return EntriesOf(path_); }
    static std::vector<std::wstring> EntriesOf(const std::wstring& dir);

private:
    std::wstring path_;
};

std::string Narrow(const std::wstring& s);  // UTF-8, for messages
std::wstring Wide(const UnicodeString& s);

// Who may open a file, as the system reports it: the access list in the
// system's own notation (SDDL, "D:P(A;;FA;;;S-1-...)..."), whether it is
// protected from the folder's inheritable entries, and the users and groups it
// lets in at all (string SIDs; "S-1-1-0", everyone, for a missing list). An
// empty list when it cannot be read.
struct AccessList {
    std::wstring text;
    bool isProtected = false;
    std::vector<std::wstring> granted;
};
AccessList AccessListOf(const std::wstring& path);
// This process's user, as a string SID.
std::wstring UserSid();
// Gives a file, or makes a folder with, the access list written in SDDL; true when done.
bool GiveAccessList(const std::wstring& path, const std::wstring& sddl);
bool MakeFolderWithList(const std::wstring& path, const std::wstring& sddl);

// The right to restore files (which giving a file another owner takes) in this
// process's token: "on", "off" or "not held"; and a change of it, true when made.
std::string RestoreRightState();
enum class RightChange { TurnOn, TurnOff, Remove };
bool ChangeRestoreRight(RightChange change);

// Runs this test program again with the given arguments; returns its exit code,
// and what it wrote to its standard error in `errors` when one is given.
DWORD RunSelf(const std::wstring& args, std::string* errors = nullptr);
// The child modes of this program (hold, crash, terminate): their exit code, or -1 when argv names none.
int RunChildMode(int argc, wchar_t** argv);
// terminate: a failure of the library escapes a function that may not throw (small_runtime_test.cpp).
void EscapeFromNoexcept(std::size_t at) noexcept;

// Another program that keeps the file open for writing, as an editor or a copy would.
class OtherProcessHolding {
public:
    explicit OtherProcessHolding(const std::wstring& path);
    ~OtherProcessHolding() { Release(); }
    OtherProcessHolding(const OtherProcessHolding&) = delete;
    OtherProcessHolding& operator=(const OtherProcessHolding&) = delete;
    bool Started() const { return started_; }
    void Release();

private:
    PROCESS_INFORMATION pi_{};
    HANDLE ready_ = nullptr, done_ = nullptr;
    bool started_ = false;
};

// What the seam does: at `step`, after letting it pass `skip` times, answer
// `code` for `times` askings; or end the process there when `kill` is set.
struct FaultPlan {
    FileStep step = FileStep::CheckPath;
    DWORD code = 0;
    int skip = 0;
    int times = INT_MAX;
    bool kill = false;
    FileStep also = FileStep::CheckPath;  // a second step answered with alsoCode (0: none)
    DWORD alsoCode = 0;
};
// Sets the plan for the life of the object; an observer may look at each step first.
class Faults {
public:
    using Observer = void (*)(FileStep step);
    explicit Faults(const FaultPlan& plan, Observer observer = nullptr);
    ~Faults();
    Faults(const Faults&) = delete;
    Faults& operator=(const Faults&) = delete;
    // How often each step was asked.
    static int Asked(FileStep step);
};

// The exit code of a child that the seam ended.
constexpr DWORD kKilledBySeam = 77;

// Names parameterised cases after their `name` field.
struct CaseName {
    template <class Info>
    std::string operator()(const Info& p) const { return p.param.name; }
};
