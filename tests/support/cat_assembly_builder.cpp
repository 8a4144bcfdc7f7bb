// CATIA V4 assembly and session file images for tests; see
// cat_assembly_builder.h for the layouts written.
#include "tests/support/cat_assembly_builder.h"

#include <cstring>

namespace {

// The session block is built in steps of this size: its leading records, and the offset from a
// section's start to its data.
constexpr size_t RECORD = 80;

// ---- assembly records ----------------------------------------------------------------------

constexpr unsigned char TOKEN_LIST = 23;
constexpr unsigned char TOKEN_ENTITY = 25;
constexpr unsigned char TOKEN_SEPARATOR = 27;
constexpr unsigned char TOKEN_PARAMETER = 28;
// Keys run on from here in writing order: the first record gets 0x4B530001, the second 0x4B530002.
// The range starts well below UNLISTED_KEY, so the two kinds of key stay apart at the sizes tests
// use.
constexpr uint32_t FIRST_KEY = 0x4B530001;
constexpr uint32_t UNLISTED_KEY = 0x7F000000;   // keys no index entry names
// Index entries count their offsets from D, so this gap is added to each record's position in the
// stream.
constexpr size_t RECORDS_FROM_ORIGIN = 61;
// Made up of the 6-byte parameter head (28 26 0 0 and the count) and 33 blanks.
constexpr size_t LOCATION_TEXT = 39;            // from the location record's name end
// The text behind the code, with its NUL.
constexpr char SIGNATURE[] = "CATMPMAssCATSDM_WF_VOLATILE_MODEL_REPOSDAI";

void append(Cat_bytes &out, std::initializer_list<unsigned> bytes)
{
    for (unsigned b : bytes) out.push_back(static_cast<unsigned char>(b));
}

void append_text(Cat_bytes &out, const std::string &text) { out.insert(out.end(), text.begin(), text.end()); }

// Keeps the low 16 bits alone, so a text or count above 65535 would be written with a wrong
// length.
void append_be16(Cat_bytes &out, size_t value) { append(out, {static_cast<unsigned>(value >> 8) & 0xFF, static_cast<unsigned>(value) & 0xFF}); }

void append_be32(Cat_bytes &out, uint32_t value)
{
    append(out, {value >> 24, (value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF});
}

// The records of an assembly as they are written, with their keys.
struct Record_stream {
    struct Entry {
        uint32_t key;
        // Taken before the record's bytes are appended, so it is the record's start: 0 for the
        // first one.
        size_t at;          // from the first record
        std::string type;
    };
    Cat_bytes bytes;
    std::vector<Entry> entries;
    Cat_bytes record;
    std::string type;
    // Counts up with each use, so no two unlisted references in a stream share a key.
    uint32_t unlisted = UNLISTED_KEY;

    void begin(const std::string &name)
    {
        record.clear();
        type = name;
        append(record, {TOKEN_ENTITY, 0, 0});
        append_be16(record, name.size());
        append_text(record, name);
    }
    void separator() { record.push_back(TOKEN_SEPARATOR); }
    void string(const std::string &text)
    {
        append(record, {TOKEN_PARAMETER, 25, 0, 0});
        append_be16(record, text.size());
        append_text(record, text);
    }
    void reference(uint32_t key)
    {
        append(record, {TOKEN_PARAMETER, 34});
        append_be32(record, key);
    }
    // A reference this reader does not follow.
    void unlisted_reference() { reference(unlisted++); }
    // Writes a 5-byte list head and then 9 bytes per item, the tag byte 5 and the real; the 12
    // reals of a transform take 5 + 12 * 9 = 113 bytes.
    void reals(const double *values, int count, int mvs)
    {
        append(record, {TOKEN_LIST, 0, 0});
        append_be16(record, static_cast<size_t>(count));
        for (int k = 0; k < count; ++k) {
            record.push_back(5);
            const size_t at = record.size();
            // The position is the current end of the record, so this relies on cat_put_real
            // growing the buffer by the 8 bytes it writes.
            cat_put_real(record, at, values[k], mvs);
        }
    }
    uint32_t end()
    {
        const uint32_t key = FIRST_KEY + static_cast<uint32_t>(entries.size());
        entries.push_back(Entry{key, bytes.size(), type});
        bytes.insert(bytes.end(), record.begin(), record.end());
        return key;
    }
};

// The id is written twice with a separator between. In the single-part form the first string
// stands directly behind the name; otherwise a separator comes first, which moves the string by
// one byte.
uint32_t write_product(Record_stream &s, const std::string &id, bool single_part)
{
    s.begin("product");
    if (!single_part) s.separator();
    s.string(id);
    s.separator();
    s.string(id);
    return s.end();
}

// "location;code:" behind 33 bytes of a byte block that starts at the name end.
uint32_t write_location(Record_stream &s, const std::string &location, const std::string &code)
{
    s.begin("DS_ExternalLocation");
    const std::string text = location + ";" + code + ":";
    // The count covers what follows the 6-byte parameter head: 33 blanks, the text and 6 zero
    // bytes, which is again 39 plus the text's length. Changing the blanks or the trailing zeros
    // means changing this sum.
    const size_t count = LOCATION_TEXT + text.size();
    append(s.record, {TOKEN_PARAMETER, 26, 0, 0});
    append_be16(s.record, count);
    s.record.insert(s.record.end(), LOCATION_TEXT - 6, ' ');
    append_text(s.record, text);
    s.record.insert(s.record.end(), 6, 0);
    return s.end();
}

// Writes eight records per component, from the product up to the
// context_dependent_shape_representation, because each reference needs a key that end() has
// already returned. The first component takes keys 0x4B530001 to 0x4B530008 and the second starts
// at 0x4B530009. Nothing is shared: two components with the same product id get a product record
// each.
uint32_t write_component(Record_stream &s, const Cat_asm_component &c, int mvs)
{
    const uint32_t product = write_product(s, c.product_id, false);
    s.begin("product_definition_formation_with_specified_source");
    s.separator();
    s.reference(product);
    const uint32_t formation = s.end();
    // Written before the definition is begun, since both use the stream's single record buffer.
    const uint32_t location = write_location(s, c.location, c.code);
    s.begin("product_definition_with_associated_documents");
    s.separator();
    s.string("1");
    s.separator();
    s.reference(formation);
    s.separator();
    s.reference(location);
    const uint32_t definition = s.end();
    s.begin("next_assembly_usage_occurrence");
    s.separator();
    s.string("NAUO");
    s.string(c.instance_name);
    s.separator();
    // Stands in front of the definition, so the usage's second reference is the one that leads on
    // to the product.
    s.unlisted_reference();
    s.separator();
    s.reference(definition);
    const uint32_t usage = s.end();
    s.begin("transformation");
    // A separator, an empty string parameter (28 25 0 0 with a zero count) and five more
    // separators: 12 bytes between the name and the list of reals.
    append(s.record, {TOKEN_SEPARATOR, TOKEN_PARAMETER, 25, 0, 0, 0, 0, TOKEN_SEPARATOR, TOKEN_SEPARATOR,
                      TOKEN_SEPARATOR, TOKEN_SEPARATOR, TOKEN_SEPARATOR});
    s.reals(c.transform, 12, mvs);
    const uint32_t transformation = s.end();
    s.begin("representation_relationship_with_transformation");
    s.separator();
    // Two references that lead nowhere precede the transformation, which makes it the third
    // reference of this record.
    s.unlisted_reference();
    s.separator();
    s.unlisted_reference();
    s.separator();
    s.reference(transformation);
    const uint32_t relationship = s.end();
    s.begin("context_dependent_shape_representation");
    s.separator();
    s.reference(relationship);
    s.separator();
    s.reference(usage);
    return s.end();
}

// Lays out head, code, signature, records and index table in file order, and fills in E once the
// records' total size is known. With a 34-character code D is 56 + 34 + 43 = 133 and the first
// record starts at 133 + 61 = 194.
Cat_asm_file assembly_file_of(const std::string &code, const Record_stream &s)
{
    Cat_asm_file f;
    Cat_bytes &b = f.bytes;
    b.assign(56, 0);
    cat_put_be32(b, 32, static_cast<uint32_t>(code.size()));
    // sizeof counts the terminating NUL, which the insert below copies as well, so L2 and the
    // bytes written agree.
    cat_put_be32(b, 36, static_cast<uint32_t>(sizeof SIGNATURE));
    cat_put_be32(b, 40, 0);
    append_text(b, code);
    b.insert(b.end(), SIGNATURE, SIGNATURE + sizeof SIGNATURE);
    f.origin = b.size();
    b.resize(f.origin + RECORDS_FROM_ORIGIN, 0);
    b.insert(b.end(), s.bytes.begin(), s.bytes.end());
    f.index_table = b.size();
    // The inverse of T = D + 16 + E. Without any records T is D + 61 and E is 45.
    cat_put_be32(b, f.origin + 24, static_cast<uint32_t>(f.index_table - f.origin - 16));
    for (const Record_stream::Entry &e : s.entries) {
        // b.size() is the offset of this record's index entry, so the push must come before the
        // entry's bytes are appended.
        f.records.push_back(Cat_asm_record{e.type, f.origin + RECORDS_FROM_ORIGIN + e.at, b.size()});
        append_be32(b, e.key);
        append_be32(b, static_cast<uint32_t>(RECORDS_FROM_ORIGIN + e.at));
        b.insert(b.end(), 8, 0);
    }
    return f;
}

// ---- session records ---------------------------------------------------------------------------

constexpr int FILE_REFERENCE = 16381;
constexpr int PLACEMENT = 8385;
constexpr size_t FIRST_SECTION = 1840;          // the 27-record table lies inside it
// The 320 bytes are what precedes the first section's data: three records and the section's own
// leading record. File offset 14 * 80 + 8 = 1128 thus becomes 808 within the section, and the
// repeat at 1176 becomes 856.
constexpr size_t MASTER_SLOT_AT = 14 * RECORD + 8 - 320;
constexpr size_t MASTER_REPEAT_AT = 14 * RECORD + 56 - 320;

void pad_to(Cat_bytes &b, size_t multiple)
{
    while (b.size() % multiple) b.push_back(0);
}

// A data record: INDEX pointer, length, sub-records (type, data padded to
// double words; the head's length counts the head).
Cat_bytes data_record(int index_pointer, const std::vector<std::pair<int, Cat_bytes>> &subrecords)
{
    Cat_bytes r(16, 0);
    cat_put_be32(r, 0, static_cast<uint32_t>(index_pointer));
    cat_put_be16(r, 10, static_cast<unsigned>(subrecords.size()));
    for (const auto &[type, data] : subrecords) {
        Cat_bytes padded = data;
        pad_to(padded, 8);
        const size_t head = r.size();
        r.resize(head + 8, 0);
        cat_put_be16(r, head + 2, static_cast<unsigned>(type));
        // Counted in double words: a 12-byte data block is padded to 16 bytes and gives 16 / 8 + 1
        // = 3.
        cat_put_be32(r, head + 4, static_cast<uint32_t>(padded.size() / 8 + 1));
        r.insert(r.end(), padded.begin(), padded.end());
    }
    // Set last because it covers the whole record, its 16-byte head included: one sub-record with
    // 8 bytes of data gives (16 + 8 + 8) / 8 = 4.
    cat_put_be32(r, 4, static_cast<uint32_t>(r.size() / 8));
    return r;
}

// Fills up with blanks to a multiple of 8, so data_record adds no zero bytes behind the name. An
// empty name becomes eight blanks.
Cat_bytes name_data(const std::string &name)
{
    Cat_bytes b(name.begin(), name.end());
    if (b.empty()) b.push_back(' ');
    while (b.size() % 8) b.push_back(' ');
    return b;
}

// Strings the entries together in the order spooled, nick name, file, leaving out those not asked
// for. The nick and file entries end on a multiple of 4 and the spooled one is 16 bytes long, so
// the entry that follows starts aligned.
Cat_bytes file_reference_data(const Cat_ses_model &m)
{
    Cat_bytes b;
    if (m.spooled) {
        append_text(b, "TYPEC1");
        append(b, {0, 0});
        append_text(b, "SPOL");
        append(b, {0, 0, 0, 0});
    }
    if (!m.nick.empty()) {
        append_text(b, "NICK");
        append(b, {0, 0});
        append_be16(b, m.nick.size());
        append_text(b, m.nick);
        pad_to(b, 4);
    }
    if (!m.file_name.empty()) {
        // Position of the word "FILE", behind the 8 bytes of "TYPEC1" and two zeros; the offsets
        // below count from it.
        const size_t f = b.size() + 8;
        append_text(b, "TYPEC1");
        append(b, {0, 0});
        append_text(b, "FILE");
        b.resize(f + 24, 0);   // no extra head: h = 0 at f + 14
        cat_put_be16(b, f + 22, static_cast<unsigned>(m.file_name.size()));
        append_text(b, m.file_name);
        // The name starts at f + 24, so this leaves 8 bytes behind it, the last two holding the
        // directory's length. For a 7-character name that length is at f + 37 and the directory at
        // f + 39.
        b.resize(f + m.file_name.size() + 32, 0);
        cat_put_be16(b, f + m.file_name.size() + 30, static_cast<unsigned>(m.directory.size()));
        append_text(b, m.directory);
        pad_to(b, 4);
    }
    // With no entry at all the sub-record still carries one double word of zeros.
    if (b.empty()) b.assign(8, 0);
    return b;
}

Cat_bytes placement_data(const double transform[12])
{
    Cat_bytes b(40, 0);
    // The last argument is fixed at 0, so unlike the assembly's reals these have no IBM form.
    for (int k = 0; k < 12; ++k) cat_put_real(b, 40 + 8 * static_cast<size_t>(k), transform[k], 0);
    return b;
}

}  // namespace

// ---- assembly files ----------------------------------------------------------------------------

Cat_asm_component cat_asm_component(const std::string &product_id, const std::string &instance_name,
                                    const std::string &location, const std::string &code, double x, double y,
                                    double z)
{
    // The first nine reals are the identity's axes, row by row; the last three are the
    // translation.
    Cat_asm_component c{product_id, instance_name, location, code, {1, 0, 0, 0, 1, 0, 0, 0, 1, x, y, z}};
    return c;
}

// nth counts from 0 among the records of that type: it is decremented on a type match alone, so
// nth = 1 skips one match. The pointer returned points into records and lasts no longer than that
// vector's contents.
const Cat_asm_record *Cat_asm_file::find(const std::string &type, size_t nth) const
{
    for (const Cat_asm_record &r : records)
        if (r.type == type && nth-- == 0) return &r;
    return nullptr;
}

Cat_asm_file cat_assembly_file(const std::string &code, const std::vector<Cat_asm_component> &components, int mvs)
{
    Record_stream s;
    for (const Cat_asm_component &c : components) write_component(s, c, mvs);
    return assembly_file_of(code, s);
}

Cat_asm_file cat_single_part_assembly_file(const std::string &code, const std::string &product_id,
                                           const std::string &location)
{
    Record_stream s;
    write_product(s, product_id, true);
    s.begin("DS_ExternalLocation");
    // Eight separators put the string parameter 8 bytes behind the name, in place of the byte
    // block that write_location uses.
    s.record.insert(s.record.end(), 8, TOKEN_SEPARATOR);
    s.string(location);
    const uint32_t place = s.end();
    s.begin("shape_representation");
    s.separator();
    s.reference(place);
    s.end();
    return assembly_file_of(code, s);
}

// ---- session files ------------------------------------------------------------------------------

Cat_ses_instance cat_ses_instance(const std::string &name, double x, double y, double z, bool placed)
{
    Cat_ses_instance i{name, placed, {1, 0, 0, 0, 1, 0, 0, 0, 1, x, y, z}};
    return i;
}

// Works in three passes: it assigns every INDEX pointer, then fills the INDEX and DATA areas
// together, then writes the file around them. The pointers must come first because records name
// later ones, and the INDEX area must be complete before it is appended, since add_data still
// writes into it.
Cat_session_file cat_session_file(const Cat_session_image &session, const std::vector<Cat_model_image> &model_blocks)
{
    Cat_session_file out;
    const bool direct = session.direct;

    // INDEX pointers and record numbers, in file order.
    const int master_links = session.master_extra_pointers > 0 ? session.master_extra_pointers : 0;
    // In double words: 5 for the 40-byte head plus one for every two 4-byte links, rounded up. The
    // default of 2 links gives 6, so the first model is at pointer 7.
    const int master_length = 5 + (master_links + 1) / 2;
    std::vector<int> pointers{1};
    int next = 1 + master_length;
    for (const Cat_ses_model &m : session.models) {
        out.model_index.push_back(next);
        pointers.push_back(next);
        // The 5 double words of the head and one for the model's two links. An instance has no
        // links and takes 5.
        next += 6;
        out.instance_index.emplace_back();
        for (size_t k = 0; k < m.instances.size(); ++k) {
            out.instance_index.back().push_back(next);
            pointers.push_back(next);
            next += 5;
        }
    }
    // What a record stores to name another: its position in the direct
    // variant, else its record number (its ordinal in file order).
    auto stored = [&](int pointer) {
        if (direct) return pointer;
        for (size_t k = 0; k < pointers.size(); ++k)
            if (pointers[k] == pointer) return static_cast<int>(k) + 1;
        return 0;
    };
    // next is one past the last double word used and pointers count from 1, hence next - 1. In the
    // example above that is 22 double words, or 176 bytes.
    Cat_bytes index(8 * static_cast<size_t>(next - 1), 0);
    auto head = [&](int pointer, int length, int links) {
        const size_t at = 8 * static_cast<size_t>(pointer - 1);
        cat_put_byte(index, at + 1, static_cast<unsigned>(length));
        cat_put_byte(index, at + 2, static_cast<unsigned>(length));
        cat_put_byte(index, at + 33, static_cast<unsigned>(links));
        cat_put_byte(index, at + 34, static_cast<unsigned>(links));
        cat_put_be32(index, at + 36, static_cast<uint32_t>(direct ? 0 : stored(pointer)));
        return at;
    };
    // The direct variant splits the value around byte 31: target 300 puts 1 in byte 30 and 44 in
    // byte 32.
    auto put_chain = [&](size_t at, int target) {   // bytes 30-31, or 30 and 32
        if (direct) {
            cat_put_byte(index, at + 30, static_cast<unsigned>(target >> 8));
            cat_put_byte(index, at + 32, static_cast<unsigned>(target & 0xFF));
        } else {
            cat_put_be16(index, at + 30, static_cast<unsigned>(target));
        }
    };

    // DATA records, each named by its INDEX record.
    Cat_bytes data;
    auto add_data = [&](int index_pointer, const std::vector<std::pair<int, Cat_bytes>> &subrecords) {
        // Counted in double words from 1. The division is exact because data_record returns whole
        // double words.
        const int data_pointer = static_cast<int>(data.size() / 8) + 1;
        const Cat_bytes r = data_record(index_pointer, subrecords);
        data.insert(data.end(), r.begin(), r.end());
        // In the other variant the INDEX record gets no data pointer, and the tie between the two
        // is the INDEX pointer in word 0 of the DATA record.
        if (direct) {
            const size_t at = 8 * static_cast<size_t>(index_pointer - 1);
            cat_put_byte(index, at + 22, static_cast<unsigned>(data_pointer >> 8));
            cat_put_byte(index, at + 24, static_cast<unsigned>(data_pointer & 0xFF));
        }
    };

    const size_t master = head(1, master_length, master_links);
    // Byte 42 is the low half of link 1, just behind the 40-byte head. Master and models form a
    // ring: the master leads to the first model, each model to the next and the last back to the
    // master. Without models the master names itself.
    cat_put_be16(index, master + 42,
                 static_cast<unsigned>(stored(session.models.empty() ? 1 : out.model_index.front())));
    for (size_t i = 0; i < session.models.size(); ++i) {
        const Cat_ses_model &m = session.models[i];
        const int model = out.model_index[i];
        const size_t at = head(model, 6, 2);
        const int following = i + 1 < session.models.size() ? out.model_index[i + 1] : 1;
        cat_put_be16(index, at + 42, static_cast<unsigned>(stored(following)));
        const std::vector<int> &instances = out.instance_index[i];
        // Instances form a ring of their own through their model: it names the first instance,
        // each instance the next, and the last one the model again. A model without instances
        // names itself.
        put_chain(at, stored(instances.empty() ? model : instances.front()));
        add_data(model, {{1, name_data(m.model_name)}, {FILE_REFERENCE, file_reference_data(m)}});
        for (size_t k = 0; k < instances.size(); ++k) {
            const size_t inst = head(instances[k], 5, 0);
            put_chain(inst, stored(k + 1 < instances.size() ? instances[k + 1] : model));
            std::vector<std::pair<int, Cat_bytes>> subs{{1, name_data(m.instances[k].name)}};
            // An instance that is not placed keeps its name sub-record and gets no placement,
            // rather than an identity one.
            if (m.instances[k].placed) subs.emplace_back(PLACEMENT, placement_data(m.instances[k].transform));
            add_data(instances[k], subs);
        }
    }

    // The session block.
    Cat_bytes &file = out.bytes;
    Cat_bytes record0(RECORD, 0);
    std::memcpy(record0.data(), "SESSION", 7);
    cat_append_record(file, record0);
    Cat_bytes record1(RECORD, ' ');
    std::memcpy(record1.data() + 56, "SPOOL ", 6);
    cat_append_record(file, record1);
    cat_append_record(file, Cat_bytes{});
    Cat_bytes first(FIRST_SECTION, 0);
    std::memcpy(first.data(), "MODSES", 6);
    cat_put_be32(first, MASTER_SLOT_AT, 1);
    cat_put_be32(first, MASTER_REPEAT_AT, 1);
    cat_append_section(file, first);
    cat_append_section(file, Cat_bytes(RECORD, 0));
    // Taken before the section is appended; the added RECORD skips the section's leading record,
    // so the offset is that of DATA pointer 1.
    out.data_area = file.size() + RECORD;
    cat_append_section(file, data);
    out.index_area = file.size() + RECORD;
    cat_append_section(file, index);
    const Cat_bytes end_record{0xFF, 0xFF, 0xFF, 0xFF};
    cat_append_record(file, end_record);
    // Model blocks go between the two end records, in the order given. Without any, the two stand
    // next to each other.
    for (const Cat_model_image &m : model_blocks) {
        const Cat_bytes block = cat_model_block_bytes(m);
        file.insert(file.end(), block.begin(), block.end());
    }
    cat_append_record(file, end_record);
    return out;
}
