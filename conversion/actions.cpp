#include "actions.h"

#include <algorithm>
#include <cstdint>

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
// it again. Fails when the file could not be read whole: a length that moved
// meanwhile means another program is changing the file, and what we hold is
// neither the old content nor the new; a read that ends before a length that
// stayed put means the card gave back less than the file holds. Either way the
// zeros left in the image are no part of the save, and must never be written.
Result ReadInput(const UnicodeString& path, SaveImage& image) {
    const auto cannot = [&](const UnicodeString& reason) { return Result::Error(ReadErrorText(path, reason)); };
    const auto systemSays = [&] { return cannot(SysErrorMessage(GetLastOSError())); };
    const InputFile input(path);
    const THandle h = input.Handle();
    if (h == InvalidHandle) return systemSays();
    const std::int64_t length = FileSeek(h, 0, 2);
    if (length < 0 || FileSeek(h, 0, 0) < 0) return systemSays();

    const std::size_t wanted = static_cast<std::size_t>(std::min<std::int64_t>(length, ImageSize));
    for (std::size_t done = 0; done < wanted;) {
        const int n = FileRead(h, image.data() + done, static_cast<unsigned>(wanted - done));
        if (n < 0) return systemSays();
        if (n == 0) return cannot(FileSeek(h, 0, 2) == length ? EndedEarlyText : ChangedWhileReadText);
        done += static_cast<std::size_t>(n);
    }
    const std::int64_t after = FileSeek(h, 0, 2);
    if (after < 0) return systemSays();
    if (after != length) return cannot(ChangedWhileReadText);
    return Result::Done();
}

}  // namespace

UnicodeString ReadErrorText(const UnicodeString& path, const UnicodeString& reason) {
    return u"Cannot read \"" + path + u"\": " + reason;
}

void OpenAction(ConversionState& state, ActionView& view) {
    UnicodeString path;
    if (!view.PickInputFile(path)) return;
    OpenPickedFile(state, view, path);
}

void OpenPickedFile(ConversionState& state, ActionView& view, const UnicodeString& path) {
    // May throw; nothing has changed yet. Zeroed once, here, not also by the allocation.
    // (new without braces, as make_unique_for_overwrite would; the browser's libc++ lacks it.)
    std::unique_ptr<SaveImage> image(new SaveImage);
    image->fill(0);
    state.Image = std::move(image);
    SaveImage& held = *state.Image;

    view.SetInputText(path);
    view.SetOutputText(OutputName(path));
    state.PickedFolder = ExtractFilePath(path);

    if (const Result read = ReadInput(path, held); read.Failed()) {
        state.ConvertReady = 0;
        view.Tell(read);
        return;
    }
    switch (Examine(held)) {
    case Outcome::AlreadyConverted:
        view.Tell(Result::Inform(NoNeedText));
        break;
    case Outcome::NotGameSave:
        state.ConvertReady = 0;
        view.Tell(Result::Inform(NotGameSaveText));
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
    // Asked by the write itself, once it has looked at the name it then writes to.
    const Result written = SafeReplace(path, state.Image->data(), ImageSize,
                                       [&] { return view.AskYesNo(ReplaceQuestion, ReplaceCaption); });
    // No to the question, or withdrawn in the system's save dialog: nothing written, still Ready.
    if (written.WasCancelled()) return;
    // Failed or not confirmed on disk, the image and the Ready state stay, so the
    // user can mend the path or write the same image again.
    if (written.Failed()) {
        view.Tell(written);
        return;
    }
    view.Tell(Result::Inform(WrittenText));
    state.ConvertReady = 0;
    state.Image.reset();
}
