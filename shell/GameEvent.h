// The process-wide bus of numbered events between host parts and scripts. Subscribers (native handlers
// or script functions) register under an id and an owner module; a send calls every subscriber of the
// id in subscription order, each guarded so one failing handler never stops the rest.
//
// Main loop only, no lock. Dispatch walks a list that nothing changes while any dispatch is running:
// removal builds new lists, and registration during a dispatch copies the list it appends to. Lists replaced during a dispatch are kept until the outermost dispatch
// ends, so a handler may unsubscribe anything, itself included, without disturbing the walk. A
// subscription made during a dispatch is therefore first called by the next send of that id.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Value.h"
#include "shell/GameEventType.h"

namespace velora {

using GameEventDelegate = std::function<void(const ValueList& args)>;

// One subscription. Exactly one of Func and LuaFunc is set when it is made. Items are shared between the
// old and the new lists of a rebuild, so a Release() on a removed item is seen by a dispatch still
// walking the old list (the script subscriber then counts as failed and is skipped).
class GameEventItem {
public:
    GameEventItem(GameEventDelegate func, std::string module)
        : Func(std::move(func)), Module(std::move(module)) {}
    GameEventItem(std::shared_ptr<ScriptFunction> luaFunc, std::string module)
        : LuaFunc(std::move(luaFunc)), Module(std::move(module)) {}

    // Drops the script function reference; Func and Module stay.
    void Release() { LuaFunc.reset(); }

    GameEventDelegate Func;
    std::shared_ptr<ScriptFunction> LuaFunc;
    std::string Module;
};

using GameEventList = std::vector<std::shared_ptr<GameEventItem>>;

class GameEventBase {
public:
    constexpr GameEventBase() = default;
    GameEventBase(const GameEventBase&) = delete;
    GameEventBase& operator=(const GameEventBase&) = delete;
    ~GameEventBase();

    // No duplicate check: a handler registered twice is called twice.
    void RegisterEvent(std::string module, int eventtype, GameEventDelegate func);
    void RegisterEvent(std::string module, int eventtype, std::shared_ptr<ScriptFunction> luafunc);
    // Removes every subscription of the module (exact, case-sensitive; "" is a module name too).
    void RemoveEvent(std::string_view module);
    // The absent module: removes every subscription of every module.
    void RemoveEvent();
    // Every subscriber gets the same args object. Inline: this is the hot path of the bus.
    void SendEvent(int eventtype, const ValueList& args) {
        const Range* items = _table.Find(eventtype);
        if (!items) return;
        // The range is copied: the walk must not depend on the slot, which a handler may move.
        const Range range = *items;
        if (dispatching_) {
            // Nested send: the outermost one frees what was retired meanwhile.
            WalkNested(range, args);
            return;
        }
        // A flag set and cleared with constants rather than a depth counter, so consecutive sends
        // carry no data dependency through memory.
        dispatching_ = true;
        Walk(range, args);
        dispatching_ = false;
        if (!retired_.empty()) EndDispatch();
    }

    // The list of an id, or nullptr when the table holds none.
    const GameEventList* FindList(int eventtype) const { return _table.FindList(eventtype); }
    std::size_t ListCount() const { return _table.Size(); }

private:
    // The items of a list, cached in its slot so a send reaches them without going through the list.
    struct Range {
        const std::shared_ptr<GameEventItem>* begin = nullptr;
        const std::shared_ptr<GameEventItem>* end = nullptr;
    };

    // Id -> list, open addressing with linear probing. Entries are only ever added; removal rebuilds the
    // whole table, so there are no tombstones and a lookup is a hash and one or two compares.
    class Table {
    public:
        constexpr Table() = default;
        const Range* Find(int id) const {
            if (size_ == 0) return nullptr;
            for (std::size_t i = Home(id);; i = (i + 1) & mask_) {
                const Slot& s = slots_[i];
                if (!s.list) return nullptr;
                if (s.id == id) return &s.range;
            }
        }
        GameEventList* FindList(int id) const;
        // Appends to the id's list (created when missing). With `retireTo` (a dispatch is running) an
        // existing list is copied first and the original moved there, untouched.
        void Append(int id, std::shared_ptr<GameEventItem> item,
                    std::vector<std::unique_ptr<GameEventList>>* retireTo);
        // Stores a list under an id the table does not hold yet.
        void Put(int id, std::unique_ptr<GameEventList> list);
        std::size_t Size() const { return size_; }
        template <typename F>
        void ForEach(F&& f) {
            for (Slot& s : slots_)
                if (s.list) f(s.id, s.list);
        }

    private:
        struct Slot {
            int id = 0;
            Range range;
            std::unique_ptr<GameEventList> list;  // null: free slot
        };
        std::size_t Home(int id) const {
            return static_cast<std::size_t>(static_cast<std::uint32_t>(id) * 2654435769u) >> shift_;
        }
        std::size_t Locate(int id) const;  // the id's slot, or the free slot where it belongs
        void Grow();
        static Range RangeOf(const GameEventList& list) {
            return {list.data(), list.data() + list.size()};
        }

        std::vector<Slot> slots_;
        std::size_t size_ = 0;
        std::size_t mask_ = 0;
        unsigned shift_ = 32;
    };

    void Append(int eventtype, std::shared_ptr<GameEventItem> item);
    void Dispose(std::unique_ptr<GameEventList> list, std::vector<std::unique_ptr<GameEventList>>& dead);
    static void Walk(Range range, const ValueList& args) {
        for (const auto* it = range.begin; it != range.end; ++it) {
            const GameEventItem* item = it->get();
            if (item->Func) {
                try {
                    item->Func(args);
                } catch (...) {
                    // A failing subscriber is skipped silently; the sender is never told.
                }
            } else {
                CallScript(*item, args);
            }
        }
    }
    void WalkNested(Range range, const ValueList& args);
    void EndDispatch();
    static void CallScript(const GameEventItem& item, const ValueList& args);

    Table _table;
    bool dispatching_ = false;
    std::vector<std::unique_ptr<GameEventList>> retired_;  // lists replaced while a dispatch runs
};

// The static facade over the one bus of the process (there from start-up, never replaced).
class GameEvent {
public:
    using EventDelegate = GameEventDelegate;

    static void RegisterEvent(std::string module, int eventtype, EventDelegate func) {
        Base().RegisterEvent(std::move(module), eventtype, std::move(func));
    }
    static void RegisterEvent(std::string module, int eventtype, std::shared_ptr<ScriptFunction> luafunc) {
        Base().RegisterEvent(std::move(module), eventtype, std::move(luafunc));
    }
    static void RemoveEvent(std::string_view module) { Base().RemoveEvent(module); }
    static void RemoveEvent() { Base().RemoveEvent(); }
    static void SendEvent(int eventtype, const ValueList& args) { Base().SendEvent(eventtype, args); }
    static void SendEvent(int eventtype);  // with an empty argument array

    static GameEventBase& Base() { return holder_.bus; }

private:
    // Constant-initialised, so it exists before any code runs and a send pays no first-use check; never
    // destroyed, so handlers may still send while static objects are torn down at exit.
    struct Holder {
        union {
            GameEventBase bus;
        };
        constexpr Holder() : bus() {}
        ~Holder() {}
    };
    static Holder holder_;
};

constinit inline GameEvent::Holder GameEvent::holder_{};

}  // namespace velora
