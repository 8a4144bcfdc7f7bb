// Applications of the database layer: opening a database from its file (or
// a new one where no file exists), the header query, and saving. A save
// never leaves a half-written database under the target name: the file is
// written to a temporary file beside the target, flushed and synced, and
// only then renamed over the target; on any failure the temporary file is
// removed and the target is untouched.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/icem/dbasis_file.h"
#include "platform/icem/dbasis_store.h"

namespace {

const char *text_or_empty(const char *s) { return s ? s : ""; }

bool report(DbasisErrorDescription *err, const std::string &msg)
{
    if (err) err->set(msg);
    return false;
}

// The bytes of a whole file, in one buffer.
struct File_bytes {
    std::unique_ptr<unsigned char[]> data;
    size_t size = 0;
};

// Reads the whole file into one buffer made at the file's size (a byte
// more, so that the end is met in the same pass): a large database is then
// neither copied through a buffer that doubles as it fills nor paged in
// twice. A file that grows meanwhile is still read whole. False with the
// reason when it cannot be read.
bool read_file(const std::string &path, File_bytes &bytes, std::string &msg)
{
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) {
        msg = dbasis_format("Unable to open database \"%s\": %s", path.c_str(), std::strerror(errno));
        return false;
    }
    struct stat st;
    size_t room = 65536;
    if (fstat(fileno(f), &st) == 0 && st.st_size > 0 && static_cast<unsigned long long>(st.st_size) < SIZE_MAX / 2)
        room = static_cast<size_t>(st.st_size) + 1;
    bool bad = false;
    for (;;) {
        if (!bytes.data || bytes.size == room) {
            const size_t grown = bytes.data ? 2 * room : room;
            std::unique_ptr<unsigned char[]> fresh(new (std::nothrow) unsigned char[grown]);
            if (!fresh || grown < room) {
                bad = true;
                break;
            }
            if (bytes.size) std::memcpy(fresh.get(), bytes.data.get(), bytes.size);
            bytes.data = std::move(fresh);
            room = grown;
        }
        const size_t n = std::fread(bytes.data.get() + bytes.size, 1, room - bytes.size, f);
        bytes.size += n;
        if (n == 0) break;
    }
    bad = bad || std::ferror(f) != 0;
    std::fclose(f);
    if (bad) msg = dbasis_format("Unable to read database \"%s\"", path.c_str());
    return !bad;
}

std::string directory_of(const std::string &path)
{
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Makes the directory entry of a rename durable; some file systems refuse
// to sync a directory, which loses nothing that the rename did not already
// make visible, so that refusal is not an error.
void sync_directory(const std::string &dir)
{
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// Writes the database's file to path through a synced temporary file beside it.
bool write_file_atomically(const std::string &path, const DbasisDatabase &db, bool ascii, bool overwrite,
                           std::string &msg)
{
    struct stat st;
    if (!overwrite && stat(path.c_str(), &st) == 0) {
        msg = dbasis_format("Database file \"%s\" exists already", path.c_str());
        return false;
    }
    // A short name of its own, so that a database name as long as the file
    // system allows still has a temporary name beside it.
    const std::string dir = directory_of(path);
    std::string tmp = dir + (dir == "/" ? "" : "/") + ".ks_XXXXXX";
    int fd = mkstemp(&tmp[0]);
    if (fd < 0) {
        msg = dbasis_format("Unable to create database file \"%s\": %s", path.c_str(), std::strerror(errno));
        return false;
    }
    // mkstemp makes the file readable by its owner only; give it the mode an
    // ordinary new file would get.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    plat_apply_write_knobs(fd, tmp.c_str());
    errno = 0;
    bool ok = dbasis_write_file(db, ascii, fd);
    ok = ok && fsync(fd) == 0;
    int saved = errno;
    ok = (close(fd) == 0) && ok;
    if (!ok) {
        msg = dbasis_format("Unable to write database file \"%s\": %s", path.c_str(), std::strerror(saved ? saved : errno));
        unlink(tmp.c_str());
        return false;
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        msg = dbasis_format("Unable to store database file \"%s\": %s", path.c_str(), std::strerror(errno));
        unlink(tmp.c_str());
        return false;
    }
    sync_directory(directory_of(path));
    return true;
}

// Writes bytes into the caller's reserved file at path, flushed and synced;
// the caller publishes it under its final name.
bool write_reserved_file(const std::string &path, const DbasisDatabase &db, bool ascii, std::string &msg)
{
    const int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        msg = dbasis_format("Unable to write database file \"%s\": %s", path.c_str(), std::strerror(errno));
        return false;
    }
    plat_apply_write_knobs(fd, path.c_str());
    errno = 0;
    bool ok = dbasis_write_file(db, ascii, fd) && fsync(fd) == 0;
    const int saved = errno;
    ok = close(fd) == 0 && ok;
    if (!ok) msg = dbasis_format("Unable to write database file \"%s\": %s", path.c_str(), std::strerror(saved ? saved : errno));
    return ok;
}

}  // namespace

DbasisApplication::DbasisApplication(const char *first, const DbasisAllocationScheme &scheme,
                                     const char *application_name, const char *maker_name, const char *version_text,
                                     void *reserved)
    : application_name_(text_or_empty(application_name)), maker_name_(text_or_empty(maker_name)),
      version_text_(text_or_empty(version_text))
{
    (void)first;
    (void)scheme;
    (void)reserved;
}

DbasisApplication::~DbasisApplication() = default;

bool DbasisApplication::get_db_info(DbasisErrorDescription *err, const char *path, DbasisFileInfo &info)
{
    if (err) err->clear();
    if (!path) return report(err, "No database path");
    FILE *f = std::fopen(path, "rb");
    if (!f) return report(err, dbasis_format("Unable to open database \"%s\": %s", path, std::strerror(errno)));
    unsigned char head[32] = {0};
    size_t n = std::fread(head, 1, sizeof head, f);
    std::fseek(f, 0, SEEK_END);
    long size = std::ftell(f);
    std::fclose(f);
    info.size = size;
    if (n >= 14 && std::memcmp(head, "//_0xKSDB\n", 10) == 0) {
        info.ascii = 0;
        info.version = static_cast<int>(head[10] | head[11] << 8 | head[12] << 16 | static_cast<unsigned>(head[13]) << 24);
    } else if (n >= 14 && std::memcmp(head, "//_ICEM_SURF ", 13) == 0) {
        info.ascii = 1;
        info.version = std::atoi(reinterpret_cast<const char *>(head) + 13);
    } else {
        return report(err, dbasis_format("\"%s\" is not a database file", path));
    }
    if (info.version < DBASIS_FILE_VERSION_OLDEST || info.version > DBASIS_FILE_VERSION)
        return report(err, dbasis_format("Database \"%s\" has the unsupported format version %d", path, info.version));
    return true;
}

DbasisDatabase *DbasisApplication::open_database(DbasisErrorDescription *err, const char *name, const char *file_name,
                                                 int mode, void *scheme_type)
{
    (void)scheme_type;
    if (err) err->clear();
    const char *path = file_name ? file_name : name;
    if (!path || !*path) {
        report(err, "No database path");
        return nullptr;
    }
    std::unique_ptr<DbasisDatabase> db;
    struct stat st;
    if (mode == DBASIS_OPEN_RESERVED || (stat(path, &st) != 0 && errno == ENOENT)) {
        db = std::make_unique<DbasisDatabase>();
        db->application_name = application_name_;
        db->maker_name = maker_name_;
        db->version_text = version_text_;
        Dbasis_record *top = dbasis_new_record(*db, DBASIS_GROUP, 0);
        db->top_group = top->id;
    } else {
        File_bytes bytes;
        std::string msg;
        if (!read_file(path, bytes, msg)) {
            report(err, msg);
            return nullptr;
        }
        db = dbasis_parse(bytes.data.get(), bytes.size, msg);
        if (!db) {
            report(err, dbasis_format("Database \"%s\" refused: %s", path, msg.c_str()));
            return nullptr;
        }
    }
    db->path = path;
    db->reserved_file = mode == DBASIS_OPEN_RESERVED;
    databases_.push_back(std::move(db));
    return databases_.back().get();
}

bool DbasisApplication::close_database(DbasisErrorDescription *err, DbasisDatabase *db, bool save)
{
    if (err) err->clear();
    auto it = databases_.begin();
    while (it != databases_.end() && it->get() != db) ++it;
    if (!db || it == databases_.end()) return report(err, "The database is not open in this application");
    std::string msg;
    const bool ok = !save || write_file_atomically(db->path, *db, false, true, msg);
    databases_.erase(it);
    return ok || report(err, msg);
}

DbasisMApplication::DbasisMApplication(const char *first, const DbasisAllocationScheme &scheme,
                                       const char *application_name, const char *maker_name,
                                       const char *version_text, void *reserved_a, void *reserved_b)
    : DbasisApplication(first, scheme, application_name, maker_name, version_text, reserved_a)
{
    (void)reserved_b;
}

bool DbasisMApplication::save_and_close_database(DbasisErrorDescription *err, DbasisDatabase *db, bool overwrite,
                                                 bool close, bool ascii, void *reserved_a, void *reserved_b,
                                                 bool backup)
{
    (void)close;
    (void)reserved_a;
    (void)reserved_b;
    (void)backup;
    if (err) err->clear();
    auto it = databases_.begin();
    while (it != databases_.end() && it->get() != db) ++it;
    if (!db || it == databases_.end()) return report(err, "The database is not open in this application");
    std::string msg;
    bool ok;
    if (db->in_transaction) {
        // Saving half a transaction would store work that may yet be taken
        // back; the writer ends every transaction before it saves.
        msg = dbasis_format("Database \"%s\" not saved: a transaction is still open", db->path.c_str());
        ok = false;
    } else {
        ok = db->reserved_file ? write_reserved_file(db->path, *db, ascii, msg)
                               : write_file_atomically(db->path, *db, ascii, overwrite, msg);
    }
    databases_.erase(it);
    return ok || report(err, msg);
}
