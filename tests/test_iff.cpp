// IFF chunks over byte buffers: the walk over a FORM with odd chunks and
// their pad bytes, the lengths a damaged file gives that the reader
// refuses, and the writer (pad bytes, lengths, and a buffer that is too
// small, which is never written past).
#include <gtest/gtest.h>

#include "harness.h"

namespace {

std::string be32(unsigned long n)
{
    return std::string{ (char)(n >> 24), (char)(n >> 16), (char)(n >> 8), (char)n };
}

std::string chunk(const std::string &id, const std::string &data, bool pad = true)
{
    return id + be32(data.size()) + data + (pad && data.size() % 2 ? std::string(1, '\0') : "");
}

std::string form(const std::string &type, const std::string &chunks)
{
    return "FORM" + be32(4 + chunks.size()) + type + chunks;
}

const zbyte_t *bytes(const std::string &s)
{
    return (const zbyte_t *)s.data();
}

struct walked {
    int status;                         // of iff_form, or of the first chunk that failed
    std::vector<std::string> ids;
    std::vector<std::string> data;
};

walked walk(const std::string &file, const char *type = "TEST")
{
    walked w{};
    unsigned long end = 0;
    w.status = iff_form(bytes(file), file.size(), type, &end);
    if (w.status != IFF_OK)
        return w;
    unsigned long position = IFF_FORM_HEADER;
    iff_chunk c;
    while ((w.status = iff_next_chunk(bytes(file), end, &position, &c)) == IFF_OK) {
        w.ids.push_back(c.id);
        w.data.push_back(file.substr(c.data, c.length));
    }
    return w;
}

} // namespace

// Chunks are found one after another, odd data followed by its pad byte;
// a last odd chunk whose pad the FORM leaves out still ends the walk.
TEST(Iff, WalksChunksWithPadBytes)
{
    std::string file = form("TEST", chunk("ANNO", "odd") + chunk("(c) ", "") + chunk("Data", "even"));
    walked w = walk(file);
    EXPECT_EQ(w.status, IFF_END);
    EXPECT_EQ(w.ids, (std::vector<std::string>{ "ANNO", "(c) ", "Data" }));
    EXPECT_EQ(w.data, (std::vector<std::string>{ "odd", "", "even" }));

    walked unpadded = walk(form("TEST", chunk("Data", "even") + chunk("ANNO", "odd", false)));
    EXPECT_EQ(unpadded.status, IFF_END);
    EXPECT_EQ(unpadded.data, (std::vector<std::string>{ "even", "odd" }));

    // Bytes after the FORM are not read as chunks.
    walked trailing = walk(file + chunk("Data", "more"));
    EXPECT_EQ(trailing.ids.size(), 3u);
}

TEST(Iff, RefusesDamagedLengths)
{
    std::string good = form("TEST", chunk("Data", "four") + chunk("ANNO", "x"));
    auto with_length = [&](size_t at, unsigned long n) {
        std::string copy = good;
        copy.replace(at, 4, be32(n));
        return copy;
    };
    struct {
        const char *name;
        std::string file;
        int status;
        size_t chunks;
    } cases[] = {
        { "good", good, IFF_END, 2 },
        { "another type", good, IFF_NOT_FORM, 0 },
        { "not a FORM", "FORX" + good.substr(4), IFF_NOT_FORM, 0 },
        { "shorter than a FORM header", good.substr(0, 11), IFF_SHORT, 0 },
        { "FORM longer than the file", good.substr(0, good.size() - 1), IFF_SHORT, 0 },
        { "FORM length 0xffffffff", with_length(4, 0xffffffffUL), IFF_SHORT, 0 },
        { "FORM length below its type", with_length(4, 3), IFF_DAMAGED, 0 },
        { "chunk past the FORM", with_length(16, 15), IFF_SHORT, 0 },
        { "chunk length 0xffffffff", with_length(16, 0xffffffffUL), IFF_SHORT, 0 },
        { "second chunk past the FORM", with_length(28, 3), IFF_SHORT, 1 },
        { "chunk header cut by the FORM", with_length(4, 4 + 12 + 4), IFF_SHORT, 1 },
    };
    for (auto &c : cases) {
        walked w = walk(c.file, std::string(c.name) == "another type" ? "IFZS" : "TEST");
        EXPECT_EQ(w.status, c.status) << c.name;
        EXPECT_EQ(w.ids.size(), c.chunks) << c.name;
    }
}

TEST(Iff, WritesChunksAndNeverPastItsBuffer)
{
    zbyte_t buffer[64];
    iff_writer w;
    iff_begin_form(&w, buffer, sizeof buffer, "TEST");
    iff_begin_chunk(&w, "ANNO");
    iff_put_bytes(&w, bytes("odd"), 3);
    iff_end_chunk(&w);
    iff_begin_chunk(&w, "Data");
    iff_put_word(&w, 0x1234);
    iff_put_byte(&w, 0x56);
    iff_put_byte(&w, 0x78);
    iff_end_chunk(&w);
    ASSERT_EQ(iff_end_form(&w), 0);
    std::string written((const char *)buffer, w.size);
    EXPECT_EQ(written, form("TEST", chunk("ANNO", "odd") + chunk("Data", "\x12\x34\x56\x78")));

    // Every capacity short of the whole file overflows, and the bytes
    // past the capacity stay as they were.
    for (unsigned long capacity = 0; capacity < written.size(); capacity++) {
        zbyte_t small[64];
        memset(small, 0xee, sizeof small);
        iff_begin_form(&w, small, capacity, "TEST");
        iff_begin_chunk(&w, "ANNO");
        iff_put_bytes(&w, bytes("odd"), 3);
        iff_end_chunk(&w);
        iff_begin_chunk(&w, "Data");
        iff_put_bytes(&w, bytes("\x12\x34\x56\x78"), 4);
        iff_end_chunk(&w);
        EXPECT_EQ(iff_end_form(&w), 1) << capacity;
        for (unsigned long i = capacity; i < sizeof small; i++)
            ASSERT_EQ(small[i], 0xee) << "capacity " << capacity << " byte " << i;
    }
}
