/*
 * Keeps the ownership tree of components and checks the values a form description gives them. A
 * component enters its owner's list on construction and leaves it on destruction, so either side
 * may be destroyed first. The Dfm helpers turn a parsed value into a C++ one or throw through
 * DfmError with the value's line.
 */
#include "classes.h"

#include <algorithm>

TComponent::TComponent(TComponent* AOwner) : owner_(AOwner) {
    if (owner_) owner_->components_.emplace_back(this);
}

TComponent::~TComponent() {
    // Owned components go first, newest first; each one leaves its owner's list.
    while (!components_.empty()) {
        std::unique_ptr<TComponent> last = std::move(components_.back());
        components_.pop_back();
        // With the owner cleared, the child's destructor skips the search below; the child dies
        // when `last` goes out of scope.
        last->owner_ = nullptr;
    }
    if (owner_) {
        auto& siblings = owner_->components_;
        auto it = std::find_if(siblings.begin(), siblings.end(), [this](const auto& p) { return p.get() == this; });
        if (it != siblings.end()) {
            // This object is already being destroyed: without release(), erase would delete it a
            // second time.
            it->release();
            siblings.erase(it);
        }
    }
}

// Looks only at directly owned components, in creation order, so the first of two equal names
// wins.
TComponent* TComponent::FindComponent(const UnicodeString& name) const {
    for (const auto& c : components_)
        if (c->Name == name) return c.get();
    return nullptr;
}

bool TComponent::SetProperty(const std::string& name, const DfmValue& value) {
    // Where a non-visual component sat in the designer.
    if (name == "Left" || name == "Top") return DfmInt(value, name), true;
    return false;
}

bool TComponent::SetEvent(const std::string&, TNotifyEvent) { return false; }

void DfmError(int line, const std::string& what) {
    throw Exception(FromUtf8("form description, line " + std::to_string(line) + ": " + what));
}

namespace {
[[noreturn]] void WrongKind(const DfmValue& value, const std::string& property, const char* wanted) {
    DfmError(value.line, "property " + property + " needs " + wanted);
}
}  // namespace

int DfmInt(const DfmValue& value, const std::string& property) {
    // Both limits are accepted and fit a 32-bit int, so the cast below loses nothing.
    if (value.kind != DfmValue::Kind::Integer || value.integer < -1000000000 || value.integer > 1000000000)
        WrongKind(value, property, "an integer");
    return static_cast<int>(value.integer);
}

bool DfmBool(const DfmValue& value, const std::string& property) {
    if (value.kind == DfmValue::Kind::Identifier && (value.identifier == "True" || value.identifier == "False"))
        return value.identifier == "True";
    WrongKind(value, property, "True or False");
}

UnicodeString DfmString(const DfmValue& value, const std::string& property) {
    if (value.kind != DfmValue::Kind::String) WrongKind(value, property, "a string");
    return value.string;
}

// The reference points into `value` and must not outlive it.
const std::string& DfmIdent(const DfmValue& value, const std::string& property) {
    if (value.kind != DfmValue::Kind::Identifier) WrongKind(value, property, "a name");
    return value.identifier;
}
