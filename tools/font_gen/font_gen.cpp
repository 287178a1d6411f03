// Turns an 8 x 16 PSF version 1 console font (gzip-compressed) into a C++ table of 256 glyphs.
#include <zlib.h>

#include <cstdio>
#include <vector>

// The font is read and checked in full before the output is opened, so a rejected font leaves an
// existing output file untouched. Exit status is 2 for wrong usage, 1 for a failure.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: font_gen FONT.psf.gz OUTPUT.cpp\n");
        return 2;
    }
    gzFile in = gzopen(argv[1], "rb");
    if (!in) {
        std::fprintf(stderr, "font_gen: cannot open %s\n", argv[1]);
        return 1;
    }
    std::vector<unsigned char> data;
    unsigned char chunk[4096];
    int got = 0;
    while ((got = gzread(in, chunk, sizeof chunk)) > 0)
        data.insert(data.end(), chunk, chunk + got);
    gzclose(in);

    // PSF1: magic 36 04, mode byte, glyph height; glyphs of one byte per row follow.
    if (data.size() < 4 || data[0] != 0x36 || data[1] != 0x04) {
        std::fprintf(stderr, "font_gen: %s is not a PSF version 1 font\n", argv[1]);
        return 1;
    }
    const unsigned height = data[3];
    // The size check keeps the table loop inside the data: its last index is 4 + 255 * 16 + 15 =
    // 4099, so 4100 bytes are enough. Anything after the first 256 glyphs is ignored.
    if (height != 16 || data.size() < 4 + 256 * 16) {
        std::fprintf(stderr, "font_gen: %s is not an 8 x 16 font of 256 glyphs\n", argv[1]);
        return 1;
    }
    FILE* out = std::fopen(argv[2], "w");
    if (!out) {
        std::fprintf(stderr, "font_gen: cannot write %s\n", argv[2]);
        return 1;
    }
    std::fprintf(out, "// Generated from %s by font_gen.\n#include \"screen/font.hpp\"\n\n",
                 argv[1]);
    std::fprintf(out, "namespace screen {\nconst std::uint8_t font_8x16[256][16] = {\n");
    for (unsigned g = 0; g < 256; ++g) {
        std::fprintf(out, "    {");
        // Row r of glyph g is at 4 + g * 16 + r, so glyph 65 starts at byte 1044.
        for (unsigned r = 0; r < 16; ++r)
            std::fprintf(out, "0x%02x%s", data[4 + g * 16 + r], r == 15 ? "" : ",");
        std::fprintf(out, "},\n");
    }
    std::fprintf(out, "};\n} // namespace screen\n");
    // Buffered output may only reach the disk here, so a failed close must fail the run.
    return std::fclose(out) == 0 ? 0 : 1;
}
