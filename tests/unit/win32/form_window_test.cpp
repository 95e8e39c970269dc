// The class layer's windows on the Windows backend. This program is one of the
// backend's, as Sorvanta.exe is: the backend's entry calls ProgramMain below.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "platform/vcl/forms.h"
#include "platform/vcl/program.h"

int ProgramMain() {
    testing::InitGoogleTest(&__argc, __wargv);
    return RUN_ALL_TESTS();
}

namespace {

constexpr wchar_t kCaption[] = L"Task bar test";

// Who owns the form's window and what carries the task bar button, as the system tells it.
struct Seen {
    bool found = false;
    bool appWindow = false;  // WS_EX_APPWINDOW: the window has a button of its own
    HWND owner = nullptr;
    std::wstring ownerTitle;
    bool ownerVisible = false;
    int ownerWidth = -1, ownerHeight = -1;
};

Seen Look() {
    Seen seen;
    const HWND window = FindWindowW(L"SorvantaForm", kCaption);
    if (!window) return seen;
    seen.found = true;
    seen.appWindow = (GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_APPWINDOW) != 0;
    seen.owner = GetWindow(window, GW_OWNER);
    if (seen.owner) {
        wchar_t title[256] = {};
        GetWindowTextW(seen.owner, title, 256);
        seen.ownerTitle = title;
        seen.ownerVisible = IsWindowVisible(seen.owner) != FALSE;
        RECT r{};
        GetWindowRect(seen.owner, &r);
        seen.ownerWidth = r.right - r.left;
        seen.ownerHeight = r.bottom - r.top;
    }
    return seen;
}

void ExpectOwnButton(const Seen& seen) {
    ASSERT_TRUE(seen.found);
    EXPECT_EQ(seen.owner, nullptr) << "the main form's window is owned";
    EXPECT_TRUE(seen.appWindow) << "the main form's window has no WS_EX_APPWINDOW";
}

void ExpectApplicationButton(const Seen& seen, const std::wstring& title) {
    ASSERT_TRUE(seen.found);
    ASSERT_NE(seen.owner, nullptr) << "the main form's window has no owner";
    EXPECT_FALSE(seen.appWindow) << "an owned window with a button of its own makes two buttons";
    EXPECT_EQ(seen.ownerTitle, title);
    EXPECT_TRUE(seen.ownerVisible) << "a hidden owner carries no button";
    EXPECT_EQ(seen.ownerWidth, 0);
    EXPECT_EQ(seen.ownerHeight, 0);
}

void CALLBACK GiveUp(HWND, UINT, UINT_PTR, DWORD) { PostQuitMessage(1); }

// Runs a form of its own as the application's main form; `whileShown` runs
// once its window is on the screen, and the window is then closed (unless
// `whileShown` is to close it). True when the window is gone at the end.
bool RunMainForm(const std::function<void()>& whileShown, bool closeIt = true) {
    TForm form(nullptr);
    form.ReadDescriptionText("object TaskBarForm: TForm\n  Caption = 'Task bar test'\n"
                             "  ClientWidth = 200\n  ClientHeight = 100\nend\n",
                             "TForm");
    bool shown = false;
    form.OnShow = [&](TObject*) {
        shown = true;
        whileShown();
        if (closeIt) PostMessageW(FindWindowW(L"SorvantaForm", kCaption), WM_CLOSE, 0, 0);
    };
    // Should the window never show, the loop ends anyway.
    const UINT_PTR timer = SetTimer(nullptr, 0, 30000, GiveUp);
    Application->MainForm = &form;
    Application->Run();
    Application->MainForm = nullptr;
    KillTimer(nullptr, timer);
    EXPECT_TRUE(shown) << "the window never showed";
    return FindWindowW(L"SorvantaForm", kCaption) == nullptr;
}

TEST(TaskBarTest, TheMainFormCarriesItsOwnButton) {
    Application->Title = "Sorvanta test";
    Application->MainFormOnTaskBar = true;
    Seen seen;
    EXPECT_TRUE(RunMainForm([&] { seen = Look(); }));
    ExpectOwnButton(seen);
}

TEST(TaskBarTest, WithoutItTheApplicationsWindowCarriesTheButtonAndOwnsTheForm) {
    Application->Title = "Sorvanta test";
    Application->MainFormOnTaskBar = false;
    Seen before, renamed;
    RunMainForm([&] {
        before = Look();
        Application->Title = "Renamed";
        renamed = Look();
    });
    Application->MainFormOnTaskBar = true;
    ExpectApplicationButton(before, L"Sorvanta test");
    EXPECT_EQ(renamed.ownerTitle, L"Renamed");
}

// "Close window" on the task bar button closes the program's window.
TEST(TaskBarTest, ClosingTheApplicationsWindowClosesTheMainForm) {
    Application->MainFormOnTaskBar = false;
    const bool gone = RunMainForm(
        [] {
            const HWND owner = GetWindow(FindWindowW(L"SorvantaForm", kCaption), GW_OWNER);
            ASSERT_NE(owner, nullptr);
            PostMessageW(owner, WM_CLOSE, 0, 0);
        },
        false);
    Application->MainFormOnTaskBar = true;
    EXPECT_TRUE(gone) << "the main form stayed";
}

TEST(TaskBarTest, AChangeWhileTheWindowIsShownMovesTheButton) {
    Application->Title = "Sorvanta test";
    Application->MainFormOnTaskBar = true;
    Seen owned, own;
    bool visibleAfter = false;
    RunMainForm([&] {
        Application->MainFormOnTaskBar = false;
        owned = Look();
        Application->MainFormOnTaskBar = true;
        own = Look();
        visibleAfter = IsWindowVisible(FindWindowW(L"SorvantaForm", kCaption)) != FALSE;
    });
    ExpectApplicationButton(owned, L"Sorvanta test");
    ExpectOwnButton(own);
    EXPECT_FALSE(IsWindowVisible(owned.owner)) << "the application's window still carries a button";
    EXPECT_TRUE(visibleAfter) << "the window did not come back";
}

}  // namespace
