// The configuration window: the seven settings of TALLPOST.CFG, with directories
// offered for creation. Save and Cancel both end the program, except that a Save that
// could not write the file says why and leaves the window open with what was typed.
#pragma once

#include "common/state.h"
#include "ui/form.h"

#include <string>

class ConfigForm : public ui::Form {
public:
    ConfigForm(ui::Toolkit& toolkit, ProgramState& state);
    static const ui::FormLayout& layout();

    void onLoad() override;

    // Field i's text as a setting (UTF-8, as the file keeps it).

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
};
