// The Win32 safe replace on real files, under Wine or on Windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>

#include "conversion/actions.h"
#include "platform/rtl/file_routines.h"
#include "platform/rtl/safe_replace.h"
#include "scripted_view.h"
#include "win32_support.h"

namespace {

const Bytes kOld = "old content";
const Bytes kNew = Pattern(300000, 3);

Result Replace(const std::wstring& path, const Bytes& bytes = kNew) {
    return SafeReplace(UnicodeString(path.c_str()), bytes.data(), bytes.size(), [] { return true; });
}

// What a replace tells the user, with its level: "" for a confirmed write.
std::string Told(const Result& r) { return (r.Failed() ? "error: " : "") + ToUtf8(r.Text); }
std::string CannotWrite(const std::wstring& path, const std::wstring& reason) {
    return "error: Cannot write \"" + Narrow(path) + "\": " + Narrow(reason);
}
std::wstring Words(DWORD code) { return Wide(SysErrorMessage(static_cast<int>(code))); }

// The temporary file beside `target` while the replace runs.
std::wstring TempBeside(const std::wstring& folder, const std::wstring& name) {
    for (const std::wstring& entry : TempFolder::EntriesOf(folder))
        if (entry.starts_with(L"." + name.substr(0, 200)) && entry.ends_with(L".tmp")) return folder + L"\\" + entry;
    return {};
}

TEST(Win32SafeReplaceTest, NewFileIsWrittenWholeAndNothingElseIsLeft) {
    TempFolder dir;
    ASSERT_EQ(Told(Replace(dir / L"new.chang")), "");
    EXPECT_EQ(ReadFileBytes(dir / L"new.chang"), kNew);
    EXPECT_EQ(dir.Entries(), std::vector<std::wstring>{L"new.chang"});
}

// What the seam saw of the folder at the moment of the replace.
struct AtReplace {
    std::wstring folder, name;
    Bytes target, temp;
    DWORD tempAttributes = 0;
} seen;

void Observe(FileStep step) {
    if (step != FileStep::Replace && step != FileStep::MoveIntoPlace) return;
    const std::wstring temp = TempBeside(seen.folder, seen.name);
    seen.target = ReadFileBytes(seen.folder + L"\\" + seen.name);
    seen.temp = ReadFileBytes(temp);
    seen.tempAttributes = OwnAttributes(temp);
}

// The temporary file is hidden up to the replace (what a crash leaves stays
// out of sight), and the hidden mark goes to the new file only from an old one that had it.
struct Hidden {
    const char* name;
    friend void PrintTo(const Hidden& h, std::ostream* os) { *os << h.name; }
    bool oldExists, oldHidden;
};

class Win32SafeReplaceHiddenTest : public testing::TestWithParam<Hidden> {};

TEST_P(Win32SafeReplaceHiddenTest, OldFileStaysUntilTheReplaceAndLendsItsAttributes) {
    TempFolder dir;
    const std::wstring path = dir / L"out.chang";
    if (GetParam().oldExists) {
        WriteFileBytes(path, kOld);
        SetFileAttributesW(path.c_str(), GetParam().oldHidden ? FILE_ATTRIBUTE_HIDDEN : FILE_ATTRIBUTE_NORMAL);
    }
    seen = {*dir, L"out.chang", {}, {}, 0};
    Result r;
    {
        const Faults observing({}, &Observe);
        r = Replace(path);
    }
    ASSERT_EQ(Told(r), "");
    EXPECT_EQ(seen.target, GetParam().oldExists ? kOld : "<missing>") << "the old file changed before the replace";
    EXPECT_EQ(seen.temp, kNew) << "the temporary file was not complete before the replace";
    ASSERT_NE(seen.tempAttributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(seen.tempAttributes & FILE_ATTRIBUTE_HIDDEN) << "the temporary file is not hidden";
    EXPECT_EQ(ReadFileBytes(path), kNew);
    EXPECT_EQ(bool(OwnAttributes(path) & FILE_ATTRIBUTE_HIDDEN), GetParam().oldHidden);
    EXPECT_EQ(dir.Entries(), std::vector<std::wstring>{L"out.chang"});
}

INSTANTIATE_TEST_SUITE_P(Targets, Win32SafeReplaceHiddenTest,
                         testing::Values(Hidden{"NewFile", false, false}, Hidden{"PlainOldFile", true, false},
                                         Hidden{"HiddenOldFile", true, true}),
                         CaseName());

// Another program makes a file at the Output name while Chang writes its copy:
// where the look found none, or after the old file the user said Yes to went
// away. Nobody was asked about that file, so it stays as it is; the copy is
// removed, the message says why, and the converted save stays ready: the next
// Chang asks about the file, and replaces it on Yes.
enum class Act { RemoveOld, MakeTheirs };
struct Meanwhile {
    FileStep step;
    int asking;  // the step's nth asking (from 1)
    Act act;
};
struct Appearing {
    const char* name;
    friend void PrintTo(const Appearing& a, std::ostream* os) { *os << a.name; }
    bool oldFile;  // a file was there at the look
    std::vector<Meanwhile> meanwhile;
};

class Win32SafeReplaceAppearingTest : public testing::TestWithParam<Appearing> {};

const Bytes kTheirs = "another program's file";

// Which content a file holds, in a word.
std::string Holds(const std::wstring& path, const Bytes& image) {
    const Bytes bytes = ReadFileBytes(path);
    if (bytes == kTheirs) return "theirs";
    if (bytes == image) return "the image";
    return bytes == kOld ? "the old content" : std::to_string(bytes.size()) + " other bytes";
}

TEST_P(Win32SafeReplaceAppearingTest, FileThatAppearsMeanwhileIsKept) {
    TempFolder dir;
    static std::wstring path;
    static std::vector<Meanwhile> script;
    static std::map<FileStep, int> asked;
    path = dir / L"out.chang";
    script = GetParam().meanwhile;
    asked.clear();
    if (GetParam().oldFile) WriteFileBytes(path, kOld);

    ConversionState state;
    state.Image = std::make_unique<SaveImage>();
    const Bytes image = Pattern(ImageSize, 7);
    std::copy(image.begin(), image.end(), reinterpret_cast<char*>(state.Image->data()));
    state.ConvertReady = 1;
    ScriptedView view;
    view.output = Narrow(path);
    std::vector<std::string> told;
    {
        const Faults acting({}, [](FileStep step) {
            const int n = ++asked[step];
            for (const Meanwhile& m : script) {
                if (m.step != step || m.asking != n) continue;
                if (m.act == Act::RemoveOld) DeleteFileW(path.c_str());
                else WriteFileBytes(path, kTheirs);
            }
        });
        told = view.Chang(state, GetParam().oldFile ? std::deque<bool>{true} : std::deque<bool>{});
    }
    const std::string ask = "ask: The file already exists,replaces it? [Message]";
    const std::string appeared = CannotWrite(path, L"a file of that name appeared meanwhile, and it was left as it is "
                                                   L"(moving the file into place)");
    const std::vector<std::string> expected =
        GetParam().oldFile ? std::vector<std::string>{ask, appeared} : std::vector<std::string>{appeared};
    EXPECT_EQ(told, expected);
    EXPECT_EQ(Holds(path, image), "theirs") << "the file that appeared was replaced";
    EXPECT_EQ(dir.Entries(), std::vector<std::wstring>{L"out.chang"}) << "a temporary file or a backup is left";

    EXPECT_EQ(state.ConvertReady, 1);
    EXPECT_EQ(view.Chang(state, {true}), (std::vector<std::string>{ask, "message: OK"}));
    EXPECT_EQ(Holds(path, image), "the image");
    EXPECT_EQ(dir.Entries(), std::vector<std::wstring>{L"out.chang"});
}

INSTANTIATE_TEST_SUITE_P(
    Moments, Win32SafeReplaceAppearingTest,
    testing::Values(Appearing{"WhereNoneWas", false, {{FileStep::Flush, 1, Act::MakeTheirs}}},
                    // ReplaceFileW finds no old file, and the copy is moved in instead.
                    Appearing{"AfterTheOldOneWentAway", true,
                              {{FileStep::Replace, 1, Act::RemoveOld}, {FileStep::MoveIntoPlace, 1, Act::MakeTheirs}}}),
    CaseName());

// The copy that is to replace a file lets in nobody but the user from its
// creation on (as the Linux program makes it 0600), even in a folder whose
// inheritable list lets everyone in; only once it is written and read back
// does it take the old file's list. A new file has the folder's list, as any
// file made there. The system itself (SYSTEM) may open any file, as root may
// on Linux: Wine lists it on every file.
enum class Old { None, Private, Plain };
struct Access {
    const char* name;
    friend void PrintTo(const Access& a, std::ostream* os) { *os << a.name; }
    Old old;
};

class Win32SafeReplaceAccessTest : public testing::TestWithParam<Access> {};

// Whom a list lets in besides the user and the system.
std::vector<std::wstring> Others(const AccessList& list) {
    std::vector<std::wstring> others = list.granted;
    std::erase_if(others, [](const std::wstring& sid) { return sid == UserSid() || sid == L"S-1-5-18"; });
    return others;
}

std::string Shown(const std::vector<std::wstring>& sids) {
    std::string out;
    for (const std::wstring& sid : sids) out += Narrow(sid) + " ";
    return out;
}

TEST_P(Win32SafeReplaceAccessTest, CopyIsNeverOpenToMoreThanTheFileItReplaces) {
    TempFolder dir;
    const std::wstring folder = dir / L"shared";
    ASSERT_TRUE(MakeFolderWithList(folder, L"D:P(A;OICI;FA;;;WD)"));
    const std::wstring privateList = L"D:P(A;;FA;;;" + UserSid() + L")";
    // What the folder gives a file made there; and whether the system keeps a
    // list's protection at all (Wine keeps a list as the file's mode bits, and
    // shows none as protected).
    const std::wstring probe = folder + L"\\probe";
    WriteFileBytes(probe, kOld);
    const AccessList plain = AccessListOf(probe);
    ASSERT_FALSE(Others(plain).empty()) << "the folder lets nobody else in, and the test would show nothing";
    ASSERT_TRUE(GiveAccessList(probe, privateList));
    const bool keepsProtection = AccessListOf(probe).isProtected;
    ASSERT_TRUE(DeleteFileW(probe.c_str()));

    const std::wstring path = folder + L"\\out.chang";
    if (GetParam().old != Old::None) WriteFileBytes(path, kOld);
    if (GetParam().old == Old::Private) {
        ASSERT_TRUE(GiveAccessList(path, privateList));
    }
    const AccessList before = GetParam().old == Old::None ? plain : AccessListOf(path);
    if (GetParam().old == Old::Private) {
        ASSERT_EQ(Shown(Others(before)), "");
    }

    static std::wstring watched;
    static std::optional<AccessList> atCreation;
    watched = folder;
    atCreation.reset();
    Result r;
    {
        // The first write is asked before a byte is written.
        const Faults observing({}, [](FileStep step) {
            if (step == FileStep::Write && !atCreation) atCreation = AccessListOf(TempBeside(watched, L"out.chang"));
        });
        r = Replace(path);
    }
    ASSERT_EQ(Told(r), "");
    ASSERT_TRUE(atCreation) << "nothing was written";
    ASSERT_FALSE(atCreation->text.empty()) << "the temporary file's list could not be read";
    if (GetParam().old == Old::None) {
        EXPECT_EQ(Narrow(atCreation->text), Narrow(plain.text)) << "a new file has the folder's list";
    } else {
        EXPECT_EQ(Shown(Others(*atCreation)), "") << "others may open the copy: " << Narrow(atCreation->text);
        EXPECT_NE(std::ranges::count(atCreation->granted, UserSid()), 0) << Narrow(atCreation->text);
        EXPECT_EQ(atCreation->isProtected, keepsProtection) << Narrow(atCreation->text);
    }
    const AccessList after = AccessListOf(path);
    EXPECT_EQ(Narrow(after.text), Narrow(before.text)) << "the file does not have the old file's list";
    EXPECT_EQ(after.isProtected, before.isProtected);
    EXPECT_EQ(ReadFileBytes(path), kNew);
    EXPECT_EQ(TempFolder::EntriesOf(folder), std::vector<std::wstring>{L"out.chang"});
}

INSTANTIATE_TEST_SUITE_P(Targets, Win32SafeReplaceAccessTest,
                         testing::Values(Access{"NewFile", Old::None}, Access{"PrivateOldFile", Old::Private},
                                         Access{"OldFileWithTheFoldersList", Old::Plain}),
                         CaseName());

TEST(Win32SafeReplaceTest, RelativeNameIsWrittenInTheCurrentFolder) {
    TempFolder dir;
    wchar_t before[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, before);
    SetCurrentDirectoryW((*dir).c_str());
    const Result r = Replace(L"rel.chang");
    SetCurrentDirectoryW(before);
    EXPECT_EQ(Told(r), "");
    EXPECT_EQ(dir.Entries(), std::vector<std::wstring>{L"rel.chang"});
}

// Refused before anything is created, with words that say why; a read-only file at once, without retries.
TEST(Win32SafeReplaceTest, TargetsThatAreNotWritableFilesAreRefused) {
    TempFolder dir;
    CreateDirectoryW((dir / L"folder").c_str(), nullptr);
    WriteFileBytes(dir / L"locked.chang", kOld);
    SetFileAttributesW((dir / L"locked.chang").c_str(), FILE_ATTRIBUTE_READONLY);
    WriteFileBytes(dir / L"save.sav", kOld);
    const std::wstring prefixed = L"\\\\?\\" + *dir;
    const struct {
        std::wstring path, reason;
    } rows[] = {
        {L"", L"no file name was given (checking the path)"},
        {dir / L"missing\\out.chang", Words(ERROR_PATH_NOT_FOUND) + L" (creating a temporary file in the folder)"},
        {dir / L"folder", L"It is a folder, not a file (checking the path)"},
        {dir / L"locked.chang", L"The file is read-only (checking the path)"},
        {dir / L"save.sav:s",
         L"\"save.sav:s\": a file name cannot contain \":\" (Windows takes it for a stream inside a file) "
         L"(checking the path)"},
        {prefixed + L"\\save.sav:s:$DATA",
         L"\"save.sav:s:$DATA\": a file name cannot contain \":\" (Windows takes it for a stream inside a file) "
         L"(checking the path)"},
        {dir / L"CON.chang", L"\"CON.chang\": the name of a device on Windows, not of a file (checking the path)"},
        {prefixed + L"\\CON.chang",
         L"\"CON.chang\": the name of a device on Windows, not of a file (checking the path)"},
        {prefixed + L"\\nul", L"\"nul\": the name of a device on Windows, not of a file (checking the path)"},
        {dir / L"Com1 .sav", L"\"Com1 .sav\": the name of a device on Windows, not of a file (checking the path)"},
        {dir / L"lpt9", L"\"lpt9\": the name of a device on Windows, not of a file (checking the path)"},
        {dir / L"aux\\out.chang", L"\"aux\": the name of a device on Windows, not of a file (checking the path)"},
        {dir / L"save.sav.", L"\"save.sav.\": a file name cannot end with a dot or a space (checking the path)"},
        {prefixed + L"\\save.sav ",
         L"\"save.sav \": a file name cannot end with a dot or a space (checking the path)"},
        {dir / L"folder.\\out.chang",
         L"\"folder.\": a file name cannot end with a dot or a space (checking the path)"},
        {dir / L"what?.chang",
         L"\"what?.chang\": a file name cannot contain < > \" | ? * or control characters (checking the path)"},
    };
    for (const auto& row : rows) {
        Result r;
        {
            const Faults counting({});
            r = Replace(row.path);
            EXPECT_EQ(Faults::Asked(FileStep::Replace) + Faults::Asked(FileStep::MoveIntoPlace), 0) << Narrow(row.path);
        }
        EXPECT_EQ(Told(r), CannotWrite(row.path, row.reason)) << Narrow(row.path);
    }
    EXPECT_EQ(dir.Entries(), (std::vector<std::wstring>{L"folder", L"locked.chang", L"save.sav"}));
    EXPECT_TRUE(TempFolder::EntriesOf(dir / L"folder").empty());
    EXPECT_EQ(ReadFileBytes(dir / L"locked.chang"), kOld);
    EXPECT_EQ(ReadFileBytes(dir / L"save.sav"), kOld);
    SetFileAttributesW((dir / L"locked.chang").c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A file with other names is refused as on POSIX: a replace would leave the
// old content under them. Wine shows the real link count of the Linux file.
TEST(Win32SafeReplaceTest, FileWithOtherHardLinksIsRefused) {
    TempFolder dir;
    WriteFileBytes(dir / L"out.chang", kOld);
    ASSERT_TRUE(CreateHardLinkW((dir / L"other name").c_str(), (dir / L"out.chang").c_str(), nullptr));
    EXPECT_EQ(Told(Replace(dir / L"out.chang")),
              CannotWrite(dir / L"out.chang",
                          L"the file has other hard links, and replacing it would split them (checking the path)"));
    EXPECT_EQ(ReadFileBytes(dir / L"out.chang"), kOld);
    EXPECT_EQ(ReadFileBytes(dir / L"other name"), kOld);
    EXPECT_EQ(dir.Entries(), (std::vector<std::wstring>{L"other name", L"out.chang"}));

    ASSERT_TRUE(DeleteFileW((dir / L"other name").c_str()));
    EXPECT_EQ(Told(Replace(dir / L"out.chang")), "") << "with one name left it is replaced";
    EXPECT_EQ(ReadFileBytes(dir / L"out.chang"), kNew);
}

// The copy changed between writing and reading it back (through the seam, as
// a failing card would give it back): refused, removed, the old file kept.
struct ChangedCopy {
    const char* name;
    friend void PrintTo(const ChangedCopy& c, std::ostream* os) { *os << c.name; }
    LONG at;        // where the copy is changed
    bool cut;       // cut there rather than one byte written there
};

class Win32SafeReplaceChangedCopyTest : public testing::TestWithParam<ChangedCopy> {};

TEST_P(Win32SafeReplaceChangedCopyTest, IsRefusedAndTheOldFileStays) {
    TempFolder dir;
    const std::wstring path = dir / L"out.chang";
    WriteFileBytes(path, kOld);
    static ChangedCopy change;
    static int reads;
    change = GetParam();
    reads = 0;
    seen = {*dir, L"out.chang", {}, {}, 0};
    Result r;
    {
        const Faults observing({}, [](FileStep step) {
            if (step != FileStep::ReadBack || ++reads != 1) return;
            const HANDLE h = CreateFileW(TempBeside(seen.folder, seen.name).c_str(), GENERIC_WRITE,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
            if (h == INVALID_HANDLE_VALUE) return;
            SetFilePointer(h, change.at, nullptr, FILE_BEGIN);
            DWORD n = 0;
            if (change.cut) SetEndOfFile(h);
            else WriteFile(h, "\xFF", 1, &n, nullptr);
            CloseHandle(h);
        });
        r = Replace(path);
    }
    ASSERT_EQ(reads > 0, true) << "the copy was never read back";
    EXPECT_EQ(Told(r), CannotWrite(path, L"the copy on the card is not what was written: the card may be failing "
                                         L"(reading the copy back). Your original save and any file of that name "
                                         L"are untouched: keep the original, and try another card"));
    EXPECT_EQ(ReadFileBytes(path), kOld);
    EXPECT_EQ(dir.Entries(), std::vector<std::wstring>{L"out.chang"}) << "the bad copy is removed";
}

INSTANTIATE_TEST_SUITE_P(Changes, Win32SafeReplaceChangedCopyTest,
                         testing::Values(ChangedCopy{"FirstByte", 0, false},
                                         ChangedCopy{"LastByte", static_cast<LONG>(kNew.size()) - 1, false},
                                         ChangedCopy{"OneByteLonger", static_cast<LONG>(kNew.size()), false},
                                         ChangedCopy{"CutShort", static_cast<LONG>(kNew.size()) - 1, true},
                                         ChangedCopy{"Empty", 0, true}),
                         CaseName());

// Another user's file (through the seam: Wine shows every file as the user's).
// Giving the copy that owner takes the right to restore files, which an
// administrator's token holds turned off: it is on for that one call, and the
// token is as it was afterwards, whatever the call answered.
struct OtherOwner {
    const char* name;
    friend void PrintTo(const OtherOwner& o, std::ostream* os) { *os << o.name; }
    bool otherOwner;       // the seam takes the old file for another user's
    bool rightOnBefore;    // the right was on before the replace (someone turned it on)
    DWORD refused;         // the seam answers the owner's call with this (0: the system answers)
    const char* atCall;    // how the right stood at the owner's call ("" when there was none)
    bool replaced;
};

class Win32SafeReplaceOtherOwnerTest : public testing::TestWithParam<OtherOwner> {};

const wchar_t* const kOtherOwnerWords =
    L"the file belongs to another user, and replacing it would change who may read it (keeping the file's "
    L"owner and access)";

TEST_P(Win32SafeReplaceOtherOwnerTest, RightToRestoreFilesIsOnForTheOwnerCallAlone) {
    const OtherOwner& o = GetParam();
    const std::string initial = RestoreRightState();
    if (initial == "not held") GTEST_SKIP() << "this user does not hold the right to restore files";
    // The token as this test found it, whatever happens below.
    struct PutBack {
        std::string state;
        ~PutBack() { ChangeRestoreRight(state == "on" ? RightChange::TurnOn : RightChange::TurnOff); }
    } putBack{initial};
    ASSERT_TRUE(ChangeRestoreRight(o.rightOnBefore ? RightChange::TurnOn : RightChange::TurnOff));
    const std::string before = RestoreRightState();

    TempFolder dir;
    const std::wstring path = dir / L"out.chang";
    WriteFileBytes(path, kOld);
    static std::string atCall;
    atCall = "";
    FaultPlan plan;
    plan.step = FileStep::SetOwner;
    plan.code = o.refused;
    if (o.otherOwner) {
        plan.also = FileStep::OtherOwner;
        plan.alsoCode = 1;
    }
    Result r;
    {
        const Faults faults(plan, [](FileStep step) {
            if (step == FileStep::SetOwner) atCall = RestoreRightState();
        });
        r = Replace(path);
        EXPECT_EQ(Faults::Asked(FileStep::SetOwner), o.otherOwner ? 1 : 0);
    }
    EXPECT_EQ(atCall, o.atCall);
    EXPECT_EQ(RestoreRightState(), before) << "the token is not as it was";
    EXPECT_EQ(Told(r), o.replaced ? "" : CannotWrite(path, kOtherOwnerWords));
    EXPECT_EQ(ReadFileBytes(path), o.replaced ? kNew : kOld);
    EXPECT_EQ(dir.Entries(), std::vector<std::wstring>{L"out.chang"});
}

INSTANTIATE_TEST_SUITE_P(
    Tokens, Win32SafeReplaceOtherOwnerTest,
    testing::Values(OtherOwner{"RightOffIsTurnedOnForTheCall", true, false, 0, "on", true},
                    OtherOwner{"RefusedOwnerStillTurnsTheRightOff", true, false, ERROR_INVALID_OWNER, "on", false},
                    OtherOwner{"RightAlreadyOnStaysOn", true, true, 0, "on", true},
                    OtherOwner{"SameOwnerLeavesTheTokenAlone", false, false, 0, "", true}),
    CaseName());

// A user without the right at all (a child process that gave it up): the owner's
// call is still made, and the system's refusal is what the user is told.
TEST(Win32SafeReplaceTest, WithoutTheRightToRestoreFilesTheSystemsAnswerIsTold) {
    TempFolder dir;
    const std::wstring path = dir / L"out.chang";
    WriteFileBytes(path, kOld);
    std::string errors;
    ASSERT_EQ(RunSelf(L"owner-without-right \"" + path + L"\"", &errors), 0u) << errors;
    std::erase(errors, '\r');
    EXPECT_EQ(errors, CannotWrite(path, kOtherOwnerWords) + "\nright at the call: not held\n");
    EXPECT_EQ(ReadFileBytes(path), kOld);
    EXPECT_EQ(dir.Entries(), std::vector<std::wstring>{L"out.chang"});
}

TEST(Win32SafeReplaceTest, TargetAnotherProcessHoldsIsReportedAndStays) {
    TempFolder dir;
    WriteFileBytes(dir / L"out.chang", kOld);
    OtherProcessHolding other(dir / L"out.chang");
    ASSERT_TRUE(other.Started()) << "the other process did not start holding the file";
    const Result r = Replace(dir / L"out.chang");
    other.Release();
    EXPECT_EQ(Told(r), CannotWrite(dir / L"out.chang", L"The file is in use by another program (replacing the file)"));
    EXPECT_EQ(ReadFileBytes(dir / L"out.chang"), kOld);
    EXPECT_EQ(dir.Entries(), std::vector<std::wstring>{L"out.chang"});
}

TEST(Win32SafeReplaceTest, NamesBeyondAscii) {
    TempFolder dir;
    const std::wstring sub = dir / L"S\u00e4v\u00e9 \u30c0\u30f3\u30b8\u30e7\u30f3";
    CreateDirectoryW(sub.c_str(), nullptr);
    const std::wstring path = sub + L"\\save \u2713 \U0001F3AE.sav";
    for (const Bytes& bytes : {kOld, kNew}) {  // new, then replaced
        EXPECT_EQ(Told(Replace(path, bytes)), "");
    }
    const THandle h = FileOpen(path.c_str(), fmOpenRead | fmShareDenyWrite);
    ASSERT_NE(h, InvalidHandle);
    EXPECT_EQ(FileSeek(h, 0, 2), 300000);
    FileClose(h);
    EXPECT_EQ(TempFolder::EntriesOf(sub), std::vector<std::wstring>{L"save \u2713 \U0001F3AE.sav"});
}

// The temporary name keeps 200 units of the target's name, but never half a surrogate pair.
TEST(Win32SafeReplaceTest, TemporaryNameIsNotCutInsideASurrogatePair) {
    TempFolder dir;
    const std::wstring name = std::wstring(199, L'a') + L"\U0001F3AE.sav";  // the pair at 199 and 200
    WriteFileBytes(dir / name, kOld);
    seen = {*dir, name, {}, {}, 0};
    std::wstring temp;
    Result r;
    {
        const Faults observing({}, [](FileStep step) {
            if (step == FileStep::Replace)
                for (const std::wstring& e : TempFolder::EntriesOf(seen.folder))
                    if (e.ends_with(L".tmp")) seen.name = e;
        });
        r = Replace(dir / name);
    }
    ASSERT_EQ(Told(r), "");
    const std::wstring tempName = seen.name;
    ASSERT_TRUE(tempName.starts_with(L"." + std::wstring(199, L'a') + L".")) << Narrow(tempName);
    for (wchar_t c : tempName.substr(201, tempName.size() - 205)) EXPECT_TRUE(c >= L'0' && c <= L'9') << Narrow(tempName);
    EXPECT_EQ(ReadFileBytes(dir / name), kNew);
    EXPECT_EQ(dir.Entries(), std::vector<std::wstring>{name});
}

TEST(Win32SafeReplaceTest, PathsLongerThanMaxPath) {
    TempFolder dir;
    std::wstring deep = *dir;
    while (deep.size() < MAX_PATH + 40) {
        deep += L"\\" + std::wstring(60, L'd');
        CreateDirectoryW(Api(deep).c_str(), nullptr);
    }
    const std::wstring path = deep + L"\\a save with a long name.chang";
    for (const Bytes& bytes : {kOld, kNew}) {  // new, then replaced
        EXPECT_EQ(Told(Replace(path, bytes)), "");
    }
    const THandle h = FileOpen(path.c_str(), fmOpenRead | fmShareDenyWrite);
    char first[4] = {};
    ASSERT_NE(h, InvalidHandle);
    EXPECT_EQ(FileRead(h, first, 4), 4);
    EXPECT_EQ(Bytes(first, 4), kNew.substr(0, 4));
    FileClose(h);
    EXPECT_EQ(TempFolder::EntriesOf(deep), std::vector<std::wstring>{L"a save with a long name.chang"});
    EXPECT_EQ(FileOpen((deep + L"\\none").c_str(), fmOpenRead), InvalidHandle);
}

}  // namespace
