// A list box of the files in a directory.
#pragma once

#include "ui/list_box.h"

#include <string>

namespace ui {

// The files of a directory that match a pattern list ("BLT*.* ; WELCOM*.*").
class FileListBox : public ListBox {
public:
    FileListBox(Form& form, std::string name, int index)
        : ListBox(form, Kind::FileList, std::move(name), index) {}
    const std::string& path() const { return path_; }
    void setPath(std::string dir);
    const std::string& pattern() const { return pattern_; }
    void setPattern(std::string patterns);
    // The selected file's name as the file system has it (each entry's data holds its
    // name too), empty when none. Names are shown as UTF-8.
    std::string fileName() const;
    void reload();

private:
    std::string path_;
    std::string pattern_ = "*.*";
};

} // namespace ui
