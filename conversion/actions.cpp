#include "actions.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "platform/rtl/file_routines.h"
#include "platform/rtl/safe_replace.h"

namespace {

// Holds the input only while it is read.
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

// Reads up to ImageSize bytes of the input into the zero-filled image and closes
// it again. Returns the reason when the file could not be read whole: a read
// that ends early, or a length that moved meanwhile, means another program is
// changing the file, and what we hold is neither the old content nor the new.
std::optional<UnicodeString> ReadInput(const UnicodeString& path, SaveImage& image) {
    const InputFile input(path);
    const THandle h = input.Handle();
    if (h == InvalidHandle) return SysErrorMessage(GetLastOSError());
    const std::int64_t length = FileSeek(h, 0, 2);
    if (length < 0 || FileSeek(h, 0, 0) < 0) return SysErrorMessage(GetLastOSError());

    const std::size_t wanted = static_cast<std::size_t>(std::min<std::int64_t>(length, ImageSize));
    for (std::size_t done = 0; done < wanted;) {
        const int n = FileRead(h, image.data() + done, static_cast<unsigned>(wanted - done));
        if (n < 0) return SysErrorMessage(GetLastOSError());
        if (n == 0) return ChangedWhileReadText;
        done += static_cast<std::size_t>(n);
    }
    const std::int64_t after = FileSeek(h, 0, 2);
    if (after < 0) return SysErrorMessage(GetLastOSError());
    if (after != length) return ChangedWhileReadText;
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

UnicodeString UnconfirmedWriteText(const UnicodeString& path, const UnicodeString& reason) {
    return u"Written, but the system could not confirm it is on disk: " + Quoted(path) + u": " + reason;
}

void OpenAction(ConversionState& state, ActionView& view) {
    UnicodeString path;
    if (!view.PickInputFile(path)) return;
    OpenPickedFile(state, view, path);
}

void OpenPickedFile(ConversionState& state, ActionView& view, const UnicodeString& path) {
    // May throw; nothing has changed yet. Zeroed once, here, not also by the allocation.
    auto image = std::make_unique_for_overwrite<SaveImage>();
    image->fill(0);
    state.Image = std::move(image);
    SaveImage& held = *state.Image;

    view.SetInputText(path);
    view.SetOutputText(OutputName(path));
    state.PickedFolder = ExtractFilePath(path);

    if (const auto reason = ReadInput(path, held)) {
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

// The conversion block went into the image at Open (Convert above); Chang only
// writes the held image out.
void ChangAction(ConversionState& state, ActionView& view) {
    if (state.ConvertReady == 0 || !state.Image) return;
    // A bare name goes beside the save, where the system's dialog would put it.
    const UnicodeString path = ExpandFileNameFrom(view.OutputText(), state.PickedFolder);
    if (FileExists(path) && !view.AskYesNo(ReplaceQuestion, ReplaceCaption)) return;

    const ReplaceResult result = SafeReplace(path, state.Image->data(), ImageSize);
    // Either way the image and the Ready state stay, so the user can mend the path
    // or write the same image again.
    if (!result.Ok) {
        view.ShowError(WriteErrorText(path, result.Reason));
        return;
    }
    if (!result.Confirmed) {
        view.ShowError(UnconfirmedWriteText(path, result.Reason));
        return;
    }
    view.ShowMessage(WrittenText);
    state.ConvertReady = 0;
    state.Image.reset();
}
