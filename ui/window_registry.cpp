// The window registry: windows registered by name, loaded on first reference, shown,
// hidden and unloaded, and which of them takes the input.
#include "ui/toolkit.h"

#include "ui/dialogs.h"

#include <algorithm>
#include <utility>

namespace ui {

// ---------------------------------------------------------------------------- Toolkit

Toolkit::Toolkit(Backend& backend) : backend_(backend) {}

Toolkit::~Toolkit() {
    // The windows go first, while the lists they take themselves off still exist.
    unloaded_.clear();
    registry_.clear();
    zorder_.clear();
    modal_.clear();
}

void Toolkit::registerForm(const std::string& name, Factory factory) {
    registry_[name].factory = std::move(factory);
}

Form& Toolkit::form(const std::string& name) {
    auto it = registry_.find(name);
    if (it == registry_.end()) {
        throw UiError("no window named " + name);
    }
    Entry& e = it->second;
    if (!e.instance) {
        e.instance = e.factory();
        if (e.instance->laidRows() != screenRows_ || e.instance->laidCols() != screenCols_) {
            e.instance->layOut(screenRows_, screenCols_);
        }
        e.instance->loadNow();
        // Its load procedure may have unloaded it again.
        if (!e.instance) {
            throw UiError("window " + name + " was unloaded while it loaded");
        }
    }
    return *e.instance;
}

bool Toolkit::isLoaded(const std::string& name) const {
    auto it = registry_.find(name);
    return it != registry_.end() && it->second.instance != nullptr;
}

std::vector<std::string> Toolkit::listFiles(const std::string& dir,
                                            const std::string& patterns) const {
    return fileLister_ ? fileLister_(dir, patterns) : std::vector<std::string>{};
}

bool Toolkit::accepts(const Form& f) const {
    if (!f.isVisible()) {
        return false;
    }
    if (modal_.empty()) {
        return true;
    }
    // With a modal window shown, only it and the windows shown above it take input.
    auto top = std::find(zorder_.begin(), zorder_.end(), modal_.back());
    auto self = std::find(zorder_.begin(), zorder_.end(), &f);
    return top == zorder_.end() || self >= top;
}

Form* Toolkit::activeForm() const {
    for (auto it = zorder_.rbegin(); it != zorder_.rend(); ++it) {
        if (accepts(**it)) {
            return *it;
        }
    }
    return nullptr;
}

void Toolkit::show(Form& f, bool modal) {
    if (f.laidRows() != screenRows_ || f.laidCols() != screenCols_) {
        f.layOut(screenRows_, screenCols_);
    }
    f.loadNow();
    bool wasVisible = f.isVisible();
    zorder_.erase(std::remove(zorder_.begin(), zorder_.end(), &f), zorder_.end());
    zorder_.push_back(&f);
    f.setVisibleFlag(true, modal || f.isModal());
    if (!wasVisible && activeForm() == &f) {
        // A window opens on its main list, wherever the focus was when it closed.
        f.focusMain();
    }
    if (!f.activeControl()) {
        f.focusNext(false);
    }
    if (!wasVisible) {
        note("show " + f.name() + (modal ? " (modal)" : ""));
        EventScope scope(*this, f);
        f.onShow();
    }
    changed();
    if (!modal || !f.isVisible()) {
        return;
    }
    // The window stays alive until the loop has seen it hidden.
    EventScope keep(*this, f);
    ++questions_;
    modal_.push_back(&f);
    try {
        if (waiting_) {
            backend_.redrawNow(); // the window is seen while the work runs
            runWaitingWork();
        }
        backend_.runLoop(*this, [&f] { return !f.isVisible(); });
    } catch (...) {
        modal_.erase(std::remove(modal_.begin(), modal_.end(), &f), modal_.end());
        throw;
    }
    modal_.erase(std::remove(modal_.begin(), modal_.end(), &f), modal_.end());
    changed();
}

void Toolkit::runWaitingWork() {
    if (std::function<void()> work = std::exchange(waiting_, nullptr)) {
        work();
    }
}

void Toolkit::hide(Form& f) {
    if (!f.isVisible()) {
        return;
    }
    const bool wasActive = activeForm() == &f;
    f.setVisibleFlag(false, false);
    zorder_.erase(std::remove(zorder_.begin(), zorder_.end(), &f), zorder_.end());
    if (mouseGrab_ && &mouseGrab_->form() == &f) {
        mouseGrab_ = nullptr;
    }
    note("hide " + f.name());
    {
        EventScope scope(*this, f);
        f.onHide();
    }
    if (wasActive) {
        refocusActive();
    }
    changed();
}

void Toolkit::refocusActive() {
    // The window underneath takes the keys again on its main list: the button that
    // opened the closed window would take digits and letters for itself.
    if (Form* now = activeForm()) {
        EventScope scope(*this, *now);
        now->focusMain();
    }
}

void Toolkit::unload(Form& f) {
    hide(f);
    for (auto& [name, e] : registry_) {
        if (e.instance.get() == &f) {
            note("unload " + name);
            unloaded_.push_back(std::move(e.instance));
            break;
        }
    }
    collect();
}

void Toolkit::forget(Form& f) {
    zorder_.erase(std::remove(zorder_.begin(), zorder_.end(), &f), zorder_.end());
    modal_.erase(std::remove(modal_.begin(), modal_.end(), &f), modal_.end());
    if (mouseGrab_ && &mouseGrab_->form() == &f) {
        mouseGrab_ = nullptr;
    }
}

void Toolkit::leave(Form& f) {
    --f.busy;
    if (f.busy == 0) {
        collect();
    }
}

void Toolkit::collect() {
    // Unloaded windows go once none of their procedures is running any more.
    std::erase_if(unloaded_, [](const std::unique_ptr<Form>& f) { return f->busy == 0; });
}

} // namespace ui
