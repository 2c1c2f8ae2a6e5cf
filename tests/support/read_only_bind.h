// A directory made read-only for root too, whom permissions do not stop: the directory
// is mounted over itself and that mount made read-only, its files left as they are. The
// mount goes at the end of the scope. Needs the right to mount (root, as the tests run).
#pragma once

#include <string>
#include <sys/mount.h>

namespace testing_support {

class ReadOnlyBind {
public:
    explicit ReadOnlyBind(std::string dir) : dir_(std::move(dir)) {
        if (::mount(dir_.c_str(), dir_.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            return;
        }
        bound_ = true;
        made_ =
            ::mount(nullptr, dir_.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
    }
    ~ReadOnlyBind() {
        if (bound_) {
            ::umount2(dir_.c_str(), MNT_DETACH);
        }
    }
    ReadOnlyBind(const ReadOnlyBind&) = delete;
    ReadOnlyBind& operator=(const ReadOnlyBind&) = delete;

    // The directory is read-only now.
    bool made() const { return made_; }

private:
    std::string dir_;
    bool bound_ = false;
    bool made_ = false;
};

} // namespace testing_support
