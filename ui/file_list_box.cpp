#include "ui/file_list_box.h"

#include "ui/form.h"
#include "ui/toolkit.h"

namespace ui {

void FileListBox::setPath(std::string dir) {
    path_ = std::move(dir);
    reload();
}

void FileListBox::setPattern(std::string patterns) {
    pattern_ = std::move(patterns);
    reload();
}

std::string FileListBox::fileName() const {
    return listIndex_ >= 0 ? items_[listIndex_].text : std::string();
}

void FileListBox::reload() {
    items_.clear();
    listIndex_ = -1;
    topIndex_ = 0;
    if (!path_.empty()) {
        for (auto& name : form().toolkit().listFiles(path_, pattern_)) {
            items_.push_back(Entry{name, {}});
        }
    }
    changed();
}

} // namespace ui
