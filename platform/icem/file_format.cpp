// Serialising and loading database files, in ASCII and binary form (the
// layout is described in dbasis_file.h). One routine walks the fields of a
// database for both forms through a small writer or reader object per form,
// so the two forms cannot drift apart. Every value read from a file is
// untrusted: counts are checked against the bytes left before anything is
// reserved, and the whole database is checked before it is handed out.
#include "platform/icem/dbasis_file.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "platform/icem/dbasis_store.h"
#include "platform/platform.h"

namespace {

// A fuzzing build lets damaged checksums pass, so that mutated files reach
// the parser and the content checks behind the checksum.
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
constexpr bool kTrustChecksum = true;
#else
constexpr bool kTrustChecksum = false;
#endif

const char kAsciiMagic[] = "//_ICEM_SURF";
const char kBinaryMagic[] = "//_0xKSDB\n";
constexpr size_t kBinaryMagicLen = 10;
constexpr size_t kBinaryHeaderLen = kBinaryMagicLen + 4 + 4 + 8 + 4;

// Field tags of an entity's lists; kept ascending in a file.
enum Tag { T_ATTRIBS = 1, T_REFS, T_INTS, T_REALS, T_MULTS_U, T_KNOTS_U, T_MULTS_V, T_KNOTS_V, T_POLES, T_WEIGHTS,
           T_EDGES, T_FACE3S, T_TEXTS, T_WTEXT, T_END };
const char *const kTagNames[] = {"", "attribs", "refs", "ints", "reals", "mults_u", "knots_u", "mults_v",
                                 "knots_v", "poles", "weights", "edges", "face3s", "texts", "wtext", "endentity"};

// ---- writers ----------------------------------------------------------------------

class Out {
public:
    virtual ~Out() = default;
    virtual void key(const char *word) = 0;  // a label (ASCII) or nothing (binary)
    virtual void tag(int t) = 0;
    virtual void integer(long long v) = 0;
    virtual void count(size_t n) = 0;
    virtual void real(double v) = 0;
    virtual void text(std::string_view s) = 0;
    virtual void newline() = 0;
    // Called after each whole entity; a writer that streams drains here.
    virtual void end_entity() {}
    std::string bytes;
};

class Ascii_out final : public Out {
public:
    void key(const char *word) override { word_(word); }
    void tag(int t) override { word_(kTagNames[t]); }
    void integer(long long v) override { word_(std::to_string(v).c_str()); }
    void count(size_t n) override { word_(std::to_string(n).c_str()); }
    void real(double v) override
    {
        char buf[40];
        std::snprintf(buf, sizeof buf, "%.17g", v);
        word_(buf);
    }
    void text(std::string_view s) override
    {
        std::string q = "\"";
        for (unsigned char c : s) {
            if (c == '"' || c == '\\') {
                q += '\\';
                q += static_cast<char>(c);
            } else if (c >= 0x20 && c < 0x7f) {
                q += static_cast<char>(c);
            } else {
                char buf[5];
                std::snprintf(buf, sizeof buf, "\\x%02x", c);
                q += buf;
            }
        }
        q += '"';
        word_(q.c_str());
    }
    void newline() override
    {
        bytes += '\n';
        at_line_start_ = true;
    }

private:
    void word_(const char *w)
    {
        if (!at_line_start_) bytes += ' ';
        bytes += w;
        at_line_start_ = false;
    }
    bool at_line_start_ = true;
};

class Binary_out : public Out {
public:
    void key(const char *) final {}
    void tag(int t) final { bytes += static_cast<char>(t); }
    void integer(long long v) final { le_(static_cast<unsigned long long>(static_cast<int>(v)), 4); }
    void count(size_t n) final { le_(n, 4); }
    void real(double v) final
    {
        unsigned long long bits;
        std::memcpy(&bits, &v, 8);
        le_(bits, 8);
    }
    void text(std::string_view s) final
    {
        count(s.size());
        bytes += s;
    }
    void newline() final {}

private:
    void le_(unsigned long long v, int n)
    {
        char b[8];
        for (int i = 0; i < n; i++) b[i] = static_cast<char>((v >> (8 * i)) & 0xff);
        bytes.append(b, static_cast<size_t>(n));
    }
};

// Counts what Binary_out writes, so that the file's buffer is made once at
// its final size instead of doubling through copies of a large database.
class Binary_size_out final : public Out {
public:
    void key(const char *) override {}
    void tag(int) override { ++size; }
    void integer(long long) override { size += 4; }
    void count(size_t) override { size += 4; }
    void real(double) override { size += 8; }
    void text(std::string_view s) override { size += 4 + s.size(); }
    void newline() override {}
    size_t size = 0;
};

// ---- readers ------------------------------------------------------------------------

// Every read checks what is left; the first failure sticks and later reads
// give zeros, so a parse can run to its next check without care.
class In {
public:
    In(const unsigned char *p, size_t n) : p_(p), end_(p + n) {}
    virtual ~In() = default;
    virtual void key(const char *word) = 0;
    virtual int tag() = 0;
    virtual long long integer(long long lo, long long hi) = 0;
    virtual size_t count(size_t min_bytes_each) = 0;
    virtual double real() = 0;
    // The next text; valid until the next call.
    virtual std::string_view text() = 0;
    bool ok() const { return error.empty(); }
    virtual bool at_end() { return left() == 0; }
    size_t left() const { return static_cast<size_t>(end_ - p_); }
    void fail(const std::string &why)
    {
        if (error.empty()) error = why;
        p_ = end_;
    }
    // The same for a fixed reason: kept out of line, so that the reads
    // that check every field stay small enough to be taken in line.
    [[gnu::noinline, gnu::cold]] void fail(const char *why) { fail(std::string(why)); }
    std::string error;

protected:
    const unsigned char *p_, *end_;
};

class Ascii_in final : public In {
public:
    using In::In;
    bool at_end() override
    {
        skip_blanks_();
        return left() == 0;
    }
    void key(const char *word) override
    {
        std::string w = token_();
        if (ok() && w != word) fail(std::string("expected \"") + word + "\"");
    }
    int tag() override
    {
        std::string w = token_();
        for (int t = T_ATTRIBS; t <= T_END; t++)
            if (w == kTagNames[t]) return t;
        fail("unknown field \"" + w.substr(0, 40) + "\"");
        return 0;
    }
    long long integer(long long lo, long long hi) override
    {
        std::string w = token_();
        if (!ok()) return 0;
        errno = 0;
        char *e = nullptr;
        long long v = std::strtoll(w.c_str(), &e, 10);
        if (w.empty() || *e != '\0' || errno != 0 || v < lo || v > hi) {
            fail("invalid number \"" + w.substr(0, 40) + "\"");
            return 0;
        }
        return v;
    }
    size_t count(size_t) override
    {
        // Every element takes at least two characters (itself and a blank).
        size_t n = static_cast<size_t>(integer(0, INT_MAX));
        if (n > left() / 2) fail("count beyond the end of the file");
        return ok() ? n : 0;
    }
    double real() override
    {
        std::string w = token_();
        if (!ok()) return 0.0;
        char *e = nullptr;
        double v = std::strtod(w.c_str(), &e);
        if (w.empty() || *e != '\0') {
            fail("invalid value \"" + w.substr(0, 40) + "\"");
            return 0.0;
        }
        return v;
    }
    std::string_view text() override
    {
        skip_blanks_();
        std::string &s = text_;
        s.clear();
        if (p_ >= end_ || *p_ != '"') {
            fail("expected a quoted text");
            return s;
        }
        p_++;
        while (p_ < end_ && *p_ != '"') {
            unsigned char c = *p_++;
            if (c != '\\') {
                if (c < 0x20 || c >= 0x7f) return fail("raw control byte in a text"), std::string_view();
                s += static_cast<char>(c);
                continue;
            }
            if (p_ >= end_) break;
            c = *p_++;
            if (c == '"' || c == '\\') {
                s += static_cast<char>(c);
            } else if (c == 'x' && end_ - p_ >= 2 && hex_(p_[0]) >= 0 && hex_(p_[1]) >= 0) {
                s += static_cast<char>(hex_(p_[0]) * 16 + hex_(p_[1]));
                p_ += 2;
            } else {
                return fail("invalid escape in a text"), std::string_view();
            }
        }
        if (p_ >= end_) return fail("unterminated text"), std::string_view();
        p_++;
        if (p_ < end_ && !blank_(*p_)) fail("text not followed by a blank");
        return s;
    }

private:
    std::string text_;   // the last text, unescaped
    static bool blank_(unsigned char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }
    static int hex_(unsigned char c)
    {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }
    void skip_blanks_()
    {
        while (p_ < end_ && blank_(*p_)) p_++;
    }
    std::string token_()
    {
        skip_blanks_();
        const unsigned char *s = p_;
        while (p_ < end_ && !blank_(*p_) && p_ - s < 64) p_++;
        if (p_ == s) {
            fail("unexpected end of the file");
            return std::string();
        }
        if (p_ < end_ && !blank_(*p_)) {
            fail("field too long");
            return std::string();
        }
        return std::string(reinterpret_cast<const char *>(s), static_cast<size_t>(p_ - s));
    }
};

class Binary_in final : public In {
public:
    using In::In;
    void key(const char *) override {}
    int tag() override
    {
        int t = static_cast<int>(le_<1>());
        if (ok() && (t < T_ATTRIBS || t > T_END)) fail("unknown field tag");
        return ok() ? t : 0;
    }
    long long integer(long long lo, long long hi) override
    {
        long long v = static_cast<int>(static_cast<unsigned>(le_<4>()));
        if (ok() && (v < lo || v > hi)) fail("number out of range");
        return ok() ? v : 0;
    }
    size_t count(size_t min_bytes_each) override
    {
        size_t n = static_cast<size_t>(le_<4>());
        if (ok() && (n > INT_MAX || n > left() / (min_bytes_each ? min_bytes_each : 1))) fail("count beyond the end of the file");
        return ok() ? n : 0;
    }
    double real() override
    {
        unsigned long long bits = le_<8>();
        double v;
        std::memcpy(&v, &bits, 8);
        return ok() ? v : 0.0;
    }
    std::string_view text() override
    {
        size_t n = count(1);
        if (!ok()) return std::string_view();
        std::string_view s(reinterpret_cast<const char *>(p_), n);
        p_ += n;
        return s;
    }

private:
    // N bytes little-endian; a fixed N lets the bytes be taken in one load.
    template <int N>
    unsigned long long le_()
    {
        if (left() < static_cast<size_t>(N)) {
            fail("unexpected end of the file");
            return 0;
        }
        unsigned long long v = 0;
        for (int i = 0; i < N; i++) v |= static_cast<unsigned long long>(p_[i]) << (8 * i);
        p_ += N;
        return v;
    }
};

// ---- one walk over the fields for both forms ----------------------------------------------

// The writers and readers are templates over the writer's or reader's
// class, so that a final class's calls are direct: the walk runs once per
// field of a large file.
template <class O> void put_value(O &o, int v) { o.integer(v); }
template <class O> void put_value(O &o, double v) { o.real(v); }
template <class I> void get_value(I &in, int &v) { v = static_cast<int>(in.integer(INT_MIN, INT_MAX)); }
template <class I> void get_value(I &in, double &v) { v = in.real(); }

// A list under its tag; empty lists are left out.
template <class O, class List>
void put_list(O &o, int t, const List &v)
{
    if (v.empty()) return;
    o.tag(t);
    o.count(v.size());
    for (auto x : v) put_value(o, x);
    o.newline();
}

// Room for the list's n values is made by make_room(n) first; the count is
// checked against the bytes left, so the room is bounded by the file.
template <class I, class List, class Room>
void get_list(I &in, List &v, Room &&make_room)
{
    using T = typename List::value_type;
    size_t n = in.count(sizeof(T));
    if (in.ok()) make_room(n);
    for (size_t i = 0; i < n && in.ok(); i++) {
        T x;
        get_value(in, x);
        v.push_back(x);
    }
}

template <class I, class List>
void get_list(I &in, List &v)
{
    get_list(in, v, [](size_t) {});
}

template <class O>
void put_record(O &o, const DbasisDatabase &db, const Dbasis_record &r)
{
    o.key("entity");
    o.integer(r.id);
    o.integer(r.type);
    o.key("layer");
    o.integer(r.layer);
    o.key("owner");
    o.integer(r.parent);
    o.key("flags");
    o.integer(r.dormant());
    o.integer(r.final_list());
    o.key("display");
    o.integer(r.display);
    o.key("name");
    o.text(dbasis_name_of(db, r));
    o.newline();
    put_list(o, T_ATTRIBS, r.attribs());
    put_list(o, T_REFS, r.refs());
    put_list(o, T_INTS, r.ints());
    put_list(o, T_REALS, r.reals);
    put_list(o, T_MULTS_U, r.mults_u());
    put_list(o, T_KNOTS_U, r.knots_u());
    put_list(o, T_MULTS_V, r.mults_v());
    put_list(o, T_KNOTS_V, r.knots_v());
    put_list(o, T_POLES, r.poles());
    put_list(o, T_WEIGHTS, r.weights());
    put_list(o, T_EDGES, r.edges());
    put_list(o, T_FACE3S, r.face3s());
    if (!r.texts().empty()) {
        o.tag(T_TEXTS);
        o.count(r.texts().size());
        for (const std::string &s : r.texts()) o.text(s);
        o.newline();
    }
    if (!r.wtext().empty()) {
        o.tag(T_WTEXT);
        o.count(r.wtext().size());
        for (char16_t c : r.wtext()) o.integer(c);
        o.newline();
    }
    o.tag(T_END);
    o.newline();
}

// Whether the list under the tag is empty; read through a const record,
// which makes none of the kept-apart lists.
bool field_empty(const Dbasis_record &c, int t)
{
    switch (t) {
    case T_ATTRIBS: return c.attribs().empty();
    case T_REFS: return c.refs().empty();
    case T_INTS: return c.ints().empty();
    case T_REALS: return c.reals.empty();
    case T_MULTS_U: return c.mults_u().empty();
    case T_KNOTS_U: return c.knots_u().empty();
    case T_MULTS_V: return c.mults_v().empty();
    case T_KNOTS_V: return c.knots_v().empty();
    case T_POLES: return c.poles().empty();
    case T_WEIGHTS: return c.weights().empty();
    case T_EDGES: return c.edges().empty();
    case T_FACE3S: return c.face3s().empty();
    case T_TEXTS: return c.texts().empty();
    case T_WTEXT: return c.wtext().empty();
    default: return false;
    }
}

template <class I>
bool get_record(I &in, DbasisDatabase &db, Dbasis_record &r, int max_id)
{
    in.key("entity");
    r.id = static_cast<int>(in.integer(1, max_id));
    r.type = static_cast<int>(in.integer(0, INT_MAX));
    in.key("layer");
    r.layer = static_cast<int>(in.integer(INT_MIN, INT_MAX));
    in.key("owner");
    r.parent = static_cast<int>(in.integer(0, max_id));
    in.key("flags");
    r.set_dormant(in.integer(0, 1) != 0);
    r.set_final_list(in.integer(0, 1) != 0);
    in.key("display");
    r.display = static_cast<int>(in.integer(0, max_id));
    in.key("name");
    dbasis_set_name(db, r, in.text());
    int last = 0;
    while (in.ok()) {
        int t = in.tag();
        if (!in.ok()) break;
        if (t == T_END) return true;
        if (t <= last) {
            in.fail("fields out of order");
            break;
        }
        last = t;
        switch (t) {
        case T_ATTRIBS: get_list(in, r.attribs()); break;
        case T_REFS: get_list(in, r.refs()); break;
        case T_INTS: get_list(in, r.ints()); break;
        case T_REALS: get_list(in, r.reals, [&](size_t n) { dbasis_reserve_reals(db, r, n); }); break;
        case T_MULTS_U: get_list(in, r.mults_u()); break;
        case T_KNOTS_U: get_list(in, r.knots_u()); break;
        case T_MULTS_V: get_list(in, r.mults_v()); break;
        case T_KNOTS_V: get_list(in, r.knots_v()); break;
        case T_POLES: get_list(in, r.poles()); break;
        case T_WEIGHTS: get_list(in, r.weights()); break;
        case T_EDGES: get_list(in, r.edges()); break;
        case T_FACE3S: get_list(in, r.face3s()); break;
        case T_TEXTS: {
            size_t n = in.count(3);
            for (size_t i = 0; i < n && in.ok(); i++) r.texts().emplace_back(in.text());
            break;
        }
        case T_WTEXT: {
            size_t n = in.count(2);
            for (size_t i = 0; i < n && in.ok(); i++) r.wtext().push_back(static_cast<char16_t>(in.integer(0, 0xffff)));
            break;
        }
        default: break;
        }
        // A list that is present is never empty in a file this layer wrote,
        // so an empty one marks a different writer or damage.
        if (in.ok() && field_empty(r, t)) in.fail("empty field");
    }
    return false;
}

template <class O>
void put_database(O &o, const DbasisDatabase &db)
{
    o.key("application");
    o.text(db.application_name);
    o.text(db.maker_name);
    o.text(db.version_text);
    o.newline();
    o.key("entities");
    o.count(db.records.size());
    o.key("top");
    o.integer(db.top_group);
    o.key("materials");
    o.integer(db.active_material_table);
    o.key("colors");
    o.integer(db.active_color_table);
    o.newline();
    for (const auto &r : db.records) {
        put_record(o, db, *r);
        o.end_entity();
    }
}

template <class I>
std::unique_ptr<DbasisDatabase> get_database(I &in, std::string &msg, long long version)
{
    auto db = std::make_unique<DbasisDatabase>();
    in.key("application");
    db->application_name = in.text();
    db->maker_name = in.text();
    db->version_text = in.text();
    in.key("entities");
    int n = static_cast<int>(in.count(16));
    in.key("top");
    db->top_group = static_cast<int>(in.integer(1, n));
    in.key("materials");
    db->active_material_table = static_cast<int>(in.integer(0, n));
    // Version 1 files were written before colour tables were kept.
    if (version >= 2) {
        in.key("colors");
        db->active_color_table = static_cast<int>(in.integer(0, n));
    }
    for (int i = 0; i < n && in.ok(); i++) {
        Dbasis_record *r = db->records.emplace_back();
        if (!get_record(in, *db, *r, n)) break;
        if (r->id != i + 1) in.fail(dbasis_format("entity #%d out of sequence", r->id));
    }
    if (!in.ok()) {
        msg = in.error;
        return nullptr;
    }
    return db;
}

std::string hex8(unsigned v)
{
    char buf[9];
    std::snprintf(buf, sizeof buf, "%08x", v);
    return buf;
}

void put_le(std::string &s, unsigned long long v, int n)
{
    for (int i = 0; i < n; i++) s += static_cast<char>((v >> (8 * i)) & 0xff);
}

unsigned long long get_le(const unsigned char *p, int n)
{
    unsigned long long v = 0;
    for (int i = 0; i < n; i++) v |= static_cast<unsigned long long>(p[i]) << (8 * i);
    return v;
}

std::unique_ptr<DbasisDatabase> parse_ascii(const unsigned char *data, size_t size, std::string &msg)
{
    // The last line is "end " and eight hex digits of the CRC of all before.
    const size_t trailer = 13;
    if (size < trailer || data[size - 1] != '\n' || std::memcmp(data + size - trailer, "end ", 4) != 0 ||
        (size > trailer && data[size - trailer - 1] != '\n')) {
        msg = "the file is truncated (no closing line)";
        return nullptr;
    }
    std::string stored(reinterpret_cast<const char *>(data + size - 9), 8);
    if (stored != hex8(dbasis_crc32(data, size - trailer)) && !kTrustChecksum) {
        msg = "checksum mismatch: the file is damaged";
        return nullptr;
    }
    Ascii_in in(data, size - trailer);
    in.key(kAsciiMagic);
    long long version = in.integer(0, INT_MAX);
    if (in.ok() && (version < DBASIS_FILE_VERSION_OLDEST || version > DBASIS_FILE_VERSION)) {
        msg = dbasis_format("unsupported format version %lld", version);
        return nullptr;
    }
    auto db = get_database(in, msg, version);
    if (db && !in.at_end()) {
        msg = "data after the last entity";
        return nullptr;
    }
    return db;
}

std::unique_ptr<DbasisDatabase> parse_binary(const unsigned char *data, size_t size, std::string &msg)
{
    if (size < kBinaryHeaderLen) {
        msg = "the file is truncated (short header)";
        return nullptr;
    }
    if (std::memcmp(data, kBinaryMagic, kBinaryMagicLen) != 0) {
        msg = "not a database file";
        return nullptr;
    }
    unsigned long long version = get_le(data + 10, 4), flags = get_le(data + 14, 4);
    unsigned long long length = get_le(data + 18, 8), crc = get_le(data + 26, 4);
    if (version < DBASIS_FILE_VERSION_OLDEST || version > DBASIS_FILE_VERSION) {
        msg = dbasis_format("unsupported format version %llu", version);
        return nullptr;
    }
    if (flags != 0) {
        msg = "unknown format flags";
        return nullptr;
    }
    if (length != size - kBinaryHeaderLen) {
        msg = length > size - kBinaryHeaderLen ? "the file is truncated" : "data after the end of the database";
        return nullptr;
    }
    const unsigned char *payload = data + kBinaryHeaderLen;
    if (crc != dbasis_crc32(payload, static_cast<size_t>(length)) && !kTrustChecksum) {
        msg = "checksum mismatch: the file is damaged";
        return nullptr;
    }
    Binary_in in(payload, static_cast<size_t>(length));
    auto db = get_database(in, msg, static_cast<long long>(version));
    if (db && !in.at_end()) {
        msg = "data after the last entity";
        return nullptr;
    }
    return db;
}

}  // namespace

namespace {

// CRC-32 carried over pieces: start with 0xffffffff, finish with ^ 0xffffffff.
// Slicing by sixteen: sixteen bytes a step through sixteen tables of the
// table-driven form, the same value as the bytewise loop. The written
// database passes through here whole, and sixteen lookups a step keep more
// of them in flight than eight.
unsigned crc32_update(unsigned crc, const unsigned char *data, size_t size)
{
    constexpr int SLICES = 16;
    using Table = std::array<std::array<unsigned, 256>, SLICES>;
    static const Table table = [] {
        Table t{};
        for (unsigned i = 0; i < 256; i++) {
            unsigned c = i;
            for (int k = 0; k < 8; k++) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[0][i] = c;
        }
        for (unsigned i = 0; i < 256; i++)
            for (int s = 1; s < SLICES; s++) t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xff];
        return t;
    }();
    auto le32 = [](const unsigned char *p) {
        return unsigned{p[0]} | (unsigned{p[1]} << 8) | (unsigned{p[2]} << 16) | (unsigned{p[3]} << 24);
    };
    // Word w of a step holds its bytes 4w .. 4w + 3; byte b of the step goes
    // through table 15 - b.
    auto word = [](unsigned w, int first) {
        return table[first][w & 0xff] ^ table[first - 1][(w >> 8) & 0xff] ^ table[first - 2][(w >> 16) & 0xff] ^
               table[first - 3][w >> 24];
    };
    for (; size >= SLICES; data += SLICES, size -= SLICES) {
        crc = word(le32(data) ^ crc, 15) ^ word(le32(data + 4), 11) ^ word(le32(data + 8), 7) ^
              word(le32(data + 12), 3);
    }
    for (; size > 0; ++data, --size) crc = table[0][(crc ^ *data) & 0xff] ^ (crc >> 8);
    return crc;
}

bool write_all(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        // A write that takes nothing sets no errno; the caller's message
        // names errno, so give it the I/O error it is.
        if (n == 0) {
            errno = EIO;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The binary body handed to the file a chunk at a time, its checksum kept
// as it goes: a large database never has its whole image in memory. The
// chunk is the platform's write piece, which the system caches cheaply at
// any size of file.
class Binary_stream_out final : public Binary_out {
public:
    explicit Binary_stream_out(int fd) : fd_(fd) { bytes.reserve(kChunk + 4096); }
    void end_entity() override
    {
        if (bytes.size() >= kChunk) drain();
    }
    bool drain()
    {
        crc = crc32_update(crc, reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size());
        size += bytes.size();
        if (ok && !write_all(fd_, bytes.data(), bytes.size())) ok = false;
        bytes.clear();
        return ok;
    }
    unsigned crc = 0xffffffffu;
    size_t size = 0;
    bool ok = true;

private:
    static constexpr size_t kChunk = PLAT_WRITE_PIECE;
    int fd_;
};

std::string binary_header(size_t body, unsigned crc)
{
    std::string head(kBinaryMagic, kBinaryMagicLen);
    put_le(head, DBASIS_FILE_VERSION, 4);
    put_le(head, 0, 4);
    put_le(head, body, 8);
    put_le(head, crc, 4);
    return head;
}

}  // namespace

unsigned dbasis_crc32(const unsigned char *data, size_t size)
{
    return crc32_update(0xffffffffu, data, size) ^ 0xffffffffu;
}

bool dbasis_write_file(const DbasisDatabase &db, bool ascii, int fd)
{
    if (ascii) {
        const std::string bytes = dbasis_serialise(db, true);
        return write_all(fd, bytes.data(), bytes.size());
    }
    // The body's size is known before it is written; its checksum only
    // after, so that word of the header is filled in last.
    Binary_size_out measure;
    put_database(measure, db);
    const std::string head = binary_header(measure.size, 0);
    if (!write_all(fd, head.data(), head.size())) return false;
    Binary_stream_out o(fd);
    put_database(o, db);
    if (!o.drain()) return false;
    if (o.size != measure.size) {
        errno = EIO;
        return false;
    }
    std::string crc;
    put_le(crc, o.crc ^ 0xffffffffu, 4);
    const ssize_t n = pwrite(fd, crc.data(), crc.size(), static_cast<off_t>(kBinaryHeaderLen - 4));
    if (n >= 0 && n != 4) errno = EIO;
    return n == 4;
}

std::string dbasis_serialise(const DbasisDatabase &db, bool ascii)
{
    if (ascii) {
        Ascii_out o;
        o.key(kAsciiMagic);
        o.integer(DBASIS_FILE_VERSION);
        o.newline();
        put_database(o, db);
        o.bytes += "end " + hex8(dbasis_crc32(reinterpret_cast<const unsigned char *>(o.bytes.data()), o.bytes.size())) + "\n";
        return o.bytes;
    }
    // The header goes in front of the body in the one buffer, filled in once
    // the body's size and checksum are known: no second copy of the file.
    constexpr size_t header = kBinaryMagicLen + 4 + 4 + 8 + 4;
    Binary_size_out measure;
    put_database(measure, db);
    Binary_out o;
    o.bytes.reserve(header + measure.size);
    o.bytes.assign(header, '\0');
    put_database(o, db);
    const size_t body = o.bytes.size() - header;
    o.bytes.replace(0, header,
                    binary_header(body, dbasis_crc32(reinterpret_cast<const unsigned char *>(o.bytes.data()) + header, body)));
    return std::move(o.bytes);
}

std::unique_ptr<DbasisDatabase> dbasis_parse(const unsigned char *data, size_t size, std::string &msg)
{
    msg.clear();
    std::unique_ptr<DbasisDatabase> db;
    size_t ascii_len = sizeof kAsciiMagic - 1;
    if (size >= ascii_len && std::memcmp(data, kAsciiMagic, ascii_len) == 0) db = parse_ascii(data, size, msg);
    else if (size >= 5 && std::memcmp(data, kBinaryMagic, 5) == 0) db = parse_binary(data, size, msg);
    else msg = "not a database file";
    if (db && !dbasis_check_database(*db, msg)) db.reset();
    return db;
}

bool dbasis_check_database(const DbasisDatabase &db, std::string &msg)
{
    int n = db.entity_count();
    const Dbasis_record *top = db.find(db.top_group);
    if (!top || top->type != DBASIS_GROUP || top->parent != 0) {
        msg = "the top-level group is missing";
        return false;
    }
    if (db.active_material_table != 0) {
        const Dbasis_record *t = db.find(db.active_material_table);
        if (!t || t->type != DBASIS_MATERIAL_TABLE) {
            msg = "the active material table is not a material table";
            return false;
        }
    }
    if (db.active_color_table != 0) {
        const Dbasis_record *t = db.find(db.active_color_table);
        if (!t || t->type != DBASIS_COLOR_TABLE) {
            msg = "the active colour table is not a colour table";
            return false;
        }
    }
    std::vector<char> listed(static_cast<size_t>(n) + 1, 0);
    for (int i = 1; i <= n; i++) {
        const Dbasis_record &r = *db.find(i);
        if (r.id != i) {
            msg = dbasis_format("entity #%d out of sequence", r.id);
            return false;
        }
        if (!dbasis_check_record_data(r, msg) || !dbasis_check_record_refs(db, r, msg)) {
            msg = dbasis_format("entity #%d: ", i) + msg;
            return false;
        }
        // Group members, attributes and display parameters each belong to
        // exactly one owner, which lists them once.
        const auto owns = [&](int m) {
            if (db.find(m)->parent != i || listed[static_cast<size_t>(m)]) {
                msg = dbasis_format("entity #%d is listed by entity #%d that does not own it", m, i);
                return false;
            }
            listed[static_cast<size_t>(m)] = 1;
            return true;
        };
        for (int m : r.attribs())
            if (!owns(m)) return false;
        if (r.display && !owns(r.display)) return false;
        if (r.type == DBASIS_GROUP)
            for (int m : r.refs())
                if (!owns(m)) return false;
    }
    for (int i = 1; i <= n; i++) {
        const Dbasis_record &r = *db.find(i);
        const Dbasis_record *p = db.find(r.parent);
        bool must_be_listed = r.type == DBASIS_EXPORT_ATTRIB || r.type == DBASIS_DOUBLE_ATTRIB ||
                              r.type >= DBASIS_DISPLAY_GROUP || (p && p->type == DBASIS_GROUP);
        if (must_be_listed && !listed[static_cast<size_t>(i)]) {
            msg = dbasis_format("entity #%d is not listed by its owner", i);
            return false;
        }
        if (r.type != DBASIS_GROUP) continue;
        // The group tree must end at a group without owner: a cycle would
        // send a walk of the tree round for ever.
        int steps = 0;
        for (const Dbasis_record *g = &r; g->parent != 0; g = db.find(g->parent)) {
            if (++steps > n || db.find(g->parent)->type != DBASIS_GROUP) {
                msg = dbasis_format("group #%d is not in a group tree", i);
                return false;
            }
        }
    }
    return true;
}
