// Converting in a folder that other users may write to (sticky and
// world-writable, as /tmp is), with the kernel's link protection on: another
// user can predict the Output name and plant a link there, or a file can appear
// at the name while the copy is written. The program writes only where the
// system leads this user, and never over a file nobody was asked about.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "conversion/actions.h"
#include "platform/rtl/fault_seam.h"
#include "scripted_view.h"
#include "test_support.h"

namespace {

using Events = std::vector<std::string>;

const std::string kAsk = "ask: The file already exists,replaces it? [Message]";
constexpr unsigned kUser = 65534;   // the user who converts (when not root)
constexpr unsigned kOther = 4242;   // the other user, who plants the link
const Bytes kNotes = {'m', 'y', ' ', 'n', 'o', 't', 'e', 's'};

// The protection that every systemd system turns on. Not namespaced: root turns
// it on for the whole machine and leaves it so, as such a system has it.
std::string LinkProtectionMissing() {
    const char* const setting = "/proc/sys/fs/protected_symlinks";
    std::string value;
    std::ifstream(setting) >> value;
    if (value == "1") return "";
    if (geteuid() == 0 && std::ofstream(setting) << "1\n") {
        std::string now;
        std::ifstream(setting) >> now;
        if (now == "1") return "";
    }
    return "fs.protected_symlinks is \"" + value + "\" and cannot be turned on here (as root: sysctl -w fs.protected_symlinks=1)";
}

void Own(const std::string& path, unsigned uid, mode_t mode) {
    if (lchown(path.c_str(), uid, uid) != 0) throw std::runtime_error("cannot chown " + path);
    if (mode != 0 && chmod(path.c_str(), mode) != 0) throw std::runtime_error("cannot chmod " + path);
}

void Link(const std::string& to, const std::string& at, unsigned owner) {
    if (symlink(to.c_str(), at.c_str()) != 0) throw std::runtime_error("cannot make the link " + at);
    Own(at, owner, 0);
}

// What the folder holds: "name" for a file, "name -> target" for a link.
std::vector<std::string> Listing(const std::string& folder) {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::string line = entry.path().filename();
        if (entry.is_symlink()) line += " -> " + std::filesystem::read_symlink(entry.path()).string();
        out.push_back(line);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// A machine with a shared folder, a home of the user's, and one of root's.
class SharedFolderTest : public testing::Test {
protected:
    TempDir dir;
    const std::string shared = dir / "shared";
    const std::string home = dir / "home";
    const std::string rootHome = dir / "root";
    const std::string save = shared + "/full.sav";
    const std::string output = save + ".chang";

    void SetUp() override {
        if (const std::string missing = LinkProtectionMissing(); !missing.empty()) GTEST_FAIL() << missing;
        ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
        ASSERT_EQ(mkdir(shared.c_str(), 0), 0);
        Own(shared, 0, 01777);
        ASSERT_EQ(mkdir(home.c_str(), 0), 0);
        Own(home, kUser, 0755);
        ASSERT_EQ(mkdir(rootHome.c_str(), 0700), 0);
        WriteBytes(save, SaveBytes(ImageSize));
        WriteBytes(home + "/notes.txt", kNotes);
        WriteBytes(rootHome + "/notes.txt", kNotes);
    }

    // Open and Chang as `uid` (0: root), Yes to any question; what the program said.
    std::string Convert(unsigned uid, const std::string& to) {
        if (uid != 0) {
            Own(save, uid, 0644);
            Own(home + "/notes.txt", uid, 0644);
        }
        return CaptureInChild([&] {
            if (uid != 0) BecomeUser(uid, uid, {});
            ConversionState state;
            ScriptedView view;
            std::string told;
            for (const auto& e : view.Open(state, save)) told += e + "\n";
            view.output = to;
            for (const auto& e : view.Chang(state, {true})) told += e + "\n";
            told += "ready: " + std::to_string(state.ConvertReady);
            return told;
        });
    }
};

std::string Refused(const std::string& path, const std::string& reason) {
    return "error: Cannot write \"" + path + "\": " + reason + "\nready: 1";
}

struct PlantedLink {
    const char* name;
    friend void PrintTo(const PlantedLink& c, std::ostream* os) { *os << c.name; }
    unsigned user;         // who converts
    unsigned linkOwner;    // who made the link at the Output name
    const char* to;        // where it leads: "{home}" and "{root}" stand for the two homes
    const char* reason;    // why nothing was written
};

class PlantedLinkTest : public SharedFolderTest, public testing::WithParamInterface<PlantedLink> {};

TEST_P(PlantedLinkTest, NothingIsWrittenAnywhere) {
    const PlantedLink& row = GetParam();
    std::string to = row.to;
    for (const auto& [key, value] : {std::pair<std::string, std::string>{"{home}", home}, {"{root}", rootHome}})
        if (to.starts_with(key)) to = value + to.substr(key.size());
    Link(to, output, row.linkOwner);
    const auto homeBefore = dir.Entries();

    EXPECT_EQ(Convert(row.user, output), Refused(output, row.reason));
    EXPECT_EQ(Listing(shared), (std::vector<std::string>{"full.sav", "full.sav.chang -> " + to}))
        << "the link stays, and no temporary file is left";
    EXPECT_EQ(dir.Entries(), homeBefore) << "no file made anywhere";
    EXPECT_EQ(ReadBytes(home + "/notes.txt"), kNotes);
    EXPECT_EQ(ReadBytes(rootHome + "/notes.txt"), kNotes);
}

const char* const kDenied = "Permission denied (checking the path)";
const char* const kDangling =
    "it is a symbolic link to a file that does not exist, and writing through it would make a file where you never "
    "named one (checking the path)";

INSTANTIATE_TEST_SUITE_P(
    Links, PlantedLinkTest,
    testing::Values(
        // The system refuses to follow another user's link in a shared folder, root included.
        PlantedLink{"OtherUsersLinkToTheUsersFile", kUser, kOther, "{home}/notes.txt", kDenied},
        PlantedLink{"OtherUsersLinkToRootsFile", 0, kOther, "{root}/notes.txt", kDenied},
        PlantedLink{"OtherUsersLinkToNothingForRoot", 0, kOther, "{root}/authorized_keys", kDenied},
        PlantedLink{"OtherUsersLinkToNothing", kUser, kOther, "{home}/new.txt", kDenied},
        // The user's own link to nothing: the system would follow it, and make a file nobody named.
        PlantedLink{"OwnLinkToNothing", kUser, kUser, "{home}/new.txt", kDangling},
        PlantedLink{"RootsLinkToNothing", 0, 0, "{root}/authorized_keys", kDangling}),
    CaseName());

// The user's own link to the user's own file: asked, then the file it leads to is
// replaced, keeping its owner and mode, and the link stays. Root's own link in
// root's own folder is followed as well (the protection is for links of others).
struct OwnLink {
    const char* name;
    friend void PrintTo(const OwnLink& c, std::ostream* os) { *os << c.name; }
    unsigned user;                          // who converts, and owns the link and the file
    bool inRootsHome;                       // where the file is: root's home, else the user's
};

class OwnLinkTest : public SharedFolderTest, public testing::WithParamInterface<OwnLink> {};

TEST_P(OwnLinkTest, IsFollowedAfterTheQuestion) {
    const OwnLink& row = GetParam();
    const std::string& folder = row.inRootsHome ? rootHome : home;
    const std::string kept = folder + "/kept.sav";
    WriteBytes(kept, {1, 2, 3});
    Own(kept, row.user, 0640);
    Link(kept, output, row.user);
    EXPECT_EQ(Convert(row.user, output), kAsk + "\nmessage: OK\nready: 0");
    EXPECT_EQ(ReadBytes(kept), ConvertedBytes(SaveBytes(ImageSize)));
    struct stat st {};
    ASSERT_EQ(stat(kept.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, row.user);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(Listing(shared), (std::vector<std::string>{"full.sav", "full.sav.chang -> " + kept}));
    EXPECT_EQ(Listing(folder), (std::vector<std::string>{"kept.sav", "notes.txt"})) << "no temporary file is left";
}

INSTANTIATE_TEST_SUITE_P(
    Links, OwnLinkTest,
    testing::Values(OwnLink{"UsersOwnLink", kUser, false},
                    OwnLink{"RootsOwnLink", 0, true}),
    CaseName());

// Another program makes something at the Output name while the copy is written
// (at the flush, which takes a while on a card): nobody was asked about it, so
// it is left as it is, the copy is removed, and the converted save stays ready.
std::string appearing;
int (*appear)(const std::string& path);
int AppearAtFlush(FileStep step) {
    if (step == FileStep::Flush && !appearing.empty() && appear(appearing) != 0)
        throw std::runtime_error("cannot make " + appearing);
    if (step == FileStep::Flush) appearing.clear();
    return 0;
}

struct Appearing {
    const char* name;
    friend void PrintTo(const Appearing& c, std::ostream* os) { *os << c.name; }
    int (*make)(const std::string& path);
    std::vector<std::string> listing;  // the shared folder afterwards
};

class AppearingFileTest : public SharedFolderTest, public testing::WithParamInterface<Appearing> {};

TEST_P(AppearingFileTest, IsNeverReplaced) {
    ConversionState state;
    ScriptedView view;
    ASSERT_EQ(view.Open(state, save), Events{});
    view.output = output;
    appearing = output;
    appear = GetParam().make;
    SetFaultHook(AppearAtFlush);
    const Events told = view.Chang(state);
    SetFaultHook(nullptr);
    EXPECT_EQ(told, (Events{"error: Cannot write \"" + output +
                            "\": a file of that name appeared meanwhile, and it was left as it is (moving the file "
                            "into place)"}));
    EXPECT_EQ(Listing(shared), GetParam().listing) << "no temporary file is left";
    EXPECT_EQ(ReadBytes(output), kNotes) << "what appeared, or what it leads to, is as it was made";
    EXPECT_EQ(state.ConvertReady, 1);

    // Chang again: now the file is there to be asked about.
    EXPECT_EQ(view.Chang(state, {false}), Events{kAsk});
    EXPECT_EQ(state.ConvertReady, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Files, AppearingFileTest,
    testing::Values(Appearing{"File",
                              [](const std::string& path) {
                                  WriteBytes(path, kNotes);
                                  return 0;
                              },
                              {"full.sav", "full.sav.chang"}},
                    Appearing{"Link",
                              [](const std::string& path) {
                                  WriteBytes(path + ".real", kNotes);
                                  return symlink("full.sav.chang.real", path.c_str());
                              },
                              {"full.sav", "full.sav.chang -> full.sav.chang.real", "full.sav.chang.real"}}),
    CaseName());

}  // namespace
