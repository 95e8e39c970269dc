#pragma once
// Ownership and naming: a component owns the components created with it as
// owner and destroys them with itself.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dfm_parser.h"
#include "exception.h"

class TObject {
public:
    virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

class TComponent : public TObject {
public:
    explicit TComponent(TComponent* AOwner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    UnicodeString Name;
    TComponent* GetOwner() const { return owner_; }
    TComponent* FindComponent(const UnicodeString& name) const;

    // Form description: sets one property; false when the class has no such property.
    // A bad value throws Exception.
    virtual bool SetProperty(const std::string& name, const DfmValue& value);
    // Binds an event such as OnClick; false when the class has no such event.
    virtual bool SetEvent(const std::string& name, TNotifyEvent handler);

private:
    TComponent* owner_;
    std::vector<std::unique_ptr<TComponent>> components_;
};

// A fault in the form description, reported with its line.
[[noreturn]] void DfmError(int line, const std::string& what);
// Value helpers for SetProperty implementations; each throws on the wrong kind.
int DfmInt(const DfmValue& value, const std::string& property);
bool DfmBool(const DfmValue& value, const std::string& property);
UnicodeString DfmString(const DfmValue& value, const std::string& property);
const std::string& DfmIdent(const DfmValue& value, const std::string& property);
