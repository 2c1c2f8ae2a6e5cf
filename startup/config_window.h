// The configuration window: the seven settings of TALLPOST.CFG, with directories
// offered for creation. Save writes the file and closes the window (a Save that could not
// write the file says why and leaves the window open with what was typed); Cancel ends
// the program.
#pragma once

#include "common/state.h"
#include "ui/form.h"

#include <functional>
#include <string>
#include <utility>

class ConfigForm : public ui::Form {
public:
    static constexpr const char* Name = "Config";
    ConfigForm(ui::Toolkit& toolkit, ProgramState& state);
    static const ui::FormLayout& layout();

    void onLoad() override;

    // Field i's text as a setting (UTF-8, as the file keeps it).

    // Called once the file is saved, as the window closes.
    void setOnSaved(std::function<void()> saved) { onSaved_ = std::move(saved); }

private:
    void checkField(int i);
    // Offers the installation's archiver directory when the file's lacks the archivers.
    void offerMovedArchivers(const std::string& configured);
    // Asks to create field i's directory (0 to 2) when it is missing.
    void offerCreation(int i, const std::string& dir);
    // Creates each missing component of an absolute path; reports a failure.
    void createDirectory(const std::string& dir);
    void save();
    void cancel();

    ProgramState& state_;
    // The directory each of fields 0 to 2 was last offered for creation, so that Save
    // offers only those the user was not asked about.
    std::string offered_[3];
    std::function<void()> onSaved_;
};
