// The conference window as the reader and the reply side reach it: the program state
// holds it, app/windows.cpp wires it to the window, and no one names the window.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

class ConferenceWindow {
public:
    virtual ~ConferenceWindow() = default;
    // Selects in LIST1 the conference with that number, and the same conference in the
    // reply window's CONFERENCE_LIST. False when LIST1 has no such conference: the
    // selection then stays where it was.
    virtual bool selectConference(std::uint16_t number) = 0;
    // The LIST1 line of the selected conference; none while the window is not loaded
    // or nothing is selected.
    virtual std::optional<std::string> selectedLine() const = 0;
    // The name of the selected conference as its line gives it, without the blanks
    // around it; none as for selectedLine.
    virtual std::optional<std::string> selectedName() const = 0;
    // The "Replies" command is offered: the reply file holds a reply now.
    virtual void offerReplies() = 0;

    // Off the screen while a conference is read, and on it again.
    virtual void hide() = 0;
    virtual void show() = 0;
    // Loaded and off the screen: the reading windows have it.
    virtual bool hidden() const = 0;

    // LIST1, a line for each conference: how many, the line of a row (from 0), the
    // selected row (-1 when none is), selecting a row, and a row's line written anew.
    virtual int lineCount() const = 0;
    virtual const std::string& line(int row) const = 0;
    virtual int selectedRow() const = 0;
    virtual void selectRow(int row) = 0;
    virtual void setLine(int row, const std::string& text) = 0;
};
