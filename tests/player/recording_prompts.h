// Prompts that record what the window asked and answer from queues, for window tests.
#pragma once

#include "platform/prompts.h"

#include <QStringList>

#include <deque>

// Registers itself as the platform prompts for its lifetime and answers every prompt without
// showing anything. Messages, questions and errors are appended to boxes in call order. Questions
// and file dialogs take their answers from the front of their queues, and each file dialog also
// logs the state it opened with.
struct RecordingPrompts : platform::Prompts {
    struct Box {
        QString kind; // "message", "askYesNo" or "error"
        QString text;
        QString caption;
    };
    std::vector<Box> boxes;
    std::deque<bool> yesNoAnswers;                  // empty: No
    std::deque<std::optional<QString>> fileAnswers; // empty: Cancel
    std::vector<platform::FileDialogState> dialogs; // the state each file dialog opened with

    RecordingPrompts() { platform::setPrompts(this); }
    ~RecordingPrompts() override { platform::setPrompts(nullptr); }

    void message(QWidget*, const QString& text, const QString& caption) override {
        boxes.push_back({"message", text, caption});
    }
    bool askYesNo(QWidget*, const QString& text, const QString& caption) override {
        boxes.push_back({"askYesNo", text, caption});
        // An exhausted queue answers No, so a test that queues too few answers sees the question
        // declined rather than a failure.
        if (yesNoAnswers.empty())
            return false;
        const bool answer = yesNoAnswers.front();
        yesNoAnswers.pop_front();
        return answer;
    }
    // Errors carry no caption, so the box's caption stays empty.
    void error(QWidget*, const QString& text) override { boxes.push_back({"error", text, {}}); }
    std::optional<QString> openFile(QWidget*, platform::FileDialogState& state) override {
        return answerFile(state);
    }
    std::optional<QString> saveFile(QWidget*, platform::FileDialogState& state) override {
        return answerFile(state);
    }

    // Keeps call order: boxes message, error "a", error "b" give ["a", "b"].
    QStringList errors() const {
        QStringList out;
        for (const Box& b : boxes)
            if (b.kind == "error")
                out << b.text;
        return out;
    }

  private:
    std::optional<QString> answerFile(platform::FileDialogState& state) {
        // Copied before answering, so dialogs holds the state the window set up, not the chosen
        // name.
        dialogs.push_back(state);
        if (fileAnswers.empty())
            return std::nullopt;
        std::optional<QString> answer = fileAnswers.front();
        fileAnswers.pop_front();
        // Only an accepted answer is written back; a queued nullopt or an empty queue leaves
        // fileName untouched.
        if (answer)
            state.fileName = *answer;
        return answer;
    }
};
