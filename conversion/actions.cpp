#include "actions.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "platform/rtl/file_routines.h"
#include "platform/rtl/safe_replace.h"

namespace {

// Closes the input when Open ends, after its message has been dismissed.
class InputFile {
public:
    explicit InputFile(const UnicodeString& path) : handle_(FileOpen(path, fmOpenRead | fmShareDenyWrite)) {}
    ~InputFile() { FileClose(handle_); }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    THandle Handle() const { return handle_; }

private:
    THandle handle_;
};

// Reads up to ImageSize bytes of the input into the zero-filled image. Returns
// the system's reason when the file could not be read; a file that is shorter
// than it said just leaves the rest of the image zero.
std::optional<UnicodeString> ReadInto(const InputFile& input, SaveImage& image) {
    const THandle h = input.Handle();
    if (h == InvalidHandle) return SysErrorMessage(GetLastOSError());
    const std::int64_t length = FileSeek(h, 0, 2);
    if (length < 0 || FileSeek(h, 0, 0) < 0) return SysErrorMessage(GetLastOSError());

    const std::size_t wanted = static_cast<std::size_t>(std::min<std::int64_t>(length, ImageSize));
    std::size_t done = 0;
    while (done < wanted) {
        const int n = FileRead(h, image.data() + done, static_cast<unsigned>(wanted - done));
        if (n < 0) return SysErrorMessage(GetLastOSError());
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return std::nullopt;
}

UnicodeString Quoted(const UnicodeString& path) { return u"\"" + path + u"\""; }

}  // namespace

UnicodeString ReadErrorText(const UnicodeString& path, const UnicodeString& reason) {
    return u"Cannot read " + Quoted(path) + u": " + reason;
}

UnicodeString WriteErrorText(const UnicodeString& path, const UnicodeString& reason) {
    return u"Cannot write " + Quoted(path) + u": " + reason;
}

void OpenAction(ConversionState& state, ActionView& view) {
    UnicodeString path;
    if (!view.PickInputFile(path)) return;

    auto image = std::make_unique<SaveImage>();  // may throw; nothing has changed yet
    image->fill(0);
    state.Image = std::move(image);
    SaveImage& held = *state.Image;

    view.SetInputText(path);
    view.SetOutputText(OutputName(path));

    const InputFile input(path);
    if (const auto reason = ReadInto(input, held)) {
        state.ConvertReady = 0;
        view.ShowError(ReadErrorText(path, *reason));
        return;
    }
    switch (Examine(held)) {
    case Outcome::AlreadyConverted:
        view.ShowMessage(NoNeedText);
        break;
    case Outcome::NotGameSave:
        state.ConvertReady = 0;
        view.ShowMessage(NotGameSaveText);
        break;
    case Outcome::Convertible:
        state.ConvertReady = 1;
        Convert(held);
        break;
    }
}

void ChangAction(ConversionState& state, ActionView& view) {
    if (state.ConvertReady == 0 || !state.Image) return;
    const UnicodeString path = view.OutputText();
    if (FileExists(path) && !view.AskYesNo(ReplaceQuestion, ReplaceCaption)) return;

    const ReplaceResult result = SafeReplace(path, state.Image->data(), ImageSize);
    if (!result.Ok) {
        // The image and the Ready state stay, so the user can mend the path and retry.
        view.ShowError(WriteErrorText(path, result.Reason));
        return;
    }
    view.ShowMessage(WrittenText);
    state.ConvertReady = 0;
    state.Image.reset();
}
