#pragma once
// The window's two actions, Open and Chang, and the state that links them.
// They see the window only through ActionView, so they run without a toolkit.
#include <memory>

#include "platform/rtl/result.h"
#include "save_image.h"

class ActionView {
public:
    virtual ~ActionView() = default;
    // The open-file dialog: true and the picked path, or false when cancelled.
    virtual bool PickInputFile(UnicodeString& path) = 0;
    virtual void SetInputText(const UnicodeString& text) = 0;
    virtual void SetOutputText(const UnicodeString& text) = 0;
    // What the Output box holds now, the user's edits included.
    virtual UnicodeString OutputText() = 0;
    // A modal message; its level picks the icon.
    virtual void Tell(const Result& result) = 0;
    // A modal Yes/No question; true for Yes.
    virtual bool AskYesNo(const UnicodeString& text, const UnicodeString& caption) = 0;
};

struct ConversionState {
    std::unique_ptr<SaveImage> Image;  // none until the first Open
    int ConvertReady = 0;              // 1: Image may be written by Chang
    UnicodeString PickedFolder;        // of the save last picked: a relative Output path starts here
};

inline const UnicodeString NoNeedText = u"no need";
inline const UnicodeString NotGameSaveText = u"no the Zelda save";
inline const UnicodeString WrittenText = u"OK";
inline const UnicodeString ReplaceQuestion = u"The file already exists,replaces it?";
inline const UnicodeString ReplaceCaption = u"Message";

void OpenAction(ConversionState& state, ActionView& view);
// Open from step 2 on, for a save named some other way than the dialog (the
// command line, a drop): the same boxes, messages and state as a pick.
void OpenPickedFile(ConversionState& state, ActionView& view, const UnicodeString& path);
void ChangAction(ConversionState& state, ActionView& view);

UnicodeString ReadErrorText(const UnicodeString& path, const UnicodeString& reason);

inline const UnicodeString ChangedWhileReadText = u"the file changed while it was read";
inline const UnicodeString EndedEarlyText =
    u"the read ended before the end of the file: the card or disk may be failing";
