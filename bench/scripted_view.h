#pragma once
// A window that is not there: it picks the path it was given, answers Yes to
// the question and keeps what the actions show, so Open and Chang run headless.
#include <utility>

#include "conversion/actions.h"

class ScriptedView : public ActionView {
public:
    explicit ScriptedView(UnicodeString path) : path_(std::move(path)) {}

    bool PickInputFile(UnicodeString& path) override {
        path = path_;
        return true;
    }
    void SetInputText(const UnicodeString&) override {}
    void SetOutputText(const UnicodeString& text) override { output_ = text; }
    UnicodeString OutputText() override { return output_; }
    bool AskYesNo(const UnicodeString&, const UnicodeString&) override { return true; }
    void Tell(const Result& result) override {
        last_ = result.Text;
        failed_ = failed_ || result.Failed();
    }

    // What the last message said, and whether any of them was an error.
    const UnicodeString& Last() const { return last_; }
    bool Failed() const { return failed_; }

private:
    UnicodeString path_, output_, last_;
    bool failed_ = false;
};
