#include "null_backend.h"

#include <stdexcept>

#include "platform/vcl/embedded_resources.h"
#include "platform/vcl/forms.h"

namespace null_backend {
std::vector<ShownBox> shown;
std::deque<int> answers;
std::deque<std::optional<UnicodeString>> picks;
int runs = 0;
bool withoutResources = false;
}  // namespace null_backend

namespace {

// No widget: a control's own state is all there is.
class NullPeer : public FormPeer {
public:
    void ChildrenCreated() override {}
    void Show() override {}
};

}  // namespace

namespace vcl_backend {

void Initialize() {}
std::unique_ptr<FormPeer> CreateFormPeer(TForm&) { return std::make_unique<NullPeer>(); }
std::unique_ptr<ControlPeer> CreateLabelPeer(TLabel&, FormPeer&) { return std::make_unique<NullPeer>(); }
std::unique_ptr<ControlPeer> CreateEditPeer(TEdit&, FormPeer&) { return std::make_unique<NullPeer>(); }
std::unique_ptr<ControlPeer> CreateButtonPeer(TButton&, FormPeer&) { return std::make_unique<NullPeer>(); }
std::unique_ptr<ControlPeer> CreateImagePeer(TImage&, FormPeer&) { return std::make_unique<NullPeer>(); }

void Run(TForm&) { ++null_backend::runs; }

int ShowMessageBox(TForm*, const UnicodeString& text, const UnicodeString& caption, int flags) {
    null_backend::shown.push_back({text, caption, flags});
    if (null_backend::answers.empty()) return IDOK;
    const int answer = null_backend::answers.front();
    null_backend::answers.pop_front();
    return answer;
}

bool ExecuteOpenDialog(TForm*, TOpenDialog& dialog) {
    if (null_backend::picks.empty()) throw std::logic_error("no scripted pick for the open-file dialog");
    const auto pick = null_backend::picks.front();
    null_backend::picks.pop_front();
    if (!pick) return false;
    dialog.FileName = *pick;
    return true;
}

void TitleChanged(const UnicodeString&) {}

std::string_view FindResourceData(std::string_view name) {
    return null_backend::withoutResources ? std::string_view() : EmbeddedResource(name);
}

}  // namespace vcl_backend
