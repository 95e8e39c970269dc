/*
 * Builds and inspects real files, folders, access lists and token rights through Win32 calls, and
 * re-runs the test executable for what needs a second process. A parent starts a child through
 * StartSelf, and RunChildMode in that child picks the mode from argv. The hold mode answers its
 * parent through two inherited events; the crash and owner modes script the file routines through
 * Faults. Faults loads the file-level plan, observer and counters that Answer consults at each
 * step, so one Faults object may be live at a time.
 */
#include "win32_support.h"

#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <functional>
#include <map>
#include <stdexcept>

#include "platform/rtl/safe_replace.h"
#include "platform/rtl/win32/path_parts.h"

Bytes Pattern(std::size_t size, unsigned seed) {
    Bytes b(size, '\0');
    // i * 7 alone repeats every 256 bytes, so i / 251 shifts later stretches: with seed 9, byte 0
    // is 117 and byte 256 is 118. Another seed moves the whole pattern, which tells old contents
    // from new.
    for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<char>(i * 7 + i / 251 + seed * 13);
    return b;
}

std::wstring Api(const std::wstring& path) {
    // CreateDirectoryW without the prefix takes fewer characters than MAX_PATH, leaving room for
    // an 8.3 name: 260 - 12 = 248. Paths that begin with two backslashes are network paths or
    // carry the prefix already, so they pass unchanged. The prefix also turns off path
    // normalisation, so a long path must be absolute and use backslashes.
    if (path.size() < 248 || path.starts_with(L"\\\\")) return path;
    return L"\\\\?\\" + path;
}

void WriteFileBytes(const std::wstring& path, const Bytes& bytes) {
    const HANDLE h = CreateFileW(Api(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD n = 0;
    // A short write counts as a failure. So does a size too big for a DWORD: the cast cuts it, and
    // n then differs from bytes.size().
    const bool ok = h != INVALID_HANDLE_VALUE &&
                    WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr) && n == bytes.size();
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    if (!ok) throw std::runtime_error("cannot write the fixture " + Narrow(path));
}

Bytes ReadFileBytes(const std::wstring& path) {
    // Sharing for writing is needed to read a file while another process holds it open for
    // writing, as the hold mode does.
    const HANDLE h = CreateFileW(Api(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    // The marker keeps a file that cannot be opened apart from an empty one, which gives an empty
    // string.
    if (h == INVALID_HANDLE_VALUE) return "<missing>";
    Bytes out;
    char buf[65536];
    DWORD n = 0;
    while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0) out.append(buf, n);
    CloseHandle(h);
    return out;
}

bool PathExists(const std::wstring& path) { return GetFileAttributesW(Api(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

DWORD OwnAttributes(const std::wstring& path) {
    // The file must not be open without delete sharing, or the second name cannot go again.
    const std::wstring probe = std::wstring(win32_path::SplitPath(std::wstring_view(path)).folder) + L"attribute-probe";
    // Attributes belong to the file and not to its name, so a hard link shows the same ones. A
    // link must be on the same volume, hence the same folder. The probe's name is added without a
    // separator, so the folder part has to end in its own.
    if (!CreateHardLinkW(Api(probe).c_str(), Api(path).c_str(), nullptr)) return INVALID_FILE_ATTRIBUTES;
    const DWORD attrs = GetFileAttributesW(Api(probe).c_str());
    // A probe left behind would turn up in the folder's entries and make the next CreateHardLinkW
    // fail on a taken name.
    if (!DeleteFileW(Api(probe).c_str())) throw std::runtime_error("cannot remove " + Narrow(probe));
    return attrs;
}

namespace {

void RemoveTree(const std::wstring& dir) {
    // EntriesOf has closed its search and returned a full list before the first deletion, so
    // removing entries cannot disturb the enumeration.
    for (const std::wstring& name : TempFolder::EntriesOf(dir)) {
        const std::wstring p = dir + L"\\" + name;
        const DWORD attrs = GetFileAttributesW(Api(p).c_str());
        if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY)) {
            RemoveTree(p);
        } else {
            // DeleteFileW can refuse a read-only file, so the attributes are cleared first.
            SetFileAttributesW(Api(p).c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileW(Api(p).c_str());
        }
    }
    // RemoveDirectoryW takes an empty folder, so the contents go first. Results are ignored
    // because this runs from a destructor: what cannot be removed stays.
    RemoveDirectoryW(Api(dir).c_str());
}

}  // namespace

TempFolder::TempFolder() {
    // Shared by the objects of this process, so several folders alive at once get different
    // numbers.
    static int n = 0;
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // Wine hands out the same few process ids run after run, and a run that was killed
    // leaves its folders: a name taken already is passed over, never reused.
    for (;;) {
        path_ = std::wstring(temp) + L"sorvanta-win32-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                std::to_wstring(++n);
        if (CreateDirectoryW(path_.c_str(), nullptr)) return;
        // A taken name leads to the next number; another error, such as a missing parent folder,
        // would come back for each number and ends the loop at once.
        if (GetLastError() != ERROR_ALREADY_EXISTS || n > 100000)
            throw std::runtime_error("cannot make " + Narrow(path_));
    }
}

TempFolder::~TempFolder() { RemoveTree(path_); }

std::vector<std::wstring> TempFolder::EntriesOf(const std::wstring& dir) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW fd;
    const HANDLE f = FindFirstFileW(Api(dir + L"\\*").c_str(), &fd);
    // A folder that cannot be listed gives the same empty result as one with nothing in it.
    if (f == INVALID_HANDLE_VALUE) return names;
    do {
        if (std::wcscmp(fd.cFileName, L".") && std::wcscmp(fd.cFileName, L"..")) names.push_back(fd.cFileName);
    } while (FindNextFileW(f, &fd));
    FindClose(f);
    // The order of a search depends on the file system; sorting lets tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

std::string Narrow(const std::wstring& s) {
    // wchar_t is a 16-bit UTF-16 unit on Windows, so the characters are viewed as char16_t in
    // place and need no conversion before ToUtf8.
    return ToUtf8(UnicodeString(std::u16string_view(reinterpret_cast<const char16_t*>(s.data()), s.size())));
}

std::wstring Wide(const UnicodeString& s) { return s.w_str(); }

namespace {

std::wstring SidText(PSID sid) {
    wchar_t* text = nullptr;
    // The placeholder keeps an entry with an unreadable SID in the list instead of dropping it
    // unseen.
    if (!ConvertSidToStringSidW(sid, &text)) return L"<unreadable SID>";
    std::wstring out = text;
    LocalFree(text);
    return out;
}

// A descriptor written in SDDL, for the call given; freed afterwards.
bool WithDescriptor(const std::wstring& sddl, const std::function<bool(PSECURITY_DESCRIPTOR)>& use) {
    PSECURITY_DESCRIPTOR sd = nullptr;
    // When the SDDL does not parse, the callback is not run and the caller sees false. The
    // descriptor lives just for the call, so the callback must not keep the pointer.
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &sd, nullptr))
        return false;
    const bool done = use(sd);
    LocalFree(sd);
    return done;
}

}  // namespace

AccessList AccessListOf(const std::wstring& path) {
    AccessList out;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    // dacl points into the block returned as sd, so sd is freed after the last entry has been
    // read.
    if (GetNamedSecurityInfoW(Api(path).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                              nullptr, &sd) != ERROR_SUCCESS)
        return out;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(sd, &control, &revision);
    out.isProtected = control & SE_DACL_PROTECTED;
    wchar_t* text = nullptr;
    if (ConvertSecurityDescriptorToStringSecurityDescriptorW(sd, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text,
                                                             nullptr)) {
        out.text = text;
        LocalFree(text);
    }
    // A missing list lets everyone in, while a list with no entries lets nobody in: the first
    // gives S-1-1-0 here, the second leaves granted empty.
    if (!dacl) out.granted.push_back(L"S-1-1-0");
    for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        // The SID is stored inside the entry from SidStart on, hence the address of that field.
        // Deny entries and other kinds are passed over, and a SID with two allow entries is listed
        // twice.
        if (GetAce(dacl, i, &ace) && static_cast<ACE_HEADER*>(ace)->AceType == ACCESS_ALLOWED_ACE_TYPE)
            out.granted.push_back(SidText(&static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart));
    }
    LocalFree(sd);
    return out;
}

std::wstring UserSid() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) throw std::runtime_error("no token");
    DWORD size = 0;
    // The first call has no buffer and fails on purpose, to learn the size; the SID's length
    // varies.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    const bool got = GetTokenInformation(token, TokenUser, buffer.data(), size, &size);
    CloseHandle(token);
    if (!got) throw std::runtime_error("the token names no user");
    // User.Sid points into buffer, so the text must be made before buffer goes out of scope.
    return SidText(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid);
}

bool GiveAccessList(const std::wstring& path, const std::wstring& sddl) {
    return WithDescriptor(sddl, [&](PSECURITY_DESCRIPTOR sd) {
        // Just the access list of the descriptor is applied; an owner or group written in the SDDL
        // has no effect here.
        return SetFileSecurityW(Api(path).c_str(), DACL_SECURITY_INFORMATION, sd) != FALSE;
    });
}

bool MakeFolderWithList(const std::wstring& path, const std::wstring& sddl) {
    return WithDescriptor(sddl, [&](PSECURITY_DESCRIPTOR sd) {
        // Passing the descriptor at creation means the folder does not exist for a moment with an
        // inherited list.
        SECURITY_ATTRIBUTES sa{sizeof sa, sd, FALSE};
        return CreateDirectoryW(Api(path).c_str(), &sa) != FALSE;
    });
}

namespace {

// The right's entry in the token, asked for with `access`; false when there is no token.
bool WithRestoreRight(DWORD access, const std::function<void(HANDLE, const LUID&)>& use) {
    HANDLE token = nullptr;
    LUID luid{};
    if (!OpenProcessToken(GetCurrentProcess(), access, &token)) return false;
    // The number behind a privilege's name is local to the running system, so it is looked up and
    // not written as a constant.
    const bool found = LookupPrivilegeValueW(nullptr, L"SeRestorePrivilege", &luid);
    if (found) use(token, luid);
    CloseHandle(token);
    return found;
}

}  // namespace

std::string RestoreRightState() {
    // Stays as it is when the token cannot be read or has no entry for the right. A right that was
    // removed has no entry, while one turned off keeps its entry and gives "off".
    std::string state = "not held";
    WithRestoreRight(TOKEN_QUERY, [&](HANDLE token, const LUID& luid) {
        DWORD size = 0;
        GetTokenInformation(token, TokenPrivileges, nullptr, 0, &size);
        std::vector<unsigned char> buffer(size);
        auto* held = reinterpret_cast<TOKEN_PRIVILEGES*>(buffer.data());
        if (!GetTokenInformation(token, TokenPrivileges, held, size, &size)) return;
        for (DWORD i = 0; i < held->PrivilegeCount; ++i) {
            const LUID_AND_ATTRIBUTES& p = held->Privileges[i];
            if (p.Luid.LowPart == luid.LowPart && p.Luid.HighPart == luid.HighPart)
                state = (p.Attributes & SE_PRIVILEGE_ENABLED) ? "on" : "off";
        }
    });
    return state;
}

bool ChangeRestoreRight(RightChange change) {
    bool changed = false;
    WithRestoreRight(TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, [&](HANDLE token, const LUID& luid) {
        TOKEN_PRIVILEGES p{};
        p.PrivilegeCount = 1;
        p.Privileges[0].Luid = luid;
        // TurnOff gives 0, which disables the right but leaves it in the token to be turned on
        // again. Remove lasts for the life of the process, so a test that needs it belongs in a
        // child.
        p.Privileges[0].Attributes = change == RightChange::TurnOn   ? SE_PRIVILEGE_ENABLED
                                     : change == RightChange::Remove ? SE_PRIVILEGE_REMOVED
                                                                     : 0;
        changed = AdjustTokenPrivileges(token, FALSE, &p, 0, nullptr, nullptr) != FALSE;
    });
    return changed;
}

namespace {

std::wstring SelfPath() {
    std::wstring self(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
        // A result equal to the buffer size means the path was cut, so the buffer doubles, 260 to
        // 520 to 1040, until the path fits with its terminator.
        if (n < self.size()) {
            self.resize(n);
            return self;
        }
        self.resize(self.size() * 2);
    }
}

// `errors`: where the child's standard error goes (inherited), or nothing to keep ours.
bool StartSelf(const std::wstring& args, PROCESS_INFORMATION& pi, HANDLE errors = nullptr) {
    std::wstring cmd = L"\"" + SelfPath() + L"\" " + args;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    // STARTF_USESTDHANDLES replaces the three standard handles together, so ours are passed on for
    // input and output.
    if (errors) {
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
        si.hStdError = errors;
    }
    // CreateProcessW may write into the command line, hence the mutable data(). Inheritance is on
    // because the child needs the error file or the hold mode's events.
    return CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
}

}  // namespace

DWORD RunSelf(const std::wstring& args, std::string* errors) {
    TempFolder dir;
    HANDLE file = nullptr;
    if (errors) {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        file = CreateFileW((dir / L"stderr.txt").c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0,
                           nullptr);
        if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot make the child's error file");
    }
    PROCESS_INFORMATION pi{};
    const bool started = StartSelf(args, pi, file);
    // The child has its own inherited handle. Ours is closed before the throw below, so that dir
    // can still delete the file on the way out.
    if (file) CloseHandle(file);
    if (!started) throw std::runtime_error("cannot start the child process");
    // A child that hangs is ended after a minute with exit code 1. TerminateProcess returns before
    // the process is gone, so the second wait lets the exit code settle and the error file close.
    if (WaitForSingleObject(pi.hProcess, 60000) != WAIT_OBJECT_0) {
        TerminateProcess(pi.hProcess, 1);
        WaitForSingleObject(pi.hProcess, 10000);
    }
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    // Must come before the return, because dir's destructor deletes the file.
    if (errors) *errors = ReadFileBytes(dir / L"stderr.txt");
    return code;
}

OtherProcessHolding::OtherProcessHolding(const std::wstring& path) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    // Both events are manual-reset and start unset, so a signal sent before the other side waits
    // is not lost.
    ready_ = CreateEventW(&inherit, TRUE, FALSE, nullptr);
    done_ = CreateEventW(&inherit, TRUE, FALSE, nullptr);
    // An inherited handle has the same value in the child, so it can travel as decimal text:
    // handle 0x1A4 goes as "420", and Hold turns it back into a handle.
    const std::wstring args = L"hold \"" + path + L"\" " + std::to_wstring(reinterpret_cast<std::uintptr_t>(ready_)) +
                              L" " + std::to_wstring(reinterpret_cast<std::uintptr_t>(done_));
    // The file is held once ready_ is set. A child that cannot open it exits without the signal,
    // so started_ turns false after the full 20 seconds.
    started_ = StartSelf(args, pi_) && WaitForSingleObject(ready_, 20000) == WAIT_OBJECT_0;
}

void OtherProcessHolding::Release() {
    // Clearing pi_ at the end makes a second call harmless, such as the destructor's after an
    // explicit Release.
    if (!pi_.hProcess) return;
    SetEvent(done_);
    // Waiting for the child's end, and not just signalling, means its handle on the file is closed
    // before the caller goes on.
    WaitForSingleObject(pi_.hProcess, 20000);
    CloseHandle(pi_.hProcess);
    CloseHandle(pi_.hThread);
    CloseHandle(ready_);
    CloseHandle(done_);
    pi_ = {};
}

namespace {

FaultPlan plan;
Faults::Observer observer = nullptr;
std::map<FileStep, int> asked;

int Answer(FileStep step) {
    // Counted before anything is decided, so askings that are passed over or failed count too.
    ++asked[step];
    if (observer) observer(step);
    // The second step is answered at each asking, untouched by skip and times, and comes first if
    // both name the same step.
    if (plan.alsoCode && step == plan.also) return static_cast<int>(plan.alsoCode);
    if (step != plan.step) return 0;
    // With skip 2 and times 1 the askings get 0, 0, code, then 0 again. A kill also waits until
    // skip has run out.
    if (plan.skip > 0) {
        --plan.skip;
        return 0;
    }
    // Ends the process without running destructors or cleanup, so the disk stays as a crash at
    // this step would leave it.
    if (plan.kill) TerminateProcess(GetCurrentProcess(), kKilledBySeam);
    if (plan.times <= 0) return 0;
    --plan.times;
    return static_cast<int>(plan.code);
}

// hold PATH READY DONE: keeps PATH open for writing until DONE is set.
int Hold(const wchar_t* path, const wchar_t* ready, const wchar_t* done) {
    const HANDLE h =
        CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 2;
    SetEvent(reinterpret_cast<HANDLE>(std::wcstoull(ready, nullptr, 10)));
    // The time limit ends the child even if its parent died without setting the event.
    WaitForSingleObject(reinterpret_cast<HANDLE>(std::wcstoull(done, nullptr, 10)), 60000);
    CloseHandle(h);
    return 0;
}

// crash PATH SIZE SEED STEP SKIP [REPLACE-ERROR]: writes Pattern(SIZE, SEED) to
// PATH and is ended by the seam before the STEP's (SKIP+1)th asking, while the
// replace fails with REPLACE-ERROR when one is given.
int Crash(int argc, wchar_t** argv) {
    FaultPlan p;
    p.step = static_cast<FileStep>(std::wcstol(argv[5], nullptr, 10));
    p.skip = static_cast<int>(std::wcstol(argv[6], nullptr, 10));
    p.kill = true;
    if (argc > 7) {
        p.also = FileStep::Replace;
        p.alsoCode = std::wcstoul(argv[7], nullptr, 10);
    }
    // Must be alive during SafeReplace, as its destructor takes the hook away.
    const Faults faults(p);
    const Bytes bytes = Pattern(std::wcstoul(argv[3], nullptr, 10), static_cast<unsigned>(std::wcstoul(argv[4], nullptr, 10)));
    // Exit code 0 or 1 means the replace ran to its end and the chosen step was not reached often
    // enough; a kill gives kKilledBySeam.
    return SafeReplace(UnicodeString(argv[2]), bytes.data(), bytes.size(), [] { return true; }).Failed() ? 1 : 0;
}

// owner-without-right PATH: replaces PATH as another user's file (the seam says
// so) with the right to restore files taken out of the token; the system refuses
// the owner (the seam answers as Windows does). Tells on its standard error what
// the replace said, and how the right stood at that call.
int OwnerWithoutRight(const wchar_t* path) {
    if (!ChangeRestoreRight(RightChange::Remove)) return 2;
    // Static because an Observer is a plain function pointer, so the lambda below cannot capture a
    // local variable.
    static std::string atCall = "never called";
    FaultPlan p;
    p.step = FileStep::SetOwner;
    p.code = ERROR_INVALID_OWNER;
    p.also = FileStep::OtherOwner;
    p.alsoCode = 1;
    // Answer calls the observer before it gives the refusal, so the state noted is the one in
    // force at that asking; a later asking overwrites it.
    const Faults faults(p, [](FileStep step) {
        if (step == FileStep::SetOwner) atCall = RestoreRightState();
    });
    const Bytes bytes = Pattern(1000, 9);
    const Result r = SafeReplace(UnicodeString(path), bytes.data(), bytes.size(), [] { return true; });
    std::fputs(((r.Failed() ? "error: " : "") + ToUtf8(r.Text) + "\nright at the call: " + atCall + "\n").c_str(),
               stderr);
    // The outcome goes to the parent as text, so a failed replace still exits with 0; 2 means the
    // right could not be removed.
    return 0;
}

}  // namespace

Faults::Faults(const FaultPlan& p, Observer o) {
    // A copy, because Answer counts skip and times down in it. The hook is set last, so the first
    // step asked finds the plan, observer and counters ready.
    plan = p;
    observer = o;
    asked.clear();
    SetFaultHook(&Answer);
}

Faults::~Faults() {
    // The counters are left alone, so Asked still works after the object is gone, until the next
    // Faults clears them.
    SetFaultHook(nullptr);
    observer = nullptr;
}

// A step that was not asked gives 0, since the map adds a zero entry for a missing key.
int Faults::Asked(FileStep step) { return asked[step]; }

int RunChildMode(int argc, wchar_t** argv) {
    // argc counts the program name, so hold with three arguments makes 5. Crash has 7, or 8 with
    // its optional error code.
    if (argc == 5 && std::wcscmp(argv[1], L"hold") == 0) return Hold(argv[2], argv[3], argv[4]);
    if (argc >= 7 && std::wcscmp(argv[1], L"crash") == 0) return Crash(argc, argv);
    if (argc == 3 && std::wcscmp(argv[1], L"owner-without-right") == 0) return OwnerWithoutRight(argv[2]);
    if (argc == 3 && std::wcscmp(argv[1], L"terminate") == 0) {
        EscapeFromNoexcept(std::wcstoul(argv[2], nullptr, 10));
        // Reached when nothing escaped: an exception leaving a noexcept function calls
        // std::terminate, and the process does not return here.
        return 0;
    }
    return -1;
}
