#include "null_backend.h"

#include <filesystem>
#include <stdexcept>

#include "platform/vcl/embedded_resources.h"
#include "platform/vcl/forms.h"

namespace null_backend {
std::vector<ShownBox> shown;
std::deque<int> answers;
std::deque<std::optional<UnicodeString>> picks;
int runs = 0;
bool withoutResources = false;
std::vector<UnicodeString> arguments;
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

// No window to wait for: it is "shown" as soon as the loop would start.
void Run(TForm& mainForm) {
    ++null_backend::runs;
    mainForm.Shown();
}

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

std::vector<UnicodeString> CommandLine() { return null_backend::arguments; }

UnicodeString FullPath(const UnicodeString& path) {
#ifdef _WIN32
    return UnicodeString(std::filesystem::absolute(path.w_str()).wstring().c_str());
#else
    const std::string name = ToUtf8(path);
    return name.starts_with('/') ? path : FromUtf8(std::filesystem::current_path().string() + "/" + name);
#endif
}

std::string_view FindResourceData(std::string_view name) {
    return null_backend::withoutResources ? std::string_view() : EmbeddedResource(name);
}

}  // namespace vcl_backend
