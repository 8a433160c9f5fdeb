// The listeners a widget calls when its value changes: added with an id, removed by it, called in the
// order added. The call walks a copy, so a listener may add or remove listeners (itself included); one
// that throws is logged and the others still run.
#pragma once

#include <exception>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/Log.h"

namespace velora {

template <class... Args>
class ListenerList {
public:
    using Fn = std::function<void(Args...)>;

    int Add(Fn fn) {
        entries_.push_back({nextId_, std::move(fn)});
        return nextId_++;
    }
    void Remove(int id) {
        std::erase_if(entries_, [id](const Entry& e) { return e.id == id; });
    }
    void Clear() { entries_.clear(); }
    std::size_t Size() const { return entries_.size(); }

    // `where` names the owner in the log line of a listener that throws.
    void Notify(const std::string& where, Args... args) const {
        const std::vector<Entry> snapshot = entries_;
        for (const Entry& e : snapshot) {
            try {
                if (e.fn) e.fn(args...);
            } catch (const std::exception& ex) {
                Log::Exception(ex.what(), "in a value listener of \"" + where + "\"");
            } catch (...) {
                Log::Exception("unknown exception", "in a value listener of \"" + where + "\"");
            }
        }
    }

private:
    struct Entry {
        int id;
        Fn fn;
    };
    std::vector<Entry> entries_;
    int nextId_ = 1;
};

}  // namespace velora
