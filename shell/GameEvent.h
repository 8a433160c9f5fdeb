// The process-wide bus of numbered events between host parts and scripts. Subscribers (native handlers
// or script functions) register under an id and an owner module; a send calls every subscriber of the
// id in subscription order, each guarded so one failing handler never stops the rest.
//
// Main loop only, no lock. Dispatch walks a list that nothing changes while any dispatch is running:
// removal builds new lists, and registration during a dispatch copies the list it appends to. Lists
// replaced during a dispatch outlive the outermost dispatch (the next send or change frees them), so a
// handler may unsubscribe anything, itself included, without disturbing the walk. A subscription made
// during a dispatch is therefore first called by the next send of that id.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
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
    // Every subscriber gets the same args object. Inline: this is the hot path of the bus. The common
    // case (the id in its home slot, no dispatch running) is a hash, one compare and the calls.
    void SendEvent(int eventtype, const ValueList& args) {
        const Table::Slot& home = _table.Home(eventtype);
        if (home.key != Table::KeyOf(eventtype)) [[unlikely]] {
            SendProbed(eventtype, args);
            return;
        }
        // The range is copied: the walk must not depend on the slot, which a handler may move.
        Dispatch(eventtype, home.range, args);
    }

    // The list of an id, or nullptr when the table holds none.
    const GameEventList* FindList(int eventtype) const { return _table.FindList(eventtype); }
    std::size_t ListCount() const { return _table.Size(); }

private:
    // The items of a list, cached in its slot so a send reaches them without going through the list.
    // Never empty: the table only holds lists with at least one item.
    struct Range {
        const std::shared_ptr<GameEventItem>* begin = nullptr;
        const std::shared_ptr<GameEventItem>* end = nullptr;
    };

    // Id -> list, open addressing with linear probing. Entries are only ever added; removal rebuilds the
    // whole table, so there are no tombstones.
    class Table {
    public:
        struct Slot {
            std::uint64_t key = 0;  // KeyOf(id); 0: free slot (no id has key 0)
            Range range;
            std::unique_ptr<GameEventList> list;
        };
        // The id in the low bit set form: one compare tells both "used" and "this id".
        static constexpr std::uint64_t KeyOf(int id) {
            return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(id)) << 1) | 1u;
        }
        // Slots held inside the table itself: up to half as many ids live there, at a fixed address,
        // so for a constant id the home slot is a constant address. Beyond that the table moves to
        // heap slots and leaves the inline ones free, which sends every lookup to the probing path.
        static constexpr std::size_t kInline = 256;

        constexpr Table() : slots_(inline_) {}
        Table(Table&& o) noexcept { TakeFrom(o); }
        Table& operator=(Table&& o) noexcept {
            if (this != &o) {
                Table dropped(std::move(*this));
                TakeFrom(o);
            }
            return *this;
        }
        ~Table() = default;

        const Slot& Home(int id) const { return inline_[Mix(id) & (kInline - 1)]; }
        // Probes past the home slot; nullptr when the table does not hold the id.
        const Range* Find(int id) const;
        GameEventList* FindList(int id) const;
        // Appends to the id's list (created when missing). With `retireTo` (a dispatch is running) an
        // existing list is copied first and the original moved there, untouched.
        void Append(int id, std::shared_ptr<GameEventItem> item,
                    std::vector<std::unique_ptr<GameEventList>>* retireTo);
        // Stores a non-empty list under an id the table does not hold yet.
        void Put(int id, std::unique_ptr<GameEventList> list);
        std::size_t Size() const { return size_; }
        template <typename F>
        void ForEach(F&& f) {
            if (size_ == 0) return;
            for (std::size_t i = 0; i <= mask_; ++i) {
                Slot& s = slots_[i];
                if (s.list) f(static_cast<int>(static_cast<std::uint32_t>(s.key >> 1)), s.list);
            }
        }

    private:
        // Multiplicative hash with the high half folded down, so ids that differ only in high bits
        // (multiples of 1024) still spread over the low ones the mask keeps.
        static constexpr std::size_t Mix(int id) {
            const std::uint32_t x = static_cast<std::uint32_t>(id) * 2654435769u;
            return x ^ (x >> 16);
        }
        std::size_t HomeIndex(int id) const { return Mix(id) & mask_; }
        std::size_t Locate(int id) const;  // the id's slot, or the free slot where it belongs
        void Grow();
        void TakeFrom(Table& o);
        static Range RangeOf(const GameEventList& list) {
            return {list.data(), list.data() + list.size()};
        }

        Slot inline_[kInline];
        std::unique_ptr<Slot[]> storage_;  // the heap slots once the inline ones are outgrown
        Slot* slots_;                       // inline_ or storage_
        std::size_t size_ = 0;
        std::size_t mask_ = kInline - 1;
    };

    // Dispatch state bits. kDispatching is set with a constant and cleared by one subtraction, so
    // consecutive sends carry no data dependency through memory; kRetired marks lists replaced while a
    // dispatch ran, freed by the next top-level send or change once the dispatch is over.
    enum : unsigned char { kIdle = 0, kDispatching = 1, kRetired = 2 };

    void Dispatch(int eventtype, Range range, const ValueList& args) {
        if (state_ != kIdle) [[unlikely]] {
            DispatchBusy(eventtype, args);  // looks the id up again: keeps the range out of registers here
            return;
        }
        state_ = kDispatching;
        Walk(range, args);
        state_ -= kDispatching;  // leaves kRetired when a handler replaced lists
    }
    // A nested send, or a send that first frees what the last dispatch retired.
    void DispatchBusy(int eventtype, const ValueList& args);
    void FreeRetired();
    void SendProbed(int eventtype, const ValueList& args);
    void Append(int eventtype, std::shared_ptr<GameEventItem> item);
    void Dispose(std::unique_ptr<GameEventList> list, std::vector<std::unique_ptr<GameEventList>>& dead);
    static void Walk(Range range, const ValueList& args) {
        const auto* it = range.begin;
        do {
            const GameEventItem* item = it->get();
            if (item->Func) [[likely]] {
                try {
                    item->Func(args);
                } catch (...) {
                    // A failing subscriber is skipped silently; the sender is never told.
                }
            } else {
                CallScript(*item, args);
            }
        } while (++it != range.end);
    }
    static void CallScript(const GameEventItem& item, const ValueList& args);

    Table _table;
    unsigned char state_ = kIdle;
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
