// Acts on the running Sorvanta.exe the way a person would: real mouse clicks
// and key presses through SendInput, and reads what each window shows.
// One command per run, or with "serve" one command a line on stdin for as long as
// stdin is open (starting a Windows program under Wine takes a good part of a
// second); each answer is one line of JSON on stdout.
//   driver.exe find | window | controls | focused | dialog | close | idle
//   driver.exe desktop [MS]                    (Wine's desktop up, its display driver chosen)
//   driver.exe serve
//   driver.exe click NAME | get_text NAME | tab | key tab|shift+tab|enter|space|escape
//   driver.exe set_text NAME HEX
//   driver.exe press HEX | choose_file HEX | cancel_file
//   driver.exe drop HEX...                     (files dropped on the main window)
// NAME is "Input", "Output", "Open" or "Chang"; HEX is UTF-8 text in hex, so
// that no code page stands between the test and the program.
#include <windows.h>
#include <shlobj.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <optional>
#include <string>
#include <vector>

namespace {

// The program's caption: its name and version (the build gives the version).
const wchar_t kTitle[] = L"Sorvanta - " SORVANTA_VERSION;

// ---- JSON, ASCII only (everything else as \uXXXX) --------------------------

std::string Quote(const std::wstring& s) {
    std::string out = "\"";
    for (wchar_t c : s) {
        if (c == L'"' || c == L'\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
            out += buf;
        }
    }
    return out + "\"";
}

class Json {
public:
    Json& Add(const char* key, const std::string& raw) {
        body_ += (body_.empty() ? "" : ", ") + std::string("\"") + key + "\": " + raw;
        return *this;
    }
    Json& Text(const char* key, const std::wstring& s) { return Add(key, Quote(s)); }
    Json& Int(const char* key, long long v) { return Add(key, std::to_string(v)); }
    Json& Bool(const char* key, bool v) { return Add(key, v ? "true" : "false"); }
    std::string Str() const { return "{" + body_ + "}"; }

private:
    std::string body_;
};

std::string Pair(long a, long b) { return "[" + std::to_string(a) + ", " + std::to_string(b) + "]"; }

std::string List(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + items[i];
    return out + "]";
}

int Answer(const std::string& json, int code = 0) {
    std::fputs((json + "\n").c_str(), stdout);
    std::fflush(stdout);
    return code;
}

int Fail(const std::wstring& why) { return Answer(Json().Text("error", why).Str(), 1); }

std::wstring FromHex(const wchar_t* hex) {
    std::string bytes;
    for (std::size_t i = 0; hex[i] && hex[i + 1]; i += 2)
        bytes += static_cast<char>(std::wcstol(std::wstring(hex + i, 2).c_str(), nullptr, 16));
    if (bytes.empty()) return {};
    std::wstring out(bytes.size(), L'\0');
    const int n = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), out.data(),
                                      static_cast<int>(out.size()));
    out.resize(static_cast<std::size_t>(n > 0 ? n : 0));
    return out;
}

// ---- reading windows --------------------------------------------------------

std::wstring ClassOf(HWND h) {
    wchar_t buf[256] = {};
    GetClassNameW(h, buf, 256);
    return buf;
}

constexpr UINT kTextWait = 60000;  // ms: the 32-bit program under an emulator, on busy cores

// WM_GETTEXT, which crosses processes; GetWindowTextW would not ask the control.
// Empty when the window has gone, or its thread has not answered within the limit.
std::wstring TextOf(HWND h) {
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(h, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, kTextWait, &length)) return {};
    std::wstring buf(length + 1, L'\0');
    DWORD_PTR got = 0;
    if (!SendMessageTimeoutW(h, WM_GETTEXT, buf.size(), reinterpret_cast<LPARAM>(buf.data()), SMTO_NORMAL, kTextWait,
                             &got))
        return {};
    buf.resize(got);
    return buf;
}

std::wstring WithoutAmpersands(const std::wstring& s) {
    std::wstring out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == L'&' && i + 1 < s.size()) ++i;
        out += s[i];
    }
    return out;
}

bool Is(HWND h, const wchar_t* cls) { return _wcsicmp(ClassOf(h).c_str(), cls) == 0; }

LONG StyleOf(HWND h) { return GetWindowLongW(h, GWL_STYLE); }

BOOL CALLBACK Collect(HWND h, LPARAM p) {
    reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
    return TRUE;
}

std::vector<HWND> Children(HWND parent, bool descendants) {
    std::vector<HWND> out;
    if (descendants) {
        EnumChildWindows(parent, &Collect, reinterpret_cast<LPARAM>(&out));
    } else {
        for (HWND h = GetWindow(parent, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) out.push_back(h);
    }
    return out;
}

std::vector<HWND> TopLevelWindows() {
    std::vector<HWND> out;
    EnumWindows(&Collect, reinterpret_cast<LPARAM>(&out));
    return out;
}

HWND MainWindow() {
    for (HWND h : TopLevelWindows()) {
        wchar_t title[256] = {};
        GetWindowTextW(h, title, 256);
        if (IsWindowVisible(h) && std::wcscmp(title, kTitle) == 0) return h;
    }
    return nullptr;
}

// A box is named by the label just before it, as screen readers do; a button by its caption.
std::wstring NameOf(HWND control) {
    if (Is(control, L"Button")) return WithoutAmpersands(TextOf(control));
    if (Is(control, L"Edit")) {
        const HWND before = GetWindow(control, GW_HWNDPREV);
        if (!before || !Is(before, L"Static")) return {};
        std::wstring label = WithoutAmpersands(TextOf(before));
        while (!label.empty() && (label.back() == L':' || label.back() == L' ')) label.pop_back();
        return label;
    }
    return {};
}

HWND ControlNamed(HWND main, const std::wstring& name) {
    for (HWND h : Children(main, false))
        if (IsWindowVisible(h) && NameOf(h) == name) return h;
    return nullptr;
}

// Empty for a window that has gone meanwhile.
RECT ScreenRect(HWND h) {
    RECT r{};
    if (!GetWindowRect(h, &r)) r = {};
    return r;
}

// The dialog the program shows now: a visible window of the program's process,
// not its main window, that is enabled (the topmost of a modal chain).
HWND CurrentDialog(HWND main) {
    DWORD program = 0;
    GetWindowThreadProcessId(main, &program);
    for (HWND h : TopLevelWindows()) {
        DWORD pid = 0;
        GetWindowThreadProcessId(h, &pid);
        if (h != main && pid == program && IsWindowVisible(h) && IsWindowEnabled(h) && Is(h, L"#32770")) return h;
    }
    return nullptr;
}

bool IsFileDialog(HWND dialog) {
    for (HWND h : Children(dialog, true))
        if (Is(h, L"SHELLDLL_DefView") || Is(h, L"SysListView32") || Is(h, L"DirectUIHWND")) return true;
    return false;
}

// The icon's colours as they are on the screen: red is the error icon, yellow
// the warning, blue information or question.
std::wstring IconKind(HWND icon) {
    const RECT r = ScreenRect(icon);
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0) return L"";
    const HDC screen = GetDC(nullptr);
    const HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO bi{};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    const HBITMAP dib = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!dib || !bits) {
        DeleteDC(memory);
        ReleaseDC(nullptr, screen);
        return L"other";   // not read: the caller reads it again once the program is idle
    }
    const HGDIOBJ old = SelectObject(memory, dib);
    BitBlt(memory, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
    GdiFlush();
    int red = 0, yellow = 0, blue = 0;
    const auto* px = static_cast<const unsigned char*>(bits);
    for (int i = 0; i < w * h; ++i) {
        const int b = px[4 * i], g = px[4 * i + 1], rr = px[4 * i + 2];
        if (rr > 160 && g < 110 && b < 110) ++red;
        else if (rr > 170 && g > 140 && b < 100) ++yellow;
        else if (b > 150 && rr < 120) ++blue;
    }
    SelectObject(memory, old);
    DeleteObject(dib);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    const int least = w * h / 20;
    if (red >= least && red >= yellow && red >= blue) return L"error";
    if (yellow >= least && yellow >= blue) return L"warning";
    if (blue >= least) return L"information";
    return L"other";
}

// Empty while the dialog cannot be read in full: a box still being built, or going,
// has no caption (or a message box a button without its label) yet.
std::string DescribeDialog(HWND dialog) {
    Json j;
    const bool file = IsFileDialog(dialog);
    const std::wstring caption = TextOf(dialog);
    if (caption.empty()) return {};
    j.Text("kind", file ? L"file" : L"message").Text("caption", caption);
    std::wstring text, icon;
    std::vector<std::string> buttons;
    for (HWND h : Children(dialog, file)) {
        if (!IsWindowVisible(h)) continue;
        if (Is(h, L"Button") && (StyleOf(h) & BS_TYPEMASK) <= BS_DEFPUSHBUTTON) {
            const std::wstring label = WithoutAmpersands(TextOf(h));
            if (label.empty() && !file) return {};
            buttons.push_back(Quote(label));
        } else if (!file && Is(h, L"Static")) {
            if ((StyleOf(h) & SS_TYPEMASK) == SS_ICON) icon = IconKind(h);
            else if (const std::wstring t = TextOf(h); t.size() > text.size()) text = t;
        }
    }
    j.Text("text", text).Add("buttons", List(buttons)).Text("icon", icon == L"error" ? L"error" : L"");
    j.Text("icon_kind", icon);
    return j.Str();
}

// ---- acting -----------------------------------------------------------------

void Send(std::vector<INPUT> inputs) {
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

INPUT Key(WORD vk, bool up) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
    const bool extended = vk == VK_HOME || vk == VK_END || vk == VK_DELETE || vk == VK_LEFT || vk == VK_RIGHT;
    in.ki.dwFlags = (up ? KEYEVENTF_KEYUP : 0) | (extended ? KEYEVENTF_EXTENDEDKEY : 0);
    return in;
}

void Press(std::initializer_list<WORD> chord) {
    std::vector<INPUT> in;
    for (WORD vk : chord) in.push_back(Key(vk, false));
    for (auto it = std::rbegin(chord); it != std::rend(chord); ++it) in.push_back(Key(*it, true));
    Send(in);
}

void Type(const std::wstring& text) {
    std::vector<INPUT> in;
    for (wchar_t c : text) {
        for (bool up : {false, true}) {
            INPUT k{};
            k.type = INPUT_KEYBOARD;
            k.ki.wScan = c;
            k.ki.dwFlags = KEYEVENTF_UNICODE | (up ? KEYEVENTF_KEYUP : 0);
            in.push_back(k);
        }
    }
    Send(in);
}

// How long a wait may take at most. Each ends as soon as what it waits for is there;
// the 32-bit program under an emulator, on two busy cores, is many times slower
// than the 64-bit one on a quiet machine.
constexpr DWORD kLongWait = 60000;

template <class Pred>
bool WaitFor(Pred done, DWORD ms = kLongWait) {
    for (DWORD waited = 0;; waited += 50) {
        if (done()) return true;
        if (waited >= ms) return false;
        Sleep(50);
    }
}

// The window that has the mouse captured in the thread of `window`: a button or a
// box takes it when the button goes down on it and lets it go when it comes up.
HWND CaptureIn(HWND window) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info)) return nullptr;
    return info.hwndCapture;
}

// A left click in the middle of the window, where a person would aim. It returns
// once the window has taken the button's going down and coming up (its capture
// taken and let go): what the click does has then begun, and a message sent to
// the window's thread is answered only after it (see WaitIdle).
void Click(HWND target) {
    // The button goes down once the pointer is on the target: a window just shown
    // may still be moving to its place or laying out its controls (a file dialog on
    // a busy machine), and a click aimed at where it was lands on another control.
    WaitFor([&] {
        const RECT r = ScreenRect(target);
        const POINT aim{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        POINT at{};
        // (A disabled window is never the one under the pointer: its parent is.)
        if (GetCursorPos(&at) && at.x == aim.x && at.y == aim.y)
            return WindowFromPoint(aim) == target || !IsWindowEnabled(target);
        const int vx = GetSystemMetrics(SM_XVIRTUALSCREEN), vy = GetSystemMetrics(SM_YVIRTUALSCREEN);
        const int vw = GetSystemMetrics(SM_CXVIRTUALSCREEN), vh = GetSystemMetrics(SM_CYVIRTUALSCREEN);
        INPUT move{};
        move.type = INPUT_MOUSE;
        move.mi.dx = MulDiv(aim.x - vx, 65535, vw - 1);
        move.mi.dy = MulDiv(aim.y - vy, 65535, vh - 1);
        move.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK;
        Send({move});
        return false;
    });
    INPUT down{}, up{};
    down.type = up.type = INPUT_MOUSE;
    down.mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    up.mi.dwFlags = MOUSEEVENTF_LEFTUP;
    Send({down});
    WaitFor([&] { return CaptureIn(target) == target; });
    Send({up});
    WaitFor([&] { return !IsWindow(target) || CaptureIn(target) != target; });
}

// Whether the window or one of its controls has something left to paint.
bool Unpainted(HWND window) {
    if (GetUpdateRect(window, nullptr, FALSE)) return true;
    for (HWND h : Children(window, true))
        if (IsWindowVisible(h) && GetUpdateRect(h, nullptr, FALSE)) return true;
    return false;
}

// Until the program's main thread is back in a message loop with its windows
// drawn: a message sent to it is answered only from there (a handler that is
// still at work, the click's or a sent drop's, keeps it waiting), `looks` answers
// in a row 10 ms apart with nothing left to paint. A message box's own loop
// counts: the box is up by then. Empty when idle, else why not. (Wine's
// WaitForInputIdle answers "idle" while a handler is still at work.)
std::wstring WaitIdle(HWND main, DWORD ms, int looks = 3) {
    const DWORD started = GetTickCount();
    for (int answered = 0; answered < looks; Sleep(10)) {
        const DWORD waited = GetTickCount() - started;
        if (waited >= ms) return L"it stays busy";
        DWORD_PTR ignored = 0;
        if (!SendMessageTimeoutW(main, WM_NULL, 0, 0, SMTO_NORMAL, ms - waited, &ignored))
            return IsWindow(main) ? L"it stays busy" : L"its window has gone";
        const HWND dialog = CurrentDialog(main);
        answered = Unpainted(main) || (dialog && Unpainted(dialog)) ? 0 : answered + 1;
    }
    return {};
}

// A control of the main window that is there now or comes within the time: a
// program that is still starting (the 32-bit one under an emulator) shows its
// window before it has made every control.
HWND ControlComing(HWND main, const std::wstring& name, DWORD ms = kLongWait) {
    HWND found = nullptr;
    WaitFor([&] { return (found = ControlNamed(main, name)) != nullptr; }, ms);
    return found;
}

HWND FocusedIn(HWND window) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info)) return nullptr;
    return info.hwndFocus;
}

bool BringForward(HWND window) {
    if (GetForegroundWindow() == window) return true;
    SetForegroundWindow(window);
    return WaitFor([&] { return GetForegroundWindow() == window; });
}

// Selects everything in a single-line box with the keys a person would use.
// False when the box does not take the focus: the keys would go to another control.
bool ReplaceTyping(HWND box, const std::wstring& text) {
    Click(box);
    if (!WaitFor([&] { return FocusedIn(box) == box; })) return false;
    Press({VK_HOME});
    Press({VK_SHIFT, VK_END});
    if (text.empty()) Press({VK_DELETE});
    else Type(text);
    return true;
}

HWND FileNameBox(HWND dialog) {
    const HWND nameEdit = GetDlgItem(dialog, 0x480);  // edt1
    if (nameEdit && Is(nameEdit, L"Edit") && IsWindowVisible(nameEdit)) return nameEdit;
    if (const HWND nameCombo = GetDlgItem(dialog, 0x47c))  // cmb13
        for (HWND h : Children(nameCombo, true))
            if (Is(h, L"Edit")) return h;
    for (HWND h : Children(dialog, true))
        if (Is(h, L"Edit") && IsWindowVisible(h)) return h;
    return nullptr;
}

HWND ButtonLabelled(HWND dialog, const std::wstring& label) {
    for (HWND h : Children(dialog, true))
        if (IsWindowVisible(h) && Is(h, L"Button") && WithoutAmpersands(TextOf(h)) == label) return h;
    return nullptr;
}

std::string WindowJson(HWND main) {
    RECT client, frame;
    GetClientRect(main, &client);
    GetWindowRect(main, &frame);
    POINT origin{0, 0};
    ClientToScreen(main, &origin);
    const LONG style = StyleOf(main);
    wchar_t title[256] = {};
    GetWindowTextW(main, title, 256);
    return Json()
        .Text("title", title)
        .Add("client_size", Pair(client.right, client.bottom))
        .Add("position", Pair(frame.left, frame.top))
        .Add("frame_size", Pair(frame.right - frame.left, frame.bottom - frame.top))
        .Add("client_origin", Pair(origin.x, origin.y))
        .Bool("resizable", style & WS_THICKFRAME)
        .Bool("has_minimize", style & WS_MINIMIZEBOX)
        .Bool("has_maximize", style & WS_MAXIMIZEBOX)
        .Bool("caption", (style & WS_CAPTION) == WS_CAPTION)
        .Bool("sysmenu", style & WS_SYSMENU)
        .Int("dpi", GetDeviceCaps(GetDC(nullptr), LOGPIXELSY))
        .Str();
}

std::string ControlsJson(HWND main) {
    std::vector<std::string> items;
    for (HWND h : Children(main, false)) {
        RECT r = ScreenRect(h);
        MapWindowPoints(nullptr, main, reinterpret_cast<POINT*>(&r), 2);
        items.push_back(Json()
                            .Text("class", ClassOf(h))
                            .Text("name", NameOf(h))
                            .Text("text", TextOf(h))
                            .Add("rect", "[" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " +
                                             std::to_string(r.right - r.left) + ", " +
                                             std::to_string(r.bottom - r.top) + "]")
                            .Int("style", static_cast<unsigned long>(StyleOf(h)))
                            .Int("ex_style", static_cast<unsigned long>(GetWindowLongW(h, GWL_EXSTYLE)))
                            .Bool("visible", IsWindowVisible(h))
                            .Bool("tabstop", StyleOf(h) & WS_TABSTOP)
                            .Str());
    }
    return Json().Add("controls", List(items)).Str();
}

// Files dropped as the shell drops them: it goes to a window that asked for
// files (WS_EX_ACCEPTFILES), with a DROPFILES block (wide names, each ended by a
// NUL and the list by one more) in the program's own memory, and the block's
// handle in WM_DROPFILES. A fixed HGLOBAL is the block's address, so the block
// is written straight into the program.
int Drop(HWND main, int count, wchar_t** hexNames) {
    if (!(GetWindowLongW(main, GWL_EXSTYLE) & WS_EX_ACCEPTFILES)) return Fail(L"the window takes no dropped files");
    std::wstring names;
    for (int i = 0; i < count; ++i) names += FromHex(hexNames[i]) + L'\0';
    names += L'\0';
    RECT client;
    GetClientRect(main, &client);
    DROPFILES header{};
    header.pFiles = sizeof header;
    header.pt = {client.right / 2, client.bottom / 14};  // above the boxes, clear of every control
    header.fNC = FALSE;
    header.fWide = TRUE;
    std::vector<BYTE> block(sizeof header + names.size() * sizeof(wchar_t));
    std::memcpy(block.data(), &header, sizeof header);
    std::memcpy(block.data() + sizeof header, names.data(), names.size() * sizeof(wchar_t));

    DWORD pid = 0;
    GetWindowThreadProcessId(main, &pid);
    const HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, pid);
    if (!process) return Fail(L"cannot reach the program's memory");
    void* remote = VirtualAllocEx(process, nullptr, block.size(), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    const bool written = remote && WriteProcessMemory(process, remote, block.data(), block.size(), nullptr);
    CloseHandle(process);
    if (!written) return Fail(L"cannot write the drop into the program's memory");
    // Sent, not posted: a message sent later (WaitIdle's) is then answered after it.
    SendNotifyMessageW(main, WM_DROPFILES, reinterpret_cast<WPARAM>(remote), 0);
    return Answer(Json().Bool("dropped", true).Str());
}

// ---- Wine's desktop ---------------------------------------------------------

// Wine starts its desktop process (explorer.exe) for the first program that needs
// the desktop, and that program waits for it 10 s at most: on a busy machine it may
// go on before the desktop has loaded its display driver, and then it has none and
// can make no window ("Invalid window handle"). The desktop window names the display
// device it chose, whose registry key holds the driver, or why there is none.
struct DisplayDriver {
    bool chosen = false;
    std::wstring name, error;
};

std::wstring RegistryText(const std::wstring& key, const wchar_t* value) {
    wchar_t buf[512] = {};
    DWORD size = sizeof buf - sizeof(wchar_t);
    if (RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), value, RRF_RT_REG_SZ, nullptr, buf, &size) != ERROR_SUCCESS)
        return {};
    return buf;
}

DisplayDriver DesktopDisplayDriver() {
    DisplayDriver driver;
    const auto atom =
        static_cast<ATOM>(reinterpret_cast<UINT_PTR>(GetPropW(GetDesktopWindow(), L"__wine_display_device_guid")));
    wchar_t guid[64] = {};
    if (!atom || !GlobalGetAtomNameW(atom, guid, 64)) return driver;
    const std::wstring key = L"System\\CurrentControlSet\\Control\\Video\\{" + std::wstring(guid) + L"}\\0000";
    driver.chosen = true;
    driver.name = RegistryText(key, L"GraphicsDriver");
    if (driver.name.empty()) driver.error = RegistryText(key, L"DriverError");
    return driver;
}

// Until the desktop has chosen its display driver: a program started after that
// gets the same one. Timed by the clock, so that the limit told is the one waited.
int Desktop(DWORD ms) {
    DisplayDriver driver;
    const ULONGLONG started = GetTickCount64();
    while (!(driver = DesktopDisplayDriver()).chosen) {
        if (GetTickCount64() - started >= ms)
            return Fail(L"Wine's desktop (explorer.exe) chose no display driver within " + std::to_wstring(ms / 1000) +
                        L" s");
        Sleep(50);
    }
    // "null" draws nothing on any screen: no window of the program would be seen.
    if (driver.name.empty() || driver.name == L"null")
        return Fail(L"Wine's desktop has no display driver: " +
                    (!driver.name.empty() ? L"it chose \"null\"" : driver.error.empty() ? L"no reason given" : driver.error));
    return Answer(Json().Bool("desktop", true).Text("driver", driver.name).Str());
}

int Run(int argc, wchar_t** argv) {
    if (argc < 2) return Fail(L"no command");
    const std::wstring cmd = argv[1];
    const std::wstring arg = argc > 2 ? argv[2] : L"";
    if (cmd == L"desktop") return Desktop(argc > 2 ? static_cast<DWORD>(std::wcstoul(arg.c_str(), nullptr, 10)) : kLongWait);
    const HWND main = MainWindow();
    if (cmd == L"find") {
        DWORD pid = 0;
        if (main) GetWindowThreadProcessId(main, &pid);
        return Answer(Json().Bool("found", main != nullptr).Int("pid", pid).Str());
    }
    if (!main) return Fail(std::wstring(L"no window titled \"") + kTitle + L"\"");

    if (cmd == L"window") return Answer(WindowJson(main));
    if (cmd == L"controls") return Answer(ControlsJson(main));
    if (cmd == L"focused") return Answer(Json().Text("focused", NameOf(FocusedIn(main))).Str());
    if (cmd == L"dialog") {
        const HWND d = CurrentDialog(main);
        const std::string described = d ? DescribeDialog(d) : std::string();
        return Answer(described.empty() ? "null" : described);
    }
    if (cmd == L"idle") {
        const DWORD ms = argc > 2 ? static_cast<DWORD>(std::wcstoul(arg.c_str(), nullptr, 10)) : 2 * kLongWait;
        if (const std::wstring why = WaitIdle(main, ms); !why.empty()) return Fail(L"not idle: " + why);
        return Answer(Json().Bool("idle", true).Str());
    }
    if (cmd == L"get_text") {
        const HWND box = ControlComing(main, arg);
        if (!box) return Fail(L"no box named " + arg);
        return Answer(Json().Text("text", TextOf(box)).Str());
    }
    if (cmd == L"click") {
        const HWND button = ControlComing(main, arg);
        if (!button) return Fail(L"no button named " + arg);
        BringForward(main);
        Click(button);
        return Answer(Json().Bool("clicked", true).Str());
    }
    if (cmd == L"set_text") {
        const HWND box = ControlComing(main, arg);
        if (!box) return Fail(L"no box named " + arg);
        const std::wstring text = FromHex(argc > 3 ? argv[3] : L"");
        BringForward(main);
        if (!ReplaceTyping(box, text)) return Fail(L"the box " + arg + L" does not take the focus when clicked");
        const bool typed = WaitFor([&] { return TextOf(box) == text; });
        return Answer(Json().Bool("typed", typed).Text("text", TextOf(box)).Str(), typed ? 0 : 1);
    }
    if (cmd == L"tab" || cmd == L"key") {
        if (!BringForward(main)) return Fail(L"the window does not come to the front");
        const HWND before = FocusedIn(main);
        const std::wstring key = cmd == L"tab" ? L"tab" : arg;
        if (key == L"tab") Press({VK_TAB});
        else if (key == L"shift+tab") Press({VK_SHIFT, VK_TAB});
        else if (key == L"enter") Press({VK_RETURN});
        else if (key == L"space") Press({VK_SPACE});
        else if (key == L"escape") Press({VK_ESCAPE});
        else return Fail(L"unknown key " + key);
        if (key.ends_with(L"tab")) WaitFor([&] { return FocusedIn(main) != before; });
        return Answer(Json().Text("focused", NameOf(FocusedIn(main))).Str());
    }
    if (cmd == L"close") {
        if (!BringForward(main)) return Fail(L"the window does not come to the front");
        Press({VK_MENU, VK_F4});
        return Answer(Json().Bool("closing", true).Str());
    }

    if (cmd == L"drop") return Drop(main, argc - 2, argv + 2);

    const HWND dialog = CurrentDialog(main);
    if (!dialog) return Fail(L"no dialog is shown");
    auto closed = [&] { return WaitFor([&] { return !IsWindow(dialog) || !IsWindowVisible(dialog); }); };
    // A control of the dialog, given the time to appear: a dialog that has just been shown
    // may still be laying out its controls (Wine's file dialog, on a slow machine).
    auto control = [&](auto find) {
        HWND found = nullptr;
        WaitFor([&] { return (found = find()) != nullptr; });
        return found;
    };
    if (cmd == L"press") {
        const std::wstring label = FromHex(arg.c_str());
        const HWND button = control([&] { return ButtonLabelled(dialog, label); });
        if (!button) return Fail(L"the dialog has no button " + label);
        BringForward(dialog);
        Click(button);
        return Answer(Json().Bool("closed", closed()).Str());
    }
    if (cmd == L"choose_file") {
        const HWND box = control([&] { return FileNameBox(dialog); });
        if (!box) return Fail(L"the file dialog has no file name box");
        const std::wstring path = FromHex(arg.c_str());
        BringForward(dialog);
        if (!ReplaceTyping(box, path)) return Fail(L"the file name box does not take the focus when clicked");
        if (!WaitFor([&] { return TextOf(box) == path; })) return Fail(L"the file name box shows " + TextOf(box));
        Press({VK_RETURN});
        return Answer(Json().Bool("closed", closed()).Str());
    }
    if (cmd == L"cancel_file") {
        const HWND button = control([&] { return ButtonLabelled(dialog, L"Cancel"); });
        if (!button) return Fail(L"the file dialog has no Cancel button");
        BringForward(dialog);
        Click(button);
        return Answer(Json().Bool("closed", closed()).Str());
    }
    return Fail(L"unknown command " + cmd);
}

// Commands from stdin, one a line (words apart by spaces, as on the command
// line), until it ends.
int Serve(const wchar_t* self) {
    char line[65536];
    while (std::fgets(line, sizeof line, stdin)) {
        std::vector<std::wstring> words{self};
        std::wstring word;
        for (const char* c = line; *c; ++c) {
            if (*c == ' ' || *c == '\n' || *c == '\r') {
                if (!word.empty()) words.push_back(word);
                word.clear();
            } else {
                word += static_cast<wchar_t>(static_cast<unsigned char>(*c));
            }
        }
        if (!word.empty()) words.push_back(word);
        if (words.size() < 2) continue;
        std::vector<wchar_t*> args;
        for (std::wstring& w : words) args.push_back(w.data());
        Run(static_cast<int>(args.size()), args.data());
    }
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc == 2 && std::wcscmp(argv[1], L"serve") == 0) return Serve(argv[0]);
    return Run(argc, argv);
}
