// blorb MODE OUT [STORY]: wraps a story file in a Blorb file (a FORM of
// type IFRS whose first chunk is the resource index RIdx), for the tests.
//   first OUT STORY   the index with one entry, Exec 0, then the ZCOD chunk
//   later OUT STORY   the index with Pict 1 and Exec 0; an annotation of odd
//                     length (and its pad byte) and the picture (a Rect
//                     placeholder) come before the ZCOD chunk, so that the
//                     story starts at an offset that is no multiple of 4
//   resources OUT     a resource file with no story: Pict 1 only
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string be32(unsigned long n)
{
    return std::string{ (char)(n >> 24), (char)(n >> 16), (char)(n >> 8), (char)n };
}

std::string chunk(const std::string &id, const std::string &data)
{
    return id + be32(data.size()) + data + (data.size() % 2 ? std::string(1, '\0') : "");
}

struct resource {
    std::string usage;
    unsigned long number;
    std::string chunk;
};

// The index, then the other chunks in order; each resource's start is
// where its chunk lands.
std::string blorb(const std::vector<resource> &resources, const std::vector<std::string> &before)
{
    unsigned long position = 12 + 8 + 4 + 12 * resources.size();
    std::string rest;
    for (const std::string &c : before)
        rest += c;
    position += rest.size();
    std::string index = be32(resources.size());
    for (const resource &r : resources) {
        index += r.usage + be32(r.number) + be32(position);
        position += r.chunk.size();
        rest += r.chunk;
    }
    std::string body = "IFRS" + chunk("RIdx", index) + rest;
    return "FORM" + be32(body.size()) + body;
}

bool read_file(const char *path, std::string *content)
{
    FILE *f = fopen(path, "rb");
    if (f == nullptr)
        return false;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
        content->append(buffer, n);
    return fclose(f) == 0;
}

} // namespace

int main(int argc, char *argv[])
{
    std::string mode = argc > 1 ? argv[1] : "";
    bool story_mode = mode == "first" || mode == "later" || mode == "titled";
    if (!(story_mode && argc == 4) && !(mode == "resources" && argc == 3)) {
        fprintf(stderr, "usage: blorb first|later|titled OUT STORY, or blorb resources OUT\n");
        return 2;
    }
    std::string story;
    if (story_mode && !read_file(argv[3], &story)) {
        perror(argv[3]);
        return 1;
    }
    // A placeholder picture: width and height, 32 bits each.
    resource picture{ "Pict", 1, chunk("Rect", be32(64) + be32(48)) };
    resource exec{ "Exec", 0, chunk("ZCOD", story) };
    std::string file;
    if (mode == "first")
        file = blorb({ exec }, {});
    else if (mode == "later")
        file = blorb({ picture, exec }, { chunk("ANNO", "A test story.") });
    else if (mode == "titled")
        // Metadata in the iFiction format, its title with an entity.
        file = blorb({ exec }, { chunk("IFmd", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                               "<ifindex version=\"1.0\"><story><bibliographic>"
                                               "<title>The Blorb Fixture &amp; Co</title>"
                                               "<author>the BeQuib authors</author>"
                                               "</bibliographic></story></ifindex>\n") });
    else
        file = blorb({ picture }, { chunk("(c) ", "the BeQuib authors") });

    FILE *out = fopen(argv[2], "wb");
    if (out == nullptr || fwrite(file.data(), 1, file.size(), out) != file.size() || fclose(out) != 0) {
        perror(argv[2]);
        return 1;
    }
    return 0;
}
