// The reader window: one message at a time, its header in a frame above the text, and
// the commands of reading below it.
#pragma once

#include "common/state.h"
#include "reader/message_text.h"
#include "reader/reading.h"
#include "ui/form.h"

class MainForm : public ui::Form {
public:
    static constexpr const char* Name = "Main";
    enum Command { Next = 0, Previous = 1, Reply = 2, Exit = 3, Export = 4, TakeTag = 5 };

    MainForm(ui::Toolkit& toolkit, ProgramState& state, ReaderHooks hooks);
    static const ui::FormLayout& layout();

    // The message shown: its text goes into the box as the view has it, its long To,
    // From and Subject (where they are longer than the stored fields) into the header.
    void showText(reader::MessageText message);
    const reader::MessageText& messageText() const { return message_; }
    reader::TextView view() const { return {showHidden_, wrapped_}; }

    // The view, for the run: wrapped at the box's width (the start) or the lines as
    // they stand with the horizontal scroll bar (Alt+W); the hidden lines shown (Alt+K).
    bool wrapped() const { return wrapped_; }
    void setWrapped(bool wrapped);
    bool showingHidden() const { return showHidden_; }
    void setShowHidden(bool show);

private:
    void command(int index);
    // The message shown, for Reply.
    reader::AnsweredMessage answeredMessage();
    // Alt+A and Alt+V, Alt+W and Alt+K, in the text and on the buttons.
    void keyDown(int& code, int shiftState);
    // The box's text from the message and the view, at the place it showed before.
    void refill();
    void headerFields();
    void viewKeys();
    void placeViewKeys();
    void onLayout() override;

    ProgramState& state_;
    ReaderHooks hooks_;
    reader::MessageText message_;
    bool wrapped_ = true;
    bool showHidden_ = false;
    bool packedRows_ = false; // the header rows have a layout of their own now
};
