// RapidJSON's SSE2 scanning is left off: it reads whole aligned blocks past the end of the text
// (into the neighbouring heap block, which sanitizers rightly report), and measured no faster
// here, where building the Lua values dominates.
#include "lua/modules/rapidjson/LuaJsonDecoder.h"

#include <lua5.4/lua.hpp>
#include <rapidjson/encodedstream.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

namespace velora {
namespace {

namespace rj = rapidjson;

using Utf8Reader = rj::GenericReader<rj::UTF8<>, rj::UTF8<>>;
using AutoReader = rj::GenericReader<rj::AutoUTF<unsigned>, rj::UTF8<>>;
using AutoStream = rj::AutoUTFInputStream<unsigned, rj::MemoryStream>;

// Numbers reach the handler as their text (the parser still checks their syntax and rejects
// exponents past 308) and are converted here. RapidJSON 1.1.0's own conversion is either a few
// units in the last place off (default), which would break reading back the shortest text the
// encoder writes, or, in full precision, returns garbage for a zero with a large negative exponent
// ("0e-30").
constexpr unsigned kParseFlags = rj::kParseIterativeFlag | rj::kParseNumbersAsStringsFlag;
constexpr size_t kNoOffset = static_cast<size_t>(-1);
constexpr size_t kTrimAbove = size_t{1} << 20;

// RapidJSON 1.1.0 turns an escaped low surrogate without a high one before it into the three-byte
// form of the surrogate instead of failing. Such output can only start with ED B0..BF; when a
// decoded string holds those bytes this finds out whether an escape produced them (raw bytes are
// passed through unchecked, as all invalid UTF-8 is). It walks the text once in total: the parser
// has already accepted everything up to the string asked about, so quotes delimit strings exactly.
class LoneSurrogateScanner {
 public:
  void Reset(const char* text, size_t length) {
    begin_ = pos_ = text;
    end_ = text + length;
    strings_ = 0;
  }

  // `index` counts the strings (keys included) the parser has produced, from 0. Returns the offset
  // of the first lone low-surrogate escape in that string, or kNoOffset.
  size_t Check(size_t index) {
    while (strings_ <= index) {
      while (pos_ < end_ && *pos_ != '"') ++pos_;
      if (pos_ >= end_) return kNoOffset;
      ++pos_;
      const bool target = strings_++ == index;
      while (pos_ < end_ && *pos_ != '"') {
        if (*pos_ != '\\') {
          ++pos_;
          continue;
        }
        if (end_ - pos_ >= 6 && pos_[1] == 'u') {
          const unsigned unit = Hex4(pos_ + 2);
          if (target && unit >= 0xDC00 && unit <= 0xDFFF) return static_cast<size_t>(pos_ - begin_);
          // A high surrogate was accepted, so the escaped low half follows it.
          pos_ += (unit >= 0xD800 && unit <= 0xDBFF) ? 12 : 6;
        } else {
          pos_ += 2;
        }
      }
      ++pos_;
    }
    return kNoOffset;
  }

  static bool MayHoldLoneLow(const char* s, size_t n) {
    const char* end = s + n;
    while ((s = static_cast<const char*>(std::memchr(s, '\xED', static_cast<size_t>(end - s))))) {
      if (end - s >= 2 && (static_cast<unsigned char>(s[1]) & 0xF0) == 0xB0) return true;
      ++s;
    }
    return false;
  }

 private:
  static unsigned Hex4(const char* p) {
    unsigned v = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = p[i];
      v <<= 4;
      if (c >= '0' && c <= '9') v |= static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f') v |= static_cast<unsigned>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') v |= static_cast<unsigned>(c - 'A' + 10);
    }
    return v;
  }

  const char* begin_ = nullptr;
  const char* pos_ = nullptr;
  const char* end_ = nullptr;
  size_t strings_ = 0;
};

struct Frame {
  lua_Integer count;
  bool array;
};

// Size of the last array and object closed at one depth. Documents tend to repeat shapes (arrays
// of similar records), so a new table starts at its sibling's size instead of growing through
// several rehashes.
struct SizeHint {
  unsigned array = 0;
  unsigned object = 0;
};
constexpr unsigned kMaxHint = 1024;  // bounds the memory a misleading sibling can waste

// SAX handler: every value is pushed, then stored into the container below it. Open containers
// sit on the Lua stack (an object's pending key above it), their counters in `frames`.
class LuaBuilder {
 public:
  lua_State* L = nullptr;
  int arrayMeta = 0;
  int objectMeta = 0;
  std::vector<Frame>* frames = nullptr;
  std::vector<SizeHint>* hints = nullptr;
  LoneSurrogateScanner* scanner = nullptr;  // null when the source is not UTF-8
  bool checkStrings = true;                 // false for UTF-8 texts without any \u escape
  size_t strings = 0;
  bool failed = false;
  rj::ParseErrorCode code = rj::kParseErrorNone;
  size_t offset = kNoOffset;

  bool Null() {
    lua_pushlightuserdata(L, nullptr);
    return Add();
  }
  bool Bool(bool b) {
    lua_pushboolean(L, b);
    return Add();
  }
  bool Int(int i) {
    lua_pushinteger(L, i);
    return Add();
  }
  bool Uint(unsigned u) {
    lua_pushinteger(L, static_cast<lua_Integer>(u));
    return Add();
  }
  bool Int64(int64_t i) {
    lua_pushinteger(L, static_cast<lua_Integer>(i));
    return Add();
  }
  bool Uint64(uint64_t u) {
    if (u > static_cast<uint64_t>(INT64_MAX)) lua_pushnumber(L, static_cast<lua_Number>(u));
    else lua_pushinteger(L, static_cast<lua_Integer>(u));
    return Add();
  }
  bool Double(double d) {
    lua_pushnumber(L, d);
    return Add();
  }
  bool RawNumber(const char* s, rj::SizeType n, bool) {
    if (!PushNumber(s, n)) {
      failed = true;
      code = rj::kParseErrorNumberTooBig;
      return false;  // the parser reports the number's start as the offset
    }
    return Add();
  }
  bool String(const char* s, rj::SizeType n, bool) {
    if (!CheckSurrogates(s, n)) return false;
    lua_pushlstring(L, s, n);
    return Add();
  }
  bool Key(const char* s, rj::SizeType n, bool) {
    if (!CheckSurrogates(s, n)) return false;
    lua_pushlstring(L, s, n);
    return true;
  }
  bool StartObject() { return Open(false); }
  bool EndObject(rj::SizeType members) {
    (*hints)[frames->size() - 1].object = std::min<unsigned>(members, kMaxHint);
    return Close();
  }
  bool StartArray() { return Open(true); }
  bool EndArray(rj::SizeType elements) {
    (*hints)[frames->size() - 1].array = std::min<unsigned>(elements, kMaxHint);
    return Close();
  }

 private:
  bool Open(bool array) {
    // The table, a pending key and a scalar value. Past the Lua stack's limit the parse ends as a
    // handler termination, reported like any other parse error.
    if (!lua_checkstack(L, 3)) {
      failed = true;
      code = rj::kParseErrorTermination;
      return false;
    }
    const size_t depth = frames->size();
    if (hints->size() <= depth) hints->resize(depth + 1);
    const SizeHint& hint = (*hints)[depth];
    if (array) lua_createtable(L, static_cast<int>(hint.array), 0);
    else lua_createtable(L, 0, static_cast<int>(hint.object));
    lua_pushvalue(L, array ? arrayMeta : objectMeta);
    lua_setmetatable(L, -2);
    frames->push_back(Frame{0, array});
    return true;
  }

  // `s` is a number the parser accepted: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
  // Integers inside int64 become Lua integers, everything else the nearest double. False when
  // the value is beyond the double range (the parser bounds only the exponent, so "2e308" and
  // digits just above DBL_MAX get here).
  bool PushNumber(const char* s, size_t n) {
    const char* const end = s + n;
    const bool negative = *s == '-';
    const char* p = s + (negative ? 1 : 0);
    uint64_t magnitude = 0;
    bool fits = true;
    for (; p < end && *p >= '0' && *p <= '9'; ++p) {
      const unsigned digit = static_cast<unsigned>(*p - '0');
      if (magnitude > (UINT64_MAX - digit) / 10) fits = false;
      else magnitude = magnitude * 10 + digit;
    }
    if (p == end && fits) {
      if (negative && magnitude <= uint64_t{1} << 63) {
        lua_pushinteger(L, static_cast<lua_Integer>(0 - magnitude));
        return true;
      }
      if (!negative && magnitude <= static_cast<uint64_t>(INT64_MAX)) {
        lua_pushinteger(L, static_cast<lua_Integer>(magnitude));
        return true;
      }
    }
    double d = 0;
    const auto [ptr, ec] = std::from_chars(s, end, d);
    if (ec == std::errc::result_out_of_range) {
      if (!Underflows(s, end)) return false;
      d = negative ? -0.0 : 0.0;
    }
    lua_pushnumber(L, d);
    return true;
  }

  // For a number out of the double range: whether it is tiny rather than huge, from the decimal
  // exponent of its first significant digit.
  static bool Underflows(const char* p, const char* end) {
    if (*p == '-') ++p;
    long long place = -1;
    while (p < end && *p >= '0' && *p <= '9') {
      if (*p != '0' || place >= 0) ++place;
      ++p;
    }
    if (place < 0 && p < end && *p == '.') {
      for (++p; p < end && *p == '0'; ++p) --place;
    }
    while (p < end && *p != 'e' && *p != 'E') ++p;
    long long exponent = 0;
    if (p < end) {
      ++p;
      const bool minus = *p == '-';
      if (*p == '-' || *p == '+') ++p;
      for (; p < end; ++p) exponent = std::min(exponent * 10 + (*p - '0'), 1000000000LL);
      if (minus) exponent = -exponent;
    }
    return place + exponent < 0;
  }

  bool Close() {
    frames->pop_back();
    return Add();
  }

  bool Add() {
    if (frames->empty()) return true;
    Frame& f = frames->back();
    if (f.array) lua_rawseti(L, -2, ++f.count);
    else lua_rawset(L, -3);
    return true;
  }

  bool CheckSurrogates(const char* s, rj::SizeType n) {
    const size_t index = strings++;
    if (!checkStrings || !LoneSurrogateScanner::MayHoldLoneLow(s, n)) return true;
    size_t at = kNoOffset;
    if (scanner) {
      at = scanner->Check(index);
      if (at == kNoOffset) return true;
    }
    failed = true;
    code = rj::kParseErrorStringUnicodeSurrogateInvalid;
    offset = at;  // unknown for non-UTF-8 sources: the parser's offset is used
    return false;
  }
};

class DecoderImpl final : public LuaJsonDecoder {
 public:
  static int Collect(lua_State* L) {
    static_cast<DecoderImpl*>(lua_touserdata(L, 1))->~DecoderImpl();
    return 0;
  }

  template <typename Reader, typename Stream>
  bool Run(lua_State* L, Reader& reader, Stream& is, size_t size, size_t base, bool utf8, int arrayMeta,
           int objectMeta) {
    const int top = lua_gettop(L);
    frames_.clear();
    LuaBuilder builder;
    builder.L = L;
    builder.arrayMeta = arrayMeta;
    builder.objectMeta = objectMeta;
    builder.frames = &frames_;
    builder.hints = &hints_;
    hints_.clear();
    if (utf8) {
      scanner_.Reset(text_, size);
      builder.scanner = &scanner_;
      builder.checkStrings = std::string_view(text_, size).find("\\u") != std::string_view::npos;
    }
    rj::ParseResult result;
    try {
      result = reader.template Parse<kParseFlags>(is, builder);
    } catch (const std::bad_alloc&) {
      lua_settop(L, top);
      errorCode_ = -1;
      return false;
    }
    size_t offset;
    if (builder.failed) {
      errorCode_ = builder.code;
      offset = builder.offset != kNoOffset ? builder.offset : result.Offset();
    } else if (result.IsError()) {
      errorCode_ = result.Code();
      offset = result.Offset();
    } else if (is.Tell() != size) {
      // The parser stops at a NUL byte as if the text ended there.
      errorCode_ = rj::kParseErrorDocumentRootNotSingular;
      offset = is.Tell();
    } else {
      errorCode_ = 0;
      return true;
    }
    errorOffset_ = offset + base;
    lua_settop(L, top);
    return false;
  }

  bool DecodeUtf8(lua_State* L, const char* text, size_t length, bool nulTerminated, size_t base,
                  int arrayMeta, int objectMeta) {
    text_ = text;
    bool ok;
    if (nulTerminated) {
      rj::StringStream is(text);
      ok = Run(L, utf8Reader_, is, length, base, true, arrayMeta, objectMeta);
    } else {
      rj::MemoryStream is(text, length);
      ok = Run(L, utf8Reader_, is, length, base, true, arrayMeta, objectMeta);
    }
    lastSize_ = length;
    return ok;
  }

  bool DecodeAuto(lua_State* L, const char* data, size_t length, int arrayMeta, int objectMeta) {
    rj::MemoryStream bytes(data, length);
    AutoStream probe(bytes);
    if (probe.GetType() == rj::kUTF8) {
      // Plain UTF-8 takes the common path; the mark, when present, only shifts the offsets.
      const size_t bom = probe.HasBOM() ? 3 : 0;
      return DecodeUtf8(L, data + bom, length - bom, false, bom, arrayMeta, objectMeta);
    }
    text_ = data;
    const bool ok = Run(L, autoReader_, probe, length, 0, false, arrayMeta, objectMeta);
    lastSize_ = length;
    return ok;
  }

  void TrimImpl() {
    if (lastSize_ > kTrimAbove || frames_.capacity() > kTrimAbove / sizeof(Frame)) Rebuild();
    if (fileText.capacity() > kTrimAbove) std::string().swap(fileText);
    else fileText.clear();
    lastSize_ = 0;
  }

 private:
  void Rebuild() {
    utf8Reader_.~Utf8Reader();
    new (&utf8Reader_) Utf8Reader();
    autoReader_.~AutoReader();
    new (&autoReader_) AutoReader();
    std::vector<Frame>().swap(frames_);
    std::vector<SizeHint>().swap(hints_);
  }

  Utf8Reader utf8Reader_;
  AutoReader autoReader_;
  std::vector<Frame> frames_;
  std::vector<SizeHint> hints_;
  LoneSurrogateScanner scanner_;
  const char* text_ = nullptr;
  size_t lastSize_ = 0;
};

DecoderImpl* Impl(LuaJsonDecoder* d) { return static_cast<DecoderImpl*>(d); }

}  // namespace

LuaJsonDecoder* LuaJsonDecoder::Push(lua_State* L) {
  void* mem = lua_newuserdatauv(L, sizeof(DecoderImpl), 0);
  auto* d = new (mem) DecoderImpl();  // no allocation: the readers' stacks are made on first use
  if (luaL_newmetatable(L, "velora.rapidjson.decoder")) {
    lua_pushcfunction(L, &DecoderImpl::Collect);
    lua_setfield(L, -2, "__gc");
  }
  lua_setmetatable(L, -2);
  return d;
}

bool LuaJsonDecoder::Decode(lua_State* L, const char* text, size_t length, bool nulTerminated,
                            int arrayMeta, int objectMeta) {
  return Impl(this)->DecodeUtf8(L, text, length, nulTerminated, 0, arrayMeta, objectMeta);
}

bool LuaJsonDecoder::DecodeFile(lua_State* L, const char* data, size_t length, int arrayMeta,
                                int objectMeta) {
  return Impl(this)->DecodeAuto(L, data, length, arrayMeta, objectMeta);
}

const char* LuaJsonDecoder::ErrorText() const {
  if (errorCode_ < 0) return "not enough memory";
  return rj::GetParseError_En(static_cast<rj::ParseErrorCode>(errorCode_));
}

void LuaJsonDecoder::Trim() { Impl(this)->TrimImpl(); }

}  // namespace velora
