// Quetzal saves: a name ending in .qzl saves in Quetzal's format; restore
// tells the formats apart by the file. Round trips in versions 3, 5 and 8
// from five calls deep (and from code at the top level) go on exactly as
// the game did after the save; the frames written are those of the
// format; saves of another interpreter restore, and ours of the same
// moment hold the same frames; every layout the format allows is read;
// files of another story or damaged anywhere are refused with the game
// going on unchanged; no save is made inside an interrupt routine.
//
// The fixture save_deep: command s saves in Saver, called from Main >
// Command > Run > Outer > Inner, each with locals and words on its stack.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "harness.h"

namespace {

std::string deep(int version)
{
    return fixture("save_deep.z" + std::to_string(version));
}

std::string be32(unsigned long n)
{
    return std::string{ (char)(n >> 24), (char)(n >> 16), (char)(n >> 8), (char)n };
}

unsigned long get32(const std::string &s, size_t at)
{
    return (unsigned long)(unsigned char)s[at] << 24 | (unsigned long)(unsigned char)s[at + 1] << 16 |
           (unsigned long)(unsigned char)s[at + 2] << 8 | (unsigned char)s[at + 3];
}

struct chunk {
    std::string id, data;
};

// The chunks of a well-formed FORM IFZS (empty when it is not one).
std::vector<chunk> chunks_of(const std::string &file)
{
    std::vector<chunk> found;
    if (file.size() < 12 || file.compare(0, 4, "FORM") != 0 || file.compare(8, 4, "IFZS") != 0)
        return found;
    size_t end = 8 + get32(file, 4);
    for (size_t at = 12; at + 8 <= end && at + 8 <= file.size();) {
        size_t length = get32(file, at + 4);
        found.push_back({ file.substr(at, 4), file.substr(at + 8, length) });
        at += 8 + length + (length & 1);
    }
    return found;
}

std::string chunk_bytes(const chunk &c)
{
    return c.id + be32(c.data.size()) + c.data + (c.data.size() % 2 ? std::string(1, '\0') : "");
}

std::string quetzal(const std::vector<chunk> &chunks)
{
    std::string body = "IFZS";
    for (const chunk &c : chunks)
        body += chunk_bytes(c);
    return "FORM" + be32(body.size()) + body;
}

std::string data_of(const std::vector<chunk> &chunks, const std::string &id)
{
    for (const chunk &c : chunks)
        if (c.id == id)
            return c.data;
    return "";
}

std::vector<chunk> replaced(std::vector<chunk> chunks, const std::string &id, const std::string &data)
{
    for (chunk &c : chunks)
        if (c.id == id)
            c.data = data;
    return chunks;
}

// Dynamic memory that a CMem chunk codes against the story's own.
std::string decoded_memory(const std::string &cmem, const std::string &story)
{
    std::string memory = story.substr(0, word_at(story, 14));
    size_t at = 0;
    for (size_t i = 0; i < cmem.size(); i++) {
        if (cmem[i] != 0) {
            memory.at(at++) ^= cmem[i];
        } else {
            at += (unsigned char)cmem.at(++i) + 1;
        }
    }
    return memory;
}

// A Stks frame as the file holds it.
struct frame {
    unsigned long return_pc;
    int flags, variable, arguments;
    std::vector<unsigned> locals, words;
};

std::vector<frame> frames_of(const std::string &stks)
{
    std::vector<frame> frames;
    for (size_t at = 0; at + 8 <= stks.size();) {
        frame f;
        f.return_pc = get32(stks, at) >> 8;
        f.flags = (unsigned char)stks[at + 3];
        f.variable = (unsigned char)stks[at + 4];
        f.arguments = (unsigned char)stks[at + 5];
        unsigned n = word_at(stks, at + 6);
        at += 8;
        for (int i = 0; i < (f.flags & 15); i++, at += 2)
            f.locals.push_back(word_at(stks, at));
        for (unsigned i = 0; i < n; i++, at += 2)
            f.words.push_back(word_at(stks, at));
        frames.push_back(f);
    }
    return frames;
}

std::string frame_bytes(const frame &f)
{
    std::string b = be32(f.return_pc).substr(1) + (char)f.flags + (char)f.variable + (char)f.arguments;
    b += (char)(f.words.size() >> 8);
    b += (char)f.words.size();
    for (unsigned w : f.locals)
        b += std::string{ (char)(w >> 8), (char)w };
    for (unsigned w : f.words)
        b += std::string{ (char)(w >> 8), (char)w };
    return b;
}

// The text after the line "save result N\n": what the game does once the
// save instruction has its result.
std::string after_save(const std::string &text)
{
    size_t at = text.find("save result ");
    if (at == std::string::npos)
        return "(no save result in:\n" + text + ")";
    return text.substr(text.find('\n', at) + 1);
}

// Makes a Quetzal save of save_deep in version v, with the counter at 2.
std::string make_deep_save(int version, const std::string &path)
{
    remove(path.c_str());
    run_story(deep(version), {}, lines({ "i", "s", path, "q" }));
    return read_file(path);
}

// What a refused restore shows, the game going on unchanged: the counter
// was 5 before the restore.
std::string refused(const std::string &message)
{
    return message + "\nrestore failed counter 5\n>icounter 6\n";
}

run_result restore_deep(int version, const std::string &path)
{
    return run_story(deep(version), {}, lines({ "i", "i", "i", "i", "i", "r", path, "i", "q" }));
}

} // namespace

// The save run and a restore in a later run (after other play) go on the
// same way from the save instruction: each level's locals and stack,
// check_arg_count, memory, and the commands after it. A restore in the
// same run goes back there too.
TEST(Quetzal, RoundTripsGoOnIdentically)
{
    for (int version : { 3, 5, 8 }) {
        std::string v = std::to_string(version);
        std::string path = fresh("quetzal_trip_z" + v + ".qzl");
        run_result saved = run_story(deep(version), {}, lines({ "i", "s", path, "i", "q" }));
        ASSERT_EQ(saved.status, 0) << saved.errors;
        std::string file = read_file(path);
        ASSERT_EQ(file.substr(0, 4), "FORM") << version;
        EXPECT_EQ(file.substr(8, 4), "IFZS");
        EXPECT_HAS(saved.text, "save result 1\n");
        std::string expected = "saver: 6666 x=151 counter 2\n"
                               "inner: 5555 4444 s=5 t=150 r=99 saver=302\n";
        if (version >= 5)
            expected += "arg 3 given\nno arg 4\n";
        expected += "after inner: a=3333 x=70 y=80\nouter returned 150\n"
                    "run stack 2003 1003 n=3 counter 2\n>icounter 3\n>q\n";
        EXPECT_EQ(after_save(saved.text), expected) << version;

        run_result later = run_story(deep(version), {}, lines({ "i", "i", "i", "r", path, "i", "q" }));
        EXPECT_EQ(later.status, 0) << later.errors;
        EXPECT_HAS(later.text, version <= 3 ? "save result 1\n" : "save result 2\n");
        EXPECT_EQ(after_save(later.text), expected) << version;

        std::string again = fresh("quetzal_trip_again_z" + v + ".qzl");
        run_result same = run_story(deep(version), {}, lines({ "i", "s", again, "i", "i", "r", again, "i", "q" }));
        std::string twice = after_save(same.text);
        ASSERT_NE(twice.find(">r"), std::string::npos) << same.text;
        EXPECT_EQ(after_save(twice.substr(twice.find(">r"))), expected) << version;
        EXPECT_EQ(term::count("file_cleanup " + again + " 1"), 2);
    }
}

// IFhd, CMem and Stks in that order; the frames oldest first, each with
// its return PC, its locals and its words, the result variable of a store
// call and the discard bit of the others, and the arguments as a mask.
TEST(Quetzal, WritesTheFramesOfTheFormat)
{
    for (int version : { 3, 5, 8 }) {
        std::string story = read_file(deep(version));
        std::string file = make_deep_save(version, work_file("quetzal_frames.qzl"));
        std::vector<chunk> chunks = chunks_of(file);
        ASSERT_EQ(chunks.size(), 3u) << version;
        EXPECT_EQ(chunks[0].id, "IFhd");
        EXPECT_EQ(chunks[1].id, "CMem");
        EXPECT_EQ(chunks[2].id, "Stks");
        EXPECT_EQ(file.size(), 8 + get32(file, 4));
        const std::string &ifhd = chunks[0].data;
        ASSERT_EQ(ifhd.size(), 13u);
        EXPECT_EQ(ifhd.substr(0, 2), story.substr(2, 2));
        EXPECT_EQ(ifhd.substr(2, 6), "260215");
        EXPECT_EQ(ifhd.substr(8, 2), story.substr(28, 2));
        // The pc: the save's branch byte (version 3) or store byte.
        unsigned long pc = get32(ifhd, 9) & 0xffffff;
        ASSERT_LT(pc, story.size());
        EXPECT_EQ((unsigned char)story[pc - 1], version <= 3 ? 0xb5 : 0xff) << "after the save opcode";
        if (version > 3) {
            EXPECT_EQ(story[pc], 2) << "Saver's local 2, result";
        }

        // The counter, global 0, is 2 in the saved memory.
        std::string memory = decoded_memory(chunks[1].data, story);
        unsigned globals = word_at(story, 12);
        EXPECT_EQ(word_at(memory, globals), 2u);

        std::vector<frame> frames = frames_of(chunks[2].data);
        ASSERT_EQ(frames.size(), 7u) << "dummy, Main, Command, Run, Outer, Inner, Saver";
        EXPECT_EQ(frames[0].return_pc, 0u);
        EXPECT_EQ(frames[0].flags, 0);
        EXPECT_TRUE(frames[0].words.empty());
        struct {
            const char *routine;
            std::vector<unsigned> locals, words;
            int arguments;
        } table[] = {
            { "Main", {}, {}, 0 },
            { "Run", { 3, 2003 }, { 1003, 2003 }, 1 },
            { "Outer", { 7, 8, 70, 80 }, { 3333 }, 3 },
            { "Inner", { 70, 80, 99, 5, 150 }, { 4444, 5555 }, 7 },
            { "Saver", { 150, 0, 151 }, { 6666 }, 1 },
        };
        int rows[] = { 1, 3, 4, 5, 6 };
        for (int i = 0; i < 5; i++) {
            const frame &f = frames[rows[i]];
            EXPECT_EQ(f.locals, table[i].locals) << table[i].routine << " v" << version;
            EXPECT_EQ(f.words, table[i].words) << table[i].routine << " v" << version;
            EXPECT_EQ(f.arguments, table[i].arguments) << table[i].routine << " v" << version;
        }
        // Every return PC is inside the story; a store call's result
        // variable is the byte before it.
        for (size_t i = 1; i < frames.size(); i++) {
            const frame &f = frames[i];
            ASSERT_LT(f.return_pc, story.size());
            if (f.flags & 0x10)
                EXPECT_EQ(f.variable, 0);
            else
                EXPECT_EQ(f.variable, (unsigned char)story[f.return_pc - 1]) << "frame " << i;
        }
        // Run keeps the value of Outer (a store into its local 2); Inner's
        // value is discarded from version 5 on, and Saver's stored.
        EXPECT_EQ(frames[4].flags & 0x10, 0) << version;
        EXPECT_EQ(frames[4].variable, 2);
        EXPECT_EQ(frames[5].flags & 0x10, version >= 5 ? 0x10 : 0) << version;
        EXPECT_EQ(frames[6].flags & 0x10, 0);
    }
}

// Code at the top level runs in no routine: the words it pushed are the
// dummy frame's, and come back below every frame.
TEST(Quetzal, SavesTheTopLevelsStackInTheDummyFrame)
{
    for (int version : { 3, 5 }) {
        std::string path = fresh("quetzal_top_z" + std::to_string(version) + ".qzl");
        run_result saved = run_from(deep(version), marker(1), {}, lines({ path, "i" }));
        ASSERT_EQ(saved.status, 0) << saved.errors;
        std::vector<frame> frames = frames_of(data_of(chunks_of(read_file(path)), "Stks"));
        ASSERT_EQ(frames.size(), 5u) << "dummy, Run, Outer, Inner, Saver";
        EXPECT_EQ(frames[0].words, (std::vector<unsigned>{ 1111, 2222 }));
        EXPECT_TRUE(frames[0].locals.empty());
        std::string expected = after_save(saved.text);
        EXPECT_HAS(expected, "run returned 400\ntop level stack 2222 1111\n>icounter 1\n");

        // The start pc lies in the header, which the checksum leaves out:
        // the file is a save of the story itself.
        run_result later = run_story(deep(version), {}, lines({ "r", path, "i", "q" }));
        EXPECT_EQ(after_save(later.text), expected) << version;
    }
}

// The saves that another interpreter made of the shared fixture restore
// and play on to the expected end; ours of the same moment holds the same
// IFhd and frames, its memory differing only in the header.
TEST(Quetzal, AgreesWithAnotherInterpreter)
{
    const std::string dir = std::string(SHARED_DIR) + "/fixtures/quetzal/";
    if (missing_shared(dir))
        GTEST_SKIP() << "no shared test material at " SHARED_DIR;
    const std::string expected = read_file(dir + "expected.txt");
    ASSERT_FALSE(expected.empty());
    for (const char *v : { "5", "8" }) {
        std::string story = work_copy(std::string("quetzal.z") + v, read_file(dir + "quetzal.z" + v));
        std::string theirs = read_file(dir + "saved-z" + v + ".qzl");
        std::string path = work_copy(std::string("quetzal_theirs_z") + v + ".qzl", theirs);
        run_result r = run_story(story, {}, { term::key('r'), term::line(path) });
        EXPECT_EQ(r.status, 0) << r.errors;
        EXPECT_HAS(r.text, expected);
        EXPECT_LACKS(r.text, "restore failed");

        std::string ours_path = fresh(std::string("quetzal_ours_z") + v + ".qzl");
        run_result s = run_story(story, {}, { term::key('s'), term::line(ours_path) });
        EXPECT_HAS(s.text, "saved\n");
        std::string ours = read_file(ours_path);
        std::vector<chunk> a = chunks_of(theirs), b = chunks_of(ours);
        EXPECT_EQ(data_of(b, "IFhd"), data_of(a, "IFhd")) << v;
        EXPECT_EQ(data_of(b, "Stks"), data_of(a, "Stks")) << v;
        std::string original = read_file(story);
        std::string their_memory = decoded_memory(data_of(a, "CMem"), original);
        std::string our_memory = decoded_memory(data_of(b, "CMem"), original);
        ASSERT_EQ(their_memory.size(), our_memory.size());
        EXPECT_EQ(their_memory.substr(64), our_memory.substr(64)) << v;

        run_result back = run_story(story, {}, { term::key('r'), term::line(ours_path) });
        EXPECT_HAS(back.text, expected);
    }
}

// Plain memory (UMem), chunks in any order with others among them, the
// first of a kind counting, zeros at the end written out, a longer IFhd,
// odd chunks and bytes after the FORM: each restores to the same game.
TEST(Quetzal, ReadsEveryLayoutTheFormatAllows)
{
    std::string story = read_file(deep(5));
    std::string good = make_deep_save(5, work_file("quetzal_layouts.qzl"));
    std::vector<chunk> c = chunks_of(good);
    ASSERT_EQ(c.size(), 3u);
    const chunk ifhd = c[0], cmem = c[1], stks = c[2];
    std::string memory = decoded_memory(cmem.data, story);
    std::string trailing = cmem.data;
    size_t coded = 0;
    for (size_t i = 0; i < trailing.size(); i++)
        coded += trailing[i] ? 1 : (unsigned char)trailing[++i] + 1;
    for (size_t left = memory.size() - coded; left > 0;) {
        size_t run = left > 256 ? 256 : left;
        trailing += std::string{ '\0', (char)(run - 1) };
        left -= run;
    }
    struct {
        const char *name;
        std::string file;
    } cases[] = {
        { "as written", good },
        { "UMem", quetzal({ ifhd, { "UMem", memory }, stks }) },
        { "reversed, with others", quetzal({ { "ANNO", "odd" }, stks, { "IntD", std::string(13, 'x') }, cmem,
                                             { "AUTH", "x" }, ifhd }) },
        { "second of each ignored", quetzal({ ifhd, cmem, stks, { "IFhd", std::string(13, 0) },
                                              { "UMem", "x" }, { "Stks", "y" } }) },
        { "zeros to the end", quetzal({ ifhd, { "CMem", trailing }, stks }) },
        { "longer IFhd", quetzal({ { "IFhd", ifhd.data + "more" }, cmem, stks }) },
        { "bytes after the FORM", good + "garbage" },
    };
    run_result expected = restore_deep(5, work_copy("quetzal_layout.qzl", good));
    ASSERT_NE(expected.text.find("save result 2\n"), std::string::npos) << expected.text;
    for (auto &k : cases) {
        std::string path = work_copy("quetzal_layout.qzl", k.file);
        run_result r = restore_deep(5, path);
        EXPECT_EQ(r.status, 0) << k.name << r.errors;
        EXPECT_EQ(after_save(r.text), after_save(expected.text)) << k.name;
    }
}

// A file of another story or damaged anywhere is refused before anything
// changes: the story sees a failed restore, and the counter and the call
// stack are as they were.
TEST(Quetzal, RefusesForeignAndDamagedFiles)
{
    std::string story = read_file(deep(5));
    std::string good = make_deep_save(5, work_file("quetzal_refused.qzl"));
    std::vector<chunk> c = chunks_of(good);
    ASSERT_EQ(c.size(), 3u);
    const std::string ifhd = c[0].data, cmem = c[1].data, stks = c[2].data;
    std::vector<frame> frames = frames_of(stks);
    ASSERT_EQ(frames.size(), 7u);
    auto with_ifhd = [&](size_t at, const std::string &bytes) {
        std::string h = ifhd;
        h.replace(at, bytes.size(), bytes);
        return quetzal(replaced(c, "IFhd", h));
    };
    auto with_frames = [&](const std::vector<frame> &fs) {
        std::string data;
        for (const frame &f : fs)
            data += frame_bytes(f);
        return quetzal(replaced(c, "Stks", data));
    };
    auto with_frame = [&](size_t i, const std::function<void(frame &)> &change) {
        std::vector<frame> fs = frames;
        change(fs[i]);
        return with_frames(fs);
    };
    std::string memory = decoded_memory(cmem, story);
    unsigned size = (unsigned)memory.size();
    std::string deep_stack;
    for (int i = 0; i < 70; i++)
        deep_stack += frame_bytes(i == 0 ? frame{} : frame{ frames[6].return_pc, 15, frames[6].variable, 0,
                                                           std::vector<unsigned>(15, 1), {} });
    std::string long_run = cmem;
    for (unsigned left = size + 256; left > 0; left -= left > 256 ? 256 : left)
        long_run += std::string{ '\0', (char)0xff };
    std::string grown_form = good;
    grown_form.replace(4, 4, be32(get32(good, 4) + 2));
    // Stks, the last chunk, two bytes longer than the FORM has room for.
    std::string grown_chunk = good;
    size_t stks_at = 12 + chunk_bytes(c[0]).size() + chunk_bytes(c[1]).size();
    ASSERT_EQ(good.substr(stks_at, 4), "Stks");
    grown_chunk.replace(stks_at + 4, 4, be32(stks.size() + 2));
    std::string cut_stks = stks.substr(0, stks.size() - 1);

    const std::string wrong = "Wrong game or version", failed = "Read from SAVE file failed";
    const std::string foreign = std::string(SHARED_DIR) + "/fixtures/quetzal/saved-z5.qzl";
    struct {
        const char *name;
        std::string file;
        std::string message;
    } cases[] = {
        { "another release", with_ifhd(1, "\x05"), wrong },
        { "another serial", with_ifhd(2, "260216"), wrong },
        { "another checksum", with_ifhd(8, std::string(1, (char)(ifhd[8] ^ 1))), wrong },
        { "another story's save", read_file(foreign), wrong },
        { "cut short", good.substr(0, good.size() - 10), failed },
        { "FORM longer than the file", grown_form, failed },
        { "only the FORM header", good.substr(0, 12), failed },
        { "a FORM of another type", good.substr(0, 8) + "IFZT" + good.substr(12), failed },
        { "no IFhd", quetzal({ c[1], c[2] }), wrong },
        { "no memory", quetzal({ c[0], c[2] }), wrong },
        { "no Stks", quetzal({ c[0], c[1] }), wrong },
        { "IFhd too short", quetzal(replaced(c, "IFhd", ifhd.substr(0, 12))), wrong },
        { "chunk past the FORM", grown_chunk, wrong },
        { "pc 0xffffff", with_ifhd(10, "\xff\xff\xff"), wrong },
        { "pc at the story's end", with_ifhd(10, be32(story.size()).substr(1)), wrong },
        { "memory run past its end", quetzal(replaced(c, "CMem", long_run)), wrong },
        { "memory byte past its end", quetzal(replaced(c, "CMem", cmem + std::string(size, '\x01'))), wrong },
        { "memory ending in a lone zero", quetzal(replaced(c, "CMem", cmem + std::string(1, '\0'))), wrong },
        { "UMem one byte short", quetzal({ c[0], { "UMem", memory.substr(1) }, c[2] }), wrong },
        { "UMem one byte long", quetzal({ c[0], { "UMem", memory + "x" }, c[2] }), wrong },
        { "no frames", quetzal(replaced(c, "Stks", "")), wrong },
        { "frame past the chunk", quetzal(replaced(c, "Stks", cut_stks)), wrong },
        { "frame header cut", quetzal(replaced(c, "Stks", stks + std::string(3, '\0'))), wrong },
        { "frames deeper than the stack", quetzal(replaced(c, "Stks", deep_stack)), wrong },
        { "dummy frame with a local", with_frame(0, [](frame &f) { f.flags = 1; f.locals = { 9 }; }), wrong },
        { "return pc outside", with_frame(4, [](frame &f) { f.return_pc = 0xfffff0; }), wrong },
        { "return pc 0", with_frame(4, [](frame &f) { f.return_pc = 0; }), wrong },
        { "another result variable", with_frame(4, [](frame &f) { f.variable ^= 1; }), wrong },
        { "arguments 1 and 3", with_frame(4, [](frame &f) { f.arguments = 5; }), wrong },
        { "eight arguments", with_frame(4, [](frame &f) { f.arguments = 0xff; }), wrong },
    };
    std::string path = work_file("quetzal_damaged.qzl");
    for (auto &k : cases) {
        if (k.file.empty() && missing_shared(foreign))
            continue;
        write_file(path, k.file);
        run_result r = restore_deep(5, path);
        EXPECT_EQ(r.status, 0) << k.name << r.errors;
        EXPECT_HAS(r.text, std::string(">rEnter a file name.")) << k.name;
        EXPECT_HAS(r.text, refused(k.message)) << k.name;
        EXPECT_EQ(term::count("file_cleanup"), 0) << k.name;
    }
}

// The header bytes the interpreter owns come from the running game: Flags
// 1, the transcript and fixed-pitch bits of Flags 2, and the interpreter
// number; the file's others (another interpreter's) do not stay.
TEST(Quetzal, KeepsTheHeaderBytesTheInterpreterOwns)
{
    std::string story = read_file(deep(5));
    std::vector<chunk> c = chunks_of(make_deep_save(5, work_file("quetzal_header.qzl")));
    std::string memory = decoded_memory(data_of(c, "CMem"), story);
    memory[1] = (char)0xff;
    memory[17] = (char)(memory[17] | 3);
    memory[30] = 9;
    ASSERT_NE((unsigned char)story[1], 0xff);
    std::string path = work_copy("quetzal_header.qzl", quetzal({ c[0], { "UMem", memory }, c[2] }));
    run_result before = run_story(deep(5), {}, lines({ "h", "q" }));
    std::string header = before.text.substr(before.text.find("header "));
    header = header.substr(0, header.find('\n'));
    EXPECT_EQ(header, "header " + std::to_string((unsigned char)story[1]) + " " +
                          std::to_string((unsigned char)story[17]) + " 6");
    run_result r = run_story(deep(5), {}, lines({ "r", path, "h", "q" }));
    EXPECT_HAS(r.text, "save result 2\n");
    EXPECT_HAS(r.text, ">h" + header + "\n");
}

// The name decides: .qzl (in any case) saves in Quetzal's format, any
// other name in this interpreter's; the name offered stays the story's
// .sav until a save under another name.
TEST(Quetzal, TheNameChoosesTheFormat)
{
    std::string story = work_copy("quetzal_names.z5", read_file(deep(5)));
    std::string dot_sav = fresh("quetzal_names.sav"), upper = fresh("quetzal_names.QZL");
    std::string qzl = fresh("quetzal_names.qzl");
    std::vector<term::input> typed = lines({ "s", "", "s", upper, "s", qzl, "s", "" });
    typed.push_back(term::key('y'));
    typed.push_back(term::line("q"));
    run_result r = run_story(story, {}, typed);
    EXPECT_HAS(r.text, "(Default is \"quetzal_names.sav\"): ");     // dot_sav, from the current directory
    EXPECT_HAS(r.text, "(Default is \"" + qzl + "\"): ");
    EXPECT_EQ(read_file(dot_sav).size(), 2048 + word_at(read_file(story), 14));
    EXPECT_EQ(read_file(upper).substr(8, 4), "IFZS");
    EXPECT_EQ(read_file(qzl).substr(8, 4), "IFZS");
    EXPECT_HAS(r.text, "You are about to write over an existing file.");
    // Both restore, whatever their names.
    std::string renamed = work_copy("quetzal_names_quetzal.sav", read_file(qzl));
    for (const std::string &path : { dot_sav, renamed }) {
        run_result back = run_story(story, {}, lines({ "r", path, "q" }));
        EXPECT_HAS(back.text, "save result 2\n") << path;
    }
    // A name that cannot be written: nothing saved, the game goes on.
    std::string dir = work_file("quetzal_dir.qzl");
    mkdir(dir.c_str(), 0777);
    std::vector<term::input> inputs = lines({ "s", dir });
    inputs.push_back(term::key('y'));
    inputs.push_back(term::line("i"));
    run_result d = run_story(story, {}, inputs);
    EXPECT_HAS(d.text, "Cannot open SAVE file\nsave result 0\n");
    EXPECT_HAS(d.text, ">icounter 2\n");
}

// An interrupt routine may not save, and Quetzal has no frame for one:
// the save fails, nothing is written, and the read goes on. (This
// interpreter's own format saves there as it always has.)
TEST(Quetzal, NoQuetzalSaveInsideAnInterruptRoutine)
{
    std::string path = fresh("quetzal_interrupt.qzl");
    std::vector<term::input> inputs = lines({ "t" });
    inputs.push_back(term::timeout());
    inputs.push_back(term::line(path));
    inputs.push_back(term::line("i"));
    run_result r = run_story(deep(5), {}, inputs);
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_HAS(r.text, "Cannot save in Quetzal format inside an interrupt routine\ninterrupt save 0\n");
    EXPECT_HAS(r.text, "interrupt save 0\ntimed read ");
    EXPECT_HAS(r.text, "\n>icounter 1\n");
    EXPECT_TRUE(read_file(path).empty());
    EXPECT_EQ(term::count("file_cleanup"), 0);

    std::string own = fresh("quetzal_interrupt.sav");
    inputs[2] = term::line(own);
    run_result o = run_story(deep(5), {}, inputs);
    EXPECT_HAS(o.text, "interrupt save 1\n");
}
