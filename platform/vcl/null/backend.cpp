/*
 * Stands in for a toolkit by keeping the whole exchange in namespace-level variables: the caller
 * fills the answer and pick queues beforehand, and the backend functions use them up from the
 * front and log what was asked. Nothing here resets that state, so leftovers carry over into the
 * next run in the same process. Run returns at once instead of looping.
 */
#include "null_backend.h"

#include <stdexcept>

#include "platform/vcl/embedded_resources.h"
#include "platform/vcl/forms.h"

namespace null_backend {
std::vector<ShownBox> shown;
std::deque<MessageAnswer> answers;
std::deque<std::optional<UnicodeString>> picks;
int runs = 0;
bool withoutResources = false;
std::vector<UnicodeString> arguments;
}  // namespace null_backend

namespace {

// No widget; a box keeps its text as a widget would, so that it has one owner here too.
class NullPeer : public FormPeer {
public:
    void SetBounds(int, int, int, int) override {}
    void SetText(const UnicodeString& text) override { text_ = text; }
    void SetVisible(bool) override {}
    UnicodeString GetText() const override { return text_; }
    void ChildrenCreated() override {}
    void SetAcceptFiles(bool) override {}

private:
    UnicodeString text_;
};

}  // namespace

namespace vcl_backend {

void Initialize() {}
// One class serves forms and controls alike, since a FormPeer pointer converts to a ControlPeer
// pointer.
std::unique_ptr<FormPeer> CreateFormPeer(TForm&) { return std::make_unique<NullPeer>(); }
std::unique_ptr<ControlPeer> CreateLabelPeer(TLabel&, FormPeer&) { return std::make_unique<NullPeer>(); }
std::unique_ptr<ControlPeer> CreateEditPeer(TEdit&, FormPeer&) { return std::make_unique<NullPeer>(); }
std::unique_ptr<ControlPeer> CreateButtonPeer(TButton&, FormPeer&) { return std::make_unique<NullPeer>(); }
std::unique_ptr<ControlPeer> CreateImagePeer(TImage&, FormPeer&) { return std::make_unique<NullPeer>(); }

// No window to wait for: it is "shown" as soon as the loop would start.
void Run(TForm& mainForm) {
    ++null_backend::runs;
    mainForm.Show();
    mainForm.Shown();
}

MessageAnswer ShowMessageBox(TForm*, const UnicodeString& text, const UnicodeString& caption, MessageFlags flags) {
    // Recorded before the script is consulted, so an unscripted box is logged too. With answers
    // {Yes, No}, three boxes return Yes, No, Ok.
    null_backend::shown.push_back({text, caption, flags});
    if (null_backend::answers.empty()) return MessageAnswer::Ok;
    const MessageAnswer answer = null_backend::answers.front();
    null_backend::answers.pop_front();
    return answer;
}

bool ExecuteOpenDialog(TOpenDialog& dialog) {
    // Unlike a message box, an unscripted dialog has no default and throws.
    if (null_backend::picks.empty()) throw std::logic_error("no scripted pick for the open-file dialog");
    // Copied, because pop_front destroys the element. A nullopt is used up as well, and leaves
    // FileName as it was.
    const auto pick = null_backend::picks.front();
    null_backend::picks.pop_front();
    if (!pick) return false;
    dialog.FileName = *pick;
    return true;
}

void TitleChanged(const UnicodeString&) {}

std::vector<UnicodeString> CommandLine() { return null_backend::arguments; }

std::string_view FindResourceData(std::string_view name) {
    return null_backend::withoutResources ? std::string_view() : EmbeddedResource(name);
}

}  // namespace vcl_backend
