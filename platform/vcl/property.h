#pragma once
// A property in the VCL's style: reads and assignments go through the owner's
// getter and setter, so `Edit1->Text = path` tells the native widget.
template <class Owner, class T, T (Owner::*Get)() const, void (Owner::*Set)(const T&)>
class Property {
public:
    explicit Property(Owner* owner) : owner_(owner) {}
    Property(const Property&) = delete;
    Property& operator=(const Property& other) { return *this = static_cast<T>(other); }

    operator T() const { return (owner_->*Get)(); }
    T operator()() const { return (owner_->*Get)(); }
    Property& operator=(const T& value) {
        (owner_->*Set)(value);
        return *this;
    }

private:
    Owner* owner_;
};
