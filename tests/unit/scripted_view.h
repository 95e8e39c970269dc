#pragma once
// A stand-in for the window: the dialog's answers and the user's replies are
// scripted up front, and everything the actions show is recorded. The tests and
// the benchmarks (which run Open and Chang headless) share it.
#include <algorithm>
#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "conversion/actions.h"

class ScriptedView : public ActionView {
public:
    std::deque<std::optional<std::string>> picks;  // nullopt: the dialog is cancelled
    std::deque<bool> answers;                      // replies to the Yes/No question
    std::string input, output;                     // what the two boxes hold
    std::vector<std::string> events;               // "message: ...", "error: ...", "ask: ... [caption]"

    bool PickInputFile(UnicodeString& path) override {
        if (picks.empty()) throw std::logic_error("the dialog was not expected");
        auto pick = picks.front();
        picks.pop_front();
        if (!pick) return false;
        path = FromUtf8(*pick);
        return true;
    }
    void SetInputText(const UnicodeString& text) override { input = ToUtf8(text); }
    void SetOutputText(const UnicodeString& text) override { output = ToUtf8(text); }
    UnicodeString OutputText() override { return FromUtf8(output); }
    void Tell(const Result& result) override {
        events.push_back((result.Failed() ? "error: " : "message: ") + ToUtf8(result.Text));
    }
    bool AskYesNo(const UnicodeString& text, const UnicodeString& caption) override {
        events.push_back("ask: " + ToUtf8(text) + " [" + ToUtf8(caption) + "]");
        if (answers.empty()) throw std::logic_error("the question was not expected");
        const bool yes = answers.front();
        answers.pop_front();
        return yes;
    }

    std::vector<std::string> TakeEvents() { return std::exchange(events, {}); }

    // One click each, with the dialog's pick or the question's replies scripted
    // first; what the click showed is taken.
    std::vector<std::string> Open(ConversionState& state, const std::string& path) {
        picks.push_back(path);
        OpenAction(state, *this);
        return TakeEvents();
    }
    std::vector<std::string> Chang(ConversionState& state, std::deque<bool> replies = {}) {
        answers = std::move(replies);
        ChangAction(state, *this);
        return TakeEvents();
    }

    // Open picking the save, then Chang answering Yes if it asks, as a user converts
    // one: "" once the copy is written, else what the two clicks showed instead.
    std::string OpenAndChang(ConversionState& state, const std::string& path) {
        std::vector<std::string> said = Open(state, path);
        for (std::string& event : Chang(state, {true})) said.push_back(std::move(event));
        const auto error = [](const std::string& event) { return event.rfind("error: ", 0) == 0; };
        const bool written = !said.empty() && said.back() == "message: " + ToUtf8(WrittenText);
        if (written && std::none_of(said.begin(), said.end(), error)) return {};
        std::string shown;
        for (const std::string& event : said) shown += (shown.empty() ? "" : "; ") + event;
        return shown.empty() ? "nothing was shown" : shown;
    }
};
