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
    return listIndex_ >= 0 ? items_[listIndex_].data : std::string();
}

void FileListBox::reload() {
    items_.clear();
    listIndex_ = -1;
    topIndex_ = 0;
    if (!path_.empty()) {
        // A name is bytes of the file system: shown as UTF-8, and kept as it is.
        for (auto& name : form().toolkit().listFiles(path_, pattern_)) {
            Entry e = utf8Entry(name);
            e.data = name;
            items_.push_back(std::move(e));
        }
    }
    changed();
}

} // namespace ui
