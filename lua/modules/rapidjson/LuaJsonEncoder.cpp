/*
 * Turns a Lua value into JSON text with RapidJSON's writers, keeping the state of the walk on the
 * Lua stack and in two vectors. Run resets what an earlier call left, picks the plain or pretty
 * writer and starts Walk, which loops over the innermost open table. Value writes a scalar at
 * once; for a table, Open chooses array or object and adds a frame that Walk then continues. The
 * text stays in a buffer reused between calls, so it has to be read before the next Encode or
 * Trim.
 */
#include "lua/modules/rapidjson/LuaJsonEncoder.h"

#include <lua5.4/lua.hpp>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace velora {
namespace {

namespace rj = rapidjson;
using Buffer = rj::StringBuffer;

constexpr size_t kTrimAbove = size_t{1} << 20;
constexpr size_t kMaxStringLength = 0xFFFFFFFFu;  // RapidJSON's SizeType

enum class Kind : unsigned char { Array, Object, SortedObject };

// One open table. Its stack slot is `table`; an unsorted object keeps its lua_next key just above.
struct Frame {
  // An absolute index, so it stays valid while nested tables push more slots above it.
  int table;
  Kind kind;
  lua_Integer next;  // array: last index written; sorted object: next entry of `keys`
  lua_Integer end;   // array: raw length; sorted object: end of its entries in `keys`
  size_t begin;      // sorted object: first of its entries in `keys`
};

// Borrowed bytes of a Lua string. The table holding the key stays on the Lua stack while its
// entries are in use, which keeps the string alive.
struct Key {
  const char* data;
  size_t size;
};

bool KeyLess(const Key& a, const Key& b) {
  // Bytewise order that allows for embedded zeros. When one key is a prefix of the other the
  // shorter goes first: "ab" and "abc" tie over two bytes, then 2 < 3 decides.
  const int c = std::memcmp(a.data, b.data, std::min(a.size, b.size));
  return c != 0 ? c < 0 : a.size < b.size;
}

class EncoderImpl final : public LuaJsonEncoder {
 public:
  // Lua frees the userdata block itself, so only the destructor is run here.
  static int Collect(lua_State* L) {
    static_cast<EncoderImpl*>(lua_touserdata(L, 1))->~EncoderImpl();
    return 0;
  }

  // `index` is copied before anything else is pushed, but Open reads `jsonTypeKey` with a deeper
  // stack, so that one must be absolute or an upvalue index.
  JsonEncodeStatus Run(lua_State* L, int index, const JsonEncodeOptions& options, int jsonTypeKey) {
    const int top = lua_gettop(L);
    options_ = options;
    jsonTypeKey_ = jsonTypeKey;
    // A failed call returns with frames and keys still in place; left there, they would be taken
    // for open tables of this value.
    frames_.clear();
    keys_.clear();
    buffer_.Clear();
    JsonEncodeStatus status;
    try {
      if (options.pretty) {
        // Reset attaches the writer to the buffer and forgets nesting levels left open by a failed
        // call.
        pretty_.Reset(buffer_);
        status = Walk(L, index, pretty_);
      } else {
        writer_.Reset(buffer_);
        status = Walk(L, index, writer_);
      }
    } catch (const std::bad_alloc&) {
      status = JsonEncodeStatus::OutOfMemory;
    }
    lua_settop(L, top);
    return status;
  }

  const char* Text() const { return buffer_.GetString(); }
  size_t Size() const { return buffer_.GetSize(); }

  void TrimImpl() {
    if (buffer_.GetSize() > kTrimAbove) {
      buffer_.~Buffer();
      new (&buffer_) Buffer();
    }
    // Swapping with an empty vector releases the storage, which clear() would keep.
    if (frames_.capacity() > 4096) std::vector<Frame>().swap(frames_);
    if (keys_.capacity() > 4096) std::vector<Key>().swap(keys_);
  }

 private:
  template <typename W>
  JsonEncodeStatus Walk(lua_State* L, int index, W& w) {
    lua_pushvalue(L, index);
    JsonEncodeStatus status = Value(L, w);
    // A scalar root opens no frame and skips this loop. `f` must not be used after Value, since
    // opening a nested table may reallocate `frames_`.
    while (status == JsonEncodeStatus::Ok && !frames_.empty()) {
      Frame& f = frames_.back();
      switch (f.kind) {
        case Kind::Array:
          if (f.next < f.end) {
            // A hole inside the raw length reads as nil and is written as null, keeping later
            // elements at their positions.
            lua_rawgeti(L, f.table, ++f.next);
            status = Value(L, w);
            continue;
          }
          w.EndArray();
          break;
        case Kind::Object: {
          bool more = false;
          while (lua_next(L, f.table)) {
            // Keys of other types are skipped. The test comes before lua_tolstring because that
            // call would turn a number key into a string in place and confuse lua_next.
            if (lua_type(L, -2) == LUA_TSTRING) {
              size_t size;
              const char* key = lua_tolstring(L, -2, &size);
              if (size > kMaxStringLength) return JsonEncodeStatus::StringTooLong;
              w.Key(key, static_cast<rj::SizeType>(size));
              more = true;
              break;
            }
            lua_pop(L, 1);
          }
          if (more) {
            status = Value(L, w);
            continue;
          }
          w.EndObject();  // lua_next has popped the key
          break;
        }
        case Kind::SortedObject:
          if (f.next < f.end) {
            const Key key = keys_[static_cast<size_t>(f.next++)];
            w.Key(key.data, static_cast<rj::SizeType>(key.size));
            lua_pushlstring(L, key.data, key.size);
            lua_rawget(L, f.table);
            status = Value(L, w);
            continue;
          }
          // Nested sorted objects share `keys_` as a stack. With two outer keys at 0..1, an inner
          // object with two keys takes 2..3 and cuts back to size 2 here, so the outer range is
          // intact.
          keys_.resize(f.begin);
          w.EndObject();
          break;
      }
      lua_pop(L, 1);
      frames_.pop_back();
    }
    return status;
  }

  // Writes the value on top of the stack and pops it, or opens a frame for a table (which then
  // stays on the stack until its frame closes).
  template <typename W>
  JsonEncodeStatus Value(lua_State* L, W& w) {
    switch (lua_type(L, -1)) {
      case LUA_TNIL:
        w.Null();
        break;
      case LUA_TBOOLEAN:
        w.Bool(lua_toboolean(L, -1) != 0);
        break;
      case LUA_TNUMBER:
        if (lua_isinteger(L, -1)) {
          w.Int64(static_cast<int64_t>(lua_tointeger(L, -1)));
        } else {
          const double d = lua_tonumber(L, -1);
          if (!std::isfinite(d)) return JsonEncodeStatus::BadDouble;
          // Integral values inside int64 are written as integers (so -0.0 gives 0); 2^63 and
          // beyond stay doubles instead of wrapping to a negative integer.
          if (d >= -0x1p63 && d < 0x1p63 && std::floor(d) == d) w.Int64(static_cast<int64_t>(d));
          else w.Double(d);
        }
        break;
      case LUA_TSTRING: {
        size_t size;
        const char* s = lua_tolstring(L, -1, &size);
        if (size > kMaxStringLength) return JsonEncodeStatus::StringTooLong;
        w.String(s, static_cast<rj::SizeType>(size));
        break;
      }
      case LUA_TLIGHTUSERDATA:
        // Only the null pointer stands for JSON null, the same value the decoder pushes for it.
        if (lua_touserdata(L, -1) != nullptr) {
          badType_ = LUA_TLIGHTUSERDATA;
          return JsonEncodeStatus::UnsupportedType;
        }
        w.Null();
        break;
      case LUA_TTABLE:
        return Open(L, w);
      default:
        badType_ = lua_type(L, -1);
        return JsonEncodeStatus::UnsupportedType;
    }
    lua_pop(L, 1);
    return JsonEncodeStatus::Ok;
  }

  // Picks the table's form and leaves the stack as its frame kind expects. With maxDepth 1 a flat
  // table passes, as no frame is open yet, but a table inside it is refused; 0 refuses even an
  // empty table.
  template <typename W>
  JsonEncodeStatus Open(lua_State* L, W& w) {
    // A cycle ends here too. The Lua stack check keeps a huge max_depth from growing the stack
    // past its hard limit: three slots per level (table, key, value).
    if (static_cast<long long>(frames_.size()) >= options_.maxDepth || !lua_checkstack(L, 4))
      return JsonEncodeStatus::TooDeep;
    const int t = lua_gettop(L);
    bool array = false;
    bool decided = false;
    // A string marker in the metatable overrides the contents: "array" gives an array, other
    // strings an object. The raw lookup runs no metamethods.
    if (lua_getmetatable(L, t)) {
      lua_pushvalue(L, jsonTypeKey_);
      lua_rawget(L, -2);
      if (lua_type(L, -1) == LUA_TSTRING) {
        size_t size;
        const char* type = lua_tolstring(L, -1, &size);
        array = size == 5 && std::memcmp(type, "array", 5) == 0;
        decided = true;
      }
      lua_pop(L, 2);
    }
    lua_Integer length = static_cast<lua_Integer>(lua_rawlen(L, t));
    if (!decided) {
      // Without a marker, a nonzero raw length means an array, so {10, 20, x = 1} becomes [10,20]
      // and x is not written.
      if (length > 0) {
        array = true;
      } else {
        lua_pushnil(L);
        // lua_next pushes a key and value only if the table has an entry; otherwise it has already
        // popped the nil, leaving nothing to remove.
        if (lua_next(L, t)) {
          lua_pop(L, 2);
        } else {
          array = options_.emptyTableAsArray;
        }
      }
    }
    if (array) {
      w.StartArray();
      frames_.push_back(Frame{t, Kind::Array, 0, length, 0});
    } else if (options_.sortKeys) {
      const size_t begin = keys_.size();
      lua_pushnil(L);
      while (lua_next(L, t)) {
        // Drops the value but leaves the key, which the next lua_next needs.
        lua_pop(L, 1);
        if (lua_type(L, -1) == LUA_TSTRING) {
          Key key;
          key.data = lua_tolstring(L, -1, &key.size);
          if (key.size > kMaxStringLength) return JsonEncodeStatus::StringTooLong;
          keys_.push_back(key);
        }
      }
      std::sort(keys_.begin() + static_cast<std::ptrdiff_t>(begin), keys_.end(), KeyLess);
      w.StartObject();
      frames_.push_back(Frame{t, Kind::SortedObject, static_cast<lua_Integer>(begin),
                              static_cast<lua_Integer>(keys_.size()), begin});
    } else {
      w.StartObject();
      // The nil makes lua_next start at the first entry and fills the key slot above the table.
      lua_pushnil(L);
      frames_.push_back(Frame{t, Kind::Object, 0, 0, 0});
    }
    return JsonEncodeStatus::Ok;
  }

  rj::StringBuffer buffer_;
  rj::Writer<rj::StringBuffer> writer_;
  rj::PrettyWriter<rj::StringBuffer> pretty_;
  std::vector<Frame> frames_;
  std::vector<Key> keys_;
  JsonEncodeOptions options_;
  int jsonTypeKey_ = 0;
};

EncoderImpl* Impl(LuaJsonEncoder* e) { return static_cast<EncoderImpl*>(e); }

}  // namespace

LuaJsonEncoder* LuaJsonEncoder::Push(lua_State* L) {
  void* mem = lua_newuserdatauv(L, sizeof(EncoderImpl), 0);
  auto* e = new (mem) EncoderImpl();  // no allocation: buffers grow on first use
  if (luaL_newmetatable(L, "velora.rapidjson.encoder")) {
    lua_pushcfunction(L, &EncoderImpl::Collect);
    lua_setfield(L, -2, "__gc");
  }
  // Attached after construction, so the finalizer cannot run on raw memory.
  lua_setmetatable(L, -2);
  return e;
}

JsonEncodeStatus LuaJsonEncoder::Encode(lua_State* L, int index, const JsonEncodeOptions& options,
                                        int jsonTypeKey) {
  return Impl(this)->Run(L, index, options, jsonTypeKey);
}

const char* LuaJsonEncoder::Text() const { return static_cast<const EncoderImpl*>(this)->Text(); }

size_t LuaJsonEncoder::Size() const { return static_cast<const EncoderImpl*>(this)->Size(); }

void LuaJsonEncoder::Trim() { Impl(this)->TrimImpl(); }

}  // namespace velora
