// The Open and Chang actions over the page's file routines, run under node
// with stand-ins for the browser (stand_ins.js): what is read of a handed
// file, what the save dialog and the downloads get, and what the user is told.
#include <emscripten/emscripten.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "conversion/actions.h"
#include "platform/rtl/file_routines.h"
#include "platform/vcl/events.h"
#include "platform/vcl/exception.h"
#include "tests/unit/scripted_view.h"

namespace {

using Events = std::vector<std::string>;

// The size travels as a double, which becomes a plain JavaScript number; unreadable arrives as an
// int and is made a boolean by the double negation.
EM_JS(void, HandFile, (const char* name, double size, int unreadable), {
    SorvantaFiles.hold([SorvantaTest.file(UTF8ToString(name), size, !!unreadable)]);
});
// A file that misbehaves (see stand_ins.js): 0 leaves that way out, endsAt < 0 too.
EM_JS(void, HandOddFile, (const char* name, double size, int piece, double endsAt, double grows), {
    const odd = {};
    if (piece) odd.piece = piece;
    if (endsAt >= 0) odd.endsAt = endsAt;
    if (grows) odd.grows = grows;
    SorvantaFiles.hold([SorvantaTest.file(UTF8ToString(name), size, false, odd)]);
});
// ForgetRecords leaves the mode as it is, so a mode set by one case would still hold in the next.
// A case that expects a file or a browser error from Chang therefore sets its own mode first.
EM_JS(void, UseSaveDialog, (const char* mode), { SorvantaTest.useSaveDialog(UTF8ToString(mode)); });
// The records belong to the page and outlive a case. Without this reset a count such as
// SaveCount() == 1 would include saves of the cases before.
EM_JS(void, ForgetRecords, (), {
    SorvantaTest.slices = [];
    SorvantaTest.saves = [];
    SorvantaTest.aborted = 0;
});
// The furthest byte any read reached, and how many bytes were read in all.
EM_JS(double, FurthestRead, (), { return SorvantaTest.slices.reduce(function(m, s) { return Math.max(m, s[1]); }, 0); });
// Each slice is a pair of start and end, the end not included. Bytes read twice count twice:
// slices 0 to 100 and 50 to 150 give 200 here, while FurthestRead gives 150.
EM_JS(double, BytesRead, (), { return SorvantaTest.slices.reduce(function(n, s) { return n + s[1] - s[0]; }, 0); });
// Copies written through the save dialog and downloads are both looked for in this one list.
EM_JS(int, SaveCount, (), { return SorvantaTest.saves.length; });
// The index must be below SaveCount(): a missing entry is undefined in JavaScript, and asking it
// for its bytes throws. That is why the cases test the count before they look into a copy.
EM_JS(int, SavedSize, (int i), { return SorvantaTest.saves[i].bytes.length; });
// An offset past the end reads undefined, which reaches C++ as 0 and not as an error, so the size
// has to be checked first.
EM_JS(int, SavedByte, (int i, int at), { return SorvantaTest.saves[i].bytes[at]; });
EM_JS(int, Aborted, (), { return SorvantaTest.aborted; });
// The name is copied into the program's own heap as UTF-8, with one byte more for the closing
// zero. The caller owns that memory and must free it.
EM_JS(char*, SavedName, (int i), {
    const name = SorvantaTest.saves[i].name;
    const size = lengthBytesUTF8(name) + 1;
    const copy = _malloc(size);
    stringToUTF8(name, copy, size);
    return copy;
});
// A download's bytes come from its blob a moment after the click.
EM_ASYNC_JS(void, DownloadsDone, (), { if (SorvantaTest.lastDownload) await SorvantaTest.lastDownload; });

// Failed checks over all cases together; main compares the count before and after a case to tell
// whether that case passed.
int failures = 0;

// A failed check is counted and printed, but the case goes on. Lines that would break after a
// failure need their own guard.
void Check(bool ok, const std::string& what) {
    if (ok) return;
    ++failures;
    std::printf("  FAILED: %s\n", what.c_str());
}

// The size is above 1 once something follows the bracket, and that is when a comma is due: two
// events a and b give [a, b], and no events give [].
std::string Show(const Events& events) {
    std::string shown = "[";
    for (const std::string& e : events) shown += (shown.size() > 1 ? ", " : "") + e;
    return shown + "]";
}

// The whole list is compared, so order and number count too. An empty expected list means that the
// user must have been told nothing.
void CheckEvents(const Events& got, const Events& want, const std::string& when) {
    Check(got == want, when + ": told " + Show(got) + ", expected " + Show(want));
}

// The text is copied into a string before the buffer from SavedName is freed; the index must be
// that of an existing save.
std::string Saved(int i) {
    char* name = SavedName(i);
    std::string copy = name;
    std::free(name);
    return copy;
}

// The handed file's bytes as stand_ins.js makes them, written out here (away from
// the identification field at 0xF0 to 0xFF).
int Pattern(int i) { return (i * 31 + 7) & 0xFF; }

// A routine's result, and the error it left (0 when it succeeded).
template <class T>
std::string Gave(T value) {
    // The error code is asked for only when the value is negative, so a success is compared as the
    // bare number, whatever code an earlier call left. The routine is called right in the
    // argument, so no other routine runs between its failure and this question.
    return std::to_string(value) + (value < 0 ? " (error " + std::to_string(GetLastOSError()) + ")" : "");
}

void CheckGave(const std::string& got, const std::string& want, const std::string& what) {
    Check(got == want, what + ": " + got + ", expected " + want);
}

// This must stay the exact text that Gave builds for -1, since the two are compared as strings.
std::string Failed(int code) { return "-1 (error " + std::to_string(code) + ")"; }

// The bytes read are the file's, from `at` on.
bool Holds(const unsigned char* bytes, int count, int at) {
    // 31 is odd, so 256 offsets in a row have 256 different values, and a read shifted by fewer
    // than 256 bytes shows. The range asked for must keep clear of the identification field, which
    // does not follow the pattern.
    for (int i = 0; i < count; ++i)
        if (bytes[i] != Pattern(at + i)) return false;
    return true;
}

// What a converted image must hold, at places the test names itself.
void CheckConverted(int save, const std::string& when) {
    Check(SavedSize(save) == 1048576, when + ": the copy is 1048576 bytes, not " + std::to_string(SavedSize(save)));
    // The offsets below go up to 0xFFFFF, the last byte of 1048576. In a shorter copy they would
    // read as 0 and bury the real failure under many others.
    if (SavedSize(save) != 1048576) return;
    const int block[] = {0x3F, 0x2E, 0x1D, 0x0C, 0x1A};
    // The same five bytes must stand at two places 0x20 apart, so each turn checks one byte in
    // both.
    for (int i = 0; i < 5; ++i)
        Check(SavedByte(save, 0xF4E00 + i) == block[i] && SavedByte(save, 0xF4E20 + i) == block[i],
              when + ": the block's head at 0xF4E00 and 0xF4E20");
    Check(SavedByte(save, 0xF4E1C) == 0xC7 && SavedByte(save, 0xF4E3F) == 0xF4, when + ": the block's tails");
    // The pattern would give 0xE8 here (255 * 31 + 7 = 7912, low byte 232), so 0x59 shows that the
    // field's own byte came through.
    Check(SavedByte(save, 0xFF) == 0x59, when + ": the identification field is kept");
    // These are the edges: the first and last byte of the image, the bytes on either side of the
    // identification field, and those on either side of the block from 0xF4E00 to 0xF4E3F. A
    // change that spills over by one byte shows here.
    for (int at : {0, 0xEF, 0x100, 0xF4DFF, 0xF4E40, 0xFFFFF})
        Check(SavedByte(save, at) == Pattern(at), when + ": byte " + std::to_string(at) + " is the file's own");
}

struct Case {
    const char* name;
    std::function<void()> run;
};

// Each case starts from a save of 3 MiB that is ready to be written.
struct Ready {
    ConversionState state;
    ScriptedView view;
    // The records are cleared before the file is opened, so the reads made by Open count for this
    // case. The events of Open are not taken here: a case checks them itself, or an unexpected one
    // turns up in its first Chang and fails that check.
    Ready() {
        ForgetRecords();
        HandFile("big.sav", 3 * 1048576.0, 0);
        view.picks.push_back("big.sav");
        OpenAction(state, view);
    }
    // The Output box is set anew at each call, over the name that Open proposed. No answer is
    // queued for a question, and a question would also show as an event that no case expects.
    Events Chang(const std::string& output) {
        view.output = output;
        ChangAction(state, view);
        return view.TakeEvents();
    }
};

const std::vector<Case> cases = {
    {"a large file: its first MiB is read, and its length, never the rest",
     [] {
         Ready r;
         CheckEvents(r.view.TakeEvents(), {}, "Open");
         Check(r.view.input == "big.sav" && r.view.output == "big.sav.chang", "the boxes show the name and name.chang");
         Check(r.state.ConvertReady == 1, "a save of the game is ready to be written");
         // The recorded end is the offset after the last byte read, so exactly 1048576 is still
         // within the first MiB.
         Check(FurthestRead() <= 1048576, "no read went past the first MiB: " + std::to_string(FurthestRead()));
         Check(BytesRead() == 1048576, "the first MiB was read once: " + std::to_string(BytesRead()) + " bytes");
     }},
    {"the save dialog: the last part of the Output box is the name, the copy is whole, OK, Idle",
     [] {
         Ready r;
         UseSaveDialog("write");
         // The typed name mixes both separators: the cut must come after the backslash, the last
         // of them, and leave x.chang.
         CheckEvents(r.Chang("cards/one\\x.chang"), {"message: OK"}, "Chang");
         Check(SaveCount() == 1 && Saved(0) == "x.chang", "one save under the name x.chang");
         if (SaveCount() == 1) CheckConverted(0, "the saved copy");
         Check(r.state.ConvertReady == 0, "Idle after the copy is written");
         // The dialog would still write, so silence and an unchanged count here come from the Idle
         // state and not from the browser.
         CheckEvents(r.Chang("x.chang"), {}, "a second Chang");
         Check(SaveCount() == 1, "a second Chang saves nothing");
     }},
    {"the save dialog cancelled: nothing said, nothing written, still Ready",
     [] {
         Ready r;
         UseSaveDialog("cancel");
         CheckEvents(r.Chang("big.sav.chang"), {}, "Chang, cancelled");
         Check(SaveCount() == 0, "nothing was written");
         Check(r.state.ConvertReady == 1 && r.state.Image != nullptr, "the image is still held, Ready");
         // The same Ready object goes on without a new Open, so the second write can succeed only
         // from the image kept through the cancelled one.
         UseSaveDialog("write");
         CheckEvents(r.Chang("big.sav.chang"), {"message: OK"}, "Chang again");
         Check(SaveCount() == 1, "the second Chang writes");
     }},
    {"a save the browser fails: its words and the step in the error box, nothing saved, still Ready",
     [] {
         struct Row {
             const char* mode;
             const char* told;
             int aborted;  // the half-written file given up
         };
         // Both rows that fail while writing expect the same words and one write given up. The
         // other rows expect none, the failed close among them.
         const Row rows[] = {
             {"fail-dialog", "SecurityError: Must be handling a user gesture to show a file picker (opening the save dialog)",
              0},
             {"fail-create",
              "NotAllowedError: The request is not allowed by the user agent or the platform in the current context "
              "(creating a temporary file in the folder)",
              0},
             {"fail-write", "QuotaExceededError: The disk is full (writing)", 1},
             {"fail-write-abort", "QuotaExceededError: The disk is full (writing)", 1},
             {"fail-close", "InvalidStateError: The file changed since it was read (closing)", 0},
             {"fail-download", "RangeError: Array buffer allocation failed (handing the copy to the browser's downloads)",
              0},
         };
         for (const Row& row : rows) {
             // A fresh Ready for each row clears the counts and opens the save again, so no row
             // depends on what the one before left.
             Ready r;
             UseSaveDialog(row.mode);
             CheckEvents(r.Chang("big.sav.chang"), {std::string("error: Cannot write \"big.sav.chang\": ") + row.told},
                         std::string("Chang, ") + row.mode);
             // A download is recorded late, so a count of 0 taken without this wait could miss one
             // still on its way.
             DownloadsDone();
             Check(SaveCount() == 0, std::string(row.mode) + ": nothing was saved");
             Check(Aborted() == row.aborted, std::string(row.mode) + ": " + std::to_string(Aborted()) + " writes given up");
             Check(r.state.ConvertReady == 1 && r.state.Image != nullptr, std::string(row.mode) + ": still Ready");
         }
     }},
    {"no save dialog: a download under the name, OK once it is handed over",
     [] {
         Ready r;
         UseSaveDialog("none");
         CheckEvents(r.Chang("big.sav.chang"), {"message: OK"}, "Chang");
         DownloadsDone();
         Check(SaveCount() == 1 && Saved(0) == "big.sav.chang", "one download named big.sav.chang");
         if (SaveCount() == 1) CheckConverted(0, "the downloaded copy");
         Check(r.state.ConvertReady == 0, "Idle after the download");
     }},
    {"an empty Output box: an error, nothing handed to the browser",
     [] {
         Ready r;
         UseSaveDialog("write");
         CheckEvents(r.Chang(""), {"error: Cannot write \"\": no file name was given (checking the path)"}, "Chang");
         // Nothing follows the last separator, so these count as no name, just like the empty box.
         // Each refusal keeps the image, which lets one Ready serve all three tries.
         for (const std::string typed : {"folder/", "C:\\cards\\"})
             CheckEvents(r.Chang(typed), {"error: Cannot write \"" + typed + "\": no file name was given (checking the path)"},
                         "Chang with a folder only: " + typed);
         Check(SaveCount() == 0 && r.state.ConvertReady == 1, "nothing saved, still Ready");
     }},
    {"a file the browser cannot read any more: a read error, Idle",
     [] {
         Ready r;
         // Ready has already opened a good save, so the Idle state checked below must come from
         // this failed Open.
         HandFile("gone.sav", 4096, 1);
         r.view.picks.push_back("gone.sav");
         OpenAction(r.state, r.view);
         CheckEvents(r.view.TakeEvents(),
                     {"error: Cannot read \"gone.sav\": the browser could not read it (moved, changed or removed "
                      "since it was picked?)"},
                     "Open");
         Check(r.state.ConvertReady == 0, "Idle");
     }},
    {"a failure thrown after the program waited for the browser still reaches the error report",
     [] {
         // Script-based exceptions and the suspension of Asyncify have to work together:
         // an event that waited for a read, then failed, is reported, and the report
         // may wait too (the error box does, for the user's OK).
         std::string reported;
         // The failure is thrown again to get at its message, and the read is made inside the
         // handler, so the program is suspended while an exception is being handled. If that read
         // fails, words are added to the message, and the one comparison at the end covers both
         // reads.
         SetEventFailureReporter([&](std::exception_ptr failure) {
             try {
                 std::rethrow_exception(failure);
             } catch (const Exception& e) {
                 char byte = 0;
                 const THandle h = FileOpen(u"any.sav", fmOpenRead);
                 const int n = FileRead(h, &byte, 1);
                 FileClose(h);
                 reported = ToUtf8(e.Message) + (n == 1 ? "" : ", and the report's own read failed");
             }
         });
         // The file is as long as the buffer below, so a full read gives 16, the number that the
         // expected message holds.
         HandFile("any.sav", 16, 0);
         DispatchEvent([&] {
             const THandle h = FileOpen(u"any.sav", fmOpenRead);
             char bytes[16];
             const int n = FileRead(h, bytes, sizeof bytes);
             FileClose(h);
             throw Exception(u"failed after reading " + FromUtf8(std::to_string(n)) + u" bytes");
         });
         // The reporter holds references to this case's locals and must be gone before they are.
         SetEventFailureReporter(nullptr);
         Check(reported == "failed after reading 16 bytes", "the report got \"" + reported + "\"");
     }},
    {"seeking: from each origin, past the end; before the start, by no origin, on a closed handle: refused",
     [] {
         HandFile("ten.sav", 10000, 0);
         const THandle h = FileOpen(u"ten.sav", fmOpenRead);
         Check(h != InvalidHandle, "the handed file opens");
         // Origins are 0 for the start, 1 for the current position and 2 for the end. The file has
         // 10000 bytes, so the steps below land on 100, then 100 + 50 = 150, then 10000 - 10 =
         // 9990.
         CheckGave(Gave(FileSeek(h, 0, 2)), "10000", "to the end");
         CheckGave(Gave(FileSeek(h, 100, 0)), "100", "100 from the start");
         CheckGave(Gave(FileSeek(h, 50, 1)), "150", "50 on from there");
         CheckGave(Gave(FileSeek(h, -10, 2)), "9990", "10 before the end");
         CheckGave(Gave(FileSeek(h, -1, 0)), Failed(EINVAL), "before the start");
         // From 9990 this would land on -1. It is one byte too far only if the refused seek before
         // it left the position alone.
         CheckGave(Gave(FileSeek(h, -9991, 1)), Failed(EINVAL), "back past the start");
         // Moving by 0 from the current position changes nothing and tells where the handle
         // stands.
         CheckGave(Gave(FileSeek(h, 0, 1)), "9990", "where a refused seek left it");
         CheckGave(Gave(FileSeek(h, 0, 3)), Failed(EINVAL), "origin 3");
         CheckGave(Gave(FileSeek(h, 0, -1)), Failed(EINVAL), "origin -1");
         unsigned char bytes[16];
         // A position past the end is allowed, and a read from there gives 0 bytes, not an error.
         CheckGave(Gave(FileSeek(h, 20000, 0)), "20000", "past the end");
         CheckGave(Gave(FileRead(h, bytes, sizeof bytes)), "0", "a read past the end");
         FileClose(h);
         CheckGave(Gave(FileSeek(h, 0, 0)), Failed(EBADF), "a seek on the closed handle");
         CheckGave(Gave(FileRead(h, bytes, sizeof bytes)), Failed(EBADF), "a read on the closed handle");
         Check(ToUtf8(SysErrorMessage(EBADF)) == std::strerror(EBADF), "the system's words for any other error");
         // There is no result to check: the case passes this point if the call returns.
         FileClose(InvalidHandle);
     }},
    {"reading: the bytes at the position, the position moving on, fewer at the end, each handle its own",
     [] {
         HandFile("ten.sav", 10000, 0);
         // Both handles are open at once on the same name, so a shared position would show in the
         // reads below.
         const THandle a = FileOpen(u"ten.sav", fmOpenRead), b = FileOpen(u"ten.sav", fmOpenRead);
         Check(a != InvalidHandle && b != InvalidHandle && a != b, "two handles on one file");
         unsigned char bytes[100];
         CheckGave(Gave(FileSeek(a, 4000, 0)), "4000", "a to 4000");
         CheckGave(Gave(FileRead(a, bytes, 100)), "100", "a reads 100");
         Check(Holds(bytes, 100, 4000), "a's first bytes are the file's from 4000");
         CheckGave(Gave(FileRead(a, bytes, 100)), "100", "a reads 100 more");
         Check(Holds(bytes, 100, 4100), "then the file's from 4100");
         // The first handle stands at 4200 by now, and this one must still start at 0.
         CheckGave(Gave(FileRead(b, bytes, 10)), "10", "b reads 10");
         Check(bytes[0] == Pattern(0) && bytes[9] == Pattern(9), "b reads from the start");
         CheckGave(Gave(FileSeek(a, 9950, 0)), "9950", "a to 9950");
         // Only 10000 - 9950 = 50 bytes are left: a short count is how the end shows, and the next
         // read gives 0.
         CheckGave(Gave(FileRead(a, bytes, 100)), "50", "a reads the last 50");
         Check(Holds(bytes, 50, 9950), "the file's last bytes");
         CheckGave(Gave(FileRead(a, bytes, 100)), "0", "then nothing");
         FileClose(a);
         CheckGave(Gave(FileRead(b, bytes, 10)), "10", "b still reads once a is closed");
         // Its first read took bytes 0 to 9, so this one must hold bytes 10 to 19, whatever was
         // done through the other handle.
         Check(Holds(bytes, 10, 10), "b goes on from where it was");
         FileClose(b);
     }},
    {"a save read in small pieces is read whole; one that ends early or changes length is not converted or written",
     [] {
         struct Row {
             const char* how;
             int piece;
             double endsAt, grows;
             const char* told;  // nullptr: read whole
         };
         const double mib = 1048576;
         const char* const endedEarly = "the read ended before the end of the file: the card or disk may be failing";
         const char* const changed = "the file changed while it was read";
         // An endsAt of -1 means no early end, while 0 is a real one: the file gives nothing at
         // all. For piece and grows it is 0 that leaves the oddity out. 500000 is no multiple of
         // 4096 (122 pieces make 499712), so that file ends inside a piece.
         const Row rows[] = {
             {"4 KiB a read", 4096, -1, 0, nullptr},
             {"no more after 600000 bytes", 0, 600000, 0, endedEarly},
             {"nothing at all", 0, 0, 0, endedEarly},
             {"4 KiB a read, and no more after 500000 bytes", 4096, 500000, 0, endedEarly},
             {"2 MiB long once read", 0, -1, 2 * mib, changed},
         };
         for (const Row& row : rows) {
             Ready r;  // a converted save is ready: a failed Open must not leave it, or half of another, to write
             UseSaveDialog("write");
             HandOddFile("odd.sav", mib, row.piece, row.endsAt, row.grows);
             r.view.picks.push_back("odd.sav");
             OpenAction(r.state, r.view);
             const std::string when = std::string("a file that gives ") + row.how;
             // A row without an expected message must be read whole, and its copy must pass the
             // same checks as one from an ordinary file.
             if (!row.told) {
                 CheckEvents(r.view.TakeEvents(), {}, when + ": Open");
                 CheckEvents(r.Chang("odd.sav.chang"), {"message: OK"}, when + ": Chang");
                 Check(SaveCount() == 1, when + ": one copy saved");
                 if (SaveCount() == 1) CheckConverted(0, when + ": the copy");
                 continue;
             }
             CheckEvents(r.view.TakeEvents(), {std::string("error: Cannot read \"odd.sav\": ") + row.told}, when + ": Open");
             Check(r.state.ConvertReady == 0, when + ": Idle");
             // The failed Open has ended Ready, so Chang must stay silent: neither the earlier
             // save nor part of the odd file may go out.
             CheckEvents(r.Chang("odd.sav.chang"), {}, when + ": Chang");
             DownloadsDone();
             Check(SaveCount() == 0, when + ": nothing saved");
         }
     }},
    {"a name the page was not handed: told so, Idle",
     [] {
         Ready r;
         // The name goes straight to the open step, past the view's list of picks. No case hands
         // over a file of this name.
         OpenPickedFile(r.state, r.view, u"other.sav");
         CheckEvents(r.view.TakeEvents(),
                     {"error: Cannot read \"other.sav\": the page holds no file of that name (pick it with Open, "
                      "or drop it on the page)"},
                     "Open");
         Check(r.state.ConvertReady == 0, "Idle");
     }},
};

}  // namespace

int main() {
    for (const Case& c : cases) {
        // The running total is kept from before the case, so a failure in an earlier case does not
        // mark this one as failed.
        const int before = failures;
        c.run();
        std::printf("%s %s\n", failures == before ? "ok  " : "FAIL", c.name);
    }
    std::printf("%s\n", failures == 0 ? "all passed" : "some failed");
    // Called, not returned: main has been suspended and resumed, and its return value would be lost.
    std::exit(failures == 0 ? 0 : 1);
}
