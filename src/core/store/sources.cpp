/*
 * Packs a message's original bytes for table source as a 4-byte little-endian length followed by a
 * zlib stream, and unpacks them again. Packing uses libdeflate and unpacking uses zlib's
 * uncompress. Storing replaces any earlier row with that m_id. Reading gives nullopt when the
 * table is missing, there is no row, or the bytes do not unpack to exactly the stated length.
 */
#include "core/store/sources.h"

#include <libdeflate.h>
#include <zlib.h>

#include <limits>

namespace zel {

const std::string_view kSourceTableSql =
    "CREATE TABLE IF NOT EXISTS source ("
    " m_id INT NOT NULL,"
    " raw LONGBLOB NOT NULL,"
    " PRIMARY KEY (m_id)"
    " ) ENGINE=InnoDB DEFAULT CHARSET=sjis";

namespace {

// ER_NO_SUCH_TABLE
constexpr unsigned kNoSuchTable = 1146;

}  // namespace

// An empty message packs to an empty string, which UncompressSource reads back as empty.
std::string CompressSource(std::string_view bytes) {
    if (bytes.empty()) return {};
    if (bytes.size() > std::numeric_limits<std::uint32_t>::max())
        throw ZelError("message too large to keep its original");
    // libdeflate's fastest level: a zlib stream as compress() makes it (UNCOMPRESS() and
    // zlib read it), in about half of zlib's time and a little smaller. One compressor per
    // thread: making one costs more than compressing a short message.
    struct Compressor {
        libdeflate_compressor* c = libdeflate_alloc_compressor(1);
        ~Compressor() { libdeflate_free_compressor(c); }
    };
    thread_local Compressor compressor;
    if (compressor.c == nullptr) throw ZelError("cannot compress the original of a message");
    const std::size_t room = libdeflate_zlib_compress_bound(compressor.c, bytes.size());
    std::string out(4 + room, '\0');
    const auto n = static_cast<std::uint32_t>(bytes.size());
    // Example: 300 bytes (0x12C) give the prefix bytes 2C 01 00 00.
    for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((n >> (8 * i)) & 0xFF);
    const std::size_t size =
        libdeflate_zlib_compress(compressor.c, bytes.data(), bytes.size(), out.data() + 4, room);
    if (size == 0) throw ZelError("cannot compress the original of a message");
    out.resize(4 + size);
    return out;
}

std::optional<std::string> UncompressSource(std::string_view stored) {
    if (stored.empty()) return std::string();
    // Four bytes or fewer hold a length and no stream.
    if (stored.size() < 5) return std::nullopt;
    std::uint32_t n = 0;
    for (int i = 0; i < 4; ++i)
        n |= static_cast<std::uint32_t>(static_cast<unsigned char>(stored[i])) << (8 * i);
    // A deflate stream expands at most about 1032 times: a length beyond that is not ours,
    // and must not make us reserve gigabytes.
    if (n / 1032 > stored.size()) return std::nullopt;
    // Example: with 100 stored bytes, any length of 104,232 or more is refused above.
    std::string out(n, '\0');
    uLongf size = n;
    const int rc = uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                              reinterpret_cast<const Bytef*>(stored.data() + 4),
                              static_cast<uLong>(stored.size() - 4));
    // A stream that unpacks shorter than its prefix says counts as damaged.
    if (rc != Z_OK || size != n) return std::nullopt;
    return out;
}

void EnsureSourceTable(TDM1& dm, Conn c) { dm.Exec(c, kSourceTableSql); }

void StoreSource(TDM1& dm, Conn c, std::int64_t id, std::string_view bytes) {
    StorePackedSource(dm, c, id, CompressSource(bytes));
}

void StorePackedSource(TDM1& dm, Conn c, std::int64_t id, std::string_view packed) {
    const std::string idText = std::to_string(id);
    dm.ExecParams(c, "replace into source (m_id,raw) values (?,?)", {idText, packed}, true);
}

std::optional<std::string> ReadSource(TDM1& dm, Conn c, std::int64_t id) {
    ScopedRelease release(dm, c);
    try {
        // A store without table source reads like a message without an original.
        dm.Open(c, "select raw from source where m_id=" + std::to_string(id));
    } catch (const DbError& e) {
        if (e.Code() == kNoSuchTable) return std::nullopt;
        throw;
    }
    SqlQuery& q = dm.Query(c);
    if (q.Eof()) return std::nullopt;
    return UncompressSource(q.Field(0));
}

// mailCondition goes into the statement as it stands and may name mail's columns. Because of the
// join, this must run while the mail rows still exist: sources of mail already deleted are not
// matched.
std::string DeleteSourcesSql(std::string_view mailCondition) {
    return "delete source from source join mail on source.m_id=mail.m_id where " +
           std::string(mailCondition);
}

std::int64_t DeleteSources(TDM1& dm, Conn c, std::string_view mailCondition) {
    try {
        return dm.Exec(c, DeleteSourcesSql(mailCondition));
    } catch (const DbError& e) {
        // A store without table source has nothing to delete.
        if (e.Code() == kNoSuchTable) return 0;
        throw;
    }
}

}  // namespace zel
